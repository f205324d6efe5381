#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QVariantMap>

class QDBusConnection;
class QDBusMessage;

// Answers that every object we export on the bus gives alike. Each call checks the message's
// signature first: a peer may send anything.
namespace DBusObjectReplies {

// Answers org.freedesktop.DBus.Properties calls (Get, GetAll; Set is refused, every property is
// read-only) for one interface from `properties`. False when the message is not such a call. A
// call that asks for no reply changes nothing, and is dropped unread.
bool answerProperties(const QDBusMessage& message, const QDBusConnection& bus, const QString& interface,
                      const QVariantMap& properties);
// Answers org.freedesktop.DBus.Introspectable.Introspect with the interfaces' XML (the standard
// ones are added). False when the message is not such a call; one that asks for no reply is dropped.
bool answerIntrospection(const QDBusMessage& message, const QDBusConnection& bus, const QString& interfacesXml);
// Replies with an error to a method call that expects a reply.
void replyError(const QDBusMessage& message, const QDBusConnection& bus, const QString& name, const QString& text);
// Replies to a method call that returns nothing.
void replyEmpty(const QDBusMessage& message, const QDBusConnection& bus);
// Replies with `arguments` to a method call that expects a reply.
void reply(const QDBusMessage& message, const QDBusConnection& bus, const QList<QVariant>& arguments);

} // namespace DBusObjectReplies

// How many calls each peer may make on an object: an allowance that refills with time. A call past
// it is turned away at once, before anything is built for it, so that a flood from one peer costs
// the app little and leaves the other peers their answers.
class DBusCallBudget {
public:
    // A peer's allowance, and what it gets back each second.
    static constexpr int burst = 100;
    static constexpr int perSecond = 100;

    DBusCallBudget();
    // Takes a call from the sender's allowance. False when the allowance is spent: the call has
    // then been answered with a short error, or dropped when it asks for no reply.
    bool admit(const QDBusMessage& message, const QDBusConnection& bus);

private:
    struct Allowance {
        double calls = burst;
        qint64 at = 0;
    };
    void forgetIdlePeers(qint64 now);

    QElapsedTimer m_clock;
    QHash<QString, Allowance> m_allowances;
};
