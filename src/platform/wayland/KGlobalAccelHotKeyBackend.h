#pragma once

#include "platform/HotKeyBackend.h"
#include "platform/wayland/HeldKey.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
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
// for the app should it end without removing it, from before the service is first told of it
// until the service has answered its removal.
//
// Nothing waits for the service on the main thread: each call's answer comes back to a watcher,
// and a registration is answered once the service has given (or refused) the key. A
// registration taken back, or a backend destroyed, while its calls are under way leaves nothing
// behind: the removal follows the calls on the same connection, so the service handles it last.
class KGlobalAccelHotKeyBackend final : public QObject, public HotKeyBackend {
    Q_OBJECT
public:
    // The flags of setShortcut: the action is present (its key works now), and the given key is
    // taken as it is, not the one the configuration may hold.
    static constexpr uint setPresentFlag = 0x2;
    static constexpr uint noAutoloadingFlag = 0x4;
    // How long a call to the service may take before the registration gives up ("unavailable",
    // so that the next way stands in).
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

    // False once the bus has said that the service is not running; until it has answered, true:
    // a registration then finds out, its call failing without the service.
    bool isAvailable() const override;
    // Told when the service goes or comes (KWin restarting), whose keys go with it.
    void setAvailabilityObserver(std::function<void()> observer) override;

    qint32 installEventHandler(PressHandler handler) override;
    void removeEventHandler() override;

    void registerHotKey(const PromptKeyboardShortcut& shortcut, EventHotKeyID hotKeyID,
                        RegisterCompletion done) override;
    // Sends the removal and returns; the service's answer is not waited for.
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
        // Raised by each binding sent: only the latest one's answers count.
        quint64 attempt = 0;
        // Until the service has given the key: the registration's answer, still to be told.
        RegisterCompletion done;
    };
    // A removal sent, until the service answers it.
    struct Unbinding {
        quint64 id = 0;
        QString action;
        QDBusPendingCall call;
    };

    QStringList actionId(const QString& action) const;
    QString leftoverId(const QString& action) const;
    QDBusPendingCall asyncCall(const QString& method, const QVariantList& arguments);
    // Sends the binding of the registration's action with its key; bound() hears its outcome
    // unless the registration is gone or bound again meanwhile. A binding that fails leaves
    // nothing of ours in the service.
    void bind(Registration& registration);
    // Its second step, once the service knows the action.
    void setShortcut(HotKeyRef ref, quint64 attempt);
    // 0, takenStatus or unavailableStatus: the registration's answer, or a warning for one that
    // was live already.
    void bound(HotKeyRef ref, qint32 status);
    // Sends the removal of the action; its leftover goes once the service answered, unless the
    // action is in use again by then.
    void unbind(const QString& action);
    Registration* findRegistration(HotKeyRef ref, quint64 attempt);
    bool actionInUse(const QString& action) const;
    QString freeAction() const;
    // The action a globalShortcutPressed or globalShortcutReleased signal names for our component.
    static std::optional<QString> actionOfSignal(const QDBusMessage& message);
    void serviceOwnerChanged(const QString& owner);

    QDBusConnection m_bus;
    DesktopLeftovers* m_leftovers;
    QDBusServiceWatcher* m_serviceWatcher = nullptr;
    // Whether the service runs, as the bus last told; none until its first answer.
    std::optional<bool> m_serviceRunning;
    std::function<void()> m_availabilityObserver;
    PressHandler m_handler;
    bool m_signalsConnected = false;
    // Those being registered as well as the live ones.
    QList<Registration> m_registrations;
    QList<Unbinding> m_unbindings;
    quint64 m_nextUnbinding = 1;
    HotKeyRef m_nextRef = 1;
};
