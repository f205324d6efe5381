/*
 * Registers global hot keys as actions of one component of KDE's kglobalaccel service over D-Bus,
 * and turns its press and release signals into one handler call per press. Each registration takes
 * an action name from freeAction() and is held with the leftover keeper before the service hears
 * of it. It then goes through bind() (doRegister) and setShortcut(), and bound() answers the
 * owner. Answers carry ref and attempt and are dropped once their registration is gone or bound
 * again. unbind() tracks each unRegister call in m_unbindings, which the destructor waits on. A
 * service watcher binds everything again after a service restart.
 */
#include "platform/wayland/KGlobalAccelHotKeyBackend.h"

#include "model/AppLog.h"
#include "model/KeyTable.h"
#include "model/Localization.h"
#include "platform/wayland/DesktopLeftovers.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

const QString service = QStringLiteral("org.kde.kglobalaccel");
const QString servicePath = QStringLiteral("/kglobalaccel");
const QString serviceInterface = QStringLiteral("org.kde.KGlobalAccel");
const QString componentInterface = QStringLiteral("org.kde.kglobalaccel.Component");
// The first registration's action is "toggle-panel"; registrations alive at the same time get
// "toggle-panel-2", "toggle-panel-3" and so on.
const QString actionPrefix = QStringLiteral("toggle-panel");

// An error or any other signature gives an empty list, which answerGrantsKey treats as a refusal.
QList<int> readKeyList(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("ai")) {
        return {};
    }
    return qdbus_cast<QList<int>>(reply.arguments().at(0));
}

// Runs `handler` with the answer to `call`, on the main thread, unless `context` is gone first.
void whenAnswered(const QDBusPendingCall& call, QObject* context, std::function<void(const QDBusMessage&)> handler) {
    // The watcher and the connection both use context, so the handler does not run after context
    // is destroyed.
    auto* watcher = new QDBusPendingCallWatcher(call, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [handler = std::move(handler)](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         handler(finished->reply());
                     });
}

} // namespace

const QString KGlobalAccelHotKeyBackend::componentName = QStringLiteral("orris-hollows");

// Without a connected bus no watcher is made and m_serviceRunning stays unset; isAvailable is
// false anyway, because it checks the bus first.
KGlobalAccelHotKeyBackend::KGlobalAccelHotKeyBackend(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus), m_leftovers(&DesktopLeftovers::process()) {
    if (m_bus.isConnected()) {
        m_serviceWatcher = new QDBusServiceWatcher(service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_serviceWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString&, const QString&, const QString& owner) { serviceOwnerChanged(owner); });
        // Whether it runs already; the watcher tells every change after this question.
        const QDBusMessage question =
            QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                           QStringLiteral("/org/freedesktop/DBus"),
                                           QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"))
            << service;
        // The answer is taken only while the service is not already known to run, so a start the
        // watcher reported meanwhile is not overwritten by an older "no".
        whenAnswered(m_bus.asyncCall(question, callTimeoutMs), this, [this](const QDBusMessage& answer) {
            if (!m_serviceRunning && answer.type() == QDBusMessage::ReplyMessage &&
                answer.signature() == QLatin1String("b")) {
                m_serviceRunning = answer.arguments().at(0).toBool();
            }
        });
    }
}

KGlobalAccelHotKeyBackend::~KGlobalAccelHotKeyBackend() {
    removeEventHandler();
    // Registrations still under way are answered no more; their removal follows their calls.
    const QList<Registration> registrations = std::exchange(m_registrations, {});
    // With a connected bus, each action gets an unRegister call, collected in m_unbindings and
    // waited on below; without one, no call can be made and the leftover is released.
    for (const Registration& registration : registrations) {
        if (m_bus.isConnected()) {
            unbind(registration.action);
        } else {
            m_leftovers->release(leftoverId(registration.action));
        }
    }
    // The app is ending: the service is to have handled the removals before the process goes,
    // each bounded by callTimeoutMs.
    for (const Unbinding& unbinding : std::as_const(m_unbindings)) {
        QDBusPendingCall call = unbinding.call;
        // Each wait is bounded by callTimeoutMs, and the leftover is released afterwards whatever
        // the answer.
        call.waitForFinished();
        m_leftovers->release(leftoverId(unbinding.action));
    }
}

