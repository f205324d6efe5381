#pragma once

#include "platform/wayland/FocusedWindowSource.h"

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class DesktopLeftovers;
class QDBusMessage;
class QDBusServiceWatcher;
class QTimer;

// The focused window on KDE Plasma, from KWin itself: KWin shows an ordinary client nothing of
// other windows, but it runs scripts that a client loads over D-Bus, and a script sees the active
// window and may call D-Bus methods. At start the app writes a small script to a private file,
// has KWin load and run it under a plugin name of its own, and the script reports each activation
// and each title change of the active window to an object the app exports on its own bus
// connection, addressed by that connection's unique name. Only calls from KWin's connection
// count. The script is unloaded at stop(); a copy left behind by a crash carries the same plugin
// name and is unloaded before the next load. When KWin restarts (its name goes, then gets a new
// owner), the source waits, with no window known, and loads the script again. Each script loaded
// carries a secret of its own in every report: a call from another script KWin runs, which comes
// through KWin's connection as well, is refused. Every call to KWin is asynchronous, except the
// unloading at stop(), which is bounded.
class KWinFocusedWindowSource final : public FocusedWindowSource {
    Q_OBJECT
public:
    // What one call of the script to our object says: a window is active, or none is; and whether
    // the call carried the secret of the script the app loaded.
    struct Report {
        std::optional<FocusedWindow> window;
        bool fromOurScript = false;
    };

    static const QString objectPath;
    static const QString interfaceName;

    // scriptFolder is where the script file is written for KWin to read (the session's runtime
    // folder, private to the user); pluginName names the script inside KWin.
    KWinFocusedWindowSource(const QDBusConnection& bus, QString scriptFolder, QString pluginName,
                            QObject* parent = nullptr);
    ~KWinFocusedWindowSource() override;

    // The plugin name for one data folder: fixed for it, so that a later start finds a copy a crash
    // left behind, and apart from another instance of the app that runs for another home.
    static QString pluginNameFor(const QString& homePath);

    void start() override;
    void stop() override;
    // Asks KWin whether our script is still loaded (anyone may unload it); loads it again if it is
    // gone. While a question is on its way, the next is asked once its answer is in: the script
    // may have gone after KWin answered. A report a moment ago proves nothing either: the script
    // may have gone right after it, and the window in front changed since without a word.
    void confirm() override;

    // Where the loaded script is held as a leftover (DesktopLeftovers), unloaded for the app should
    // it end without unloading it; the process's own unless a test sets one.
    void setLeftovers(DesktopLeftovers& leftovers) { m_leftovers = &leftovers; }

    State state() const override { return m_state; }
    std::optional<FocusedWindow> focusedWindow() const override { return m_window; }

    // The script KWin runs: it works with the names of Plasma 5 (activeClient, clientActivated)
    // and of Plasma 6 (activeWindow, windowActivated), and calls back `busName` at objectPath,
    // each call carrying `secret` first.
    static QString scriptText(const QString& busName, const QString& secret);
    // Reads one call of the script: "Activated" (secret, resource class, pid, caption, desktop
    // file name) or "NoWindow" (secret). None when the call is not one of these or its arguments
    // do not fit; fromOurScript when its secret is `secret`.
    static std::optional<Report> readReport(const QString& member, const QList<QVariant>& arguments,
                                            const QString& secret);

    // How long KWin may take from loading the script to its first report before the script is
    // taken as refused.
    static constexpr int firstReportTimeoutMs = 5000;
    // How long "no window" must last to count: KWin reports it for a moment between two windows.
    static constexpr int noWindowSettleMs = 150;

private:
    class Receiver;

    void kwinOwnerChanged(const QString& owner);
    void load();
    void loadStep(const QString& method, const QList<QVariant>& arguments,
                  std::function<void(const QDBusMessage& reply)> next);
    void refuse(const QString& why);
    void handleReport(const Report& report);
    void setState(State state);
    void setWindow(const std::optional<FocusedWindow>& window);
    void removeScriptFile();
    QString scriptPath() const;

    QDBusConnection m_bus;
    QString m_scriptFolder;
    QString m_pluginName;
    std::unique_ptr<Receiver> m_receiver;
    DesktopLeftovers* m_leftovers;
    QDBusServiceWatcher* m_kwinWatcher = nullptr;
    QTimer* m_firstReportTimer = nullptr;
    QTimer* m_noWindowTimer = nullptr;
    // KWin's unique name on the bus: the one sender whose reports count.
    QString m_kwinOwner;
    // What the script loaded last carries in each report; KWin runs other scripts as well, and
    // their calls come from KWin's connection too.
    QString m_secret;
    // Raised at each load and at stop(), so that answers to an earlier load are dropped.
    quint64 m_generation = 0;
    bool m_running = false;
    // KWin holds our script (loaded, maybe not yet reporting).
    bool m_loaded = false;
    // KWin's name had an owner since start(): its going is a restart, not an absence.
    bool m_hadKWin = false;
    // The generation a question of confirm() is on its way for; 0 for none.
    quint64 m_confirming = 0;
    // confirm() was called while that question was on its way.
    bool m_confirmAgain = false;
    State m_state = State::connecting;
    std::optional<FocusedWindow> m_window;
};
