#include "platform/tray/StatusNotifierItem.h"

#include "model/AppLog.h"
#include "platform/tray/DBusObjectReplies.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QtEndian>

#include <algorithm>

namespace {

const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString busService = QStringLiteral("org.freedesktop.DBus");
// RequestName's flag: fail at once rather than wait in the queue for a name someone holds.
constexpr uint doNotQueue = 4;
constexpr uint primaryOwner = 1;
// A point from a peer is kept to where screens can be, so that rectangles made around it cannot
// overflow.
constexpr int coordinateLimit = 1 << 20;

const QString interfaceXml = QStringLiteral(
    "  <interface name=\"org.kde.StatusNotifierItem\">\n"
    "    <property name=\"Category\" type=\"s\" access=\"read\"/>\n"
    "    <property name=\"Id\" type=\"s\" access=\"read\"/>\n"
    "    <property name=\"Title\" type=\"s\" access=\"read\"/>\n"
    "    <property name=\"Status\" type=\"s\" access=\"read\"/>\n"
    "    <property name=\"WindowId\" type=\"i\" access=\"read\"/>\n"
    "    <property name=\"IconThemePath\" type=\"s\" access=\"read\"/>\n"
    "    <property name=\"IconName\" type=\"s\" access=\"read\"/>\n"
    "    <property name=\"IconPixmap\" type=\"a(iiay)\" access=\"read\"/>\n"
    "    <property name=\"OverlayIconName\" type=\"s\" access=\"read\"/>\n"
    "    <property name=\"OverlayIconPixmap\" type=\"a(iiay)\" access=\"read\"/>\n"
    "    <property name=\"AttentionIconName\" type=\"s\" access=\"read\"/>\n"
    "    <property name=\"AttentionIconPixmap\" type=\"a(iiay)\" access=\"read\"/>\n"
    "    <property name=\"AttentionMovieName\" type=\"s\" access=\"read\"/>\n"
    "    <property name=\"ToolTip\" type=\"(sa(iiay)ss)\" access=\"read\"/>\n"
    "    <property name=\"ItemIsMenu\" type=\"b\" access=\"read\"/>\n"
    "    <property name=\"Menu\" type=\"o\" access=\"read\"/>\n"
    "    <method name=\"ContextMenu\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>\n"
    "    <method name=\"Activate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>\n"
    "    <method name=\"SecondaryActivate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>\n"
    "    <method name=\"Scroll\"><arg name=\"delta\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"orientation\" type=\"s\" direction=\"in\"/></method>\n"
    "    <method name=\"ProvideXdgActivationToken\"><arg name=\"token\" type=\"s\" direction=\"in\"/></method>\n"
    "    <signal name=\"NewTitle\"/>\n"
    "    <signal name=\"NewIcon\"/>\n"
    "    <signal name=\"NewAttentionIcon\"/>\n"
    "    <signal name=\"NewOverlayIcon\"/>\n"
    "    <signal name=\"NewMenu\"/>\n"
    "    <signal name=\"NewToolTip\"/>\n"
    "    <signal name=\"NewStatus\"><arg name=\"status\" type=\"s\"/></signal>\n"
    "  </interface>\n");

StatusNotifierPixmap toPixmap(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    StatusNotifierPixmap pixmap{argb.width(), argb.height(), QByteArray()};
    pixmap.data.resize(qsizetype(argb.width()) * argb.height() * 4);
    auto* out = reinterpret_cast<uchar*>(pixmap.data.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            qToBigEndian(line[x], out);
            out += 4;
        }
    }
    return pixmap;
}

int clampCoordinate(const QVariant& value) {
    return std::clamp(value.toInt(), -coordinateLimit, coordinateLimit);
}

} // namespace

