/*
 * Implements the fake shell as a D-Bus virtual object that answers both the shell path and the
 * bridge path, plus the FakeGnomeShell front that drives it. The service lives on the fake's own
 * thread. Every front method hands its work to that thread through onServiceThread and waits for
 * it, so the grabs, watchers, held answers and counters are only ever touched there. The
 * constructor must open the connection before anything else runs, and the destructor closes it
 * before the thread stops.
 */
#include "FakeGnomeShell.h"

#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QTimer>

namespace {

const QString shellName = QStringLiteral("org.gnome.Shell");
const QString shellPath = QStringLiteral("/org/gnome/Shell");
const QString extensionsInterface = QStringLiteral("org.gnome.Shell.Extensions");
const QString bridgePath = QStringLiteral("/app/orris_hollows/ShellBridge");
const QString bridgeInterface = QStringLiteral("app.orris_hollows.ShellBridge1");
// The bridge serves only whoever owns this name, and when the name changes hands, the old owner's
// watches and grabs are dropped.
const QString appBusName = QStringLiteral("app.orris_hollows.OrrisHollows");

} // namespace

// Lives on the fake's thread; every member is used there alone.
class FakeGnomeShellService final : public QDBusVirtualObject {
    Q_OBJECT
public:
    // Only stores the address. The connection is made in open(), which the constructor runs on the
    // service thread.
    explicit FakeGnomeShellService(const QString& address) : m_address(address) {}

