/*
 * Registers global hot keys by asking the GNOME Shell bridge over D-Bus to grab accelerator
 * strings, and maps its AcceleratorActivated signals back to hot key IDs. Each registration
 * becomes a Grab in m_grabs. registerHotKey either sends GrabAccelerator at once or, while the
 * extension's status is unknown, parks the grab until grabAgain() sends it or statusKnown() or
 * statusNotKnownInTime() answer it as unavailable. Answers are matched by ref and attempt, so only
 * the latest call for a grab counts. An action number the shell grants that no grab claims is
 * released with UngrabAccelerator, and nothing blocks waiting on a reply.
 */
#include "platform/wayland/GnomeShellHotKeyBackend.h"

#include "model/AppLog.h"
#include "model/KeyTable.h"
#include "platform/wayland/GnomeShellExtension.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QHash>
#include <QTimer>

#include <utility>

namespace {

// Carries two uints; bridgeAcceleratorActivated checks the "uu" signature and reads only the
// first, the action number.
const QString activatedSignal = QStringLiteral("AcceleratorActivated");

// X keysym names of the keys in the key table that are neither letters nor digits, as GNOME's
// accelerator parser reads them. The extension's bridge grabs the names this gives the table's
// keys and no others (KEY_NAMES in resources/gnome-shell/bridge.js).
const QHash<quint32, QString>& keysymNames() {
    // Built once, on first use, by a lambda so that the keypad and function key ranges can be
    // added in loops; C++ makes this function-local static initialization thread-safe.
    static const QHash<quint32, QString> names = [] {
        QHash<quint32, QString> table{
            {0x20, QStringLiteral("space")},        {0x27, QStringLiteral("apostrophe")},
            {0x2c, QStringLiteral("comma")},        {0x2d, QStringLiteral("minus")},
            {0x2e, QStringLiteral("period")},       {0x2f, QStringLiteral("slash")},
            {0x3b, QStringLiteral("semicolon")},    {0x3d, QStringLiteral("equal")},
            {0x5b, QStringLiteral("bracketleft")},  {0x5c, QStringLiteral("backslash")},
            {0x5d, QStringLiteral("bracketright")}, {0x60, QStringLiteral("grave")},
            {0xff08, QStringLiteral("BackSpace")},  {0xff09, QStringLiteral("Tab")},
            {0xff0b, QStringLiteral("Clear")},      {0xff0d, QStringLiteral("Return")},
            {0xff1b, QStringLiteral("Escape")},     {0xff50, QStringLiteral("Home")},
            {0xff51, QStringLiteral("Left")},       {0xff52, QStringLiteral("Up")},
            {0xff53, QStringLiteral("Right")},      {0xff54, QStringLiteral("Down")},
            {0xff55, QStringLiteral("Page_Up")},    {0xff56, QStringLiteral("Page_Down")},
            {0xff57, QStringLiteral("End")},        {0xff63, QStringLiteral("Insert")},
            {0xff8d, QStringLiteral("KP_Enter")},   {0xffaa, QStringLiteral("KP_Multiply")},
            {0xffab, QStringLiteral("KP_Add")},     {0xffad, QStringLiteral("KP_Subtract")},
            {0xffae, QStringLiteral("KP_Decimal")}, {0xffaf, QStringLiteral("KP_Divide")},
            {0xffbd, QStringLiteral("KP_Equal")},   {0xffff, QStringLiteral("Delete")},
        };
        // Keypad digits are consecutive keysyms: digit 0 gives KP_0 at 0xffb0, digit 9 gives KP_9
        // at 0xffb9.
        for (quint32 digit = 0; digit <= 9; ++digit) {
            table.insert(0xffb0 + digit, QStringLiteral("KP_%1").arg(digit));
        }
        // Function keys are consecutive too: number 1 gives F1 at 0xffbe, 12 gives F12 at 0xffc9,
        // 35 gives F35 at 0xffe0.
        for (quint32 number = 1; number <= 35; ++number) {
            table.insert(0xffbe + number - 1, QStringLiteral("F%1").arg(number));
        }
        return table;
    }();
    return names;
}

// Lower-case letters and digits are their own names, so keysym 0x70 ('p') gives "p"; upper-case
// letters and any keysym missing from the table give none, and acceleratorFor then refuses the
// shortcut.
std::optional<QString> keysymName(quint32 keysym) {
    if ((keysym >= 'a' && keysym <= 'z') || (keysym >= '0' && keysym <= '9')) {
        return QString(QChar(char16_t(keysym)));
    }
    const auto name = keysymNames().constFind(keysym);
    if (name == keysymNames().constEnd()) {
        return std::nullopt;
    }
    return *name;
}

// Every bridge call goes to the shell's bus name with auto-start off, so an absent shell gives an
// error reply rather than a service started by the bus.
QDBusMessage bridgeCall(const QString& method) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(GnomeShellExtension::shellService, GnomeShellExtension::bridgePath,
                                       GnomeShellExtension::bridgeInterface, method);
    call.setAutoStartService(false);
    return call;
}