StatusNotifierItem::StatusNotifierItem(const QDBusConnection& bus, const QString& id, const QString& title,
                                       QObject* parent)
    : QDBusVirtualObject(parent), m_bus(bus), m_id(id), m_title(title) {
    registerStatusNotifierTypes();
    // A new name for each item: an earlier item's name may not be released yet.
    static int made = 0;
    m_serviceName =
        QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(QCoreApplication::applicationPid()).arg(++made);
    m_toolTip.title = title;
    m_menu = new DBusMenuExporter(m_bus, QString::fromLatin1(menuPath), this);
    connect(m_menu, &DBusMenuExporter::rowChosen, this, &StatusNotifierItem::menuRowChosen);
    updateProperties();
    if (!m_bus.isConnected()) {
        return;
    }
    m_exported = m_bus.registerVirtualObject(QString::fromLatin1(itemPath), this);
    if (!m_exported) {
        qCWarning(lcUi) << "Export status item failed path=" << itemPath;
        m_registration = Registration::refused;
        return;
    }
    m_watcherPresence = new QDBusServiceWatcher(watcherService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcherPresence, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                if (newOwner.isEmpty()) {
                    ++m_registrationCall;
                    setRegistration(Registration::pending);
                } else {
                    registerWithWatcher();
                }
            });
    QDBusMessage request = QDBusMessage::createMethodCall(busService, QStringLiteral("/org/freedesktop/DBus"),
                                                          busService, QStringLiteral("RequestName"));
    request << m_serviceName << doNotQueue;
    auto* call = new QDBusPendingCallWatcher(m_bus.asyncCall(request), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusMessage reply = finished->reply();
        nameRequestFinished(reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String("u") &&
                            reply.arguments().at(0).toUInt() == primaryOwner);
    });
}

StatusNotifierItem::~StatusNotifierItem() {
    if (!m_exported) {
        return;
    }
    m_bus.unregisterObject(QString::fromLatin1(itemPath));
    if (m_ownsName) {
        // The watcher drops the item when its name goes; no answer is waited for.
        QDBusMessage release = QDBusMessage::createMethodCall(busService, QStringLiteral("/org/freedesktop/DBus"),
                                                              busService, QStringLiteral("ReleaseName"));
        release << m_serviceName;
        m_bus.send(release);
    }
}

void StatusNotifierItem::nameRequestFinished(bool owned) {
    m_ownsName = owned;
    // Watchers also take the connection's unique name (with the item at its usual path).
    m_registeredName = owned ? m_serviceName : m_bus.baseService();
    if (!owned) {
        qCInfo(lcUi) << "Status item name refused, registering the connection's name";
    }
    registerWithWatcher();
}

void StatusNotifierItem::registerWithWatcher() {
    if (m_registeredName.isEmpty()) {
        // Once the name is settled.
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(watcherService, watcherPath, watcherService,
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << m_registeredName;
    // No watcher is started for us: one that runs says so when it appears.
    call.setAutoStartService(false);
    const quint64 registration = ++m_registrationCall;
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, registration](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        if (registration != m_registrationCall) {
            return;
        }
        const QDBusMessage reply = finished->reply();
        if (reply.type() == QDBusMessage::ReplyMessage) {
            setRegistration(Registration::accepted);
            return;
        }
        const QString error = reply.errorName();
        // No watcher yet: it registers the item when it appears.
        if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
            error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
            setRegistration(Registration::pending);
            return;
        }
        qCInfo(lcUi).noquote() << "Status item registration failed error=" + error;
        setRegistration(Registration::refused);
    });
}

void StatusNotifierItem::setRegistration(Registration registration) {
    if (registration == m_registration) {
        return;
    }
    m_registration = registration;
    emit registrationChanged(registration);
}

void StatusNotifierItem::setIcon(const QList<QImage>& pictures) {
    QList<StatusNotifierPixmap> pixmaps;
    for (const QImage& picture : pictures) {
        if (!picture.isNull()) {
            pixmaps.append(toPixmap(picture));
        }
    }
    m_pixmaps = pixmaps;
    updateProperties();
    emitSignal("NewIcon");
}

void StatusNotifierItem::setToolTip(const QString& title, const QString& text) {
    if (title == m_toolTip.title && text == m_toolTip.text) {
        return;
    }
    m_toolTip.title = title;
    m_toolTip.text = text;
    updateProperties();
    emitSignal("NewToolTip");
}

