#include "platform/tray/DBusMenuExporter.h"

#include "model/AppLog.h"
#include "platform/tray/DBusObjectReplies.h"
#include "platform/tray/StatusNotifierTypes.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSet>

namespace {

const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");
// Separators have ids of their own, apart from the rows' (a row's id is its index plus one).
constexpr int separatorIdBase = 1000;
// More ids in one call than a menu this size could ever need are not looked at.
constexpr int maximumIdsPerCall = 4096;

const QString interfaceXml = QStringLiteral(
    "  <interface name=\"com.canonical.dbusmenu\">\n"
    "    <property name=\"Version\" type=\"u\" access=\"read\"/>\n"
    "    <property name=\"TextDirection\" type=\"s\" access=\"read\"/>\n"
    "    <property name=\"Status\" type=\"s\" access=\"read\"/>\n"
    "    <property name=\"IconThemePath\" type=\"as\" access=\"read\"/>\n"
    "    <method name=\"GetLayout\"><arg type=\"i\" name=\"parentId\" direction=\"in\"/>"
    "<arg type=\"i\" name=\"recursionDepth\" direction=\"in\"/>"
    "<arg type=\"as\" name=\"propertyNames\" direction=\"in\"/>"
    "<arg type=\"u\" name=\"revision\" direction=\"out\"/>"
    "<arg type=\"(ia{sv}av)\" name=\"layout\" direction=\"out\"/></method>\n"
    "    <method name=\"GetGroupProperties\"><arg type=\"ai\" name=\"ids\" direction=\"in\"/>"
    "<arg type=\"as\" name=\"propertyNames\" direction=\"in\"/>"
    "<arg type=\"a(ia{sv})\" name=\"properties\" direction=\"out\"/></method>\n"
    "    <method name=\"GetProperty\"><arg type=\"i\" name=\"id\" direction=\"in\"/>"
    "<arg type=\"s\" name=\"name\" direction=\"in\"/><arg type=\"v\" name=\"value\" direction=\"out\"/></method>\n"
    "    <method name=\"Event\"><arg type=\"i\" name=\"id\" direction=\"in\"/>"
    "<arg type=\"s\" name=\"eventId\" direction=\"in\"/><arg type=\"v\" name=\"data\" direction=\"in\"/>"
    "<arg type=\"u\" name=\"timestamp\" direction=\"in\"/></method>\n"
    "    <method name=\"EventGroup\"><arg type=\"a(isvu)\" name=\"events\" direction=\"in\"/>"
    "<arg type=\"ai\" name=\"idErrors\" direction=\"out\"/></method>\n"
    "    <method name=\"AboutToShow\"><arg type=\"i\" name=\"id\" direction=\"in\"/>"
    "<arg type=\"b\" name=\"needUpdate\" direction=\"out\"/></method>\n"
    "    <method name=\"AboutToShowGroup\"><arg type=\"ai\" name=\"ids\" direction=\"in\"/>"
    "<arg type=\"ai\" name=\"updatesNeeded\" direction=\"out\"/>"
    "<arg type=\"ai\" name=\"idErrors\" direction=\"out\"/></method>\n"
    "    <signal name=\"ItemsPropertiesUpdated\"><arg type=\"a(ia{sv})\" name=\"updatedProps\"/>"
    "<arg type=\"a(ias)\" name=\"removedProps\"/></signal>\n"
    "    <signal name=\"LayoutUpdated\"><arg type=\"u\" name=\"revision\"/><arg type=\"i\" name=\"parent\"/></signal>\n"
    "    <signal name=\"ItemActivationRequested\"><arg type=\"i\" name=\"id\"/>"
    "<arg type=\"u\" name=\"timestamp\"/></signal>\n"
    "  </interface>\n");

// Reads an "ai" argument; the caller has checked the signature.
QList<int> readIds(const QVariant& value) {
    QList<int> ids;
    if (value.userType() != qMetaTypeId<QDBusArgument>()) {
        return ids;
    }
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        int id = 0;
        argument >> id;
        if (ids.size() < maximumIdsPerCall) {
            ids.append(id);
        }
    }
    argument.endArray();
    return ids;
}

} // namespace

DBusMenuExporter::DBusMenuExporter(const QDBusConnection& bus, const QString& path, QObject* parent)
    : QDBusVirtualObject(parent), m_bus(bus), m_path(path) {
    registerStatusNotifierTypes();
    m_fullLayout = layout(0, -1, {});
    m_exported = m_bus.isConnected() && m_bus.registerVirtualObject(m_path, this);
    if (m_bus.isConnected() && !m_exported) {
        qCWarning(lcUi) << "Export status menu failed path=" << m_path;
    }
}

