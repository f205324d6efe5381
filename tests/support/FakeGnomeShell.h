#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

class FakeGnomeShellService;

// GNOME Shell on a test's private bus, as the app sees it with the Orris Hollows extension: it
// owns org.gnome.Shell, answers the Extensions interface's GetExtensionInfo and sends its
// ExtensionStateChanged, and while the extension runs, plays its bridge (for the owner of the
// app's bus name alone, AccessDenied for others: watch, focus signals to watchers alone,
// accelerator grabs that end with the grabber's connection or its hold on the name). It runs on a
// thread of its own, since the app waits for some answers on the main thread.
class FakeGnomeShell {
public:
    // The extension's state numbers, as the shell sends them.
    static constexpr double enabled = 1;
    static constexpr double disabled = 2;
    static constexpr double failed = 3;
    static constexpr double outOfDate = 4;

    explicit FakeGnomeShell(const QString& busAddress);
    ~FakeGnomeShell();
    FakeGnomeShell(const FakeGnomeShell&) = delete;
    FakeGnomeShell& operator=(const FakeGnomeShell&) = delete;

    // Whether it holds org.gnome.Shell.
    bool isRunning() const { return m_running; }

    // What GetExtensionInfo answers for the uuid from now on ({} for one the shell does not
    // know); with `announce`, ExtensionStateChanged follows.
    void setExtensionState(const QString& uuid, double state, bool announce = true);
    void forgetExtension(const QString& uuid);
    // Starts or stops the bridge, as the extension's enable() and disable() do: stopped, its
    // object is gone, and with it every watch and grab.
    void setBridgeRunning(bool running);
    // The focused window: WatchFocus's answer, and a FocusedWindowChanged to each watcher.
    void setFocusedWindow(const QVariantMap& payload);
    // Combinations the shell holds itself: GrabAccelerator answers 0 for them.
    void setTaken(const QStringList& accelerators);
    // Combinations the bridge refuses to grab (ReservedAccelerator).
    void setReserved(const QStringList& accelerators);
    // A busy shell: each GrabAccelerator is carried out, and answered, this much later.
    void setGrabDelay(int milliseconds);
    // While held, each GrabAccelerator is carried out at once and answered at
    // releaseGrabAnswers().
    void holdGrabAnswers(bool hold);
    void releaseGrabAnswers();
    int heldGrabAnswers() const;
    // While held, GetExtensionInfo is answered at releaseInfoAnswers(), with what the shell knows
    // then.
    void holdInfoAnswers(bool hold);
    void releaseInfoAnswers();
    int heldInfoAnswers() const;
    // A press of the combination: AcceleratorActivated to its grabber. False when none holds it.
    bool press(const QString& accelerator);

    QStringList grabbedAccelerators() const;
    int watcherCount() const;
    // How often the bridge was called with that method.
    int calls(const QString& method) const;
    // The bridge's grabs and releases in the order it carried them out: "GrabAccelerator
    // <Super><Shift>p: 101" with the action number answered, "UngrabAccelerator 101".
    QStringList acceleratorCalls() const;

private:
    QThread m_thread;
    FakeGnomeShellService* m_service = nullptr;
    bool m_running = false;
};
