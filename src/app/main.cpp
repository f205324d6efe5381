#include "app/Runtime.h"
#include "app/SingleInstance.h"
#include "app/StagedStart.h"
#include "app/StartupWork.h"
#include "app/StatusIslandController.h"
#include "app/StatusItemHosting.h"
#include "config/BackgroundWork.h"
#include "config/InstanceLock.h"
#include "config/SettingsUserDefaults.h"
#include "model/environment/Scheduler.h"
#include "model/Localization.h"
#include "platform/DesktopSession.h"
#include "platform/wayland/DesktopLeftovers.h"
#include "platform/WindowingPlatform.h"
#include "platform/x11/X11Desktop.h"
#include "store/LibraryMemory.h"
#include "widgets/accessibility/PopupAccessibility.h"
#include "widgets/OrrisHollowsAppearance.h"

#include <QApplication>
#include <QSocketNotifier>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include <vector>

namespace {

int signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the event loop like Quit does, so everything is torn down in order.
void quitOnTerminationSignals(QApplication& application) {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [] {
        char buffer[16];
        while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// How long the rest of the start waits for the status item to stand.
constexpr std::chrono::milliseconds statusItemWait{250};

const char usage[] = "Usage: orris-hollows [--toggle]\n"
                     "Keeps a library of reusable prompts in the tray and shows them in a panel.\n"
                     "\n"
                     "  --toggle    show the panel of the running instance, or hide it when it is shown\n"
                     "              (starts the app first when none runs)\n"
                     "  --help      print this help and exit\n"
                     "  --version   print the version and exit\n";

} // namespace

int main(int argc, char* argv[]) {
    LibraryMemory::configureAllocator();
    bool toggle = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--toggle") == 0) {
            toggle = true;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return 0;
        } else if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs("orris-hollows " ORRIS_HOLLOWS_VERSION "\n", stdout);
            return 0;
        } else {
            std::fprintf(stderr, "orris-hollows: unknown argument: %s\n", argv[i]);
            std::fputs(usage, stderr);
            return 2;
        }
    }
    // Which desktop this is, decided once for the whole run: everything that differs between
    // desktops is handed this value.
    DesktopSession desktop = DesktopSession::detect(AppEnvironment::systemEnvironmentVariable);
    const WindowingPlatform::Choice windowing = WindowingPlatform::choose(WindowingPlatform::current(desktop));
    if (!windowing.refusal.isEmpty()) {
        std::fprintf(stderr, "orris-hollows: %s\n", windowing.refusal.toLocal8Bit().constData());
        return 1;
    }
    // sway and KWin keep what the app registers with them (a key binding, a shortcut, a script)
    // after the app ends: a keeper, forked while this process has one thread, takes it back
    // should the app end without doing so. GNOME Shell's bridge drops what it holds for the app
    // itself when the app's bus name goes, and X11 when the app's connection closes.
    if (desktop.keepsRegistrationsAfterExit()) {
        DesktopLeftovers::startKeeper();
    }
    // Handed to Qt as its own option rather than set in the environment, which every program the
    // app opens (a browser, a file manager) would inherit.
    std::vector<char*> arguments(argv, argv + argc);
    QByteArray platformOption = QByteArrayLiteral("-platform");
    QByteArray platform = windowing.platform;
    if (!platform.isEmpty()) {
        arguments.push_back(platformOption.data());
        arguments.push_back(platform.data());
    }
    arguments.push_back(nullptr);
    int argumentCount = int(arguments.size()) - 1;

    // Before the application exists: its accessible interface is made while it starts.
    PopupAccessibility::installApplicationAccessible();
    QApplication application(argumentCount, arguments.data());
    QApplication::setApplicationName(QStringLiteral("Orris Hollows"));
    QApplication::setOrganizationName(QStringLiteral("orris-hollows"));
    // The installed menu entry's id: Qt gives it to native Wayland windows as their app id, and the
    // desktop's portal and GNOME take an app as known by it alone.
    QApplication::setDesktopFileName(QStringLiteral("app.orris_hollows.OrrisHollows"));
    QApplication::setQuitOnLastWindowClosed(false);
    if (desktop.isWayland()) {
        // How the compositor's Xwayland treats the app's windows: asked together with the other
        // names the first floating window needs.
        X11Desktop::prepareFloatingWindows();
        desktop.learnWindowManager(X11Desktop::windowManagerName());
    }

    const AppEnvironment environment =
        AppEnvironment::system(std::make_shared<SettingsUserDefaults>(AppEnvironment::systemSettingsFile()));
    const QString dataFolder = environment.dataDirectory();
    SingleInstance instance(SingleInstance::defaultSocketPath(dataFolder));
    const QByteArray request = toggle ? QByteArrayLiteral("toggle") : QByteArrayLiteral("show");
    // The lock decides, whatever the display: one instance per home, held until this process ends.
    const InstanceLock::Outcome lock = InstanceLock::tryAcquire(dataFolder);
    if (lock == InstanceLock::Outcome::heldElsewhere) {
        // The holder may still be starting: give it time to listen and answer.
        if (instance.sendToRunningInstance(request, 10'000)) {
            return 0;
        }
        std::fputs("orris-hollows: another instance is running for this home and did not answer\n", stderr);
        return 1;
    }
    if (lock == InstanceLock::Outcome::unavailable) {
        // The data folder cannot be locked (a read-only folder, a network home without locks): one
        // instance per home on this computer is still kept, by a lock beside the socket.
        const InstanceLock::Outcome standIn = instance.claim();
        if (standIn == InstanceLock::Outcome::heldElsewhere) {
            if (instance.sendToRunningInstance(request, 10'000)) {
                return 0;
            }
            std::fputs("orris-hollows: another instance is running for this home and did not answer\n", stderr);
            return 1;
        }
        if (standIn == InstanceLock::Outcome::unavailable && instance.sendToRunningInstance(request)) {
            return 0;
        }
    }
    instance.listen();

    BackgroundWork::configureFramePool();
    OrrisHollowsAppearance::applyDark(application);
    quitOnTerminationSignals(application);

    // The status item first: it is what the user waits to see, and it shows as soon as the
    // desktop has said which kind it can host. The rest of the app is built once the item stands
    // (its first frame drawn, or the tray holding the icon), or after a moment when the desktop is
    // slow to say, so that a bus that does not answer holds back neither the hot key nor the panel.
    RuntimePlatform runtimePlatform = RuntimePlatform::system(environment, desktop);
    std::unique_ptr<StatusItemHosting> statusItem = runtimePlatform.makeStatusItem();
    StatusItemHosting* item = statusItem.get();
    runtimePlatform.makeStatusItem = [&statusItem] { return std::move(statusItem); };

    // The catalog of the interface's texts is parsed on a thread of its own once the item stands,
    // beside the rest of the start, whose first text waits for it if it comes first. (Parsed beside
    // Qt's own start, it held that back by about as long as it took.) Joined whenever main returns.
    std::jthread catalogLoader;
    const auto loadCatalog = [&catalogLoader] {
        catalogLoader = StartupWork::runBeside([] { AppLocalizationCatalog::shared(); });
    };
    if (item->isPresented()) {
        loadCatalog();
    } else {
        QObject::connect(item, &StatusItemHosting::presented, &application, loadCatalog);
    }

    std::unique_ptr<Runtime> runtime;
    TimerScheduler startScheduler;
    StagedStart staged(*item, startScheduler, statusItemWait,
                       {[&] {
                            runtime = std::make_unique<Runtime>(environment, std::move(runtimePlatform));
                            QObject::connect(&application, &QCoreApplication::aboutToQuit, runtime.get(),
                                             [built = runtime.get()] { built->shutDown(); });
                        },
                        [&] {
                            runtime->start();
                            if (toggle) {
                                QObject::connect(runtime.get(), &Runtime::launched, runtime.get(),
                                                 [built = runtime.get()] { built->statusController().showPanel(); });
                            }
                        }},
                       [&runtime](const QByteArray& received) {
                           if (received == "toggle") {
                               runtime->statusController().togglePanel();
                           } else {
                               runtime->statusController().showPanel();
                           }
                       });
    QObject::connect(&instance, &SingleInstance::requestReceived, &staged, &StagedStart::request);
    return application.exec();
}
