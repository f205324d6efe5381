#include "platform/tray/DBusObjectReplies.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace {

const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

} // namespace

bool DBusObjectReplies::answerProperties(const QDBusMessage& message, const QDBusConnection& bus,
                                         const QString& interface, const QVariantMap& properties) {
    if (message.interface() != propertiesInterface) {
        return false;
    }
    const QString member = message.member();
    const QString signature = message.signature();
    const QList<QVariant> arguments = message.arguments();
    if (member == QLatin1String("Get") && signature == QLatin1String("ss")) {
        const QString asked = arguments.at(0).toString();
        const QString name = arguments.at(1).toString();
        if (!asked.isEmpty() && asked != interface) {
            replyError(message, bus, QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
                       QStringLiteral("No such interface"));
        } else if (!properties.contains(name)) {
            replyError(message, bus, QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                       QStringLiteral("No such property"));
        } else {
            bus.send(message.createReply(QVariant::fromValue(QDBusVariant(properties.value(name)))));
        }
    } else if (member == QLatin1String("GetAll") && signature == QLatin1String("s")) {
        const QString asked = arguments.at(0).toString();
        bus.send(message.createReply(asked.isEmpty() || asked == interface ? properties : QVariantMap()));
    } else if (member == QLatin1String("Set") && signature == QLatin1String("ssv")) {
        replyError(message, bus, QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"),
                   QStringLiteral("The properties are read-only"));
    } else {
        replyError(message, bus, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                   QStringLiteral("Unknown call or arguments"));
    }
    return true;
}

bool DBusObjectReplies::answerIntrospection(const QDBusMessage& message, const QDBusConnection& bus,
                                            const QString& interfacesXml) {
    if (message.interface() != QLatin1String("org.freedesktop.DBus.Introspectable") &&
        !(message.interface().isEmpty() && message.member() == QLatin1String("Introspect"))) {
        return false;
    }
    if (message.member() != QLatin1String("Introspect") || !message.signature().isEmpty()) {
        replyError(message, bus, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                   QStringLiteral("Unknown method"));
        return true;
    }
    const QString xml =
        QStringLiteral("<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
                       "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n") +
        interfacesXml +
        QStringLiteral(
            "  <interface name=\"org.freedesktop.DBus.Properties\">\n"
            "    <method name=\"Get\"><arg name=\"interface_name\" type=\"s\" direction=\"in\"/>"
            "<arg name=\"property_name\" type=\"s\" direction=\"in\"/>"
            "<arg name=\"value\" type=\"v\" direction=\"out\"/></method>\n"
            "    <method name=\"GetAll\"><arg name=\"interface_name\" type=\"s\" direction=\"in\"/>"
            "<arg name=\"values\" type=\"a{sv}\" direction=\"out\"/></method>\n"
            "    <method name=\"Set\"><arg name=\"interface_name\" type=\"s\" direction=\"in\"/>"
            "<arg name=\"property_name\" type=\"s\" direction=\"in\"/>"
            "<arg name=\"value\" type=\"v\" direction=\"in\"/></method>\n"
            "    <signal name=\"PropertiesChanged\"><arg name=\"interface_name\" type=\"s\"/>"
            "<arg name=\"changed_properties\" type=\"a{sv}\"/>"
            "<arg name=\"invalidated_properties\" type=\"as\"/></signal>\n"
            "  </interface>\n"
            "  <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
            "    <method name=\"Introspect\"><arg name=\"xml_data\" type=\"s\" direction=\"out\"/></method>\n"
            "  </interface>\n"
            "</node>\n");
    bus.send(message.createReply(xml));
    return true;
}

void DBusObjectReplies::replyError(const QDBusMessage& message, const QDBusConnection& bus, const QString& name,
                                   const QString& text) {
    if (!message.isReplyRequired()) {
        return;
    }
    bus.send(message.createErrorReply(name, text));
}

void DBusObjectReplies::replyEmpty(const QDBusMessage& message, const QDBusConnection& bus) {
    if (!message.isReplyRequired()) {
        return;
    }
    bus.send(message.createReply());
}