DBusMenuExporter::~DBusMenuExporter() {
    if (m_exported) {
        m_bus.unregisterObject(m_path);
    }
}

void DBusMenuExporter::setRows(const QList<DBusMenuRow>& rows) {
    if (rows == m_rows) {
        return;
    }
    m_rows = rows;
    ++m_revision;
    m_fullLayout = layout(0, -1, {});
    if (m_exported) {
        QDBusMessage signal = QDBusMessage::createSignal(m_path, menuInterface, QStringLiteral("LayoutUpdated"));
        signal << m_revision << 0;
        m_bus.send(signal);
    }
}

QString DBusMenuExporter::introspect(const QString&) const {
    return interfaceXml;
}

bool DBusMenuExporter::isKnownId(int id) const {
    if (id >= 0 && id <= m_rows.size()) {
        return true;
    }
    return id >= separatorIdBase && id - separatorIdBase < m_rows.size() &&
           m_rows.at(id - separatorIdBase).separatorBefore;
}

QVariantMap DBusMenuExporter::itemProperties(int id, const QStringList& names) const {
    QVariantMap properties;
    if (id == 0) {
        properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    } else if (id <= m_rows.size()) {
        properties.insert(QStringLiteral("type"), QStringLiteral("standard"));
        // An underscore marks the access key in these labels: a label's own is doubled.
        QString label = m_rows.at(id - 1).label;
        properties.insert(QStringLiteral("label"), label.replace(QLatin1Char('_'), QStringLiteral("__")));
        properties.insert(QStringLiteral("enabled"), true);
        properties.insert(QStringLiteral("visible"), true);
    } else {
        properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
        properties.insert(QStringLiteral("visible"), true);
    }
    if (names.isEmpty()) {
        return properties;
    }
    QVariantMap asked;
    for (const QString& name : names) {
        if (properties.contains(name)) {
            asked.insert(name, properties.value(name));
        }
    }
    return asked;
}

bool DBusMenuExporter::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
    if (message.type() != QDBusMessage::MethodCallMessage) {
        return false;
    }
    if (!m_budget.admit(message, m_bus)) {
        return true;
    }
    static const QVariantMap properties{{QStringLiteral("Version"), 3u},
                                        {QStringLiteral("TextDirection"), QStringLiteral("ltr")},
                                        {QStringLiteral("Status"), QStringLiteral("normal")},
                                        {QStringLiteral("IconThemePath"), QStringList()}};
    if (DBusObjectReplies::answerProperties(message, m_bus, menuInterface, properties) ||
        DBusObjectReplies::answerIntrospection(message, m_bus, interfaceXml)) {
        return true;
    }
    const QString interface = message.interface();
    const QString member = message.member();
    const QString signature = message.signature();
    const bool ours = interface.isEmpty() || interface == menuInterface;
    // Only events change anything: any other call that asks for no reply is dropped unread.
    if (!message.isReplyRequired() && !(ours && member.startsWith(QLatin1String("Event")))) {
        return true;
    }
    if (ours && member == QLatin1String("GetLayout") && signature == QLatin1String("iias")) {
        answerGetLayout(message);
    } else if (ours && member == QLatin1String("GetGroupProperties") && signature == QLatin1String("aias")) {
        answerGetGroupProperties(message);
    } else if (ours && member == QLatin1String("GetProperty") && signature == QLatin1String("is")) {
        answerGetProperty(message);
    } else if (ours && member == QLatin1String("Event") && signature == QLatin1String("isvu")) {
        answerEvent(message);
    } else if (ours && member == QLatin1String("EventGroup") && signature == QLatin1String("a(isvu)")) {
        answerEventGroup(message);
    } else if (ours && member == QLatin1String("AboutToShow") && signature == QLatin1String("i")) {
        if (isKnownId(message.arguments().at(0).toInt())) {
            DBusObjectReplies::reply(message, m_bus, {false});
        } else {
            DBusObjectReplies::replyError(message, m_bus, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                          QStringLiteral("Unknown menu item"));
        }
    } else if (ours && member == QLatin1String("AboutToShowGroup") && signature == QLatin1String("ai")) {
        answerAboutToShowGroup(message);
    } else {
        DBusObjectReplies::replyError(message, m_bus, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                      QStringLiteral("Unknown method or arguments"));
    }
    return true;
}

