#include "platform/DesktopSession.h"
#include "platform/SessionWindowPlacement.h"
#include "platform/wayland/KWinWindowPlacement.h"
#include "platform/wayland/SwayWindowPlacement.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using Kind = DesktopSession::Kind;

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

DesktopSession::EnvironmentVariable environmentOf(const QHash<QString, QString>& variables) {
    return [variables](const QString& name) -> std::optional<QString> {
        return variables.contains(name) ? std::optional<QString>(variables.value(name)) : std::nullopt;
    };
}

std::optional<qint64> pid(qint64 value) {
    return value;
}

} // namespace

Q_DECLARE_METATYPE(DesktopSession::Kind)

class DesktopSessionTest : public QObject {
    Q_OBJECT

private slots:
    // sway is the desktop only when its socket and the session's Wayland display are served by one
    // process; a SWAYSOCK left over from another session is passed over, and the current desktop
    // decides between KWin, GNOME Shell and the rest.
    void decidesWhichDesktop_data() {
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<std::optional<qint64>>("sway");
        QTest::addColumn<std::optional<qint64>>("display");
        QTest::addColumn<QString>("currentDesktop");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("swayPassedOver");
        const std::optional<qint64> none;

        QTest::newRow("X11") << false << none << none << "" << Kind::x11 << false;
        QTest::newRow("X11 with a stale SWAYSOCK") << false << pid(812) << none << "" << Kind::x11 << false;
        QTest::newRow("sway's session") << true << pid(812) << pid(812) << "sway" << Kind::sway << false;
        QTest::newRow("sway, whatever the desktop says")
            << true << pid(812) << pid(812) << "KDE" << Kind::sway << false;
        QTest::newRow("Plasma, SWAYSOCK naming a dead socket")
            << true << none << pid(905) << "KDE" << Kind::kwin << true;
        QTest::newRow("GNOME, SWAYSOCK naming a sway still running elsewhere")
            << true << pid(812) << pid(905) << "ubuntu:GNOME" << Kind::gnomeShell << true;
        QTest::newRow("a compositor nested in sway")
            << true << pid(812) << pid(905) << "labwc:wlroots" << Kind::otherWayland << true;
        QTest::newRow("both in another pid namespace") << true << pid(0) << pid(0) << "" << Kind::otherWayland << true;
        QTest::newRow("no Wayland display to ask") << true << pid(812) << none << "sway" << Kind::otherWayland << true;
        QTest::newRow("Plasma") << true << none << pid(905) << "KDE" << Kind::kwin << false;
        QTest::newRow("GNOME, in lower case") << true << none << none << "gnome" << Kind::gnomeShell << false;
        QTest::newRow("labwc") << true << none << none << "labwc:wlroots" << Kind::otherWayland << false;
    }
    void decidesWhichDesktop() {
        QFETCH(bool, wayland);
        QFETCH(std::optional<qint64>, sway);
        QFETCH(std::optional<qint64>, display);
        QFETCH(QString, currentDesktop);
        QFETCH(Kind, kind);
        QFETCH(bool, swayPassedOver);

        DesktopSession::Evidence evidence;
        evidence.waylandSession = wayland;
        // A SWAYSOCK is set wherever the table gives its socket a server, or says it is passed over.
        evidence.swaySocket = sway || swayPassedOver ? QStringLiteral("/run/user/1000/sway-ipc.sock") : QString();
        evidence.currentDesktops = currentDesktop.split(u':', Qt::SkipEmptyParts);
        evidence.swayProcess = sway;
        evidence.waylandProcess = display;
        const DesktopSession session = DesktopSession::decide(evidence);
        QCOMPARE(session.kind(), kind);
        QCOMPARE(session.swaySocket().isEmpty(), kind != Kind::sway);
        QCOMPARE(session.ignoredSwaySocket().isEmpty(), !swayPassedOver);
        QCOMPARE(session.keepsRegistrationsAfterExit(), kind == Kind::sway || kind == Kind::kwin);
    }

