#include "platform/wayland/KGlobalAccelHotKeyBackend.h"

#include "AwaitRegistration.h"
#include "model/KeyTable.h"
#include "PrivateSessionBus.h"
#include "RecordingLeftovers.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

const QString servicePath = QStringLiteral("/kglobalaccel");

// KDE's shortcut service, played on a connection and a thread of its own. It keeps which
// component's action holds which key, gives a key held by another component as 0, and signals
// presses on the component's object as the real one does. It can hold its answers back, the call
// carried out already, until the test lets them go, and answer a method with an error.
class FakeKGlobalAccel final : public QDBusVirtualObject {
public:
    // `holding`: answers wait for releaseAnswers() from its start on.
    explicit FakeKGlobalAccel(const QString& address, bool holding = false)
        : m_bus(QDBusConnection::connectToBus(address, QStringLiteral("fake-kglobalaccel-%1").arg(++made))),
          m_holding(holding) {
        m_thread.start();
        moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_running = m_bus.registerVirtualObject(servicePath, this) &&
                            m_bus.registerService(QStringLiteral("org.kde.kglobalaccel"));
            },
            Qt::BlockingQueuedConnection);
    }
    ~FakeKGlobalAccel() override {
        m_bus.unregisterService(QStringLiteral("org.kde.kglobalaccel"));
        m_bus.unregisterObject(servicePath);
        m_thread.quit();
        m_thread.wait();
        QDBusConnection::disconnectFromBus(m_bus.name());
    }

    bool isRunning() const { return m_running; }
    // Another application's action holding a key.
    void hold(const QString& component, int key) {
        QMutexLocker lock(&m_mutex);
        m_keys.insert(component + QStringLiteral("/other"), key);
    }
    QStringList calls() const {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    QMap<QString, int> keys() const {
        QMutexLocker lock(&m_mutex);
        return m_keys;
    }
    // Whether answers wait for releaseAnswers() from now on.
    void holdAnswers(bool hold) {
        QMutexLocker lock(&m_mutex);
        m_holding = hold;
    }
    int heldAnswers() const {
        QMutexLocker lock(&m_mutex);
        return int(m_held.size());
    }
    // Sends the answers held so far.
    void releaseAnswers() {
        QMutexLocker lock(&m_mutex);
        for (const QDBusMessage& answer : std::as_const(m_held)) {
            m_bus.send(answer);
        }
        m_held.clear();
    }
    // Answers calls of the method with an error from now on.
    void fail(const QString& member) {
        QMutexLocker lock(&m_mutex);
        m_failing = member;
    }
    // A press or release of a component's action, as the service signals it.
    void signal(const QString& member, const QString& component, const QString& action,
                QDBusConnection from = QDBusConnection(QString())) {
        QDBusMessage message = QDBusMessage::createSignal(KGlobalAccelHotKeyBackend::componentPath(component),
                                                          QStringLiteral("org.kde.kglobalaccel.Component"), member);
        message << component << action << qlonglong(0);
        (from.isConnected() ? from : m_bus).send(message);
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        QMutexLocker lock(&m_mutex);
        const QList<QVariant> arguments = message.arguments();
        const QStringList id = arguments.isEmpty() ? QStringList() : qdbus_cast<QStringList>(arguments.at(0));
        const QString action = id.size() >= 2 ? id.at(0) + QLatin1Char('/') + id.at(1) : QString();
        const QString member = message.member();
        if (member == m_failing) {
            m_calls << member + QLatin1Char(' ') + action;
            answer(message, message.createErrorReply(QDBusError::Failed, member));
        } else if (member == QLatin1String("doRegister") && message.signature() == QLatin1String("as")) {
            m_calls << member + QLatin1Char(' ') + action;
            answer(message, message.createReply());
        } else if (member == QLatin1String("setShortcut") && message.signature() == QLatin1String("asaiu")) {
            const QList<int> asked = qdbus_cast<QList<int>>(arguments.at(1));
            const uint flags = arguments.at(2).toUInt();
            m_calls << QStringLiteral("setShortcut %1 %2 flags %3")
                           .arg(action, QString::number(asked.value(0), 16), QString::number(flags));
            const int key = asked.value(0);
            bool held = false;
            for (auto it = m_keys.cbegin(); it != m_keys.cend(); ++it) {
                held = held || (it.key() != action && it.value() == key);
            }
            if (!held) {
                m_keys.insert(action, key);
            }
            answer(message, message.createReply(QVariant::fromValue(QList<int>{held ? 0 : key})));
        } else if (member == QLatin1String("unRegister") && message.signature() == QLatin1String("as")) {
            m_calls << member + QLatin1Char(' ') + action;
            m_keys.remove(action);
            answer(message, message.createReply(true));
        } else {
            answer(message, message.createErrorReply(QDBusError::UnknownMethod, member));
        }
        return true;
    }

    // With the mutex held.
    void answer(const QDBusMessage& call, const QDBusMessage& reply) {
        if (m_holding) {
            call.setDelayedReply(true);
            m_held << reply;
        } else {
            m_bus.send(reply);
        }
    }

private:
    static inline int made = 0;
    QDBusConnection m_bus;
    QThread m_thread;
    mutable QMutex m_mutex;
    bool m_running = false;
    QStringList m_calls;
    QMap<QString, int> m_keys;
    bool m_holding;
    QList<QDBusMessage> m_held;
    QString m_failing;
};

