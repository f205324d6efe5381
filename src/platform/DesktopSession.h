#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Which desktop the app runs on: an X11 session, or the Wayland compositor that really serves the
// session's display. The app's windows are on X11 either way (Xwayland on Wayland); what X11 cannot
// see there (the window in front, a key pressed over a native window) comes from the compositor's
// own interface, and each compositor offers a different one.
//
// Decided once, at start, in main, and handed to all that differs between desktops: the keeper of
// what the desktop holds for the app, the Wayland integration with its hot-key backends, the window
// placement and the status item. Nothing else reads SWAYSOCK or XDG_CURRENT_DESKTOP. A variable left
// over from another session never decides alone: a SWAYSOCK counts only when the sway behind it is
// the process behind WAYLAND_DISPLAY (sway's configuration commonly hands its environment to the
// user's service manager, which passes it on to programs of a later GNOME or Plasma session).
class DesktopSession {
public:
    enum class Kind {
        // X11 tells everything.
        x11,
        // sway: i3 IPC on its socket.
        sway,
        // KDE Plasma's KWin: scripts and kglobalaccel over D-Bus.
        kwin,
        // GNOME Shell: only through the extension the project ships.
        gnomeShell,
        // Another compositor (wlroots-based ones offer the foreign toplevel protocol).
        otherWayland,
    };

    // What the decision is made from: the environment, and the processes that serve the sockets it
    // names.
    struct Evidence {
        // WAYLAND_DISPLAY is set, or XDG_SESSION_TYPE says wayland.
        bool waylandSession = false;
        QString swaySocket;
        // XDG_CURRENT_DESKTOP's entries ("ubuntu:GNOME" is two).
        QStringList currentDesktops;
        // The processes listening on SWAYSOCK's socket and on WAYLAND_DISPLAY's; none where the
        // variable is unset or nothing answers on the socket.
        std::optional<qint64> swayProcess;
        std::optional<qint64> waylandProcess;
    };

    using EnvironmentVariable = std::function<std::optional<QString>(const QString& name)>;

    // An X11 session.
    DesktopSession() = default;

    // The decision, from what was found.
    static DesktopSession decide(const Evidence& evidence);
    // Reads the environment and asks the sockets it names who serves them. Never waits: a local
    // socket connects at once or not at all.
    static Evidence gather(const EnvironmentVariable& variable);
    // gather() then decide(), saying in the log when a SWAYSOCK was passed over.
    static DesktopSession detect(const EnvironmentVariable& variable);

    Kind kind() const { return m_kind; }
    bool isWayland() const { return m_kind != Kind::x11; }
    // sway's socket, on sway; empty elsewhere.
    QString swaySocket() const { return m_swaySocket; }
    // A SWAYSOCK that no compositor of this session serves (left over, or a nested compositor's
    // parent), passed over; empty when there was none or it is sway's.
    QString ignoredSwaySocket() const { return m_ignoredSwaySocket; }
    // Whether the desktop keeps what the app registers with it after the app ends (sway's
    // binding; KWin's script and shortcut), so that a keeper must take it back after a crash.
    bool keepsRegistrationsAfterExit() const { return m_kind == Kind::sway || m_kind == Kind::kwin; }

    // The name of the window manager of the app's X11 windows, once learnt (on a Wayland session:
    // its Xwayland's); asked of the X server once it is connected.
    void learnWindowManager(const QByteArray& name) { m_windowManager = name; }
    // Whether that window manager puts new windows where it likes whatever they ask, and keeps them
    // there: the one inside every wlroots compositor centres each floating window.
    bool windowManagerIgnoresPlacement() const;
    // Whether the compositor manages the app's X11 windows itself, so that its own ways of placing
    // them apply: they are on its Xwayland, not on some other X server DISPLAY names.
    bool compositorManagesWindows() const;

    // For the log.
    static QString kindName(Kind kind);

    // The socket WAYLAND_DISPLAY names (a name in XDG_RUNTIME_DIR, or a path); empty when unset.
    static QString waylandSocketPath(const QString& waylandDisplay, const QString& runtimeFolder);
    // The process that listens on a Unix socket, as the kernel tells the client that connects;
    // none when nothing answers at once. A process in another pid namespace reads as 0.
    static std::optional<qint64> socketServerProcess(const QString& socketPath);

    bool operator==(const DesktopSession&) const = default;

private:
    Kind m_kind = Kind::x11;
    QString m_swaySocket;
    QString m_ignoredSwaySocket;
    QByteArray m_windowManager;
};
