#include "platform/wayland/PortalHotKeyBackend.h"

#include "model/AppLog.h"
#include "model/KeyTable.h"
#include "model/Localization.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QKeySequence>
#include <QTimer>

#include <algorithm>

namespace {

const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");
const QString idPrefix = QStringLiteral("toggle-panel");

// One entry of BindShortcuts' list: the shortcut's id and its properties.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(PortalShortcut)

namespace {

// The (id, properties) pairs of a "shortcuts" result, as the bus hands them (a QDBusArgument) or
// as a caller built them (a list of two-element lists). Anything else gives none.
QList<PortalShortcut> readShortcuts(const QVariant& value) {
    QList<PortalShortcut> shortcuts;
    if (value.canConvert<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        if (argument.currentSignature() != QLatin1String("a(sa{sv})")) {
            return {};
        }
        argument >> shortcuts;
        return shortcuts;
    }
    if (value.metaType().id() != QMetaType::QVariantList) {
        return {};
    }
    for (const QVariant& entry : value.toList()) {
        const QVariantList pair = entry.toList();
        if (pair.size() != 2 || pair.at(0).metaType().id() != QMetaType::QString ||
            pair.at(1).metaType().id() != QMetaType::QVariantMap) {
            return {};
        }
        shortcuts.append({pair.at(0).toString(), pair.at(1).toMap()});
    }
    return shortcuts;
}

} // namespace

const QString PortalHotKeyBackend::service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalHotKeyBackend::path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString PortalHotKeyBackend::interfaceName = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

PortalHotKeyBackend::PortalHotKeyBackend(const QDBusConnection& bus, QObject* parent) : QObject(parent), m_bus(bus) {
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

PortalHotKeyBackend::~PortalHotKeyBackend() {
    removeEventHandler();
    m_registrations.clear();
    closeSession();
}

std::optional<QString> PortalHotKeyBackend::preferredTrigger(const PromptKeyboardShortcut& shortcut) {
    const KeyTableEntry* entry = KeyTable::byKeyCode(shortcut.keyCode);
    if (entry == nullptr || entry->qtKey == 0) {
        return std::nullopt;
    }
    QStringList parts;
    const quint64 flags = shortcut.modifiersRawValue;
    // command is Ctrl and control is Super, as everywhere in the app.
    if (flags & ModifierFlags::command) {
        parts << QStringLiteral("CTRL");
    }
    if (flags & ModifierFlags::option) {
        parts << QStringLiteral("ALT");
    }
    if (flags & ModifierFlags::shift) {
        parts << QStringLiteral("SHIFT");
    }
    if (flags & ModifierFlags::control) {
        parts << QStringLiteral("LOGO");
    }
    // Letters and digits by their own character, as key names are written; other keys by Qt's
    // name, which the portal takes as a hint only.
    const QString text = QString::fromUtf8(entry->text);
    const bool plain = !entry->keypad && text.size() == 1 && text.at(0).isLetterOrNumber();
    parts << (plain ? text : QKeySequence(entry->qtKey).toString(QKeySequence::PortableText));
    return parts.join(QLatin1Char('+'));
}

QString PortalHotKeyBackend::requestPath(const QString& uniqueName, const QString& token) {
    QString sender = uniqueName;
    if (sender.startsWith(QLatin1Char(':'))) {
        sender.remove(0, 1);
    }
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return path + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

bool PortalHotKeyBackend::resultsBind(const QVariantMap& results, const QString& id) {
    const QList<PortalShortcut> shortcuts = readShortcuts(results.value(QStringLiteral("shortcuts")));
    return std::any_of(shortcuts.cbegin(), shortcuts.cend(), [&id](const PortalShortcut& shortcut) {
        return shortcut.id == id &&
               !shortcut.properties.value(QStringLiteral("trigger_description")).toString().trimmed().isEmpty();
    });
}

bool PortalHotKeyBackend::isAvailable() const {
    if (!m_available) {
        bool available = false;
        if (m_bus.isConnected()) {
            QDBusMessage get = QDBusMessage::createMethodCall(
                service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
            get << interfaceName << QStringLiteral("version");
            // The portal is started on demand where it is installed: that is how desktops run it.
            const QDBusMessage reply = m_bus.call(get, QDBus::Block, callTimeoutMs);
            if (reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String("v")) {
                const QVariant version = reply.arguments().at(0).value<QDBusVariant>().variant();
                available = version.metaType().id() == QMetaType::UInt && version.toUInt() >= 1;
            }
        }
        m_available = available;
    }
    return *m_available;
}

qint32 PortalHotKeyBackend::installEventHandler(PressHandler handler) {
    if (!m_bus.isConnected()) {
        return unavailableStatus;
    }
    m_handler = std::move(handler);
    if (!m_signalsConnected) {
        // Only the portal's owner can send these: Qt matches the sender against it.
        const bool pressed = m_bus.connect(service, path, interfaceName, QStringLiteral("Activated"), this,
                                           SLOT(activated(QDBusMessage)));
        const bool released = m_bus.connect(service, path, interfaceName, QStringLiteral("Deactivated"), this,
                                            SLOT(deactivated(QDBusMessage)));
        m_signalsConnected = pressed && released;
        if (!m_signalsConnected) {
            m_handler = nullptr;
            return unavailableStatus;
        }
    }
    return 0;
}

void PortalHotKeyBackend::removeEventHandler() {
    m_handler = nullptr;
    if (m_signalsConnected && m_bus.isConnected()) {
        m_bus.disconnect(service, path, interfaceName, QStringLiteral("Activated"), this,
                         SLOT(activated(QDBusMessage)));
        m_bus.disconnect(service, path, interfaceName, QStringLiteral("Deactivated"), this,
                         SLOT(deactivated(QDBusMessage)));
    }
    m_signalsConnected = false;
}

std::optional<std::pair<uint, QVariantMap>>
PortalHotKeyBackend::request(const QString& method, QList<QVariant> arguments, QVariantMap options) {
    const QString token = QStringLiteral("orris_hollows_%1_%2").arg(QCoreApplication::applicationPid()).arg(++m_tokens);
    options.insert(QStringLiteral("handle_token"), token);
    arguments.append(options);
    // Listen before calling: the Response may come before the call's own answer is read.
    QStringList listened{requestPath(m_bus.baseService(), token)};
    const auto listen = [this](const QString& requestObject) {
        m_bus.connect(service, requestObject, requestInterface, QStringLiteral("Response"), this,
                      SLOT(response(QDBusMessage)));
    };
    listen(listened.constFirst());
    m_awaitedRequest = listened.constFirst();
    m_response.reset();

    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interfaceName, method);
    call.setArguments(arguments);
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    bool callFailed = false;
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call, callTimeoutMs), &loop);
    connect(pending, &QDBusPendingCallWatcher::finished, &loop, [&](QDBusPendingCallWatcher* finished) {
        const QDBusMessage reply = finished->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("o")) {
            qCWarning(lcUi).noquote() << "Global shortcuts portal refused call=" + method +
                                             " error=" + reply.errorName();
            callFailed = true;
            loop.quit();
            return;
        }
        // Portals before 0.9 chose the request's path themselves.
        const QString handle = reply.arguments().at(0).value<QDBusObjectPath>().path();
        if (handle != m_awaitedRequest) {
            listened << handle;
            listen(handle);
            m_awaitedRequest = handle;
        }
    });
    const QMetaObject::Connection answered =
        connect(this, &PortalHotKeyBackend::responseArrived, &loop, &QEventLoop::quit);
    deadline.start(responseTimeoutMs);
    // No user input meanwhile: the registration stays one step, as the other backends' are.
    if (!m_response) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    disconnect(answered);
    for (const QString& requestObject : std::as_const(listened)) {
        m_bus.disconnect(service, requestObject, requestInterface, QStringLiteral("Response"), this,
                         SLOT(response(QDBusMessage)));
    }
    m_awaitedRequest.clear();
    if (callFailed) {
        return std::nullopt;
    }
    if (!m_response) {
        qCWarning(lcUi).noquote() << "Global shortcuts portal gave no answer in time call=" + method;
    }
    return std::exchange(m_response, std::nullopt);
}