// Keypad keys add Qt::KeypadModifier, so a keypad key and a main-keyboard key with the same Qt key
// give different combinations; a key with qtKey 0 gives none.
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

// Worked example: "orris-hollows" becomes "/component/orris_hollows"; each character other than an
// ASCII letter, digit or underscore becomes an underscore, as D-Bus object paths require.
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

// The service answers with the keys it actually set; the first must be the one asked for, and an
// empty answer means nothing was set.
bool KGlobalAccelHotKeyBackend::answerGrantsKey(const QList<int>& answer, int key) {
    return !answer.isEmpty() && answer.constFirst() == key;
}

// An unknown service state counts as available until NameHasOwner or the watcher says otherwise.
bool KGlobalAccelHotKeyBackend::isAvailable() const {
    return m_bus.isConnected() && m_serviceRunning.value_or(true);
}

qint32 KGlobalAccelHotKeyBackend::installEventHandler(PressHandler handler) {
    if (!m_bus.isConnected()) {
        return unavailableStatus;
    }
    m_handler = std::move(handler);
    // The signals are connected once and stay connected until removeEventHandler; a later install
    // only swaps the handler.
    if (!m_signalsConnected) {
        // Only the service's owner can send these: Qt matches the sender against it.
        const QString path = componentPath(componentName);
        const bool pressed = m_bus.connect(service, path, componentInterface, QStringLiteral("globalShortcutPressed"),
                                           this, SLOT(shortcutPressed(QDBusMessage)));
        const bool released = m_bus.connect(service, path, componentInterface, QStringLiteral("globalShortcutReleased"),
                                            this, SLOT(shortcutReleased(QDBusMessage)));
        // Both connections must succeed for the handler to be kept.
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

// The same id goes to doRegister, setShortcut and unRegister, and into the leftover's call, so
// that all of them name one action.
QStringList KGlobalAccelHotKeyBackend::actionId(const QString& action) const {
    // Component, action, and the names Plasma's shortcut settings show for them.
    return {componentName, action, QStringLiteral("Orris Hollows"),
            L10n::string(L10N("settings.current.shortcut"), L10n::currentLanguage())};
}

// The key under which the leftover keeper holds an action's unRegister call; there is one per
// action name.
QString KGlobalAccelHotKeyBackend::leftoverId(const QString& action) const {
    return QStringLiteral("kglobalaccel ") + action;
}

QDBusPendingCall KGlobalAccelHotKeyBackend::asyncCall(const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, servicePath, serviceInterface, method);
    call.setArguments(arguments);
    // Only a running service: one the bus would start is not this desktop's.
    call.setAutoStartService(false);
    return m_bus.asyncCall(call, callTimeoutMs);
}

bool KGlobalAccelHotKeyBackend::actionInUse(const QString& action) const {
    return std::any_of(m_registrations.cbegin(), m_registrations.cend(),
                       [&action](const Registration& registration) { return registration.action == action; });
}

// Picks the lowest slot whose name no live registration uses. Names of removed registrations are
// reused, which is why unbind's handler checks actionInUse before it releases the leftover.
QString KGlobalAccelHotKeyBackend::freeAction() const {
    for (int slot = 1;; ++slot) {
        const QString action = slot == 1 ? actionPrefix : actionPrefix + QLatin1Char('-') + QString::number(slot);
        if (!actionInUse(action)) {
            return action;
        }
    }
}

// Matching attempt as well as ref means that answers to an earlier bind of the same registration
// find nothing.
KGlobalAccelHotKeyBackend::Registration* KGlobalAccelHotKeyBackend::findRegistration(HotKeyRef ref, quint64 attempt) {
    for (Registration& registration : m_registrations) {
        if (registration.ref == ref && registration.attempt == attempt) {
            return &registration;
        }
    }
    return nullptr;
}

// doRegister makes the action known, then setShortcut asks for the key; raising attempt here voids
// answers still coming for an earlier bind.
void KGlobalAccelHotKeyBackend::bind(Registration& registration) {
    const HotKeyRef ref = registration.ref;
    const quint64 attempt = ++registration.attempt;
    const QVariantList arguments{actionId(registration.action)};
    whenAnswered(asyncCall(QStringLiteral("doRegister"), arguments), this,
                 [this, ref, attempt](const QDBusMessage& answer) {
                     // Taken back or bound again meanwhile: the removal sent since follows this on the bus.
                     const Registration* current = findRegistration(ref, attempt);
                     if (current == nullptr) {
                         return;
                     }
                     if (answer.type() == QDBusMessage::ErrorMessage) {
                         qCWarning(lcUi).noquote() << "Global shortcut not registered error=" + answer.errorName();
                         // Unregistered so that nothing of the action stays in the service's
                         // configuration.
                         unbind(current->action);
                         bound(ref, unavailableStatus);
                         return;
                     }
                     setShortcut(ref, attempt);
                 });
}

// The key is sent as a one-element list; the answer lists the keys the service actually assigned,
// which answerGrantsKey checks.
void KGlobalAccelHotKeyBackend::setShortcut(HotKeyRef ref, quint64 attempt) {
    const Registration* registration = findRegistration(ref, attempt);
    const int key = registration->key;
    const QVariantList arguments{actionId(registration->action), QVariant::fromValue(QList<int>{key}),
                                 uint(setPresentFlag | noAutoloadingFlag)};
    whenAnswered(asyncCall(QStringLiteral("setShortcut"), arguments), this,
                 [this, ref, attempt, key](const QDBusMessage& answer) {
                     const Registration* current = findRegistration(ref, attempt);
                     if (current == nullptr) {
                         return;
                     }
                     if (answer.type() != QDBusMessage::ReplyMessage || answer.signature() != QLatin1String("ai")) {
                         qCWarning(lcUi).noquote() << "Global shortcut not set error=" + answer.errorName();
                         unbind(current->action);
                         bound(ref, unavailableStatus);
                         return;
                     }
                     if (!answerGrantsKey(readKeyList(answer), key)) {
                         // Another component holds the key; leave nothing of ours behind in the configuration.
                         unbind(current->action);
                         bound(ref, takenStatus);
                         return;
                     }
                     bound(ref, 0);
                 });
}

// A registration without done is one bound again after a service restart: a failure is only logged
// and the registration stays. On the first bind's failure, the registration is removed.
void KGlobalAccelHotKeyBackend::bound(HotKeyRef ref, qint32 status) {
    for (qsizetype index = 0; index < m_registrations.size(); ++index) {
        Registration& registration = m_registrations[index];
        if (registration.ref != ref) {
            continue;
        }
        if (!registration.done) {
            if (status != 0) {
                qCWarning(lcUi).noquote()
                    << "Global shortcut lost after a restart of the shortcut service status=" + QString::number(status);
            }
            return;
        }
        // done is taken out, and a failed registration removed, before done is called, because
        // done may register again and change m_registrations.
        const RegisterCompletion done = std::exchange(registration.done, nullptr);
        if (status != 0) {
            m_registrations.removeAt(index);
        }
        done(status, status == 0 ? std::optional<HotKeyRef>(ref) : std::nullopt);
        return;
    }
}

// Each unRegister call gets its own id, so several removals of one action can be pending at once.
void KGlobalAccelHotKeyBackend::unbind(const QString& action) {
    const Unbinding unbinding{m_nextUnbinding++, action, asyncCall(QStringLiteral("unRegister"), {actionId(action)})};
    m_unbindings.append(unbinding);
    whenAnswered(unbinding.call, this, [this, id = unbinding.id, action](const QDBusMessage& answer) {
        if (answer.type() == QDBusMessage::ErrorMessage) {
            qCWarning(lcUi).noquote() << "Global shortcut not removed error=" + answer.errorName();
        }
        m_unbindings.removeIf([id](const Unbinding& unbinding) { return unbinding.id == id; });
        const bool pending = std::any_of(m_unbindings.cbegin(), m_unbindings.cend(),
                                         [&action](const Unbinding& unbinding) { return unbinding.action == action; });
        // The leftover is released only when no other removal of the action is pending and no
        // registration has taken the name again; either of those still needs it held.
        if (!pending && !actionInUse(action)) {
            m_leftovers->release(leftoverId(action));
        }
    });
}

void KGlobalAccelHotKeyBackend::registerHotKey(const PromptKeyboardShortcut& shortcut, EventHotKeyID hotKeyID,
                                               RegisterCompletion done) {
    const std::optional<int> key = qtKeyCombination(shortcut);
    if (!key) {
        answerLater(std::move(done), unknownKeyStatus, std::nullopt);
        return;
    }
    if (!m_bus.isConnected()) {
        answerLater(std::move(done), unavailableStatus, std::nullopt);
        return;
    }
    Registration registration;
    registration.ref = m_nextRef++;
    // Chosen before the registration is appended, so the name differs from that of every live
    // registration.
    registration.action = freeAction();
    registration.hotKeyID = hotKeyID;
    registration.key = *key;
    registration.done = std::move(done);
    // Held before the service first hears of the action: should the app end while the calls are
    // under way, the keeper removes whatever of it the service kept.
    m_leftovers->hold(
        leftoverId(registration.action),
        {DesktopLeftover::BusCall{
            service, servicePath, serviceInterface, QStringLiteral("unRegister"), {actionId(registration.action)}}});
    m_registrations.append(std::move(registration));
    // last() is taken after append, which may reallocate the list.
    bind(m_registrations.last());
}

qint32 KGlobalAccelHotKeyBackend::unregisterHotKey(HotKeyRef ref) {
    for (qsizetype index = 0; index < m_registrations.size(); ++index) {
        if (m_registrations.at(index).ref == ref) {
            const QString action = m_registrations.at(index).action;
            // Removed before unbind, so that actionInUse no longer sees it and unbind's handler
            // can release the leftover.
            m_registrations.removeAt(index);
            if (m_bus.isConnected()) {
                unbind(action);
            } else {
                m_leftovers->release(leftoverId(action));
            }
            return 0;
        }
    }
    return unknownReferenceStatus;
}

// Signals for other components, or with another signature, give none.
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
        // Not the registration's yet: its owner has not been told of it.
        if (registration.done) {
            return;
        }
        // HeldKey turns the service's repeated press reports for a held key into one handler call.
        if (registration.held.press() && m_handler) {
            // Copied before calling out, because the handler may unregister and remove the
            // registration being read.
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
    // When the service exits, the watcher reports an empty new owner, so this records whether the
    // service runs now.
    const std::optional<bool> before = std::exchange(m_serviceRunning, !owner.isEmpty());
    if (!owner.isEmpty()) {
        // The service started again (KWin restarted): it knows our actions only as its
        // configuration left them. Set the live keys again; those under way are sent again, to
        // the service that runs now.
        for (Registration& registration : m_registrations) {
            // A key still down under the old service is forgotten, so the next report counts as a
            // fresh press.
            registration.held.release();
            bind(registration);
        }
    }
    // Gone, the service took the keys with it: the owner registers its key through another way
    // meanwhile, and here again once the service is back.
    if (before != m_serviceRunning && m_availabilityObserver) {
        // Copied before calling, because the observer may replace itself through
        // setAvailabilityObserver.
        const std::function<void()> observer = m_availabilityObserver;
        observer();
    }
}

void KGlobalAccelHotKeyBackend::setAvailabilityObserver(std::function<void()> observer) {
    m_availabilityObserver = std::move(observer);
}
