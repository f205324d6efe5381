#include "FakeStatusNotifierWatcher.h"

#include <QDBusMessage>
#include <QDBusVariant>

namespace {

const QString watcherName = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");

QDBusConnection connectFake(const QString& address) {
    static int made = 0;
    return QDBusConnection::connectToBus(address, QStringLiteral("fake-status-notifier-watcher-%1").arg(++made));
}

} // namespace

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(const QString& busAddress, const QVariant& hostRegistered)
    : m_bus(connectFake(busAddress)), m_hostRegistered(hostRegistered) {
    m_running =
        m_bus.isConnected() && m_bus.registerVirtualObject(watcherPath, this) && m_bus.registerService(watcherName);
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher() {
    m_bus.unregisterObject(watcherPath);
    QDBusConnection::disconnectFromBus(m_bus.name());
}

void FakeStatusNotifierWatcher::setHostRegistered(const QVariant& value, bool announce) {
    m_hostRegistered = value;
    if (announce) {
        const bool registered = value.userType() == QMetaType::Bool && value.toBool();
        m_bus.send(QDBusMessage::createSignal(watcherPath, watcherName,
                                              registered ? QStringLiteral("StatusNotifierHostRegistered")
                                                         : QStringLiteral("StatusNotifierHostUnregistered")));
    }
}

QString FakeStatusNotifierWatcher::introspect(const QString&) const {
    return QString();
}

bool FakeStatusNotifierWatcher::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
    const QString member = message.member();
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
        const QVariantMap properties{{QStringLiteral("IsStatusNotifierHostRegistered"), m_hostRegistered},
                                     {QStringLiteral("RegisteredStatusNotifierItems"), registeredItems},
                                     {QStringLiteral("ProtocolVersion"), 0}};
        if (member == QLatin1String("Get") && message.arguments().size() == 2) {
            const QString name = message.arguments().at(1).toString();
            hostReads += name == QLatin1String("IsStatusNotifierHostRegistered") ? 1 : 0;
            m_bus.send(properties.contains(name)
                           ? message.createReply(QVariant::fromValue(QDBusVariant(properties.value(name))))
                           : message.createErrorReply(QDBusError::UnknownProperty, name));
        } else {
            m_bus.send(message.createReply(properties));
        }
        return true;
    }
    if (member == QLatin1String("RegisterStatusNotifierItem") && refusesItems) {
        m_bus.send(message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("No items taken")));
        return true;
    }
    if (member == QLatin1String("RegisterStatusNotifierItem") && message.signature() == QLatin1String("s")) {
        const QString service = message.arguments().at(0).toString();
        registeredItems << service;
        registeringSenders << message.service();
        m_bus.send(message.createReply());
        QDBusMessage signal =
            QDBusMessage::createSignal(watcherPath, watcherName, QStringLiteral("StatusNotifierItemRegistered"));
        signal << service;
        m_bus.send(signal);
        emit itemRegistered(service);
        return true;
    }
    if (member == QLatin1String("RegisterStatusNotifierHost")) {
        m_bus.send(message.createReply());
        return true;
    }
    m_bus.send(message.createErrorReply(QDBusError::UnknownMethod, member));
    return true;
}
