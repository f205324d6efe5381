/*
 * Binds global hot keys through the desktop's GlobalShortcuts portal over D-Bus. The connection is
 * made on a pool thread and handed back on the main thread; then the app's id is registered with
 * the portal's registry when one is given, the interface version is read, and only a version of 1
 * or more makes m_available true. Registrations queue in m_waiting and are served one at a time by
 * advance(): a session is created first, then BindShortcuts gets the whole list of live
 * registrations plus the first waiting one, each step's answer arriving as a Response signal on a
 * request object. m_portalRun and m_stepNumber drop answers meant for an earlier portal process or
 * an earlier step. When the portal leaves the bus, its session is kept as orphaned, closed in the
 * backends once a new portal runs, and registration starts again; press and release signals are
 * matched by session and shortcut id to the live registrations.
 */
#include "platform/wayland/PortalHotKeyBackend.h"

#include "config/BackgroundWork.h"
#include "model/AppLog.h"
#include "model/KeyTable.h"
#include "model/Localization.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QKeySequence>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <utility>

namespace {

const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");
// Shortcut ids are this prefix, then "-2", "-3" and so on for further ones; see freeId().
const QString idPrefix = QStringLiteral("toggle-panel");

// One entry of BindShortcuts' list: the shortcut's id and its properties.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

// Writes the entry as an (sa{sv}) structure, the element type of BindShortcuts' a(sa{sv}) list.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

// Reads the same (sa{sv}) structure; the constructor registers both directions with the bus type
// system.
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace

// Lets QVariant hold the struct, which qDBusRegisterMetaType and QVariant::fromValue(shortcuts)
// need.
Q_DECLARE_METATYPE(PortalShortcut)

namespace {

// The (id, properties) pairs of a "shortcuts" result, as the bus hands them (a QDBusArgument) or
// as a caller built them (a list of two-element lists). Anything else gives none.
QList<PortalShortcut> readShortcuts(const QVariant& value) {
    QList<PortalShortcut> shortcuts;
    if (value.canConvert<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        // Only an array of (string, dict) structures is streamed into the list; any other
        // signature gives none.
        if (argument.currentSignature() != QLatin1String("a(sa{sv})")) {
            return {};
        }
        argument >> shortcuts;
        return shortcuts;
    }
    // The caller-built form: only a plain variant list is read; any other type gives none.
    if (value.metaType().id() != QMetaType::QVariantList) {
        return {};
    }
    for (const QVariant& entry : value.toList()) {
        const QVariantList pair = entry.toList();
        // One malformed pair makes the whole result none, never a partial list.
        if (pair.size() != 2 || pair.at(0).metaType().id() != QMetaType::QString ||
            pair.at(1).metaType().id() != QMetaType::QVariantMap) {
            return {};
        }
        shortcuts.append({pair.at(0).toString(), pair.at(1).toMap()});
    }
    return shortcuts;
}

// The portal's object of this kind ("request", "session") for a connection's unique name and a
// token the caller chose.
QString objectPath(const QString& kind, const QString& uniqueName, const QString& token) {
    // The unique name loses its leading ':' and its dots become '_': ":1.42" with kind "request"
    // and token "t" gives "/org/freedesktop/portal/desktop/request/1_42/t".
    QString sender = uniqueName;
    if (sender.startsWith(QLatin1Char(':'))) {
        sender.remove(0, 1);
    }
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/") + kind + QLatin1Char('/') + sender + QLatin1Char('/') +
           token;
}

} // namespace

const QString PortalHotKeyBackend::service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalHotKeyBackend::path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString PortalHotKeyBackend::interfaceName = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
// Its Register call gives the portal the app's id before any other call; see registerApp().
const QString PortalHotKeyBackend::registryInterface = QStringLiteral("org.freedesktop.host.portal.Registry");

PortalHotKeyBackend::PortalHotKeyBackend(ConnectionMaker makeConnection, QString appId, QObject* parent)
    : QObject(parent), m_appId(std::move(appId)) {
    // Registered before anything marshals a PortalShortcut or its list onto the bus.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    // Handed back on the main thread; a connection made for a backend that went meanwhile is ended.
    BackgroundWork::pool()->start([self = QPointer<PortalHotKeyBackend>(this), make = std::move(makeConnection)] {
        const QDBusConnection bus = make();
        // Posted with the application object as context, so the lambda runs on the main thread's
        // event loop, not on the pool thread.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, bus] {
            if (self) {
                self->connectionMade(bus);
            } else {
                QDBusConnection::disconnectFromBus(bus.name());
            }
        });
    });
}