void PortalHotKeyBackend::response(const QDBusMessage& message) {
    // Only the awaited request's object is listened to, and only from the portal.
    if (m_awaitedRequest.isEmpty() || m_response || message.path() != m_awaitedRequest ||
        message.signature() != QLatin1String("ua{sv}")) {
        return;
    }
    m_response = std::make_pair(message.arguments().at(0).toUInt(), qdbus_cast<QVariantMap>(message.arguments().at(1)));
    emit responseArrived();
}

bool PortalHotKeyBackend::openSession() {
    if (!m_session.isEmpty()) {
        return true;
    }
    const auto answer =
        request(QStringLiteral("CreateSession"), {},
                {{QStringLiteral("session_handle_token"),
                  QStringLiteral("orris_hollows_%1_%2").arg(QCoreApplication::applicationPid()).arg(++m_tokens)}});
    if (!answer || answer->first != 0) {
        return false;
    }
    const QVariant handle = answer->second.value(QStringLiteral("session_handle"));
    // A string in the portal's description; some portals send an object path.
    const QString session = handle.canConvert<QDBusObjectPath>() && handle.metaType().id() != QMetaType::QString
                                ? handle.value<QDBusObjectPath>().path()
                                : handle.toString();
    if (!session.startsWith(QLatin1Char('/'))) {
        return false;
    }
    m_session = session;
    return true;
}

