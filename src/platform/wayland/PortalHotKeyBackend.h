#pragma once

#include "platform/HotKeyBackend.h"
#include "platform/wayland/HeldKey.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

class QDBusMessage;

// Global hot keys through the desktop's GlobalShortcuts portal, where the desktop serves it to
// this app (newer Plasma and GNOME releases; Debian 12's portals do not, for an app outside a
// sandbox). The portal speaks in requests: a method returns the path of a request object at once,
// and the result comes later as that object's Response signal. We bind our shortcuts in a session
// of our own; the portal binds them (asking the user where the desktop wants to) and signals
// Activated for each press, from its own connection alone.
//
// A registration waits for the portal's Response, but never longer than responseTimeoutMs, and
// takes no user input meanwhile: a desktop that asks the user first answers later than that, and
// the registration then reports the portal unavailable rather than a key that is not bound yet.
// The portal has no call to unbind one shortcut: unregistering closes the session, and the next
// registration opens a new one with what is still live.
class PortalHotKeyBackend final : public QObject, public HotKeyBackend {
    Q_OBJECT
public:
    static const QString service;
    static const QString path;
    static const QString interfaceName;
    static constexpr int callTimeoutMs = 300;
    static constexpr int responseTimeoutMs = 500;

    explicit PortalHotKeyBackend(const QDBusConnection& bus, QObject* parent = nullptr);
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

    // Whether the portal offers GlobalShortcuts: its interface answers a version of 1 or more.
    bool isAvailable() const override;

    qint32 installEventHandler(PressHandler handler) override;
    void removeEventHandler() override;

    qint32 registerHotKeyNow(const PromptKeyboardShortcut& shortcut, EventHotKeyID hotKeyID,
                             std::optional<HotKeyRef>& ref) override;
    qint32 unregisterHotKey(HotKeyRef ref) override;

signals:
    // The awaited request was answered.
    void responseArrived();

private slots:
    // The portal's signals, read from the message: a peer may send any arguments.
    void activated(const QDBusMessage& message);
    void deactivated(const QDBusMessage& message);
    void response(const QDBusMessage& message);

private:
    struct Registration {
        HotKeyRef ref = 0;
        EventHotKeyID hotKeyID;
        QString id;
        QString trigger;
        HeldKey held;
    };

    // Calls `method` with a fresh handle token in `options` and waits for its Response. None when
    // the call failed or no Response came in time; else the response code and results.
    std::optional<std::pair<uint, QVariantMap>> request(const QString& method, QList<QVariant> arguments,
                                                        QVariantMap options);
    bool openSession();
    // Binds the registrations, all of them, in the session (opened when needed): 0 when each got
    // a key, else takenStatus or unavailableStatus.
    qint32 bindInSession(const QList<Registration>& registrations);
    void closeSession();
    QString freeId() const;
    // The session and the shortcut id of an Activated or Deactivated signal.
    static std::optional<std::pair<QString, QString>> readActivation(const QDBusMessage& message);

    QDBusConnection m_bus;
    PressHandler m_handler;
    bool m_signalsConnected = false;
    QList<Registration> m_registrations;
    HotKeyRef m_nextRef = 1;
    QString m_session;
    quint64 m_tokens = 0;
    // The request whose Response is awaited, and what it said.
    QString m_awaitedRequest;
    std::optional<std::pair<uint, QVariantMap>> m_response;
    mutable std::optional<bool> m_available;
};