void PortalHotKeyBackend::connectionMade(const QDBusConnection& bus) {
    // From here on m_bus is the connection, and the destructor disconnects it by name.
    m_connecting = false;
    m_bus = bus;
    if (!m_bus.isConnected()) {
        qCWarning(lcUi).noquote() << "Global shortcuts portal: no session bus error=" + m_bus.lastError().message();
        becomeUnavailable();
        return;
    }
    // A handler installed while connecting gets its signals now; if the bus will not match them,
    // the handler is dropped, as installEventHandler() would have dropped it.
    if (m_handler && !connectSignals()) {
        qCWarning(lcUi) << "Global shortcuts portal: the bus refused to pass on its signals";
        m_handler = nullptr;
    }
    // Watches the portal's name so that its leaving and its return reach portalOwnerChanged().
    m_portalWatcher = new QDBusServiceWatcher(service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_portalWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString& oldOwner, const QString& newOwner) {
                portalOwnerChanged(oldOwner, newOwner);
            });
    // Starts the chain registerApp, readVersion, versionRead, which decides m_available and then
    // serves the queue.
    registerApp();
}

void PortalHotKeyBackend::portalOwnerChanged(const QString& oldOwner, const QString& newOwner) {
    // The portal's first owner is the one our first calls start, and is no news.
    if (!oldOwner.isEmpty()) {
        // Raising the run drops every answer still on its way from the process that left:
        // registerApp, readVersion and closeInBackends all check it.
        ++m_portalRun;
        // Marks that the next new owner is a return, which restarts the chain.
        m_portalGone = true;
        qCWarning(lcUi) << "Global shortcuts portal left the bus";
        abandonStep();
        stopFollowingSession();
        if (!m_session.isEmpty()) {
            // The session cannot be closed through the portal that left; it is kept to be closed
            // in the backends once a new portal runs.
            m_orphanedSession = std::exchange(m_session, QString());
        }
        // isAvailable() answers otherwise from now on, and the shortcuts bound are gone.
        const bool tell = m_available.value_or(false) || m_answeredUnknown || !m_registrations.isEmpty();
        m_answeredUnknown = false;
        m_registrations.clear();
        m_rebindLive = false;
        // What waited is answered unavailable: the next way stands in.
        becomeUnavailable();
        if (tell) {
            tellObserver();
        }
    }
    // A new owner after a departure: availability is asked afresh, and the observer is told in
    // versionRead() once the portal is known to be back.
    if (!newOwner.isEmpty() && m_portalGone) {
        m_portalGone = false;
        m_available.reset();
        m_answeredUnknown = false;
        m_tellWhenAvailable = true;
        if (m_orphanedSession.isEmpty()) {
            registerApp();
            return;
        }
        // The orphaned session's Close goes to the backends first; registration waits for it, and
        // is skipped if the portal left again meanwhile.
        closeInBackends(std::exchange(m_orphanedSession, QString()), [this, run = m_portalRun] {
            if (run == m_portalRun) {
                registerApp();
            }
        });
    }
}

void PortalHotKeyBackend::closeInBackends(const QString& session, std::function<void()> then) {
    // Lists every name on the bus; a failed or malformed reply gives an empty list, so nothing is
    // closed but then() still runs.
    const QDBusMessage list =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(list, callTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, session, then = std::move(then)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusMessage reply = finished->reply();
                const QStringList names =
                    reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String("as")
                        ? reply.arguments().at(0).toStringList()
                        : QStringList();
                for (const QString& name : names) {
                    // Only names with the portal backends' prefix get the Close.
                    if (!name.startsWith(QLatin1String("org.freedesktop.impl.portal.desktop."))) {
                        continue;
                    }
                    // Sent before anything of the app's reaches the portal's new process, and so
                    // before that process asks the backend to bind the key again.
                    QDBusMessage close = QDBusMessage::createMethodCall(
                        name, session, QStringLiteral("org.freedesktop.impl.portal.Session"), QStringLiteral("Close"));
                    // No backend is started just to receive this Close.
                    close.setAutoStartService(false);
                    m_bus.send(close);
                }
                then();
            });
}

