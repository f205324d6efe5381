#pragma once

#include "platform/HotKeyBackend.h"
#include "platform/wayland/HeldKey.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class QDBusMessage;
class QDBusServiceWatcher;

// Global hot keys through the desktop's GlobalShortcuts portal, where the desktop serves it to
// this app (newer Plasma and GNOME releases; Debian 12's portals do not, for an app outside a
// sandbox). The portal speaks in requests: a method returns the path of a request object at once,
// and the result comes later as that object's Response signal. We bind our shortcuts in a session
// of our own; the portal binds them (asking the user where the desktop wants to) and signals
// Activated for each press, from its own connection alone.
//
// The portal knows an app outside a sandbox by the id it registers on its connection, before any
// other call to the portal on it (the desktop asks the user about that app, and GNOME binds for no
// app without one, or with an id that names no installed desktop entry). So the backend has a
// connection of its own, made on the background pool, since connecting waits for the bus; it
// registers the app's id there first, then asks for the interface's version. A portal that refuses
// the id (the app is not installed) is not used: it could not remember what the user agreed to.
//
// A registration is answered once the portal's Response comes, however long the desktop takes
// (it may be waiting for the user to confirm the shortcut); nothing waits for it meanwhile.
// Registrations are bound one after the other. The portal has no call to unbind one shortcut:
// unregistering closes the session, with a request still waiting in it, and what is still live or
// waiting is bound again in a new one.
//
// The portal may go away while the app runs (an update, a crash, the end of its own service) and
// may close the session itself. Either takes the live shortcuts with it: they are forgotten and the
// owner is told (the availability observer), so that it registers its key again, through another
// way while the portal is gone. When the portal is back on the bus the app's id is registered with
// it again, and once it has said that it offers GlobalShortcuts the owner is told again. The
// desktop's backend of the portal outlives the portal's own process and keeps the session the app
// had in it, with its key (GNOME 48's does: the key then never reaches the portal's next process):
// before the app registers with the portal again, it closes that session in the desktop's
// backends, which know it by the same path.
class PortalHotKeyBackend final : public QObject, public HotKeyBackend {
    Q_OBJECT
public:
    static const QString service;
    static const QString path;
    static const QString interfaceName;
    static const QString registryInterface;
    // For the calls themselves: the portal answers each with its request object at once.
    static constexpr int callTimeoutMs = 300;
    // For the first calls, which start the portal where it is not yet running.
    static constexpr int startTimeoutMs = 25000;

    // Makes the backend's connection to the session bus, under a connection name of its own; called
    // once, on the background pool. The backend disconnects it when it goes.
    using ConnectionMaker = std::function<QDBusConnection()>;

    // `appId`: the app's desktop entry's id, without ".desktop"; empty registers none.
    PortalHotKeyBackend(ConnectionMaker makeConnection, QString appId, QObject* parent = nullptr);
    ~PortalHotKeyBackend() override;

    // The trigger the portal is offered, in the freedesktop shortcut notation ("LOGO+SHIFT+p",
    // "CTRL+ALT+F1"); none for a key not in the key table.
    static std::optional<QString> preferredTrigger(const PromptKeyboardShortcut& shortcut);
    // The request object a call with this handle token is answered on, for a connection's unique
    // name (":1.42" gives ".../request/1_42/TOKEN").
    static QString requestPath(const QString& uniqueName, const QString& token);
    // Whether a BindShortcuts result binds the shortcut `id`: results hold "shortcuts", a list of
    // (id, properties).
    static bool resultsBind(const QVariantMap& results, const QString& id);
    // Whether a BindShortcuts Response (its code and results) says the desktop bound the list: a
    // success with the shortcuts listed. GNOME 48 answers the user's agreement with code 2 (ended
    // otherwise) and the shortcuts listed, and is taken at its list.
    static bool bindAnswered(uint code, const QVariantMap& results);

    // Whether the portal offers GlobalShortcuts: its interface answers a version of 1 or more. The
    // backend asks once, without waiting, when it is made; until the portal answers, true: a
    // registration meanwhile waits for the answer, and is answered unavailableStatus should the
    // interface be missing (the observer hears then that this answer changed).
    bool isAvailable() const override;
    void setAvailabilityObserver(std::function<void()> observer) override;
    // While a registration's binding is out: the desktop may be asking the user to confirm it.
    bool isAskingUser() const override { return m_step == Step::bind && m_bindsWaiting; }

    qint32 installEventHandler(PressHandler handler) override;
    void removeEventHandler() override;