// Action 0 is never a held grab (a refusal, an error or no answer), so nothing is sent for it; on
// a disconnected bus nothing can be sent.
void ungrab(QDBusConnection bus, quint32 action) {
    if (action == 0 || !bus.isConnected()) {
        return;
    }
    // Nothing waits for the answer: the bridge releases in the order the calls come, before any
    // grab sent after this.
    QDBusMessage call = bridgeCall(QStringLiteral("UngrabAccelerator"));
    call << action;
    bus.send(call);
}

// The action number of a successful reply with exactly one uint; an error, a timeout or any other
// signature gives 0, which every caller treats as nothing held.
quint32 grantedAction(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String("u")
               ? reply.arguments().at(0).toUInt()
               : 0;
}

// Takes back whatever grab the call makes, once the shell answers: for a grab no registration
// owns any more, the backend that sent it possibly gone. A shell too busy to answer in time is
// asked again (with `accelerator`), and answers with the number of the grab it made.
void releaseWhenAnswered(const QDBusConnection& bus, const QDBusPendingCall& pending, const QString& accelerator) {
    // Parented to the application, not to a backend, so the watcher outlives a destroyed backend
    // and the grab is still taken back; bus and accelerator are captured by value for the same
    // reason.
    auto* watcher = new QDBusPendingCallWatcher(pending, QCoreApplication::instance());
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, watcher, [bus, accelerator](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            const QDBusMessage reply = finished->reply();
            // A timed-out call is repeated once, bounded by lateGrabTimeoutMs, to learn the action
            // number of any grab the slow call made; the repeat passes an empty accelerator, so a
            // second NoReply is not retried again.
            if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply") && !accelerator.isEmpty()) {
                QDBusMessage call = bridgeCall(QStringLiteral("GrabAccelerator"));
                call << accelerator;
                releaseWhenAnswered(bus, bus.asyncCall(call, GnomeShellHotKeyBackend::lateGrabTimeoutMs), QString());
                return;
            }
            ungrab(bus, grantedAction(reply));
        });
}

} // namespace

// The connections are made before m_extension->start(), so that any status or bridge start it
// reports reaches this backend.
GnomeShellHotKeyBackend::GnomeShellHotKeyBackend(std::shared_ptr<GnomeShellExtension> extension, QObject* parent)
    : QObject(parent), m_extension(std::move(extension)) {
    // Queued: the status may change inside a registration (a bridge found outdated).
    connect(
        m_extension.get(), &GnomeShellExtension::statusChanged, this,
        [this] {
            if (m_availabilityObserver) {
                m_availabilityObserver();
            }
        },
        Qt::QueuedConnection);
    // A direct connection, unlike the observer above: registrations waiting for the status are
    // answered as soon as the status rules the extension out.
    connect(m_extension.get(), &GnomeShellExtension::statusChanged, this, &GnomeShellHotKeyBackend::statusKnown);
    // A bridge that starts has none of this app's grabs; grabAgain() sends each one again under
    // its existing ref.
    connect(m_extension.get(), &GnomeShellExtension::bridgeStarted, this, &GnomeShellHotKeyBackend::grabAgain);
    // Only from the shell: QtDBus compares the sender with the name's owner.
    m_extension->bus().connect(GnomeShellExtension::shellService, GnomeShellExtension::bridgePath,
                               GnomeShellExtension::bridgeInterface, activatedSignal, this,
                               SLOT(bridgeAcceleratorActivated(QDBusMessage)));
    m_extension->start();
}