void PortalHotKeyBackend::tellObserver() {
    if (m_availabilityObserver) {
        // A copy is called, so the function object lives through the call even if the observer
        // replaces itself via setAvailabilityObserver().
        const std::function<void()> observer = m_availabilityObserver;
        observer();
    }
}

void PortalHotKeyBackend::loseRegistrations(const char* why) {
    // Nothing bound: no log and no word to the observer, so it hears only of a real loss.
    if (m_registrations.isEmpty()) {
        return;
    }
    qCWarning(lcUi).noquote() << QStringLiteral("Global shortcuts portal dropped the app's shortcuts: ") +
                                     QLatin1String(why);
    m_registrations.clear();
    m_rebindLive = false;
    tellObserver();
}

void PortalHotKeyBackend::registerApp() {
    // Without an app id the registry is skipped and the version is read at once.
    if (m_appId.isEmpty()) {
        readVersion();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, registryInterface, QStringLiteral("Register"));
    call << m_appId << QVariantMap();
    // The longer start timeout, as this may be the first call to reach a portal that is started on
    // demand.
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call, startTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, run = m_portalRun](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                // Answers from a portal process that has since left are dropped.
                if (run != m_portalRun) {
                    return;
                }
                const QDBusMessage reply = finished->reply();
                // Portals before 1.19 have no registry, and know the app as best they can.
                const QDBusError::ErrorType error = QDBusError(reply).type();
                if (reply.type() != QDBusMessage::ReplyMessage && error != QDBusError::UnknownMethod &&
                    error != QDBusError::UnknownInterface && error != QDBusError::UnknownObject) {
                    // Most often the app is not installed: a portal that cannot tell which app asks would
                    // ask the user at every start, or refuse.
                    qCWarning(lcUi).noquote() << "Global shortcuts portal did not take the app's id=" + m_appId +
                                                     " error=" + reply.errorName() + " " + reply.errorMessage();
                    becomeUnavailable();
                    return;
                }
                readVersion();
            });
}

void PortalHotKeyBackend::readVersion() {
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    // Properties.Get on GlobalShortcuts' "version"; the answer goes to versionRead() unless the
    // portal left meanwhile.
    get << interfaceName << QStringLiteral("version");
    // The portal is started on demand where it is installed: that is how desktops run it.
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(get, startTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, run = m_portalRun](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                if (run == m_portalRun) {
                    versionRead(finished->reply());
                }
            });
}

PortalHotKeyBackend::~PortalHotKeyBackend() {
    removeEventHandler();
    // A registration still waiting is never answered; its dialog and its session go, the session
    // that is still being opened too.
    const QString session = m_session.isEmpty() ? std::exchange(m_openingSession, QString()) : m_session;
    abandonStep();
    m_waiting.clear();
    m_registrations.clear();
    m_session.clear();
    if (!session.isEmpty() && m_bus.isConnected()) {
        // The app is quitting: the session is closed before it goes, the call sent above first.
        QDBusMessage close =
            QDBusMessage::createMethodCall(service, session, sessionInterface, QStringLiteral("Close"));
        close.setAutoStartService(false);
        // Blocking, bounded by callTimeoutMs, so the Close goes out before the connection is ended
        // below.
        m_bus.call(close, QDBus::Block, callTimeoutMs);
    }
    // While the pool thread is still making the connection, m_bus is not it; that connection is
    // ended in the constructor's lambda, which finds the backend gone.
    if (!m_connecting) {
        QDBusConnection::disconnectFromBus(m_bus.name());
    }
}