    bool open() {
        // Each fake needs a connection name of its own, because connectToBus with a name already
        // in use gives back the existing connection. The counter yields "fake-gnome-shell-1", then
        // "-2" for a second fake in the same process.
        static int made = 0;
        m_bus = QDBusConnection::connectToBus(m_address, QStringLiteral("fake-gnome-shell-%1").arg(++made));
        // Fails if the connection, either object registration or the shell name fails. The front
        // stores the result as m_running.
        if (!m_bus.isConnected() || !m_bus.registerVirtualObject(shellPath, this) ||
            !m_bus.registerVirtualObject(bridgePath, this) || !m_bus.registerService(shellName)) {
            return false;
        }
        // Subscribes to the bus daemon's owner changes so that nameOwnerChanged can drop what
        // departed clients held.
        m_bus.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                      SLOT(nameOwnerChanged(QString, QString, QString)));
        return true;
    }

    void close() {
        m_bus.unregisterObject(shellPath);
        m_bus.unregisterObject(bridgePath);
        QDBusConnection::disconnectFromBus(m_bus.name());
    }

    QString introspect(const QString&) const override { return QString(); }

    // GetExtensionInfo on the shell path is answered whether or not the bridge runs. Any other
    // message gets UnknownObject unless it targets the running bridge. It always returns true, so
    // every call is answered here or through a held reply.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        if (message.path() == shellPath && message.interface() == extensionsInterface &&
            message.member() == QLatin1String("GetExtensionInfo") && message.signature() == QLatin1String("s")) {
            if (holdInfoAnswers) {
                // The call is kept and answered by releaseInfoAnswers, with whatever m_infos holds
                // at that time.
                message.setDelayedReply(true);
                heldInfoCalls << message;
                return true;
            }
            answerInfo(message);
            return true;
        }
        if (message.path() != bridgePath || !bridgeRunning) {
            m_bus.send(message.createErrorReply(QDBusError::UnknownObject, message.path()));
            return true;
        }
        const QString member = message.member();
        const QString sender = message.service();
        // Counts every bridge call before the access check, so refused and unknown methods are
        // counted too.
        ++calls[member];
        // The bridge answers the owner of the app's name alone, asked at each call.
        if (nameOwner(appBusName) != sender) {
            m_bus.send(message.createErrorReply(QDBusError::AccessDenied, member));
            return true;
        }
        if (member == QLatin1String("WatchFocus")) {
            // Repeated WatchFocus calls from one sender count once, because watchers is a set. The
            // reply carries the current focus map.
            watchers.insert(sender);
            m_bus.send(message.createReply(QVariant::fromValue(focus)));
        } else if (member == QLatin1String("UnwatchFocus")) {
            watchers.remove(sender);
            m_bus.send(message.createReply());
        } else if (member == QLatin1String("GrabAccelerator") && message.signature() == QLatin1String("s")) {
            if (grabDelayMs > 0) {
                // With a delay, the grab itself runs later, not just its answer. It therefore sees
                // grabs made by calls that arrive in between.
                QTimer::singleShot(grabDelayMs, this, [this, message] { grab(message); });
            } else {
                grab(message);
            }
        } else if (member == QLatin1String("UngrabAccelerator") && message.signature() == QLatin1String("u")) {
            const quint32 action = message.arguments().at(0).toUInt();
            acceleratorCalls << QStringLiteral("UngrabAccelerator %1").arg(action);
            // Only the grabber can release a grab. An unknown action, or one held by another
            // sender, answers false, and the log line is written either way.
            const bool released = grabs.contains(action) && grabs.value(action).owner == sender;
            if (released) {
                grabs.remove(action);
            }
            m_bus.send(message.createReply(released));
        } else {
            m_bus.send(message.createErrorReply(QDBusError::UnknownMethod, member));
        }
        return true;
    }

    // A synchronous GetNameOwner on the fake's own connection. It gives an empty string when the
    // reply is an error, and that never equals a sender's unique name, so the caller is refused.
    QString nameOwner(const QString& name) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
        call << name;
        const QDBusMessage reply = m_bus.call(call);
        return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toString() : QString();
    }

    // Checks run in this order: a reserved combination gets an error; an existing grab answers its
    // action number to its owner and 0 to anyone else; a taken combination answers 0 and stores
    // nothing; otherwise a new action number is made.
    void grab(const QDBusMessage& message) {
        const QString accelerator = message.arguments().at(0).toString();
        const QString sender = message.service();
        if (reserved.contains(accelerator)) {
            acceleratorCalls << QStringLiteral("GrabAccelerator ") + accelerator + QStringLiteral(": reserved");
            answerGrab(message, message.createErrorReply(bridgeInterface + QLatin1String(".Error.ReservedAccelerator"),
                                                         accelerator));
            return;
        }
        quint32 action = 0;
        for (auto grab = grabs.cbegin(); grab != grabs.cend(); ++grab) {
            if (grab->accelerator == accelerator) {
                // A repeat grab by the same owner answers the same number, e.g. 101 again, and
                // adds no second entry.
                action = grab->owner == sender ? grab.key() : quint32(0);
                acceleratorCalls << QStringLiteral("GrabAccelerator %1: %2").arg(accelerator).arg(action);
                answerGrab(message, message.createReply(action));
                return;
            }
        }
        if (!taken.contains(accelerator)) {
            // Numbers are never reused. With m_lastAction at 100, the first new grab gets 101 and
            // the next 102, even if 101 was released in between.
            action = ++m_lastAction;
            grabs.insert(action, {accelerator, sender});
        }
        acceleratorCalls << QStringLiteral("GrabAccelerator %1: %2").arg(accelerator).arg(action);
        answerGrab(message, message.createReply(action));
    }

    // When answers are held, the grab has already taken effect and only the reply waits.
    // releaseGrabAnswers sends the replies in arrival order.
    void answerGrab(const QDBusMessage& call, const QDBusMessage& reply) {
        if (holdGrabAnswers) {
            call.setDelayedReply(true);
            heldGrabAnswers << reply;
        } else {
            m_bus.send(reply);
        }
    }

    void answerInfo(const QDBusMessage& call) {
        // An unknown uuid answers an empty map, which is also what forgetExtension stores.
        m_bus.send(call.createReply(QVariant::fromValue(m_infos.value(call.arguments().at(0).toString()))));
    }

    void releaseInfoAnswers() {
        for (const QDBusMessage& call : std::as_const(heldInfoCalls)) {
            answerInfo(call);
        }
        heldInfoCalls.clear();
    }

    void releaseGrabAnswers() {
        for (const QDBusMessage& reply : std::as_const(heldGrabAnswers)) {
            m_bus.send(reply);
        }
        heldGrabAnswers.clear();
    }

    void setInfo(const QString& uuid, const QVariantMap& info, bool announce) {
        m_infos.insert(uuid, info);
        if (announce) {
            // Broadcast on the shell path, not targeted, so every listener on the bus receives it.
            QDBusMessage signal =
                QDBusMessage::createSignal(shellPath, extensionsInterface, QStringLiteral("ExtensionStateChanged"));
            signal << uuid << QVariant::fromValue(info);
            m_bus.send(signal);
        }
    }

    void setFocus(const QVariantMap& payload) {
        // The payload is stored even with no watchers, so the next WatchFocus answer carries it.
        focus = payload;
        for (const QString& watcher : std::as_const(watchers)) {
            QDBusMessage signal = QDBusMessage::createTargetedSignal(watcher, bridgePath, bridgeInterface,
                                                                     QStringLiteral("FocusedWindowChanged"));
            signal << QVariant::fromValue(payload);
            m_bus.send(signal);
        }
    }

    bool press(const QString& accelerator) {
        // Signals the grab with the lowest action number for that combination, sending its action
        // number and a fixed second argument.
        for (auto grab = grabs.cbegin(); grab != grabs.cend(); ++grab) {
            if (grab->accelerator == accelerator) {
                QDBusMessage signal = QDBusMessage::createTargetedSignal(grab->owner, bridgePath, bridgeInterface,
                                                                         QStringLiteral("AcceleratorActivated"));
                signal << grab.key() << quint32(1234);
                m_bus.send(signal);
                return true;
            }
        }
        return false;
    }

    struct Grab {
        QString accelerator;
        QString owner;
    };

    bool bridgeRunning = false;
    QVariantMap focus;
    QSet<QString> watchers;
    QMap<quint32, Grab> grabs;
    QStringList taken;
    QStringList reserved;
    int grabDelayMs = 0;
    bool holdGrabAnswers = false;
    QList<QDBusMessage> heldGrabAnswers;
    bool holdInfoAnswers = false;
    QList<QDBusMessage> heldInfoCalls;
    QHash<QString, int> calls;
    QStringList acceleratorCalls;

