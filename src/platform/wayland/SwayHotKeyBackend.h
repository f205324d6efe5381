#pragma once

#include "platform/HotKeyBackend.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class DesktopLeftovers;
class SwayEventStream;

// The global hot key on sway: a key binding made over IPC while the app runs (`bindsym
// --no-repeat COMBO nop TOKEN`), whose presses come back as binding events carrying the token.
// sway hears it whatever window is in front, and types it into none of them.
//
// sway replaces a binding of the same combination without a word, so a combination the
// configuration binds already (SwayConfigBindings) is reported taken rather than bound over the
// user's. Registration asks sway for its configuration and binds, each a round trip of at most a
// few hundred milliseconds; unregistration (at quit, or when another key is recorded) unbinds. A
// reload of sway's configuration drops bindings made at run time: the live ones are bound again
// when sway says it reloaded, unless the new configuration binds their combination now. A binding
// outlives the app in sway: each live one is held as a leftover (DesktopLeftovers), unbound for
// the app should it end without unbinding it.
class SwayHotKeyBackend final : public QObject, public HotKeyBackend {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds roundTripLimit{300};

    // The stream (shared with the focused-window source) brings the binding and reload events.
    SwayHotKeyBackend(QString socketPath, std::shared_ptr<SwayEventStream> stream, QObject* parent = nullptr);
    ~SwayHotKeyBackend() override;

    bool isAvailable() const override;
    qint32 installEventHandler(PressHandler handler) override;
    void removeEventHandler() override;
    qint32 registerHotKeyNow(const PromptKeyboardShortcut& shortcut, EventHotKeyID hotKeyID,
                             std::optional<HotKeyRef>& ref) override;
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

    // Whether sway's configuration (with what it includes) binds the combination; none when
    // sway did not tell its configuration.
    std::optional<bool> configurationBinds(const QString& combination) const;
    void bindingEvent(const QJsonObject& event);
    void workspaceEvent(const QJsonObject& event);
    void bindAgain();
    static QString unbindCommand(const Binding& binding);
    static QString leftoverID(const Binding& binding);

    QString m_socketPath;
    std::shared_ptr<SwayEventStream> m_stream;
    PressHandler m_handler;
    QList<Binding> m_bindings;
    HotKeyRef m_nextRef = 1;
    DesktopLeftovers* m_leftovers;
};