std::optional<QString> PortalHotKeyBackend::preferredTrigger(const PromptKeyboardShortcut& shortcut) {
    // None for a key code the table lacks or whose entry has no Qt key.
    const KeyTableEntry* entry = KeyTable::byKeyCode(shortcut.keyCode);
    if (entry == nullptr || entry->qtKey == 0) {
        return std::nullopt;
    }
    // Modifiers come in the order CTRL, ALT, SHIFT, LOGO, then the key, joined by '+': command
    // with shift on a key whose text is "k" gives "CTRL+SHIFT+k".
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
    // A keypad key is written by Qt's name even when its text is one digit.
    const bool plain = !entry->keypad && text.size() == 1 && text.at(0).isLetterOrNumber();
    parts << (plain ? text : QKeySequence(entry->qtKey).toString(QKeySequence::PortableText));
    return parts.join(QLatin1Char('+'));
}

QString PortalHotKeyBackend::requestPath(const QString& uniqueName, const QString& token) {
    return objectPath(QStringLiteral("request"), uniqueName, token);
}

// True when the results list this id with a non-blank trigger_description; an id listed without
// one counts as unbound, which finishStep() reports as taken.
bool PortalHotKeyBackend::resultsBind(const QVariantMap& results, const QString& id) {
    const QList<PortalShortcut> shortcuts = readShortcuts(results.value(QStringLiteral("shortcuts")));
    return std::any_of(shortcuts.cbegin(), shortcuts.cend(), [&id](const PortalShortcut& shortcut) {
        return shortcut.id == id &&
               !shortcut.properties.value(QStringLiteral("trigger_description")).toString().trimmed().isEmpty();
    });
}

bool PortalHotKeyBackend::bindAnswered(uint code, const QVariantMap& results) {
    // Code 0 is success and 2 an end other than the user's; 1, a cancel, fails here, as does any
    // answer without a shortcuts list.
    return (code == 0 || code == 2) && results.contains(QStringLiteral("shortcuts"));
}

bool PortalHotKeyBackend::isAvailable() const {
    // m_answeredUnknown is set from a const method, so it is mutable; becomeUnavailable() and
    // portalOwnerChanged() use it to tell the observer the answer changed.
    if (!m_available) {
        // Worth trying: a registration waits for the portal's answer.
        m_answeredUnknown = true;
        return true;
    }
    return *m_available;
}

void PortalHotKeyBackend::setAvailabilityObserver(std::function<void()> observer) {
    m_availabilityObserver = std::move(observer);
}

void PortalHotKeyBackend::versionRead(const QDBusMessage& reply) {
    bool available = false;
    // Available only for a variant reply holding an unsigned version of 1 or more; an error, a
    // missing property or another type means unavailable.
    if (reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String("v")) {
        const QVariant version = reply.arguments().at(0).value<QDBusVariant>().variant();
        available = version.metaType().id() == QMetaType::UInt && version.toUInt() >= 1;
    }
    if (!available) {
        m_tellWhenAvailable = false;
        becomeUnavailable();
        return;
    }
    m_available = true;
    // Back on the bus: the owner registers its key here again.
    if (std::exchange(m_tellWhenAvailable, false)) {
        tellObserver();
    }
    // Serves what queued while availability was unknown.
    advance();
}

void PortalHotKeyBackend::becomeUnavailable() {
    m_available = false;
    // The registrations that waited are answered unavailable: the chain tries the next way.
    const QList<Waiting> waiting = std::exchange(m_waiting, {});
    const auto alive = aliveToken();
    for (const Waiting& registration : waiting) {
        registration.done(unavailableStatus, std::nullopt);
        // A callback may delete the backend; the expired token then stops the loop before any
        // member is touched.
        if (alive.expired()) {
            return;
        }
    }
    // isAvailable() said true meanwhile, and answers otherwise now.
    if (std::exchange(m_answeredUnknown, false)) {
        tellObserver();
    }
}