// No answer can reach a destroyed backend's slots, so held actions are released here and grabs
// still in flight are handed over.
GnomeShellHotKeyBackend::~GnomeShellHotKeyBackend() {
    for (const Grab& grab : std::as_const(m_grabs)) {
        releaseAction(grab.action);
        // A grab whose answer is not handled yet is taken back once the shell has answered; its
        // registration is answered no more.
        if (grab.call) {
            // An answer that arrived but is not handled yet already names its action; otherwise
            // the call goes to releaseWhenAnswered, whose watcher survives this object.
            const quint32 action = grab.call->isFinished() ? grantedAction(grab.call->reply()) : 0;
            if (action != 0) {
                releaseAction(action);
            } else {
                releaseWhenAnswered(m_extension->bus(), *grab.call, grab.accelerator);
            }
        }
    }
}

// Worked example: command and shift on the key whose keysym is 'p' give "<Control><Shift>p"; the
// modifiers are always written in the order Control, Alt, Super, Shift.
std::optional<QString> GnomeShellHotKeyBackend::acceleratorFor(const PromptKeyboardShortcut& shortcut) {
    const KeyTableEntry* entry = KeyTable::byKeyCode(shortcut.keyCode);
    if (entry == nullptr) {
        return std::nullopt;
    }
    const std::optional<QString> key = keysymName(entry->keysym);
    if (!key) {
        return std::nullopt;
    }
    const quint64 flags = shortcut.modifiersRawValue;
    QString accelerator;
    if (flags & ModifierFlags::command) {
        accelerator += QLatin1String("<Control>");
    }
    if (flags & ModifierFlags::option) {
        accelerator += QLatin1String("<Alt>");
    }
    if (flags & ModifierFlags::control) {
        accelerator += QLatin1String("<Super>");
    }
    if (flags & ModifierFlags::shift) {
        accelerator += QLatin1String("<Shift>");
    }
    return accelerator + *key;
}

bool GnomeShellHotKeyBackend::isAvailable() const {
    const GnomeShellExtension::Status status = m_extension->status();
    return status == GnomeShellExtension::Status::enabled || status == GnomeShellExtension::Status::unknown;
}

void GnomeShellHotKeyBackend::setAvailabilityObserver(std::function<void()> observer) {
    m_availabilityObserver = std::move(observer);
}

// Only one handler is kept, and a second install replaces the first; this always returns 0,
// because the activation signal is connected once, in the constructor.
qint32 GnomeShellHotKeyBackend::installEventHandler(PressHandler handler) {
    m_handler = std::move(handler);
    return 0;
}

void GnomeShellHotKeyBackend::removeEventHandler() {
    m_handler = nullptr;
}

// Failures found before any call is made go through answerLater; every other outcome reaches done
// from the shell's answer or from a timer.
void GnomeShellHotKeyBackend::registerHotKey(const PromptKeyboardShortcut& shortcut, EventHotKeyID hotKeyID,
                                             RegisterCompletion done) {
    const std::optional<QString> accelerator = acceleratorFor(shortcut);
    if (!accelerator) {
        answerLater(std::move(done), unknownKeyStatus, std::nullopt);
        return;
    }
    if (!m_extension->bus().isConnected()) {
        answerLater(std::move(done), unavailableStatus, std::nullopt);
        return;
    }
    Grab grab;
    // Refs start at 1 and only grow, so no ref is reused within a backend and a stale answer or
    // timer cannot match a newer registration.
    grab.ref = m_nextRef++;
    grab.hotKeyID = hotKeyID;
    grab.accelerator = *accelerator;
    grab.done = std::move(done);
    if (m_extension->status() == GnomeShellExtension::Status::unknown) {
        // Grabbed once the bridge is found running (grabAgain()).
        grab.awaitingStatus = true;
        m_grabs.append(std::move(grab));
        // The timer carries the ref rather than an index, because m_grabs may shift before it
        // fires; a grab already sent or removed by then is not found, and the timer does nothing.
        QTimer::singleShot(grabTimeoutMs, this, [this, ref = m_grabs.last().ref] { statusNotKnownInTime(ref); });
        return;
    }
    m_grabs.append(std::move(grab));
    // last() is taken after append, which may reallocate the list and move the grab.
    sendGrab(m_grabs.last());
}