    void registerHotKey(const PromptKeyboardShortcut& shortcut, EventHotKeyID hotKeyID,
                        RegisterCompletion done) override;
    qint32 unregisterHotKey(HotKeyRef ref) override;

private slots:
    // The portal's signals, read from the message: a peer may send any arguments.
    void activated(const QDBusMessage& message);
    void deactivated(const QDBusMessage& message);
    void response(const QDBusMessage& message);
    void sessionClosed(const QDBusMessage& message);

private:
    struct Registration {
        HotKeyRef ref = 0;
        EventHotKeyID hotKeyID;
        QString id;
        QString trigger;
        HeldKey held;
    };

    // A registration that waits for its turn or for the portal's answer.
    struct Waiting {
        Registration registration;
        RegisterCompletion done;
    };
    enum class Step { none, createSession, bind };

    // The connection made on the pool: the app's id is registered, then the version read.
    void connectionMade(const QDBusConnection& bus);
    void registerApp();
    void readVersion();
    // Listens to the portal's Activated and Deactivated signals; false when the bus refused.
    bool connectSignals();
    // The portal's answer to the version read: the registrations that waited for it go on, or are
    // answered unavailable.
    void versionRead(const QDBusMessage& reply);
    // No portal to use (no bus, no interface, the app's id refused): what waited is answered
    // unavailable, and an observer told that isAvailable() answers otherwise now.
    void becomeUnavailable();
    QString newToken();
    // Binds the waiting registration first in line, or binds the live ones again, in the session
    // (opened first when there is none), unless a request is already out.
    void advance();
    // Calls `method` with a fresh handle token in `options`; its Response, or its failure, comes
    // to finishStep().
    void startStep(Step step, const QString& method, QList<QVariant> arguments, QVariantMap options);
    void listen(const QString& requestObject);
    void stopListening();
    void finishStep(std::optional<std::pair<uint, QVariantMap>> answer);
    // The first waiting registration could not be bound: it is answered with `status`.
    void failWaiting(qint32 status);
    // Asks the portal to close the request that is out, and the session it opens.
    void closeRequest();
    // Gives up the request that is out: the portal closes its dialog, and a session it was
    // opening is closed too. Its Response, should it come after all, is not heard.
    void abandonStep();
    // Closes the session without waiting for the portal.
    void closeSession();
    // The session, once open, is followed for its closing by the portal.
    void followSession(const QString& session);
    void stopFollowingSession();
    void portalOwnerChanged(const QString& oldOwner, const QString& newOwner);
    // Closes `session` in every backend of the portal on the bus, then runs `then`.
    void closeInBackends(const QString& session, std::function<void()> then);
    // The live shortcuts went with their session or the portal: forgotten, and the owner told.
    void loseRegistrations(const char* why);
    void tellObserver();
    QString freeId() const;
    // The session and the shortcut id of an Activated or Deactivated signal.
    static std::optional<std::pair<QString, QString>> readActivation(const QDBusMessage& message);

    QDBusConnection m_bus{QString()};
    // The connection is still being made: nothing is sent meanwhile.
    bool m_connecting = true;
    QString m_appId;
    PressHandler m_handler;
    bool m_signalsConnected = false;
    QList<Registration> m_registrations;
    HotKeyRef m_nextRef = 1;
    QList<Waiting> m_waiting;
    QString m_session;
    quint64 m_tokens = 0;
    // The request that is out: what it does, the objects its Response may come on (the one its
    // handle token names, and the one the call returned), the session it opens and whether it
    // binds the first waiting registration. A new request takes a new number.
    Step m_step = Step::none;
    quint64 m_stepNumber = 0;
    QStringList m_requestObjects;
    QString m_openingSession;
    bool m_bindsWaiting = false;
    // The live registrations are to be bound again in a new session.
    bool m_rebindLive = false;
    // None until the portal has answered the version read.
    std::optional<bool> m_available;
    // isAvailable() answered while the portal had not.
    mutable bool m_answeredUnknown = false;
    QDBusServiceWatcher* m_portalWatcher = nullptr;
    // The portal left the bus and has not come back yet.
    bool m_portalGone = false;
    // Raised each time the portal leaves the bus: answers of an earlier run of it are dropped.
    quint64 m_portalRun = 0;
    // Tell the owner once the portal, back on the bus, has said that it offers GlobalShortcuts.
    bool m_tellWhenAvailable = false;
    // The session the portal's process held when it went, still open in the desktop's backends.
    QString m_orphanedSession;
    std::function<void()> m_availabilityObserver;
};
