#include "platform/wayland/KGlobalAccelHotKeyBackend.h"

#include "model/AppLog.h"
#include "model/KeyTable.h"
#include "model/Localization.h"
#include "platform/wayland/DesktopLeftovers.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusServiceWatcher>

#include <algorithm>

namespace {

const QString service = QStringLiteral("org.kde.kglobalaccel");
const QString servicePath = QStringLiteral("/kglobalaccel");
const QString serviceInterface = QStringLiteral("org.kde.KGlobalAccel");
const QString componentInterface = QStringLiteral("org.kde.kglobalaccel.Component");
const QString actionPrefix = QStringLiteral("toggle-panel");

QList<int> readKeyList(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("ai")) {
        return {};
    }
    return qdbus_cast<QList<int>>(reply.arguments().at(0));
}

} // namespace

const QString KGlobalAccelHotKeyBackend::componentName = QStringLiteral("orris-hollows");

KGlobalAccelHotKeyBackend::KGlobalAccelHotKeyBackend(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus), m_leftovers(&DesktopLeftovers::process()) {
    if (m_bus.isConnected()) {
        m_serviceWatcher = new QDBusServiceWatcher(service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_serviceWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString&, const QString&, const QString& owner) { serviceOwnerChanged(owner); });
    }
}

KGlobalAccelHotKeyBackend::~KGlobalAccelHotKeyBackend() {
    removeEventHandler();
    while (!m_registrations.isEmpty()) {
        unregisterHotKey(m_registrations.constFirst().ref);
    }
}

std::optional<int> KGlobalAccelHotKeyBackend::qtKeyCombination(const PromptKeyboardShortcut& shortcut) {
    const KeyTableEntry* entry = KeyTable::byKeyCode(shortcut.keyCode);
    if (entry == nullptr || entry->qtKey == 0) {
        return std::nullopt;
    }
    int modifiers = KeyTable::qtModifiersFromFlags(shortcut.modifiersRawValue);
    if (entry->keypad) {
        modifiers |= Qt::KeypadModifier;
    }
    return entry->qtKey | modifiers;
}

QString KGlobalAccelHotKeyBackend::componentPath(const QString& component) {
    QString path = QStringLiteral("/component/");
    for (const QChar character : component) {
        const char16_t code = character.unicode();
        const bool allowed = (code >= u'a' && code <= u'z') || (code >= u'A' && code <= u'Z') ||
                             (code >= u'0' && code <= u'9') || code == u'_';
        path += allowed ? character : QChar(u'_');
    }
    return path;
}

bool KGlobalAccelHotKeyBackend::answerGrantsKey(const QList<int>& answer, int key) {
    return !answer.isEmpty() && answer.constFirst() == key;
}

bool KGlobalAccelHotKeyBackend::isAvailable() const {
    if (!m_bus.isConnected() || m_bus.interface() == nullptr) {
        return false;
    }
    const QDBusReply<bool> registered = m_bus.interface()->isServiceRegistered(service);
    return registered.isValid() && registered.value();
}

qint32 KGlobalAccelHotKeyBackend::installEventHandler(PressHandler handler) {
    if (!m_bus.isConnected()) {
        return unavailableStatus;
    }
    m_handler = std::move(handler);
    if (!m_signalsConnected) {
        // Only the service's owner can send these: Qt matches the sender against it.
        const QString path = componentPath(componentName);
        const bool pressed = m_bus.connect(service, path, componentInterface, QStringLiteral("globalShortcutPressed"),
                                           this, SLOT(shortcutPressed(QDBusMessage)));
        const bool released = m_bus.connect(service, path, componentInterface, QStringLiteral("globalShortcutReleased"),
                                            this, SLOT(shortcutReleased(QDBusMessage)));
        m_signalsConnected = pressed && released;
        if (!m_signalsConnected) {
            m_handler = nullptr;
            return unavailableStatus;
        }
    }
    return 0;
}

void KGlobalAccelHotKeyBackend::removeEventHandler() {
    m_handler = nullptr;
    if (m_signalsConnected && m_bus.isConnected()) {
        const QString path = componentPath(componentName);
        m_bus.disconnect(service, path, componentInterface, QStringLiteral("globalShortcutPressed"), this,
                         SLOT(shortcutPressed(QDBusMessage)));
        m_bus.disconnect(service, path, componentInterface, QStringLiteral("globalShortcutReleased"), this,
                         SLOT(shortcutReleased(QDBusMessage)));
    }
    m_signalsConnected = false;
}

QStringList KGlobalAccelHotKeyBackend::actionId(const QString& action) const {
    // Component, action, and the names Plasma's shortcut settings show for them.
    return {componentName, action, QStringLiteral("Orris Hollows"),
            L10n::string(L10N("settings.current.shortcut"), L10n::currentLanguage())};
}

QString KGlobalAccelHotKeyBackend::freeAction() const {
    for (int slot = 1;; ++slot) {
        const QString action = slot == 1 ? actionPrefix : actionPrefix + QLatin1Char('-') + QString::number(slot);
        const bool used =
            std::any_of(m_registrations.cbegin(), m_registrations.cend(),
                        [&action](const Registration& registration) { return registration.action == action; });
        if (!used) {
            return action;
        }
    }
}

