#include "model/AgentType.h"
#include "platform/wayland/WaylandContextProviders.h"

#include "FakeFocusedWindowSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(FocusedWindow)

namespace {

FocusedWindow window(const char* appId, const char* title = "", std::optional<qint64> pid = std::nullopt,
                     const char* desktopId = "") {
    return {QString::fromUtf8(appId), QString::fromUtf8(title), pid, QString::fromUtf8(desktopId)};
}

// The desktop entries a Debian desktop installs for some of these apps, in a temporary data folder.
DesktopEntryIndex someInstalledEntries(const QTemporaryDir& folder) {
    const QString applications = folder.filePath(QStringLiteral("applications"));
    QDir().mkpath(applications);
    const auto write = [&applications](const char* id, const char* content) {
        QFile file(applications + QLatin1Char('/') + QString::fromUtf8(id) + QStringLiteral(".desktop"));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(QByteArray("[Desktop Entry]\nType=Application\n") + content) < 0) {
            qFatal("could not write the desktop entry %s", id);
        }
    };
    write("org.gnome.Terminal", "Name=Terminal\nName[zh_CN]=终端\n");
    write("code", "Name=Visual Studio Code\nStartupWMClass=Code\n");
    write("code-url-handler", "Name=Visual Studio Code - URL Handler\n");
    write("firefox-esr", "Name=Firefox ESR\nStartupWMClass=firefox-esr\n");
    write("org.gimp.GIMP", "Name=GNU Image Manipulation Program\n");
    return DesktopEntryIndex::build({folder.path()});
}

} // namespace

class WaylandContextProvidersTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<FocusedWindow>(); }

    // App ids and desktop ids, as each compositor reports them, to what the classifier reads.
    void identity_data() {
        QTest::addColumn<FocusedWindow>("window");
        QTest::addColumn<bool>("withEntries");
        QTest::addColumn<QString>("bundle"); // null for none
        QTest::addColumn<QString>("appName");
        QTest::addColumn<AgentType>("agent");
        using A = AgentType;
        const QString none;
        const QString terminal = QStringLiteral("Terminal");
        const QString vsc = QStringLiteral("Visual Studio Code");
        const auto row = [](const char* name, const FocusedWindow& w, bool entries, const QString& bundle,
                            const QString& app,
                            AgentType agent) { QTest::newRow(name) << w << entries << bundle << app << agent; };
        row("GNOME Terminal", window("org.gnome.Terminal"), true, "org.gnome.Terminal", terminal, A::terminal);
        row("GNOME Terminal before the index", window("org.gnome.Terminal"), false, "org.gnome.Terminal", terminal,
            A::terminal);
        row("GNOME Terminal by its desktop file", window("gnome-terminal-server", "", {}, "org.gnome.Terminal.desktop"),
            true, "org.gnome.Terminal", terminal, A::terminal);
        row("Konsole", window("org.kde.konsole", "", {}, "org.kde.konsole"), false, "org.kde.konsole", terminal,
            A::terminal);
        row("foot", window("foot"), true, none, terminal, A::terminal);
        row("footclient", window("footclient"), false, none, terminal, A::terminal);
        row("weston-terminal, as KWin reports it",
            window("org.freedesktop.weston.wayland-terminal", "", {}, "org.freedesktop.weston.wayland-terminal"), false,
            "org.freedesktop.weston.wayland-terminal", terminal, A::terminal);
        row("kitty", window("kitty"), false, none, terminal, A::terminal);
        row("Alacritty", window("Alacritty"), false, none, terminal, A::terminal);
        row("WezTerm", window("org.wezfurlong.wezterm"), false, "org.wezfurlong.wezterm", terminal, A::terminal);
        row("Ghostty", window("com.mitchellh.ghostty"), false, "com.mitchellh.ghostty", "Ghostty", A::ghostty);
        row("GNOME Console", window("org.gnome.Console"), false, "org.gnome.Console", terminal, A::terminal);
        row("VS Code", window("code"), true, none, vsc, A::vscode);
        row("VS Code, URL handler entry", window("code-url-handler"), true, none, vsc, A::vscode);
        row("VS Code Flatpak", window("com.visualstudio.code"), false, "com.visualstudio.code", vsc, A::vscode);
        row("Zed", window("dev.zed.Zed"), false, "dev.zed.Zed", "Zed", A::zed);
        row("IntelliJ IDEA", window("jetbrains-idea"), false, none, "IntelliJ IDEA", A::jetbrains);
        row("PyCharm CE", window("jetbrains-pycharm-ce"), false, none, "PyCharm", A::jetbrains);
        row("Firefox", window("firefox"), false, none, "Firefox", A::firefox);
        row("Firefox ESR entry", window("firefox-esr"), true, none, "Firefox", A::firefox);
        row("Firefox Flatpak", window("org.mozilla.firefox"), false, "org.mozilla.firefox", "Firefox", A::firefox);
        row("Chrome", window("google-chrome"), false, none, "Google Chrome", A::chrome);
        row("Chrome Flatpak", window("com.google.Chrome"), false, "com.google.Chrome", "Google Chrome", A::chrome);
        row("Chromium", window("chromium"), false, none, "Chrome", A::chrome);
        row("Chromium Flatpak drops its id", window("org.chromium.Chromium"), false, none, "Chrome", A::chrome);
        // An Xwayland window: the compositor reports its X11 class as the app id.
        row("xterm on Xwayland", window("XTerm"), false, none, terminal, A::terminal);
        row("unknown app keeps its entry's name", window("org.gimp.GIMP"), true, "org.gimp.GIMP",
            "GNU Image Manipulation Program", A::unknown);
        row("unknown app without an entry", window("org.example.Notes"), false, "org.example.Notes",
            "org.example.Notes", A::unknown);
        row("no app id", window(""), false, none, "Unknown", A::unknown);
    }
    void identity() {
        QFETCH(FocusedWindow, window);
        QFETCH(bool, withEntries);
        QFETCH(QString, bundle);
        QFETCH(QString, appName);
        QFETCH(AgentType, agent);
        QTemporaryDir folder;
        const DesktopEntryIndex entries = someInstalledEntries(folder);
        const ApplicationIdentity identity =
            WaylandContextProviders::identityOf(window, {}, withEntries ? &entries : nullptr);
        QCOMPARE(identity.bundleIdentifier.value_or(QString()), bundle);
        QCOMPARE(identity.bundleIdentifier.has_value(), !bundle.isNull());
        QCOMPARE(identity.appName, appName);
        QCOMPARE(AgentTypes::infer(identity.bundleIdentifier, identity.appName), agent);
    }

    // The user's window as the detector reads it: the window in front, except one of ours, whose
    // focus leaves the user's last window standing; known by process, or by our app id where the
    // compositor names none. Every change of the user's window, a new title alone included, is an
    // activation; focus moving to ours and back is none.
    void ownWindowsNeverCountAndTitlesActivate() {
        FakeFocusedWindowSource source;
        WaylandContextProviders providers(source, nullptr);
        providers.setOwnProcessId(4242);
        providers.setOwnAppIds({QStringLiteral("orris-hollows"), QStringLiteral("Orris Hollows")});
        ContextDetector::Platform platform = providers.detectorPlatform();
        int activations = 0;
        const auto registration = platform.activationSource([&activations] { ++activations; });
        const auto app = [&platform] { return platform.frontmostApplicationProvider().name; };
        const auto title = [&platform] { return platform.windowTitleReader().title; };
        source.start();
        QCOMPARE(app(), QStringLiteral("Unknown"));

        source.focus(window("foot", "user@host: ~/shop", 100));
        QCOMPARE(activations, 1);
        QCOMPARE(app(), QStringLiteral("Terminal"));
        QCOMPARE(title(), QStringLiteral("user@host: ~/shop"));

        // The panel takes the keys: by our process, then (no process told) by our app id.
        source.focus(window("Orris Hollows", "Orris Hollows", 4242));
        source.focus(window("orris-hollows", "", std::nullopt));
        QCOMPARE(activations, 1);
        QCOMPARE(title(), QStringLiteral("user@host: ~/shop"));
        // Back to the same window: nothing new.
        source.focus(window("foot", "user@host: ~/shop", 100));
        QCOMPARE(activations, 1);

        // cd: the title changes, nothing else.
        source.focus(window("foot", "user@host: ~/code/api", 100));
        QCOMPARE(activations, 2);
        QCOMPARE(title(), QStringLiteral("user@host: ~/code/api"));
        QCOMPARE(app(), QStringLiteral("Terminal"));

        // Another app, then nothing focused (an empty workspace).
        source.focus(window("firefox", "Docs", 200));
        QCOMPARE(activations, 3);
        QCOMPARE(app(), QStringLiteral("Firefox"));
        source.focus(std::nullopt);
        QCOMPARE(activations, 4);
        QCOMPARE(app(), QStringLiteral("Unknown"));
        QCOMPARE(title(), QString());

        // Another process that happens to share our app id is not ours when the compositor names it.
        source.focus(window("orris-hollows", "someone else's", 300));
        QCOMPARE(activations, 5);
        QCOMPARE(title(), QStringLiteral("someone else's"));

        registration();
        source.focus(window("foot", "after", 100));
        QCOMPARE(activations, 5);
    }

    // Ours: the WM_CLASS strings of Qt's xcb windows, and the desktop file name that Qt's Wayland
    // windows carry as their app id, once the application has one.
    void ownAppIds_data() {
        QTest::addColumn<QString>("desktopFileName");
        QTest::addColumn<QString>("appId"); // null for none
        QTest::newRow("no desktop file name") << QString() << QString();
        QTest::newRow("reverse-DNS id") << QStringLiteral("app.orris_hollows.OrrisHollows")
                                        << QStringLiteral("app.orris_hollows.OrrisHollows");
        QTest::newRow("file name with its suffix") << QStringLiteral("app.orris_hollows.OrrisHollows.desktop")
                                                   << QStringLiteral("app.orris_hollows.OrrisHollows");
    }
    void ownAppIds() {
        QFETCH(QString, desktopFileName);
        QFETCH(QString, appId);
        QGuiApplication::setDesktopFileName(desktopFileName);
        const QStringList ids = WaylandContextProviders::ownAppIds();
        QGuiApplication::setDesktopFileName(QString());
        QStringList expected{QStringLiteral("test_platform_waylandcontextproviders"),
                             QCoreApplication::applicationName()};
        if (!appId.isNull()) {
            expected.append(appId);
        }
        QCOMPARE(ids, expected);
    }
};

QTEST_GUILESS_MAIN(WaylandContextProvidersTest)
#include "tst_waylandcontextproviders.moc"
