#include "platform/tray/DBusObjectReplies.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

#include <algorithm>

namespace {

const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// Peers whose allowance is full again are forgotten once more than this many are known; past the
// upper bound (a flood from many connections) all are.
constexpr int peersKept = 64;
constexpr int peersLimit = 1024;

} // namespace

bool DBusObjectReplies::answerProperties(const QDBusMessage& message, const QDBusConnection& bus,
                                         const QString& interface, const QVariantMap& properties) {
    if (message.interface() != propertiesInterface) {
        return false;
    }
    if (!message.isReplyRequired()) {
        return true;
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
    if (!message.isReplyRequired()) {
        return true;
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

void DBusObjectReplies::reply(const QDBusMessage& message, const QDBusConnection& bus,
                              const QList<QVariant>& arguments) {
    if (!message.isReplyRequired()) {
        return;
    }
    bus.send(message.createReply(arguments));
}

DBusCallBudget::DBusCallBudget() {
    m_clock.start();
}

bool DBusCallBudget::admit(const QDBusMessage& message, const QDBusConnection& bus) {
    const qint64 now = m_clock.elapsed();
    auto found = m_allowances.find(message.service());
    if (found == m_allowances.end()) {
        forgetIdlePeers(now);
        found = m_allowances.insert(message.service(), Allowance{burst, now});
    }
    Allowance& allowance = *found;
    allowance.calls = std::min<double>(burst, allowance.calls + double(now - allowance.at) * perSecond / 1000.0);
    allowance.at = now;
    if (allowance.calls >= 1) {
        allowance.calls -= 1;
        return true;
    }
    DBusObjectReplies::replyError(message, bus, QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded"),
                                  QStringLiteral("Too many calls"));
    return false;
}

void DBusCallBudget::forgetIdlePeers(qint64 now) {
    if (m_allowances.size() < peersKept) {
        return;
    }
    const qint64 refill = 1000 * burst / perSecond;
    m_allowances.removeIf(
        [now, refill](const QHash<QString, Allowance>::iterator& entry) { return now - entry.value().at >= refill; });
    if (m_allowances.size() >= peersLimit) {
        m_allowances.clear();
    }
}