constexpr PromptKeyboardShortcut superShiftP{35, ModifierFlags::control | ModifierFlags::shift};

} // namespace

class KGlobalAccelHotKeyBackendTest : public PrivateBusTestCase {
    Q_OBJECT

private slots:
    void registersFiresAndLeavesNothingBehind() {
        FakeKGlobalAccel service(m_bus.address());
        QVERIFY(service.isRunning());
        RecordingLeftovers leftovers;
        KGlobalAccelHotKeyBackend backend(m_app);
        backend.setLeftovers(leftovers);
        QVERIFY(backend.isAvailable());
        QList<EventHotKeyID> presses;
        QCOMPARE(backend.installEventHandler([&presses](const EventHotKeyID& id) { presses << id; }), 0);

        std::optional<HotKeyRef> ref;
        QCOMPARE(awaitRegistration(backend, superShiftP, {0x4F485257, 3}, &ref), 0);
        QVERIFY(ref);
        // The key as recorded here, not one the service's configuration may keep.
        QCOMPARE(service.calls(), (QStringList{"doRegister orris-hollows/toggle-panel",
                                               "setShortcut orris-hollows/toggle-panel 12000050 flags 6"}));
        // Should the app end without removing it, its keeper removes it.
        QCOMPARE(leftovers.held.size(), 1);
        const auto* removal = std::get_if<DesktopLeftover::BusCall>(&leftovers.held.first().undo);
        QVERIFY(removal);
        QCOMPARE(removal->service + removal->path + " " + removal->interface + "." + removal->method,
                 QStringLiteral("org.kde.kglobalaccel/kglobalaccel org.kde.KGlobalAccel.unRegister"));
        QCOMPARE(removal->arguments.size(), 1);
        QCOMPARE(removal->arguments.first().toStringList().mid(0, 2),
                 (QStringList{QStringLiteral("orris-hollows"), QStringLiteral("toggle-panel")}));

        // One press, one call, however long the key is held; a release makes the next a new one.
        service.signal(QStringLiteral("globalShortcutPressed"), KGlobalAccelHotKeyBackend::componentName,
                       QStringLiteral("toggle-panel"));
        QTRY_COMPARE(presses.size(), 1);
        QCOMPARE(presses.constFirst(), (EventHotKeyID{0x4F485257, 3}));
        service.signal(QStringLiteral("globalShortcutPressed"), KGlobalAccelHotKeyBackend::componentName,
                       QStringLiteral("toggle-panel"));
        service.signal(QStringLiteral("globalShortcutReleased"), KGlobalAccelHotKeyBackend::componentName,
                       QStringLiteral("toggle-panel"));
        service.signal(QStringLiteral("globalShortcutPressed"), KGlobalAccelHotKeyBackend::componentName,
                       QStringLiteral("toggle-panel"));
        QTRY_COMPARE(presses.size(), 2);

        // Another action, or the same signal from someone else on the bus, does nothing.
        service.signal(QStringLiteral("globalShortcutReleased"), KGlobalAccelHotKeyBackend::componentName,
                       QStringLiteral("toggle-panel"));
        service.signal(QStringLiteral("globalShortcutPressed"), KGlobalAccelHotKeyBackend::componentName,
                       QStringLiteral("other"));
        QDBusConnection stranger = m_bus.connect();
        service.signal(QStringLiteral("globalShortcutPressed"), KGlobalAccelHotKeyBackend::componentName,
                       QStringLiteral("toggle-panel"), stranger);
        QTest::qWait(200);
        QCOMPARE(presses.size(), 2);
        PrivateSessionBus::disconnect(stranger);

        // Unregistered (at quit, or before the key the user records next): gone from the service,
        // and then from the leftovers.
        QCOMPARE(backend.unregisterHotKey(*ref), 0);
        QTRY_VERIFY(leftovers.held.isEmpty());
        QCOMPARE(service.calls().last(), QStringLiteral("unRegister orris-hollows/toggle-panel"));
        QVERIFY(!service.keys().contains(QStringLiteral("orris-hollows/toggle-panel")));
    }

