#include "platform/SessionWindowPlacement.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using SessionWindowPlacement::SwaySession;

namespace {

// A Unix socket that this process listens on; -1 when it could not be made.
int listenOn(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 &&
        (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

class SessionWindowPlacementTest : public QObject {
    Q_OBJECT

private slots:
    // sway places the windows only when its socket and the session's Wayland display are served by
    // one process, on its Xwayland.
    void swayPlacesOnlyInItsOwnSession_data() {
        QTest::addColumn<std::optional<qint64>>("sway");
        QTest::addColumn<std::optional<qint64>>("wayland");
        QTest::addColumn<bool>("ignoresPlacement");
        QTest::addColumn<bool>("places");
        const auto pid = [](qint64 value) { return std::optional<qint64>(value); };
        QTest::newRow("sway's session") << pid(812) << pid(812) << true << true;
        QTest::newRow("a stale SWAYSOCK under another compositor") << pid(812) << pid(905) << true << false;
        QTest::newRow("a stale SWAYSOCK nobody serves") << std::optional<qint64>() << pid(905) << true << false;
        QTest::newRow("no Wayland display") << pid(812) << std::optional<qint64>() << true << false;
        QTest::newRow("both in another pid namespace") << pid(0) << pid(0) << true << false;
        QTest::newRow("an X11 window manager") << pid(812) << pid(812) << false << false;
    }
    void swayPlacesOnlyInItsOwnSession() {
        QFETCH(std::optional<qint64>, sway);
        QFETCH(std::optional<qint64>, wayland);
        QFETCH(bool, ignoresPlacement);
        QFETCH(bool, places);
        SwaySession session;
        session.swayProcess = sway;
        session.waylandProcess = wayland;
        session.windowManagerIgnoresPlacement = ignoresPlacement;
        QCOMPARE(SessionWindowPlacement::swayPlaces(session), places);
    }

    // The process behind a real socket; none for a socket nobody listens on, or a file.
    void readsTheProcessServingASocket() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("compositor.sock"));
        const int server = listenOn(path);
        QVERIFY(server >= 0);
        QCOMPARE(SessionWindowPlacement::socketServerProcess(path),
                 std::optional<qint64>(QCoreApplication::applicationPid()));
        ::close(server);
        QCOMPARE(SessionWindowPlacement::socketServerProcess(path), std::optional<qint64>());

        QFile file(folder.filePath(QStringLiteral("plain")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QCOMPARE(SessionWindowPlacement::socketServerProcess(file.fileName()), std::optional<qint64>());
        QCOMPARE(SessionWindowPlacement::socketServerProcess(QString()), std::optional<qint64>());
    }

    void findsTheWaylandSocket_data() {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("runtimeFolder");
        QTest::addColumn<QString>("path");
        QTest::newRow("a name") << "wayland-1"
                                << "/run/user/1000"
                                << "/run/user/1000/wayland-1";
        QTest::newRow("a path") << "/tmp/w/wayland-9"
                                << "/run/user/1000"
                                << "/tmp/w/wayland-9";
        QTest::newRow("unset") << ""
                               << "/run/user/1000"
                               << "";
        QTest::newRow("no runtime folder") << "wayland-1"
                                           << ""
                                           << "";
    }
    void findsTheWaylandSocket() {
        QFETCH(QString, display);
        QFETCH(QString, runtimeFolder);
        QFETCH(QString, path);
        QCOMPARE(SessionWindowPlacement::waylandSocketPath(display, runtimeFolder), path);
    }
};

QTEST_MAIN(SessionWindowPlacementTest)
#include "tst_sessionwindowplacement.moc"