private slots:
    // A move of the app's name strips its old owner even if that connection stays. For other
    // names, only losing the owner counts. When connection ":1.5" leaves, it gets one change for
    // its unique name and one for the app's name, and both forget ":1.5".
    void nameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner) {
        // A connection that leaves, or the app's name that goes elsewhere: what it held goes too.
        if (name == appBusName) {
            forget(oldOwner);
        } else if (newOwner.isEmpty()) {
            forget(name);
        }
    }

private:
    void forget(const QString& client) {
        watchers.remove(client);
        for (auto grab = grabs.begin(); grab != grabs.end();) {
            // erase returns the following entry, so entries can be removed while walking the map.
            grab = grab->owner == client ? grabs.erase(grab) : std::next(grab);
        }
    }

    QString m_address;
    // Starts unconnected and is replaced in open().
    QDBusConnection m_bus{QString()};
    QHash<QString, QVariantMap> m_infos;
    quint32 m_lastAction = 100;
};

namespace {

// A blocking queued invoke runs the work on the service's thread and returns only after it
// finishes. That is why callers may capture locals by reference and read results straight
// afterwards. It must not be called from the service thread itself, or it deadlocks.
template <typename Work> void onServiceThread(FakeGnomeShellService* service, Work work) {
    QMetaObject::invokeMethod(service, work, Qt::BlockingQueuedConnection);
}

} // namespace

FakeGnomeShell::FakeGnomeShell(const QString& busAddress) {
    m_service = new FakeGnomeShellService(busAddress);
    // The object moves before the thread starts and open() runs there, so the connection is made
    // on the thread that handles its messages.
    m_service->moveToThread(&m_thread);
    m_thread.start();
    onServiceThread(m_service, [this] { m_running = m_service->open(); });
}

