#pragma once

#include "platform/HotKeyBackend.h"
#include "platform/wayland/HeldKey.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class DesktopLeftovers;
class QDBusMessage;
class QDBusServiceWatcher;

// Global hot keys on KDE Plasma through KDE's shortcut service (org.kde.kglobalaccel, inside KWin
// on Wayland), which fires whatever window is in front, native or Xwayland. Each registration is
// one action of our component; the service calls back with globalShortcutPressed on the
// component's object, which we take only from the service's own connection.
//
// The service keeps what it is given in the user's shortcut configuration across restarts. The
// app's own setting stays the one truth: the key is set with "no autoloading", so a key stored
// earlier never replaces the one the user recorded here, and every unregistration (at quit, when
// the user records another key, while the recorder listens) removes the action from the service
// and so from its configuration. Action names are fixed by slot, not by registration, so that an
// action a crash left behind is the one the next start replaces. Until then the service would
// keep the key from every window: each action is held as a leftover (DesktopLeftovers), removed
// for the app should it end without removing it.
class KGlobalAccelHotKeyBackend final : public QObject, public HotKeyBackend {
    Q_OBJECT
public:
    // The flags of setShortcut: the action is present (its key works now), and the given key is
    // taken as it is, not the one the configuration may hold.
    static constexpr uint setPresentFlag = 0x2;
    static constexpr uint noAutoloadingFlag = 0x4;
    // How long a call to the service may take; registration waits for its answer.
    static constexpr int callTimeoutMs = 500;

    explicit KGlobalAccelHotKeyBackend(const QDBusConnection& bus, QObject* parent = nullptr);
    ~KGlobalAccelHotKeyBackend() override;

    static const QString componentName;

    // The key as the service names keys: a Qt key code with Qt's modifier bits (Meta for Super,
    // Ctrl, Alt, Shift, Keypad). None for a key not in the key table.
    static std::optional<int> qtKeyCombination(const PromptKeyboardShortcut& shortcut);
    // The object path of a component's service object: its name with every character that may
    // not stand in a path replaced by "_".
    static QString componentPath(const QString& component);
    // Whether the service's answer to setShortcut gives us exactly `key` (an empty list, or 0,
    // means another component holds it).
    static bool answerGrantsKey(const QList<int>& answer, int key);

    bool isAvailable() const override;

    qint32 installEventHandler(PressHandler handler) override;
    void removeEventHandler() override;

    qint32 registerHotKeyNow(const PromptKeyboardShortcut& shortcut, EventHotKeyID hotKeyID,
                             std::optional<HotKeyRef>& ref) override;
    qint32 unregisterHotKey(HotKeyRef ref) override;

    // Where the live actions are held as leftovers; the process's own unless a test sets one.
    void setLeftovers(DesktopLeftovers& leftovers) { m_leftovers = &leftovers; }

private slots:
    // The component's signals, read from the message: a peer may send any arguments.
    void shortcutPressed(const QDBusMessage& message);
    void shortcutReleased(const QDBusMessage& message);

private:
    struct Registration {
        HotKeyRef ref = 0;
        EventHotKeyID hotKeyID;
        QString action;
        int key = 0;
        HeldKey held;
    };

    QStringList actionId(const QString& action) const;
    // Registers the action with the key; 0, takenStatus or unavailableStatus.
    qint32 bind(const QString& action, int key);
    void unbind(const QString& action);
    QString freeAction() const;
    // The action a globalShortcutPressed or globalShortcutReleased signal names for our component.
    static std::optional<QString> actionOfSignal(const QDBusMessage& message);
    void serviceOwnerChanged(const QString& owner);

    QDBusConnection m_bus;
    DesktopLeftovers* m_leftovers;
    QDBusServiceWatcher* m_serviceWatcher = nullptr;
    PressHandler m_handler;
    bool m_signalsConnected = false;
    QList<Registration> m_registrations;
    HotKeyRef m_nextRef = 1;
};