    // From the real environment and sockets: sway when this process serves both; a SWAYSOCK whose
    // socket is gone leaves the current desktop to decide.
    void detectsFromTheSockets() {
        QTemporaryDir folder;
        const int display = listenOn(folder.filePath(QStringLiteral("wayland-1")));
        const int sway = listenOn(folder.filePath(QStringLiteral("sway-ipc.sock")));
        QVERIFY(display >= 0 && sway >= 0);
        QHash<QString, QString> variables{
            {QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-1")},
            {QStringLiteral("XDG_RUNTIME_DIR"), folder.path()},
            {QStringLiteral("SWAYSOCK"), folder.filePath(QStringLiteral("sway-ipc.sock"))},
            {QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE")}};
        DesktopSession session = DesktopSession::detect(environmentOf(variables));
        QCOMPARE(session.kind(), Kind::sway);
        QCOMPARE(session.swaySocket(), folder.filePath(QStringLiteral("sway-ipc.sock")));

        variables.insert(QStringLiteral("SWAYSOCK"), folder.filePath(QStringLiteral("sway-ipc.4242.sock")));
        session = DesktopSession::detect(environmentOf(variables));
        QCOMPARE(session.kind(), Kind::kwin);
        QCOMPARE(session.ignoredSwaySocket(), folder.filePath(QStringLiteral("sway-ipc.4242.sock")));

        // The session type alone says Wayland, where no display is named.
        session =
            DesktopSession::detect(environmentOf({{QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland")},
                                                  {QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME")}}));
        QCOMPARE(session.kind(), Kind::gnomeShell);
        QCOMPARE(DesktopSession::detect(environmentOf({})).kind(), Kind::x11);
        ::close(display);
        ::close(sway);
    }

    // The compositor's own placement only for windows on its Xwayland, as its window manager's name
    // tells; the capsule is left unmanaged where that window manager centres every window.
    void placesOnlyWindowsTheCompositorManages_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QByteArray>("windowManager");
        QTest::addColumn<QString>("placement");
        QTest::addColumn<bool>("ignoresPlacement");
        QTest::newRow("sway") << Kind::sway << QByteArray("wlroots wm") << "sway" << true;
        QTest::newRow("sway, windows on another X server") << Kind::sway << QByteArray("openbox") << "" << false;
        QTest::newRow("KWin") << Kind::kwin << QByteArray("KWin") << "kwin" << false;
        QTest::newRow("KWin, windows on another X server") << Kind::kwin << QByteArray("wlroots wm") << "" << true;
        QTest::newRow("labwc") << Kind::otherWayland << QByteArray("wlroots wm") << "" << true;
        QTest::newRow("GNOME Shell") << Kind::gnomeShell << QByteArray("GNOME Shell") << "" << false;
        QTest::newRow("no X connection") << Kind::sway << QByteArray() << "" << false;
    }
    void placesOnlyWindowsTheCompositorManages() {
        QFETCH(Kind, kind);
        QFETCH(QByteArray, windowManager);
        QFETCH(QString, placement);
        QFETCH(bool, ignoresPlacement);

        DesktopSession::Evidence evidence;
        evidence.waylandSession = true;
        if (kind == Kind::sway) {
            // Nothing listens there: the placement's connection opens with its first request.
            evidence.swaySocket = QStringLiteral("/nonexistent/sway-ipc.sock");
            evidence.swayProcess = evidence.waylandProcess = pid(812);
        }
        evidence.currentDesktops = {kind == Kind::kwin         ? QStringLiteral("KDE")
                                    : kind == Kind::gnomeShell ? QStringLiteral("GNOME")
                                                               : QStringLiteral("sway")};
        DesktopSession session = DesktopSession::decide(evidence);
        QCOMPARE(session.kind(), kind);
        session.learnWindowManager(windowManager);
        QCOMPARE(session.windowManagerIgnoresPlacement(), ignoresPlacement);
        const std::shared_ptr<WindowPlacement> made = SessionWindowPlacement::make(session);
        const QString madeKind = dynamic_cast<SwayWindowPlacement*>(made.get())   ? QStringLiteral("sway")
                                 : dynamic_cast<KWinWindowPlacement*>(made.get()) ? QStringLiteral("kwin")
                                                                                  : QString();
        QCOMPARE(madeKind, placement);
    }

    // The process behind a real socket; none for a socket nobody listens on, or a file.
    void readsTheProcessServingASocket() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("compositor.sock"));
        const int server = listenOn(path);
        QVERIFY(server >= 0);
        QCOMPARE(DesktopSession::socketServerProcess(path), std::optional<qint64>(QCoreApplication::applicationPid()));
        ::close(server);
        QCOMPARE(DesktopSession::socketServerProcess(path), std::optional<qint64>());

        QFile file(folder.filePath(QStringLiteral("plain")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QCOMPARE(DesktopSession::socketServerProcess(file.fileName()), std::optional<qint64>());
        QCOMPARE(DesktopSession::socketServerProcess(QString()), std::optional<qint64>());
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
        QCOMPARE(DesktopSession::waylandSocketPath(display, runtimeFolder), path);
    }
};

QTEST_MAIN(DesktopSessionTest)
#include "tst_desktopsession.moc"