// Only a status that rules the extension out answers waiting grabs: enabled leaves them to
// grabAgain(), and unknown keeps them waiting.
void GnomeShellHotKeyBackend::statusKnown() {
    if (m_extension->status() == GnomeShellExtension::Status::unknown ||
        m_extension->status() == GnomeShellExtension::Status::enabled) {
        return;
    }
    // Taken out first: an owner told may register again at once.
    QList<RegisterCompletion> waiting;
    // Walks backwards so that removeAt does not shift indices still to visit; prepend keeps the
    // completions in registration order.
    for (qsizetype index = m_grabs.size() - 1; index >= 0; --index) {
        if (m_grabs.at(index).awaitingStatus) {
            waiting.prepend(std::move(m_grabs[index].done));
            m_grabs.removeAt(index);
        }
    }
    for (const RegisterCompletion& done : std::as_const(waiting)) {
        done(unavailableStatus, std::nullopt);
    }
}

// Also matches on awaitingStatus, so a grab that grabAgain() has already sent is answered by its
// own call rather than by this timer. The grab is removed before done runs, because done may
// register again and change m_grabs.
void GnomeShellHotKeyBackend::statusNotKnownInTime(HotKeyRef ref) {
    for (qsizetype index = 0; index < m_grabs.size(); ++index) {
        if (m_grabs.at(index).ref == ref && m_grabs.at(index).awaitingStatus) {
            qCInfo(lcUi) << "GNOME Shell did not say in time whether the Orris Hollows extension runs";
            const RegisterCompletion done = std::move(m_grabs[index].done);
            m_grabs.removeAt(index);
            done(unavailableStatus, std::nullopt);
            return;
        }
    }
}

// Each send raises attempt and replaces call, so the answer to an earlier send no longer matches
// in grabAnswered, and the action it grants is released there.
void GnomeShellHotKeyBackend::sendGrab(Grab& grab) {
    const HotKeyRef ref = grab.ref;
    const quint64 attempt = ++grab.attempt;
    QDBusMessage call = bridgeCall(QStringLiteral("GrabAccelerator"));
    call << grab.accelerator;
    grab.call = m_extension->bus().asyncCall(call, grabTimeoutMs);
    // The watcher is parented to the backend; if the backend goes first, its destructor has
    // already handed grab.call to releaseWhenAnswered.
    auto* pending = new QDBusPendingCallWatcher(*grab.call, this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, ref, attempt](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        grabAnswered(ref, attempt, finished->reply());
    });
}

// Three cases. With no matching grab (unregistered, or sent again), the granted action is
// released. A grab already answered once, grabbed again after a bridge restart, only stores its
// action. A first answer becomes a status for done.
void GnomeShellHotKeyBackend::grabAnswered(HotKeyRef ref, quint64 attempt, const QDBusMessage& reply) {
    const quint32 action = grantedAction(reply);
    for (qsizetype index = 0; index < m_grabs.size(); ++index) {
        Grab& grab = m_grabs[index];
        if (grab.ref != ref || grab.attempt != attempt) {
            continue;
        }
        // Clearing call marks the answer as handled, so the destructor does not release the same
        // action a second time.
        grab.call.reset();
        if (!grab.done) {
            grab.action = action;
            if (action == 0 && !GnomeShellExtension::isRefusal(reply)) {
                qCInfo(lcUi).noquote() << "Grab hot key again in GNOME Shell failed error=" + reply.errorName();
            }
            return;
        }
        const qint32 status = registrationStatus(reply, grab.accelerator);
        // done is taken out, and on failure the grab is removed, before done is called, because
        // done may register again and change m_grabs.
        const RegisterCompletion done = std::exchange(grab.done, nullptr);
        if (status != 0) {
            m_grabs.removeAt(index);
            done(status, std::nullopt);
            return;
        }
        // A successful grab ends a run of slow answers, so a later timeout may again ask the owner
        // once to register.
        m_askedAgainAfterSlowGrab = false;
        grab.action = action;
        done(0, ref);
        return;
    }
    // Unregistered, or sent again, meanwhile.
    releaseAction(action);
}