qint32 KGlobalAccelHotKeyBackend::bind(const QString& action, int key) {
    const QStringList id = actionId(action);
    QDBusMessage doRegister =
        QDBusMessage::createMethodCall(service, servicePath, serviceInterface, QStringLiteral("doRegister"));
    doRegister << id;
    const QDBusMessage registered = m_bus.call(doRegister, QDBus::Block, callTimeoutMs);
    if (registered.type() == QDBusMessage::ErrorMessage) {
        qCWarning(lcUi).noquote() << "Global shortcut not registered error=" + registered.errorName();
        return unavailableStatus;
    }
    QDBusMessage setShortcut =
        QDBusMessage::createMethodCall(service, servicePath, serviceInterface, QStringLiteral("setShortcut"));
    setShortcut << id << QVariant::fromValue(QList<int>{key}) << uint(setPresentFlag | noAutoloadingFlag);
    const QDBusMessage answer = m_bus.call(setShortcut, QDBus::Block, callTimeoutMs);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.signature() != QLatin1String("ai")) {
        qCWarning(lcUi).noquote() << "Global shortcut not set error=" + answer.errorName();
        unbind(action);
        return unavailableStatus;
    }
    if (!answerGrantsKey(readKeyList(answer), key)) {
        // Another component holds the key; leave nothing of ours behind in the configuration.
        unbind(action);
        return takenStatus;
    }
    return 0;
}

void KGlobalAccelHotKeyBackend::unbind(const QString& action) {
    QDBusMessage unRegister =
        QDBusMessage::createMethodCall(service, servicePath, serviceInterface, QStringLiteral("unRegister"));
    unRegister << actionId(action);
    const QDBusMessage answer = m_bus.call(unRegister, QDBus::Block, callTimeoutMs);
    if (answer.type() == QDBusMessage::ErrorMessage) {
        qCWarning(lcUi).noquote() << "Global shortcut not removed error=" + answer.errorName();
    }
}

qint32 KGlobalAccelHotKeyBackend::registerHotKeyNow(const PromptKeyboardShortcut& shortcut, EventHotKeyID hotKeyID,
                                                    std::optional<HotKeyRef>& ref) {
    ref.reset();
    const std::optional<int> key = qtKeyCombination(shortcut);
    if (!key) {
        return unknownKeyStatus;
    }
    if (!m_bus.isConnected()) {
        return unavailableStatus;
    }
    Registration registration;
    registration.action = freeAction();
    registration.hotKeyID = hotKeyID;
    registration.key = *key;
    const qint32 status = bind(registration.action, registration.key);
    if (status != 0) {
        return status;
    }
    registration.ref = m_nextRef++;
    m_registrations.append(registration);
    m_leftovers->hold(
        QStringLiteral("kglobalaccel ") + registration.action,
        {DesktopLeftover::BusCall{
            service, servicePath, serviceInterface, QStringLiteral("unRegister"), {actionId(registration.action)}}});
    ref = registration.ref;
    return 0;
}

qint32 KGlobalAccelHotKeyBackend::unregisterHotKey(HotKeyRef ref) {
    for (qsizetype index = 0; index < m_registrations.size(); ++index) {
        if (m_registrations.at(index).ref == ref) {
            const QString action = m_registrations.at(index).action;
            m_registrations.removeAt(index);
            if (m_bus.isConnected()) {
                unbind(action);
            }
            m_leftovers->release(QStringLiteral("kglobalaccel ") + action);
            return 0;
        }
    }
    return unknownReferenceStatus;
}

std::optional<QString> KGlobalAccelHotKeyBackend::actionOfSignal(const QDBusMessage& message) {
    // (component, action, time stamp)
    if (message.signature() != QLatin1String("ssx") || message.arguments().at(0).toString() != componentName) {
        return std::nullopt;
    }
    return message.arguments().at(1).toString();
}

void KGlobalAccelHotKeyBackend::shortcutPressed(const QDBusMessage& message) {
    const std::optional<QString> action = actionOfSignal(message);
    if (!action) {
        return;
    }
    for (Registration& registration : m_registrations) {
        if (registration.action != *action) {
            continue;
        }
        if (registration.held.press() && m_handler) {
            const EventHotKeyID hotKeyID = registration.hotKeyID;
            m_handler(hotKeyID);
        }
        return;
    }
}

void KGlobalAccelHotKeyBackend::shortcutReleased(const QDBusMessage& message) {
    const std::optional<QString> action = actionOfSignal(message);
    if (!action) {
        return;
    }
    for (Registration& registration : m_registrations) {
        if (registration.action == *action) {
            registration.held.release();
        }
    }
}

void KGlobalAccelHotKeyBackend::serviceOwnerChanged(const QString& owner) {
    if (owner.isEmpty()) {
        return;
    }
    // The service started again (KWin restarted): it knows our actions only as its configuration
    // left them. Set the live keys again.
    for (Registration& registration : m_registrations) {
        registration.held.release();
        const qint32 status = bind(registration.action, registration.key);
        if (status != 0) {
            qCWarning(lcUi).noquote() << "Global shortcut lost after a restart of the shortcut service status=" +
                                             QString::number(status);
        }
    }
}