qint32 PortalHotKeyBackend::installEventHandler(PressHandler handler) {
    // Fails at once only when the connection was made and failed; while it is being made, the
    // handler is kept.
    if (!m_connecting && !m_bus.isConnected()) {
        return unavailableStatus;
    }
    m_handler = std::move(handler);
    // While the connection is being made, the signals are listened to once it is.
    if (!m_connecting && !connectSignals()) {
        m_handler = nullptr;
        return unavailableStatus;
    }
    return 0;
}

bool PortalHotKeyBackend::connectSignals() {
    if (!m_signalsConnected) {
        // Only the portal's owner can send these: Qt matches the sender against it.
        const bool pressed = m_bus.connect(service, path, interfaceName, QStringLiteral("Activated"), this,
                                           SLOT(activated(QDBusMessage)));
        const bool released = m_bus.connect(service, path, interfaceName, QStringLiteral("Deactivated"), this,
                                            SLOT(deactivated(QDBusMessage)));
        // Both signals must be matched; otherwise failure is reported and a later call tries
        // again.
        m_signalsConnected = pressed && released;
    }
    return m_signalsConnected;
}

void PortalHotKeyBackend::removeEventHandler() {
    m_handler = nullptr;
    // Nothing to unmatch on a bus that never connected or without matched signals.
    if (m_signalsConnected && m_bus.isConnected()) {
        m_bus.disconnect(service, path, interfaceName, QStringLiteral("Activated"), this,
                         SLOT(activated(QDBusMessage)));
        m_bus.disconnect(service, path, interfaceName, QStringLiteral("Deactivated"), this,
                         SLOT(deactivated(QDBusMessage)));
    }
    m_signalsConnected = false;
}

QString PortalHotKeyBackend::newToken() {
    // The counter keeps each token of this process apart, and the pid keeps processes apart;
    // tokens name both request and session objects.
    return QStringLiteral("orris_hollows_%1_%2").arg(QCoreApplication::applicationPid()).arg(++m_tokens);
}

void PortalHotKeyBackend::listen(const QString& requestObject) {
    // Recorded so that response() accepts signals from this object and stopListening() unmatches
    // it.
    m_requestObjects << requestObject;
    m_bus.connect(service, requestObject, requestInterface, QStringLiteral("Response"), this,
                  SLOT(response(QDBusMessage)));
}

void PortalHotKeyBackend::stopListening() {
    for (const QString& requestObject : std::as_const(m_requestObjects)) {
        m_bus.disconnect(service, requestObject, requestInterface, QStringLiteral("Response"), this,
                         SLOT(response(QDBusMessage)));
    }
    m_requestObjects.clear();
}

void PortalHotKeyBackend::startStep(Step step, const QString& method, QList<QVariant> arguments, QVariantMap options) {
    // handle_token fixes the request object's path, derived from the unique name and this token,
    // which is listened to before the call goes out.
    const QString token = newToken();
    options.insert(QStringLiteral("handle_token"), token);
    arguments.append(options);
    m_step = step;
    // Ties the call's reply to this step: a reply for a step abandoned (m_step none) or superseded
    // (another number) is ignored.
    const quint64 number = ++m_stepNumber;
    // Listen before calling: the Response may come before the call's own answer is read.
    listen(requestPath(m_bus.baseService(), token));

    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interfaceName, method);
    call.setArguments(arguments);
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call, callTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, method, number](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                if (number != m_stepNumber || m_step == Step::none) {
                    return;
                }
                const QDBusMessage reply = finished->reply();
                // An error, or a reply without an object path, ends the step unanswered.
                if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("o")) {
                    qCWarning(lcUi).noquote()
                        << "Global shortcuts portal refused call=" + method + " error=" + reply.errorName();
                    // The portal may have made the request all the same: its dialog goes with it.
                    closeRequest();
                    finishStep(std::nullopt);
                    return;
                }
                // Portals before 0.9 chose the request's path themselves.
                const QString handle = reply.arguments().at(0).value<QDBusObjectPath>().path();
                // Listened to as well when the portal's path differs from the one derived from the
                // token.
                if (!m_requestObjects.contains(handle)) {
                    listen(handle);
                }
            });
}

