#pragma once

#include <QString>
#include <QVariantMap>

class QDBusConnection;
class QDBusMessage;

// Answers that every object we export on the bus gives alike. Each call checks the message's
// signature first: a peer may send anything.
namespace DBusObjectReplies {

// Answers org.freedesktop.DBus.Properties calls (Get, GetAll; Set is refused, every property is
// read-only) for one interface from `properties`. False when the message is not such a call.
bool answerProperties(const QDBusMessage& message, const QDBusConnection& bus, const QString& interface,
                      const QVariantMap& properties);
// Answers org.freedesktop.DBus.Introspectable.Introspect with the interfaces' XML (the standard
// ones are added). False when the message is not such a call.
bool answerIntrospection(const QDBusMessage& message, const QDBusConnection& bus, const QString& interfacesXml);
// Replies with an error to a method call that expects a reply.
void replyError(const QDBusMessage& message, const QDBusConnection& bus, const QString& name, const QString& text);
// Replies to a method call that returns nothing.
void replyEmpty(const QDBusMessage& message, const QDBusConnection& bus);

} // namespace DBusObjectReplies