    void aKeyAnotherComponentHoldsIsTaken() {
        FakeKGlobalAccel service(m_bus.address());
        service.hold(QStringLiteral("kwin"), (Qt::MetaModifier | Qt::ShiftModifier | Qt::Key_P).toCombined());
        RecordingLeftovers leftovers;
        KGlobalAccelHotKeyBackend backend(m_app);
        backend.setLeftovers(leftovers);
        std::optional<HotKeyRef> ref;
        QCOMPARE(awaitRegistration(backend, superShiftP, {0x4F485257, 1}, &ref), HotKeyBackend::takenStatus);
        QVERIFY(!ref);
        // Nothing of ours is left in the service (nor in its configuration), nor to the keeper.
        QTRY_VERIFY(leftovers.held.isEmpty());
        QCOMPARE(service.calls().last(), QStringLiteral("unRegister orris-hollows/toggle-panel"));
        // Another key is free.
        QCOMPARE(
            awaitRegistration(backend, {35, ModifierFlags::control | ModifierFlags::option}, {0x4F485257, 2}, &ref), 0);
        QVERIFY(ref);
    }

    // A service slow to answer: the registration returns at once, its leftover held already, and
    // is answered once the service has given the key. One still under way when the backend goes
    // is never answered and leaves nothing behind.
    void aLateServiceIsNotWaitedFor() {
        FakeKGlobalAccel service(m_bus.address());
        RecordingLeftovers leftovers;
        auto backend = std::make_unique<KGlobalAccelHotKeyBackend>(m_app);
        backend->setLeftovers(leftovers);
        service.holdAnswers(true);
        std::optional<std::pair<qint32, std::optional<HotKeyRef>>> answer;
        backend->registerHotKey(superShiftP, {0x4F485257, 1}, [&answer](qint32 status, std::optional<HotKeyRef> ref) {
            answer.emplace(status, ref);
        });
        QCOMPARE(leftovers.held.size(), 1);
        QTRY_COMPARE(service.heldAnswers(), 1);
        QCOMPARE(service.calls(), QStringList{"doRegister orris-hollows/toggle-panel"});
        service.releaseAnswers();
        // The service has set the key; the app has not heard yet.
        QTRY_COMPARE(service.heldAnswers(), 1);
        QVERIFY(service.keys().contains(QStringLiteral("orris-hollows/toggle-panel")));
        QVERIFY(!answer);
        service.releaseAnswers();
        QTRY_VERIFY(answer);
        QCOMPARE(answer->first, 0);
        QVERIFY(answer->second);

        bool answeredLate = false;
        backend->registerHotKey({35, ModifierFlags::control | ModifierFlags::option}, {0x4F485257, 2},
                                [&answeredLate](qint32, std::optional<HotKeyRef>) { answeredLate = true; });
        QTRY_COMPARE(service.heldAnswers(), 1);
        service.releaseAnswers();
        QTRY_COMPARE(service.heldAnswers(), 1);
        QVERIFY(service.keys().contains(QStringLiteral("orris-hollows/toggle-panel-2")));
        service.holdAnswers(false);
        backend.reset();
        QVERIFY(service.keys().isEmpty());
        QVERIFY(leftovers.held.isEmpty());
        // The service's answer comes after the backend went, then one to a call of the test's own.
        service.releaseAnswers();
        const QDBusMessage probe =
            m_app.call(QDBusMessage::createMethodCall(QStringLiteral("org.kde.kglobalaccel"), servicePath,
                                                      QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("probe")));
        QCOMPARE(probe.type(), QDBusMessage::ErrorMessage);
        QCoreApplication::processEvents();
        QVERIFY(!answeredLate);
    }