void PortalHotKeyBackend::response(const QDBusMessage& message) {
    // Only the objects of the request that is out are listened to, and only from the portal.
    if (m_step == Step::none || !m_requestObjects.contains(message.path()) ||
        message.signature() != QLatin1String("ua{sv}")) {
        return;
    }
    // Code and results go to finishStep(); the results dict is cast from its bus form.
    finishStep(std::make_pair(message.arguments().at(0).toUInt(), qdbus_cast<QVariantMap>(message.arguments().at(1))));
}

void PortalHotKeyBackend::advance() {
    // Nothing is asked of a portal that has not yet told it offers GlobalShortcuts.
    if (m_step != Step::none || !m_available.value_or(false)) {
        return;
    }
    // Nothing waits and no live list needs binding again: the rebind flag is cleared and no call
    // is made.
    if (m_waiting.isEmpty() && (!m_rebindLive || m_registrations.isEmpty())) {
        m_rebindLive = false;
        return;
    }
    // Read back in finishStep(): whether this bind includes the first waiting registration.
    m_bindsWaiting = !m_waiting.isEmpty();
    if (m_session.isEmpty()) {
        const QString sessionToken = newToken();
        // The session's path is derived from its token now, so closeRequest() can close it while
        // CreateSession is out.
        m_openingSession = objectPath(QStringLiteral("session"), m_bus.baseService(), sessionToken);
        startStep(Step::createSession, QStringLiteral("CreateSession"), {},
                  {{QStringLiteral("session_handle_token"), sessionToken}});
        return;
    }
    // BindShortcuts takes the session's whole list.
    QList<PortalShortcut> shortcuts;
    // Every shortcut gets the same localized description.
    const QString description = L10n::string(L10N("settings.current.shortcut"), L10n::currentLanguage());
    const auto offer = [&shortcuts, &description](const Registration& registration) {
        shortcuts.append({registration.id,
                          {{QStringLiteral("description"), description},
                           {QStringLiteral("preferred_trigger"), registration.trigger}}});
    };
    for (const Registration& registration : std::as_const(m_registrations)) {
        offer(registration);
    }
    // Only the first waiting registration joins; the rest wait for later binds.
    if (m_bindsWaiting) {
        offer(m_waiting.constFirst().registration);
    }
    startStep(Step::bind, QStringLiteral("BindShortcuts"),
              {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(shortcuts), QString()}, {});
}

void PortalHotKeyBackend::finishStep(std::optional<std::pair<uint, QVariantMap>> answer) {
    // Cleared first, so a reply still on its way for this step is ignored from now on.
    const Step step = std::exchange(m_step, Step::none);
    stopListening();
    if (step == Step::createSession) {
        m_openingSession.clear();
        QString session;
        // Only code 0 yields a session; the handle may come as a string or as an object path.
        if (answer && answer->first == 0) {
            const QVariant handle = answer->second.value(QStringLiteral("session_handle"));
            // A string in the portal's description; some portals send an object path.
            session = handle.canConvert<QDBusObjectPath>() && handle.metaType().id() != QMetaType::QString
                          ? handle.value<QDBusObjectPath>().path()
                          : handle.toString();
        }
        // An empty or non-path handle fails the first waiting registration, or the rebind when
        // none was included.
        if (!session.startsWith(QLatin1Char('/'))) {
            failWaiting(unavailableStatus);
            return;
        }
        m_session = session;
        followSession(session);
        advance();
        return;
    }
    qint32 status = 0;
    if (!answer || !bindAnswered(answer->first, answer->second)) {
        // The user cancelled, or the desktop would not bind.
        status = unavailableStatus;
    } else {
        // A registration counts unbound when the results do not list it with a trigger
        // description; see resultsBind().
        const auto unbound = [&answer](const Registration& registration) {
            return !resultsBind(answer->second, registration.id);
        };
        // The desktop took the shortcut but gave it no key: another application holds it.
        if (std::any_of(m_registrations.cbegin(), m_registrations.cend(), unbound) ||
            (m_bindsWaiting && unbound(m_waiting.constFirst().registration))) {
            status = takenStatus;
        }
    }
    if (status != 0) {
        failWaiting(status);
        return;
    }
    // The live list is bound again, whether or not a waiting one came with it.
    m_rebindLive = false;
    // A rebind alone: whatever queued meanwhile is served next.
    if (!m_bindsWaiting) {
        advance();
        return;
    }
    // Moved to m_registrations before its callback runs, so the callback finds it bound.
    Waiting bound = m_waiting.takeFirst();
    m_registrations.append(bound.registration);
    const auto alive = aliveToken();
    // Its ref is the caller's handle for unregisterHotKey().
    bound.done(0, bound.registration.ref);
    if (!alive.expired()) {
        advance();
    }
}

