#pragma once

#include "platform/HotKeyBackend.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class DesktopLeftovers;
class SwayEventStream;
class SwayIpc;

// The global hot key on sway: a key binding made over IPC while the app runs (`bindsym
// --no-repeat COMBO nop TOKEN`), whose presses come back as binding events carrying the token.
// sway hears it whatever window is in front, and types it into none of them.
//
// sway replaces a binding of the same combination without a word, so a combination the
// configuration binds already (SwayConfigBindings) is reported taken rather than bound over the
// user's. Registration asks sway for its configuration and binds; unregistration (when another key
// is recorded) unbinds. Nothing waits for sway on the way: the requests go out on a connection of
// the backend's own and their answers come back to the event loop, however slowly sway gives
// them. A registration whose connection ends before sway answered is unavailable, and says so in
// the log. A reload of sway's configuration drops bindings made at run time: the live ones are
// bound again when sway says it reloaded, unless the new configuration binds their combination
// now. A binding outlives the app in sway: each one sway accepted is held as a leftover
// (DesktopLeftovers) until sway has unbound it, and unbound for the app should it end first.
class SwayHotKeyBackend final : public QObject, public HotKeyBackend {
    Q_OBJECT
public:
    // How long the backend's end waits for sway to take back each binding left live.
    static constexpr std::chrono::milliseconds roundTripLimit{300};

    // The stream (shared with the focused-window source) brings the binding and reload events.
    SwayHotKeyBackend(QString socketPath, std::shared_ptr<SwayEventStream> stream, QObject* parent = nullptr);
    ~SwayHotKeyBackend() override;

    bool isAvailable() const override;
    qint32 installEventHandler(PressHandler handler) override;
    void removeEventHandler() override;
    void registerHotKey(const PromptKeyboardShortcut& shortcut, EventHotKeyID hotKeyID,
                        RegisterCompletion done) override;
    // Sends the unbinding and returns: the status says whether the reference was a live one.
    qint32 unregisterHotKey(HotKeyRef ref) override;

    // The shortcut in sway's syntax ("Mod4+Shift+p": control is Mod4, command Ctrl, option Mod1,
    // then the key's keysym name); empty for a key sway could not name.
    static QString combination(const PromptKeyboardShortcut& shortcut);
    // The command a binding runs: a no-op whose text names the app and the registration.
    static QString commandFor(const QString& token);

    // Where the live bindings are held as leftovers; the process's own unless a test sets one.
    void setLeftovers(DesktopLeftovers& leftovers) { m_leftovers = &leftovers; }

private:
    struct Binding {
        HotKeyRef ref = 0;
        EventHotKeyID hotKeyID;
        QString combination;
        QString command;
    };

    // The combinations sway's configuration (with what it includes) binds, normalised; none when
    // sway did not tell its configuration.
    using BoundCombinations = std::function<void(std::optional<QSet<QString>> bound)>;
    // Asks sway for its configuration; `answered` runs once its answer is read, or at once when sway
    // cannot be reached.
    void askBoundCombinations(BoundCombinations answered);
    void bind(const Binding& binding, RegisterCompletion done);
    void bindingEvent(const QJsonObject& event);
    void workspaceEvent(const QJsonObject& event);
    void bindAgain(const std::optional<QSet<QString>>& bound);
    static QString bindCommand(const Binding& binding);
    static QString unbindCommand(const Binding& binding);
    static QString leftoverID(const Binding& binding);

    QString m_socketPath;
    std::shared_ptr<SwayEventStream> m_stream;
    PressHandler m_handler;
    // Requests and commands to sway; the answers come in the order they went out.
    SwayIpc* m_ipc;
    // Bindings sway accepted.
    QList<Binding> m_bindings;
    // Bindings sent to sway that it has not answered yet, and unbound ones it has not confirmed:
    // the backend's end unbinds them too.
    QList<Binding> m_unsettled;
    HotKeyRef m_nextRef = 1;
    DesktopLeftovers* m_leftovers;
};