    // The service has set the key, and signals a press of it before its answer to setShortcut
    // reaches the app: the registration is not answered yet, and the press fires nothing. Once the
    // answer has come, a press does.
    void aPressBeforeTheKeyIsGivenDoesNothing() {
        FakeKGlobalAccel service(m_bus.address());
        RecordingLeftovers leftovers;
        KGlobalAccelHotKeyBackend backend(m_app);
        backend.setLeftovers(leftovers);
        QList<EventHotKeyID> presses;
        QCOMPARE(backend.installEventHandler([&presses](const EventHotKeyID& id) { presses << id; }), 0);
        service.holdAnswers(true);
        std::optional<std::pair<qint32, std::optional<HotKeyRef>>> answer;
        backend.registerHotKey(superShiftP, {0x4F485257, 1},
                               [&answer](qint32 status, std::optional<HotKeyRef> ref) { answer.emplace(status, ref); });
        QTRY_COMPARE(service.heldAnswers(), 1);
        service.releaseAnswers();
        QTRY_COMPARE(service.calls().size(), 2);
        QCOMPARE(service.heldAnswers(), 1);
        // The answer to setShortcut stays held; the test's own call is answered after the press.
        service.holdAnswers(false);
        service.signal(QStringLiteral("globalShortcutPressed"), KGlobalAccelHotKeyBackend::componentName,
                       QStringLiteral("toggle-panel"));
        QCOMPARE(PrivateSessionBus::callServingEvents(m_app, QStringLiteral("org.kde.kglobalaccel"), servicePath,
                                                      QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("probe"))
                     .type(),
                 QDBusMessage::ErrorMessage);
        QVERIFY(!answer);
        QVERIFY2(presses.isEmpty(), "a press before the service's answer fired the handler");

        service.releaseAnswers();
        QTRY_VERIFY(answer);
        QCOMPARE(answer->first, 0);
        service.signal(QStringLiteral("globalShortcutPressed"), KGlobalAccelHotKeyBackend::componentName,
                       QStringLiteral("toggle-panel"));
        QTRY_COMPARE(presses, (QList<EventHotKeyID>{{0x4F485257, 1}}));
    }

    // Whether the service runs is not asked on the spot: until the bus has said it, the backend
    // offers itself at once, and a registration made meanwhile is answered once the service has
    // (granted), or once its call failed without the service (unavailable, so that the next way
    // stands in). The watcher follows the service that starts later.
    void aRegistrationFindsOutWhetherTheServiceRuns_data() {
        QTest::addColumn<bool>("running");
        QTest::addColumn<qint32>("status");
        QTest::newRow("running") << true << 0;
        QTest::newRow("not running") << false << HotKeyBackend::unavailableStatus;
    }

    void aRegistrationFindsOutWhetherTheServiceRuns() {
        QFETCH(bool, running);
        QFETCH(qint32, status);
        std::unique_ptr<FakeKGlobalAccel> service;
        if (running) {
            service = std::make_unique<FakeKGlobalAccel>(m_bus.address(), true);
        }
        RecordingLeftovers leftovers;
        KGlobalAccelHotKeyBackend backend(m_app);
        backend.setLeftovers(leftovers);
        QVERIFY(backend.isAvailable());

        std::optional<std::pair<qint32, std::optional<HotKeyRef>>> answer;
        backend.registerHotKey(superShiftP, {0x4F485257, 1},
                               [&answer](qint32 given, std::optional<HotKeyRef> ref) { answer.emplace(given, ref); });
        if (running) {
            QTRY_COMPARE(service->heldAnswers(), 1);
            QVERIFY(!answer);
            service->holdAnswers(false);
            service->releaseAnswers();
        }
        QTRY_VERIFY(answer);
        QCOMPARE(answer->first, status);
        QCOMPARE(answer->second.has_value(), running);
        QTRY_COMPARE(backend.isAvailable(), running);
        if (!running) {
            QTRY_VERIFY(leftovers.held.isEmpty());
            service = std::make_unique<FakeKGlobalAccel>(m_bus.address());
            QTRY_VERIFY(backend.isAvailable());
            QCOMPARE(awaitRegistration(backend, superShiftP, {0x4F485257, 2}), 0);
        }
    }

