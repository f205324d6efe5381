// Holds desktop leftovers as the app does, then ends as told: `crash` (SIGKILL, nothing taken
// back), `quit` (everything released first) or `wait` (holding until killed). Prints the keeper's
// process id, then "held".
//   leftover_holder SWAY_SOCKET BUS_SERVICE crash|quit|wait
#include "platform/wayland/DesktopLeftovers.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char* argv[]) {
    if (argc != 4) {
        return 2;
    }
    const int keeper = DesktopLeftovers::startKeeper();
    QCoreApplication application(argc, argv);
    DesktopLeftovers& leftovers = DesktopLeftovers::process();
    const QString socket = QString::fromLocal8Bit(argv[1]);
    const QString service = QString::fromLocal8Bit(argv[2]);
    leftovers.hold(QStringLiteral("binding"),
                   {DesktopLeftover::SwayCommand{socket, QStringLiteral("unbindsym Mod4+Shift+p")}});
    leftovers.hold(QStringLiteral("released"),
                   {DesktopLeftover::SwayCommand{socket, QStringLiteral("unbindsym Mod4+x")}});
    leftovers.hold(
        QStringLiteral("shortcut"),
        {DesktopLeftover::BusCall{service,
                                  QStringLiteral("/held"),
                                  QStringLiteral("test.Held"),
                                  QStringLiteral("unRegister"),
                                  {QStringList{QStringLiteral("orris-hollows"), QStringLiteral("toggle-panel")},
                                   QStringLiteral("Ünïcode")}}});
    // Replaced: only the last of an id's leftovers is taken back.
    leftovers.hold(QStringLiteral("binding"),
                   {DesktopLeftover::SwayCommand{socket, QStringLiteral("unbindsym Mod4+Shift+o")}});
    leftovers.release(QStringLiteral("released"));
    std::printf("%d\nheld\n", keeper);
    std::fflush(stdout);
    if (std::strcmp(argv[3], "crash") == 0) {
        std::raise(SIGKILL);
    }
    if (std::strcmp(argv[3], "wait") == 0) {
        for (;;) {
            ::pause();
        }
    }
    leftovers.release(QStringLiteral("binding"));
    leftovers.release(QStringLiteral("shortcut"));
    return 0;
}