void PortalHotKeyBackend::closeSession() {
    if (m_session.isEmpty()) {
        return;
    }
    if (m_bus.isConnected()) {
        QDBusMessage close =
            QDBusMessage::createMethodCall(service, m_session, sessionInterface, QStringLiteral("Close"));
        close.setAutoStartService(false);
        m_bus.call(close, QDBus::Block, callTimeoutMs);
    }
    m_session.clear();
}

QString PortalHotKeyBackend::freeId() const {
    for (int slot = 1;; ++slot) {
        const QString id = slot == 1 ? idPrefix : idPrefix + QLatin1Char('-') + QString::number(slot);
        const bool used = std::any_of(m_registrations.cbegin(), m_registrations.cend(),
                                      [&id](const Registration& registration) { return registration.id == id; });
        if (!used) {
            return id;
        }
    }
}

qint32 PortalHotKeyBackend::bindInSession(const QList<Registration>& registrations) {
    if (!openSession()) {
        return unavailableStatus;
    }
    // BindShortcuts takes the session's whole list.
    QList<PortalShortcut> shortcuts;
    const QString description = L10n::string(L10N("settings.current.shortcut"), L10n::currentLanguage());
    for (const Registration& registration : registrations) {
        shortcuts.append({registration.id,
                          {{QStringLiteral("description"), description},
                           {QStringLiteral("preferred_trigger"), registration.trigger}}});
    }
    const auto answer =
        request(QStringLiteral("BindShortcuts"),
                {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(shortcuts), QString()}, {});
    if (!answer || answer->first != 0 || !answer->second.contains(QStringLiteral("shortcuts"))) {
        return unavailableStatus;
    }
    for (const Registration& registration : registrations) {
        if (!resultsBind(answer->second, registration.id)) {
            // The desktop took the shortcut but gave it no key: another application holds it.
            return takenStatus;
        }
    }
    return 0;
}

qint32 PortalHotKeyBackend::registerHotKeyNow(const PromptKeyboardShortcut& shortcut, EventHotKeyID hotKeyID,
                                              std::optional<HotKeyRef>& ref) {
    ref.reset();
    const std::optional<QString> trigger = preferredTrigger(shortcut);
    if (!trigger) {
        return unknownKeyStatus;
    }
    if (!m_bus.isConnected() || !isAvailable()) {
        return unavailableStatus;
    }
    Registration registration;
    registration.ref = m_nextRef++;
    registration.hotKeyID = hotKeyID;
    registration.id = freeId();
    registration.trigger = *trigger;
    const qint32 status = bindInSession(QList<Registration>(m_registrations) << registration);
    if (status != 0) {
        if (m_registrations.isEmpty()) {
            closeSession();
        }
        return status;
    }
    m_registrations.append(registration);
    ref = registration.ref;
    return 0;
}

qint32 PortalHotKeyBackend::unregisterHotKey(HotKeyRef ref) {
    const auto found = std::find_if(m_registrations.begin(), m_registrations.end(),
                                    [ref](const Registration& registration) { return registration.ref == ref; });
    if (found == m_registrations.end()) {
        return unknownReferenceStatus;
    }
    m_registrations.erase(found);
    // Closing the session unbinds everything in it; what is left is bound again in a new one.
    closeSession();
    if (!m_registrations.isEmpty() && bindInSession(m_registrations) != 0) {
        qCWarning(lcUi) << "Global shortcuts portal did not bind the remaining shortcuts again";
        m_registrations.clear();
        closeSession();
    }
    return 0;
}

std::optional<std::pair<QString, QString>> PortalHotKeyBackend::readActivation(const QDBusMessage& message) {
    // (session, shortcut id, time stamp, options)
    if (message.signature() != QLatin1String("osta{sv}")) {
        return std::nullopt;
    }
    const QList<QVariant> arguments = message.arguments();
    return std::make_pair(arguments.at(0).value<QDBusObjectPath>().path(), arguments.at(1).toString());
}

void PortalHotKeyBackend::activated(const QDBusMessage& message) {
    const auto activation = readActivation(message);
    if (!activation || m_session.isEmpty() || activation->first != m_session) {
        return;
    }
    const QString& shortcut = activation->second;
    for (Registration& registration : m_registrations) {
        if (registration.id != shortcut) {
            continue;
        }
        if (registration.held.press() && m_handler) {
            const EventHotKeyID hotKeyID = registration.hotKeyID;
            m_handler(hotKeyID);
        }
        return;
    }
}

void PortalHotKeyBackend::deactivated(const QDBusMessage& message) {
    const auto activation = readActivation(message);
    if (!activation || m_session.isEmpty() || activation->first != m_session) {
        return;
    }
    for (Registration& registration : m_registrations) {
        if (registration.id == activation->second) {
            registration.held.release();
        }
    }
}