FakeGnomeShell::~FakeGnomeShell() {
    // Closes on the service thread, then waits for the thread to finish before deleting, so no
    // handler is still running while the object goes away.
    onServiceThread(m_service, [this] { m_service->close(); });
    m_thread.quit();
    m_thread.wait();
    delete m_service;
}

void FakeGnomeShell::setExtensionState(const QString& uuid, double state, bool announce) {
    // Built on the caller's thread and captured by reference. That is valid because the call
    // blocks until setInfo has stored a copy.
    const QVariantMap info{{QStringLiteral("uuid"), uuid},
                           {QStringLiteral("name"), QStringLiteral("Orris Hollows")},
                           {QStringLiteral("state"), state},
                           {QStringLiteral("error"), QString()}};
    onServiceThread(m_service, [&] { m_service->setInfo(uuid, info, announce); });
}

void FakeGnomeShell::forgetExtension(const QString& uuid) {
    onServiceThread(m_service, [&] { m_service->setInfo(uuid, {}, false); });
}

void FakeGnomeShell::setBridgeRunning(bool running) {
    // Stopping clears watches and grabs, and starting again does not restore them. Action
    // numbering continues from where it was.
    onServiceThread(m_service, [&] {
        m_service->bridgeRunning = running;
        if (!running) {
            m_service->watchers.clear();
            m_service->grabs.clear();
        }
    });
}

void FakeGnomeShell::setFocusedWindow(const QVariantMap& payload) {
    onServiceThread(m_service, [&] { m_service->setFocus(payload); });
}

void FakeGnomeShell::setTaken(const QStringList& accelerators) {
    onServiceThread(m_service, [&] { m_service->taken = accelerators; });
}

void FakeGnomeShell::setReserved(const QStringList& accelerators) {
    onServiceThread(m_service, [&] { m_service->reserved = accelerators; });
}

void FakeGnomeShell::setGrabDelay(int milliseconds) {
    onServiceThread(m_service, [&] { m_service->grabDelayMs = milliseconds; });
}

void FakeGnomeShell::holdGrabAnswers(bool hold) {
    onServiceThread(m_service, [&] { m_service->holdGrabAnswers = hold; });
}

void FakeGnomeShell::releaseGrabAnswers() {
    onServiceThread(m_service, [&] { m_service->releaseGrabAnswers(); });
}

int FakeGnomeShell::heldGrabAnswers() const {
    int count = 0;
    onServiceThread(m_service, [&] { count = int(m_service->heldGrabAnswers.size()); });
    return count;
}

void FakeGnomeShell::holdInfoAnswers(bool hold) {
    onServiceThread(m_service, [&] { m_service->holdInfoAnswers = hold; });
}

void FakeGnomeShell::releaseInfoAnswers() {
    onServiceThread(m_service, [&] { m_service->releaseInfoAnswers(); });
}

int FakeGnomeShell::heldInfoAnswers() const {
    int count = 0;
    onServiceThread(m_service, [&] { count = int(m_service->heldInfoCalls.size()); });
    return count;
}

bool FakeGnomeShell::press(const QString& accelerator) {
    bool pressed = false;
    onServiceThread(m_service, [&] { pressed = m_service->press(accelerator); });
    return pressed;
}

QStringList FakeGnomeShell::grabbedAccelerators() const {
    QStringList accelerators;
    onServiceThread(m_service, [&] {
        // Comes out in action-number order, since QMap iterates by key.
        for (const auto& grab : std::as_const(m_service->grabs)) {
            accelerators << grab.accelerator;
        }
    });
    return accelerators;
}

int FakeGnomeShell::watcherCount() const {
    int count = 0;
    onServiceThread(m_service, [&] { count = int(m_service->watchers.size()); });
    return count;
}

int FakeGnomeShell::calls(const QString& method) const {
    int count = 0;
    onServiceThread(m_service, [&] { count = m_service->calls.value(method); });
    return count;
}

QStringList FakeGnomeShell::acceleratorCalls() const {
    QStringList calls;
    onServiceThread(m_service, [&] { calls = m_service->acceleratorCalls; });
    return calls;
}

#include "FakeGnomeShell.moc"