    // KWin restarted: the live key is set again in the new service. Taken back while that is
    // under way, it is not set there after all, and nothing of it is left.
    void aKeyTakenBackWhileSetAgainStaysGone() {
        auto service = std::make_unique<FakeKGlobalAccel>(m_bus.address());
        RecordingLeftovers leftovers;
        KGlobalAccelHotKeyBackend backend(m_app);
        backend.setLeftovers(leftovers);
        std::optional<HotKeyRef> ref;
        QCOMPARE(awaitRegistration(backend, superShiftP, {0x4F485257, 1}, &ref), 0);
        service.reset();
        service = std::make_unique<FakeKGlobalAccel>(m_bus.address(), true);
        QTRY_COMPARE(service->heldAnswers(), 1);
        QCOMPARE(service->calls(), QStringList{"doRegister orris-hollows/toggle-panel"});
        QCOMPARE(backend.unregisterHotKey(*ref), 0);
        QTRY_COMPARE(service->heldAnswers(), 2);
        service->holdAnswers(false);
        service->releaseAnswers();
        QTRY_VERIFY(leftovers.held.isEmpty());
        // The last of its calls the service had, before its answer to the test's own.
        const QDBusMessage probe =
            m_app.call(QDBusMessage::createMethodCall(QStringLiteral("org.kde.kglobalaccel"), servicePath,
                                                      QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("probe")));
        QCOMPARE(probe.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(service->calls(),
                 (QStringList{"doRegister orris-hollows/toggle-panel", "unRegister orris-hollows/toggle-panel"}));
        QVERIFY(service->keys().isEmpty());
    }

    // KWin restarting takes its shortcut service, and the key, with it: the owner is told when the
    // service goes, to register through another way meanwhile, and when it is back.
    void theOwnerHearsTheServiceGoAndComeBack() {
        auto service = std::make_unique<FakeKGlobalAccel>(m_bus.address());
        RecordingLeftovers leftovers;
        KGlobalAccelHotKeyBackend backend(m_app);
        backend.setLeftovers(leftovers);
        int told = 0;
        backend.setAvailabilityObserver([&told] { ++told; });
        QCOMPARE(awaitRegistration(backend, superShiftP, {0x4F485257, 1}), 0);
        QCOMPARE(told, 0);
        service.reset();
        QTRY_COMPARE(told, 1);
        QVERIFY(!backend.isAvailable());
        service = std::make_unique<FakeKGlobalAccel>(m_bus.address());
        QTRY_COMPARE(told, 2);
        QVERIFY(backend.isAvailable());
    }

    // A service that answers a call with an error: "unavailable" (the next way stands in), and
    // nothing of ours is left in the service or to the keeper.
    void aServiceErrorFailsTheRegistration_data() {
        QTest::addColumn<QString>("failing");
        QTest::newRow("doRegister") << QStringLiteral("doRegister");
        QTest::newRow("setShortcut") << QStringLiteral("setShortcut");
    }

    void aServiceErrorFailsTheRegistration() {
        QFETCH(QString, failing);
        FakeKGlobalAccel service(m_bus.address());
        service.fail(failing);
        RecordingLeftovers leftovers;
        KGlobalAccelHotKeyBackend backend(m_app);
        backend.setLeftovers(leftovers);
        std::optional<HotKeyRef> ref;
        QCOMPARE(awaitRegistration(backend, superShiftP, {0x4F485257, 1}, &ref), HotKeyBackend::unavailableStatus);
        QVERIFY(!ref);
        QTRY_VERIFY(leftovers.held.isEmpty());
        QCOMPARE(service.calls().last(), QStringLiteral("unRegister orris-hollows/toggle-panel"));
        QVERIFY(service.keys().isEmpty());
    }

    void convertsShortcutsToQtKeys_data() {
        QTest::addColumn<quint32>("keyCode");
        QTest::addColumn<quint64>("modifiers");
        QTest::addColumn<int>("expected"); // 0: no key

        using namespace ModifierFlags;
        const int qtMeta = Qt::MetaModifier, qtCtrl = Qt::ControlModifier, qtAlt = Qt::AltModifier,
                  qtShift = Qt::ShiftModifier, qtKeypad = Qt::KeypadModifier;
        // The default: control (Super on Linux) and shift with P; what kglobalaccel took as 0x12000050.
        QTest::newRow("Super+Shift+P") << quint32(35) << (control | shift) << (qtMeta | qtShift | Qt::Key_P);
        QTest::newRow("Ctrl+Alt+K (command, option)")
            << quint32(40) << (command | option) << (qtCtrl | qtAlt | Qt::Key_K);
        QTest::newRow("all four with Space") << quint32(49) << (command | control | option | shift)
                                             << (qtCtrl | qtMeta | qtAlt | qtShift | Qt::Key_Space);
        QTest::newRow("Super+F1") << quint32(122) << control << (qtMeta | Qt::Key_F1);
        QTest::newRow("Ctrl+Left") << quint32(123) << command << (qtCtrl | Qt::Key_Left);
        QTest::newRow("Alt+PageUp") << quint32(116) << option << (qtAlt | Qt::Key_PageUp);
        QTest::newRow("keypad plus carries the keypad bit")
            << quint32(69) << command << (qtCtrl | qtKeypad | Qt::Key_Plus);
        QTest::newRow("Caps Lock bit is no modifier") << quint32(35) << (control | capsLock) << (qtMeta | Qt::Key_P);
        QTest::newRow("key code not in the table") << quint32(10) << command << 0;
        QTest::newRow("key code far out") << quint32(9999) << command << 0;
    }

    void convertsShortcutsToQtKeys() {
        QFETCH(quint32, keyCode);
        QFETCH(quint64, modifiers);
        QFETCH(int, expected);
        const std::optional<int> key = KGlobalAccelHotKeyBackend::qtKeyCombination({keyCode, modifiers});
        if (expected == 0) {
            QVERIFY(!key);
        } else {
            QVERIFY(key);
            QCOMPARE(QString::number(*key, 16), QString::number(expected, 16));
        }
    }

    void readsTheServiceAnswer_data() {
        QTest::addColumn<QList<int>>("answer");
        QTest::addColumn<bool>("granted");
        const int key = (Qt::MetaModifier | Qt::ShiftModifier | Qt::Key_P).toCombined();
        QTest::newRow("given as asked") << QList<int>{key} << true;
        QTest::newRow("held by another component (0)") << QList<int>{0} << false;
        QTest::newRow("nothing") << QList<int>{} << false;
        QTest::newRow("another key (autoloaded)") << QList<int>{(Qt::MetaModifier | Qt::Key_P).toCombined()} << false;
    }

    void readsTheServiceAnswer() {
        QFETCH(QList<int>, answer);
        QFETCH(bool, granted);
        QCOMPARE(KGlobalAccelHotKeyBackend::answerGrantsKey(
                     answer, (Qt::MetaModifier | Qt::ShiftModifier | Qt::Key_P).toCombined()),
                 granted);
    }

    void namesTheComponentObject_data() {
        QTest::addColumn<QString>("component");
        QTest::addColumn<QString>("path");
        QTest::newRow("ours") << KGlobalAccelHotKeyBackend::componentName << "/component/orris_hollows";
        QTest::newRow("dots and spaces") << "org.kde.a b"
                                         << "/component/org_kde_a_b";
        QTest::newRow("beyond ASCII") << "prompt-ü"
                                      << "/component/prompt__";
    }

    void namesTheComponentObject() {
        QFETCH(QString, component);
        QFETCH(QString, path);
        QCOMPARE(KGlobalAccelHotKeyBackend::componentPath(component), path);
    }

    void withoutTheServiceNothingRegisters() {
        // A bus without kglobalaccel: unavailable, and an unknown key is told apart.
        KGlobalAccelHotKeyBackend backend{QDBusConnection(QString())};
        QVERIFY(!backend.isAvailable());
        std::optional<HotKeyRef> ref;
        QCOMPARE(awaitRegistration(backend, {35, ModifierFlags::control}, {0x4F485257, 1}, &ref),
                 HotKeyBackend::unavailableStatus);
        QVERIFY(!ref);
        QCOMPARE(awaitRegistration(backend, {10, ModifierFlags::control}, {0x4F485257, 2}, &ref),
                 HotKeyBackend::unknownKeyStatus);
        QCOMPARE(backend.unregisterHotKey(99), HotKeyBackend::unknownReferenceStatus);
    }
};

QTEST_GUILESS_MAIN(KGlobalAccelHotKeyBackendTest)
#include "tst_kglobalaccelhotkeybackend.moc"