void StatusNotifierItem::setMenuRows(const QList<DBusMenuRow>& rows) {
    m_menu->setRows(rows);
}

void StatusNotifierItem::emitSignal(const char* name, const QList<QVariant>& arguments) {
    if (!m_exported) {
        return;
    }
    QDBusMessage signal =
        QDBusMessage::createSignal(QString::fromLatin1(itemPath), itemInterface, QString::fromLatin1(name));
    signal.setArguments(arguments);
    m_bus.send(signal);
}

void StatusNotifierItem::updateProperties() {
    const QDBusObjectPath menu(m_menu->isExported() ? QString::fromLatin1(menuPath) : QStringLiteral("/NO_DBUSMENU"));
    m_properties = {{QStringLiteral("Category"), QStringLiteral("ApplicationStatus")},
                    {QStringLiteral("Id"), m_id},
                    {QStringLiteral("Title"), m_title},
                    {QStringLiteral("Status"), QStringLiteral("Active")},
                    {QStringLiteral("WindowId"), 0},
                    {QStringLiteral("IconThemePath"), QString()},
                    {QStringLiteral("IconName"), QString()},
                    {QStringLiteral("IconPixmap"), QVariant::fromValue(m_pixmaps)},
                    {QStringLiteral("OverlayIconName"), QString()},
                    {QStringLiteral("OverlayIconPixmap"), QVariant::fromValue(QList<StatusNotifierPixmap>())},
                    {QStringLiteral("AttentionIconName"), QString()},
                    {QStringLiteral("AttentionIconPixmap"), QVariant::fromValue(QList<StatusNotifierPixmap>())},
                    {QStringLiteral("AttentionMovieName"), QString()},
                    {QStringLiteral("ToolTip"), QVariant::fromValue(m_toolTip)},
                    {QStringLiteral("ItemIsMenu"), false},
                    {QStringLiteral("Menu"), QVariant::fromValue(menu)}};
}

QString StatusNotifierItem::introspect(const QString&) const {
    return interfaceXml;
}

bool StatusNotifierItem::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
    if (message.type() != QDBusMessage::MethodCallMessage) {
        return false;
    }
    if (!m_budget.admit(message, m_bus)) {
        return true;
    }
    if (DBusObjectReplies::answerProperties(message, m_bus, itemInterface, m_properties) ||
        DBusObjectReplies::answerIntrospection(message, m_bus, interfaceXml)) {
        return true;
    }
    const QString interface = message.interface();
    const QString member = message.member();
    const QString signature = message.signature();
    const bool ours = interface.isEmpty() || interface == itemInterface;
    if (ours && signature == QLatin1String("ii") &&
        (member == QLatin1String("Activate") || member == QLatin1String("SecondaryActivate") ||
         member == QLatin1String("ContextMenu"))) {
        answerPointerCall(message);
    } else if (ours && ((member == QLatin1String("Scroll") && signature == QLatin1String("is")) ||
                        (member == QLatin1String("ProvideXdgActivationToken") && signature == QLatin1String("s")))) {
        // Nothing to scroll through; X11 windows take no activation tokens.
        DBusObjectReplies::replyEmpty(message, m_bus);
    } else {
        DBusObjectReplies::replyError(message, m_bus, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                      QStringLiteral("Unknown method or arguments"));
    }
    return true;
}

void StatusNotifierItem::answerPointerCall(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    const QPoint at(clampCoordinate(arguments.at(0)), clampCoordinate(arguments.at(1)));
    const bool menu = message.member() == QLatin1String("ContextMenu");
    DBusObjectReplies::replyEmpty(message, m_bus);
    // After the reply: the panel or menu opening must not keep the host waiting.
    QMetaObject::invokeMethod(
        this,
        [this, at, menu] {
            if (menu) {
                emit contextMenuRequested(at);
            } else {
                emit activated(at);
            }
        },
        Qt::QueuedConnection);
}