void PortalHotKeyBackend::failWaiting(qint32 status) {
    if (!m_bindsWaiting || m_waiting.isEmpty()) {
        // Only the live registrations were being bound again.
        qCWarning(lcUi) << "Global shortcuts portal did not bind the remaining shortcuts again";
        m_registrations.clear();
        m_rebindLive = false;
        // Everything is dropped and the session closed, so the portal holds nothing the app no
        // longer counts as live.
        closeSession();
        return;
    }
    m_bindsWaiting = false;
    // Only the first waiting registration was in the bind; the rest stay queued for advance().
    Waiting failed = m_waiting.takeFirst();
    if (m_registrations.isEmpty()) {
        // Nothing is left bound.
        closeSession();
    }
    const auto alive = aliveToken();
    failed.done(status, std::nullopt);
    // The callback may delete the backend; advance() runs only if it is still alive.
    if (!alive.expired()) {
        advance();
    }
}

void PortalHotKeyBackend::closeRequest() {
    // Without a connection nothing can be sent; the objects are simply left.
    if (!m_bus.isConnected()) {
        return;
    }
    // Each request object listened to, and a session still being created, gets Close, so the
    // portal drops the dialog that goes with it.
    for (const QString& requestObject : std::as_const(m_requestObjects)) {
        QDBusMessage close =
            QDBusMessage::createMethodCall(service, requestObject, requestInterface, QStringLiteral("Close"));
        close.setAutoStartService(false);
        m_bus.send(close);
    }
    if (!m_openingSession.isEmpty()) {
        QDBusMessage close =
            QDBusMessage::createMethodCall(service, m_openingSession, sessionInterface, QStringLiteral("Close"));
        close.setAutoStartService(false);
        m_bus.send(close);
    }
}

void PortalHotKeyBackend::abandonStep() {
    // Ends the step that is out without an answer; its waiting registration stays queued for the
    // next advance().
    if (m_step == Step::none) {
        return;
    }
    closeRequest();
    stopListening();
    // The session being created will not be used; its Close went out in closeRequest() above.
    m_openingSession.clear();
    m_step = Step::none;
}

void PortalHotKeyBackend::followSession(const QString& session) {
    // Only the portal's own connection can send it: Qt matches the sender against the name's owner.
    m_bus.connect(service, session, sessionInterface, QStringLiteral("Closed"), this,
                  SLOT(sessionClosed(QDBusMessage)));
}

void PortalHotKeyBackend::stopFollowingSession() {
    // Must run before m_session is cleared: the match is removed by that path.
    if (!m_session.isEmpty() && m_bus.isConnected()) {
        m_bus.disconnect(service, m_session, sessionInterface, QStringLiteral("Closed"), this,
                         SLOT(sessionClosed(QDBusMessage)));
    }
}

void PortalHotKeyBackend::sessionClosed(const QDBusMessage& message) {
    // Closed for any other session, such as an old or orphaned one, is ignored.
    if (m_session.isEmpty() || message.path() != m_session) {
        return;
    }
    stopFollowingSession();
    m_session.clear();
    // A registration being bound in it is bound again in a new one.
    if (m_step != Step::none) {
        abandonStep();
    }
    // The observer hears of the loss; advance() then opens a new session for what still waits.
    loseRegistrations("the portal closed the session");
    advance();
}