void DBusMenuExporter::answerGetLayout(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    const int parentId = arguments.at(0).toInt();
    const int depth = arguments.at(1).toInt();
    const QStringList names = arguments.at(2).toStringList();
    if (!isKnownId(parentId)) {
        DBusObjectReplies::replyError(message, m_bus, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                      QStringLiteral("Unknown menu item"));
        return;
    }
    const bool whole = parentId == 0 && depth != 0 && names.isEmpty();
    DBusObjectReplies::reply(message, m_bus, {m_revision, whole ? m_fullLayout : layout(parentId, depth, names)});
}

QVariant DBusMenuExporter::layout(int parentId, int depth, const QStringList& names) const {
    DBusMenuLayoutItem layout;
    layout.id = parentId;
    layout.properties = itemProperties(parentId, names);
    // Only the root has children; a depth of 0 asks for the item alone.
    if (parentId == 0 && depth != 0) {
        for (int index = 0; index < m_rows.size(); ++index) {
            if (m_rows.at(index).separatorBefore && index > 0) {
                const int id = separatorIdBase + index;
                layout.children.append(DBusMenuLayoutItem{id, itemProperties(id, names), {}});
            }
            layout.children.append(DBusMenuLayoutItem{index + 1, itemProperties(index + 1, names), {}});
        }
    }
    return QVariant::fromValue(layout);
}

void DBusMenuExporter::answerGetGroupProperties(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    const QStringList names = arguments.at(1).toStringList();
    QList<DBusMenuItemProperties> items;
    QSet<int> seen;
    for (int id : readIds(arguments.at(0))) {
        if (isKnownId(id) && !seen.contains(id)) {
            seen.insert(id);
            items.append(DBusMenuItemProperties{id, itemProperties(id, names)});
        }
    }
    DBusObjectReplies::reply(message, m_bus, {QVariant::fromValue(items)});
}

void DBusMenuExporter::answerGetProperty(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    const int id = arguments.at(0).toInt();
    const QString name = arguments.at(1).toString();
    const QVariantMap properties = isKnownId(id) ? itemProperties(id, {}) : QVariantMap();
    if (!properties.contains(name)) {
        DBusObjectReplies::replyError(message, m_bus, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                      QStringLiteral("Unknown menu item or property"));
        return;
    }
    DBusObjectReplies::reply(message, m_bus, {QVariant::fromValue(QDBusVariant(properties.value(name)))});
}

bool DBusMenuExporter::runEvent(int id, const QString& eventId, bool* clickRun) {
    if (!isKnownId(id)) {
        return false;
    }
    // One click is all a person makes at a time: a flood of them in one call runs once.
    if (eventId == QLatin1String("clicked") && id >= 1 && id <= m_rows.size() && !*clickRun) {
        *clickRun = true;
        const int index = id - 1;
        // After the reply: the row's work may take a while, or end the app.
        QMetaObject::invokeMethod(
            this, [this, index] { emit rowChosen(index); }, Qt::QueuedConnection);
    }
    return true;
}

void DBusMenuExporter::answerEvent(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    bool clickRun = false;
    if (!runEvent(arguments.at(0).toInt(), arguments.at(1).toString(), &clickRun)) {
        DBusObjectReplies::replyError(message, m_bus, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                      QStringLiteral("Unknown menu item"));
        return;
    }
    DBusObjectReplies::replyEmpty(message, m_bus);
}

void DBusMenuExporter::answerEventGroup(const QDBusMessage& message) {
    const QVariant events = message.arguments().at(0);
    QList<int> unknown;
    bool clickRun = false;
    if (events.userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument argument = events.value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            int id = 0;
            QString eventId;
            QDBusVariant data;
            uint timestamp = 0;
            argument.beginStructure();
            argument >> id >> eventId >> data >> timestamp;
            argument.endStructure();
            if (!runEvent(id, eventId, &clickRun) && unknown.size() < maximumIdsPerCall) {
                unknown.append(id);
            }
        }
        argument.endArray();
    }
    DBusObjectReplies::reply(message, m_bus, {QVariant::fromValue(unknown)});
}

void DBusMenuExporter::answerAboutToShowGroup(const QDBusMessage& message) {
    QList<int> unknown;
    for (int id : readIds(message.arguments().at(0))) {
        if (!isKnownId(id)) {
            unknown.append(id);
        }
    }
    DBusObjectReplies::reply(message, m_bus, {QVariant::fromValue(QList<int>()), QVariant::fromValue(unknown)});
}