// Action 0 or a reserved accelerator gives takenStatus, an accelerator the bridge rejects as
// invalid gives unknownKeyStatus, a granted action gives 0, and everything else gives
// unavailableStatus.
qint32 GnomeShellHotKeyBackend::registrationStatus(const QDBusMessage& reply, const QString& accelerator) {
    if (reply.type() != QDBusMessage::ReplyMessage) {
        if (reply.errorName() == GnomeShellExtension::bridgeInterface + QLatin1String(".Error.InvalidAccelerator")) {
            return unknownKeyStatus;
        }
        // A combination the bridge leaves to the windows (Control with an editing key): every app
        // uses it already.
        if (reply.errorName() == GnomeShellExtension::bridgeInterface + QLatin1String(".Error.ReservedAccelerator")) {
            return takenStatus;
        }
        // Not the app's yet (another program holds its name): another backend stands in until
        // the status says that it is.
        if (GnomeShellExtension::isRefusal(reply)) {
            return unavailableStatus;
        }
        if (GnomeShellExtension::isMissingInterfaceError(reply)) {
            m_extension->bridgeIsOutdated();
        }
        // A timeout does not mean nothing was grabbed, because the slow call may still grab; the
        // accelerator is asked for again so that whatever results is released.
        if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")) {
            releaseLateGrab(accelerator);
        }
        qCInfo(lcUi).noquote() << "Grab hot key in GNOME Shell failed error=" + reply.errorName();
        return unavailableStatus;
    }
    if (reply.signature() != QLatin1String("u")) {
        qCInfo(lcUi).noquote() << "Grab hot key in GNOME Shell failed signature=" + reply.signature();
        return unavailableStatus;
    }
    return reply.arguments().at(0).toUInt() == 0 ? takenStatus : 0;
}

// A grab still in flight is removed as well; its late answer then finds no match in grabAnswered
// and releases whatever it grants.
qint32 GnomeShellHotKeyBackend::unregisterHotKey(HotKeyRef ref) {
    for (qsizetype index = 0; index < m_grabs.size(); ++index) {
        if (m_grabs.at(index).ref == ref) {
            releaseAction(m_grabs.at(index).action);
            m_grabs.removeAt(index);
            return 0;
        }
    }
    return unknownReferenceStatus;
}

void GnomeShellHotKeyBackend::releaseAction(quint32 action) {
    ungrab(m_extension->bus(), action);
}

void GnomeShellHotKeyBackend::releaseLateGrab(const QString& accelerator) {
    // Asked again, the bridge answers with the number of the grab the slow call made (or grabs it
    // now): either way it is released, since no registration owns it.
    QDBusMessage call = bridgeCall(QStringLiteral("GrabAccelerator"));
    call << accelerator;
    auto* pending = new QDBusPendingCallWatcher(m_extension->bus().asyncCall(call, lateGrabTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusMessage reply = finished->reply();
        // An error or any other reply leaves nothing to release and does not notify the owner.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("u")) {
            return;
        }
        releaseAction(reply.arguments().at(0).toUInt());
        // The shell answers again: the owner may register once more, where the key is heard best.
        if (!std::exchange(m_askedAgainAfterSlowGrab, true) && m_availabilityObserver) {
            m_availabilityObserver();
        }
    });
}

// Every grab is sent again, those still waiting for the status included, and holds no action until
// its new answer arrives, so presses in between match nothing.
void GnomeShellHotKeyBackend::grabAgain() {
    for (Grab& grab : m_grabs) {
        // The bridge may be the one that holds it still (the app only now learnt that it runs).
        releaseAction(grab.action);
        grab.action = 0;
        grab.awaitingStatus = false;
        sendGrab(grab);
    }
}

// A press whose action no grab holds, 0 included, is dropped; only the first matching grab fires.
void GnomeShellHotKeyBackend::bridgeAcceleratorActivated(const QDBusMessage& message) {
    if (message.signature() != QLatin1String("uu")) {
        return;
    }
    const quint32 action = message.arguments().at(0).toUInt();
    for (const Grab& grab : std::as_const(m_grabs)) {
        if (action != 0 && grab.action == action) {
            if (m_handler) {
                // Copied before calling out, because the handler may unregister and remove the
                // grab being read.
                const EventHotKeyID hotKeyID = grab.hotKeyID;
                m_handler(hotKeyID);
            }
            return;
        }
    }
}