void PortalHotKeyBackend::closeSession() {
    if (m_session.isEmpty()) {
        return;
    }
    // Unmatched first, so the portal's Closed for this session is not taken as news.
    stopFollowingSession();
    if (m_bus.isConnected()) {
        QDBusMessage close =
            QDBusMessage::createMethodCall(service, m_session, sessionInterface, QStringLiteral("Close"));
        close.setAutoStartService(false);
        m_bus.send(close);
    }
    m_session.clear();
}

QString PortalHotKeyBackend::freeId() const {
    // An id counts as used when a live or a waiting registration has it.
    const auto used = [this](const QString& id) {
        return std::any_of(m_registrations.cbegin(), m_registrations.cend(),
                           [&id](const Registration& registration) { return registration.id == id; }) ||
               std::any_of(m_waiting.cbegin(), m_waiting.cend(),
                           [&id](const Waiting& waiting) { return waiting.registration.id == id; });
    };
    // Lowest free slot first: with "toggle-panel" and "toggle-panel-3" used, slot 2 gives
    // "toggle-panel-2"; the loop ends because the used ids are finitely many.
    for (int slot = 1;; ++slot) {
        const QString id = slot == 1 ? idPrefix : idPrefix + QLatin1Char('-') + QString::number(slot);
        if (!used(id)) {
            return id;
        }
    }
}

void PortalHotKeyBackend::registerHotKey(const PromptKeyboardShortcut& shortcut, EventHotKeyID hotKeyID,
                                         RegisterCompletion done) {
    const std::optional<QString> trigger = preferredTrigger(shortcut);
    // A key the portal cannot be told of is answered, through answerLater(), as an unknown key.
    if (!trigger) {
        answerLater(std::move(done), unknownKeyStatus, std::nullopt);
        return;
    }
    // Until the portal has answered whether it offers GlobalShortcuts, the registration waits.
    if ((!m_connecting && !m_bus.isConnected()) || !m_available.value_or(true)) {
        answerLater(std::move(done), unavailableStatus, std::nullopt);
        return;
    }
    Waiting waiting;
    // The ref is what unregisterHotKey() looks up, and what done receives once the key is bound.
    waiting.registration.ref = m_nextRef++;
    waiting.registration.hotKeyID = hotKeyID;
    waiting.registration.id = freeId();
    waiting.registration.trigger = *trigger;
    waiting.done = std::move(done);
    m_waiting.append(std::move(waiting));
    advance();
}

qint32 PortalHotKeyBackend::unregisterHotKey(HotKeyRef ref) {
    const auto found = std::find_if(m_registrations.begin(), m_registrations.end(),
                                    [ref](const Registration& registration) { return registration.ref == ref; });
    // A ref that is not live, including one still waiting, is unknown here.
    if (found == m_registrations.end()) {
        return unknownReferenceStatus;
    }
    m_registrations.erase(found);
    // Closing the session unbinds everything in it, and ends a request that waits in it; what is
    // left is bound again in a new one.
    abandonStep();
    closeSession();
    // The rest is bound again only if something is left; advance() opens a new session for it.
    m_rebindLive = !m_registrations.isEmpty();
    advance();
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
    // Signals for another session, such as one since closed, are ignored.
    if (!activation || m_session.isEmpty() || activation->first != m_session) {
        return;
    }
    const QString& shortcut = activation->second;
    for (Registration& registration : m_registrations) {
        if (registration.id != shortcut) {
            continue;
        }
        // The press reaches the handler only when held.press() returns true, and only with a
        // handler installed.
        if (registration.held.press() && m_handler) {
            // The hot key id is copied before the call, so the handler may change m_registrations
            // without this reference being read afterwards.
            const EventHotKeyID hotKeyID = registration.hotKeyID;
            m_handler(hotKeyID);
        }
        // freeId() keeps ids apart, so the first match ends the search.
        return;
    }
}

void PortalHotKeyBackend::deactivated(const QDBusMessage& message) {
    const auto activation = readActivation(message);
    if (!activation || m_session.isEmpty() || activation->first != m_session) {
        return;
    }
    // Every registration with that id is released; with ids kept apart by freeId(), at most one
    // matches.
    for (Registration& registration : m_registrations) {
        if (registration.id == activation->second) {
            registration.held.release();
        }
    }
}
