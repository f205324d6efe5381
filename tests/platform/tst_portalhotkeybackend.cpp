#include "platform/wayland/PortalHotKeyBackend.h"

#include "config/BackgroundWork.h"
#include "model/KeyTable.h"
#include "PrivateSessionBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <memory>

namespace {

struct BoundShortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const BoundShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, BoundShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(BoundShortcut)

namespace {

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// The desktop's portal with GlobalShortcuts, played on a connection and a thread of its own. It
// takes an app's id on a connection that has made no other call yet, refuses it, or has no
// registry, as the test sets. It answers each request at once with the Response a desktop gives
// after the user agreed, or, as the test sets, a key for no shortcut, or the user's no; or it
// holds BindShortcuts' Response until the test answers for the user. It may hold its answers to
// the interface's version too, as a portal that is still starting.
class FakeShortcutsPortal final : public QDBusVirtualObject {
public:
    enum class Answer { bind, bindWithoutKey, cancel, later };
    enum class Registry { takes, refuses, missing };

    explicit FakeShortcutsPortal(const QString& address, bool offersShortcuts = true)
        : m_bus(QDBusConnection::connectToBus(address, QStringLiteral("fake-portal-%1").arg(++made))),
          m_offersShortcuts(offersShortcuts) {
        qDBusRegisterMetaType<BoundShortcut>();
        qDBusRegisterMetaType<QList<BoundShortcut>>();
        m_thread.start();
        moveToThread(&m_thread);
        // Registered from its own thread, where it answers.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_running = m_bus.registerVirtualObject(portalPath, this, QDBusConnection::SubPath) &&
                            m_bus.registerService(PortalHotKeyBackend::service);
            },
            Qt::BlockingQueuedConnection);
    }
    ~FakeShortcutsPortal() override {
        m_bus.unregisterService(PortalHotKeyBackend::service);
        m_bus.unregisterObject(portalPath);
        m_thread.quit();
        m_thread.wait();
        QDBusConnection::disconnectFromBus(m_bus.name());
    }

    bool isRunning() const { return m_running; }
    QDBusConnection connection() const { return m_bus; }
    void setAnswer(Answer answer) {
        QMutexLocker lock(&m_mutex);
        m_answer = answer;
    }
    void setRegistry(Registry registry) {
        QMutexLocker lock(&m_mutex);
        m_registry = registry;
    }
    // Holds CreateSession's Response too, as a portal that is slow to start.
    void holdSessions() {
        QMutexLocker lock(&m_mutex);
        m_holdSessions = true;
    }
    // Holds the answers to reads of the version until answerVersionReads().
    void holdVersionReads() {
        QMutexLocker lock(&m_mutex);
        m_holdVersionReads = true;
    }
    int heldVersionReads() const {
        QMutexLocker lock(&m_mutex);
        return int(m_heldVersionReads.size());
    }
    // Answers the reads held, and those to come at once.
    void answerVersionReads() {
        QMutexLocker lock(&m_mutex);
        m_holdVersionReads = false;
        for (const QDBusMessage& read : std::as_const(m_heldVersionReads)) {
            answerVersionRead(read, m_bus);
        }
        m_heldVersionReads.clear();
    }
    QStringList calls() const {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    QString session() const {
        QMutexLocker lock(&m_mutex);
        return m_session;
    }
    // The requests whose Response is held, in the order they came.
    QStringList heldRequests() const {
        QMutexLocker lock(&m_mutex);
        QStringList requests;
        for (const Held& held : m_held) {
            requests << held.request;
        }
        return requests;
    }
    // The user's answer to a held request, with the code given: a session's request gets its
    // handle with 0; a bind's lists the shortcuts bound to the keys offered where `listed` (by
    // default with 0 alone). Sent even for a request the app closed, as a portal may that
    // answered at that moment.
    void answerHeld(int index, uint code, std::optional<bool> listed = std::nullopt) {
        QMutexLocker lock(&m_mutex);
        const Held held = m_held.at(index);
        QVariantMap results;
        if (code == 0 && !held.session.isEmpty()) {
            results.insert(QStringLiteral("session_handle"), held.session);
        } else if (held.session.isEmpty() && listed.value_or(code == 0)) {
            results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(held.shortcuts));
        }
        respond(held.request, code, results);
    }

    // The portal ends the session itself, as it may (the user took the app's permission back).
    void closeSession() {
        QMutexLocker lock(&m_mutex);
        QDBusMessage signal = QDBusMessage::createSignal(m_session, QStringLiteral("org.freedesktop.portal.Session"),
                                                         QStringLiteral("Closed"));
        signal << QVariantMap();
        m_bus.send(signal);
        m_session.clear();
    }

    // A press (or the release) of a bound shortcut, as the portal signals it.
    void press(const QString& id, bool down = true, const QString& session = QString()) {
        QDBusMessage signal =
            QDBusMessage::createSignal(portalPath, PortalHotKeyBackend::interfaceName,
                                       down ? QStringLiteral("Activated") : QStringLiteral("Deactivated"));
        signal << QVariant::fromValue(QDBusObjectPath(session.isEmpty() ? this->session() : session)) << id
               << qulonglong(1) << QVariantMap();
        m_bus.send(signal);
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        QMutexLocker lock(&m_mutex);
        const QString member = message.member();
        const QList<QVariant> arguments = message.arguments();
        if (message.interface() == PortalHotKeyBackend::registryInterface) {
            if (m_registry == Registry::missing || member != QLatin1String("Register")) {
                connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
                return true;
            }
            m_calls << member + QLatin1Char(' ') + arguments.value(0).toString();
            // The portal knows a connection by its id from its first call on.
            if (m_registry == Registry::refuses || m_callers.contains(message.service())) {
                connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.Failed"),
                                                         QStringLiteral("not now")));
            } else {
                connection.send(message.createReply());
            }
            m_callers << message.service();
            return true;
        }
        m_callers << message.service();
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
            if (m_holdVersionReads) {
                message.setDelayedReply(true);
                m_heldVersionReads.append(message);
            } else {
                answerVersionRead(message, connection);
            }
            return true;
        }
        if (message.interface() == QLatin1String("org.freedesktop.portal.Request") &&
            member == QLatin1String("Close")) {
            m_calls << QStringLiteral("Close request ") + message.path();
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() == QLatin1String("org.freedesktop.portal.Session") &&
            member == QLatin1String("Close")) {
            m_calls << QStringLiteral("Close ") + message.path();
            if (message.path() == m_session) {
                m_session.clear();
            }
            connection.send(message.createReply());
            return true;
        }
        const QVariantMap options = arguments.isEmpty() ? QVariantMap() : qdbus_cast<QVariantMap>(arguments.last());
        const QString token = options.value(QStringLiteral("handle_token")).toString();
        const QString request = PortalHotKeyBackend::requestPath(message.service(), token);
        if (member == QLatin1String("CreateSession") && message.signature() == QLatin1String("a{sv}")) {
            // Where the portal makes it: the request's path, of the session kind.
            m_session = PortalHotKeyBackend::requestPath(
                            message.service(), options.value(QStringLiteral("session_handle_token")).toString())
                            .replace(QStringLiteral("/request/"), QStringLiteral("/session/"));
            m_calls << member;
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
            if (m_holdSessions) {
                m_held.append({request, {}, m_session});
            } else {
                respond(request, 0, {{QStringLiteral("session_handle"), m_session}});
            }
            return true;
        }
        if (member == QLatin1String("BindShortcuts") && message.signature() == QLatin1String("oa(sa{sv})sa{sv}")) {
            QList<BoundShortcut> shortcuts = qdbus_cast<QList<BoundShortcut>>(arguments.at(1));
            QStringList described;
            for (BoundShortcut& shortcut : shortcuts) {
                described << shortcut.id + QLatin1Char('=') +
                                 shortcut.properties.value(QStringLiteral("preferred_trigger")).toString();
                const QString trigger = m_answer == Answer::bindWithoutKey
                                            ? QString()
                                            : shortcut.properties.value(QStringLiteral("preferred_trigger")).toString();
                shortcut.properties = {{QStringLiteral("description"), shortcut.properties.value("description")},
                                       {QStringLiteral("trigger_description"), trigger}};
            }
            m_calls << member + QLatin1Char(' ') + described.join(QLatin1Char(','));
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
            if (m_answer == Answer::cancel) {
                respond(request, 1, {});
            } else if (m_answer == Answer::later) {
                m_held.append({request, shortcuts});
            } else {
                respond(request, 0, {{QStringLiteral("shortcuts"), QVariant::fromValue(shortcuts)}});
            }
            return true;
        }
        connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
        return true;
    }

private:
    void answerVersionRead(const QDBusMessage& read, const QDBusConnection& connection) const {
        const QList<QVariant> arguments = read.arguments();
        if (m_offersShortcuts && arguments.size() == 2 && arguments.at(0) == PortalHotKeyBackend::interfaceName) {
            connection.send(read.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
        } else {
            connection.send(read.createErrorReply(QDBusError::UnknownInterface, QStringLiteral("no")));
        }
    }
    void respond(const QString& request, uint code, const QVariantMap& results) {
        QDBusMessage signal = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                         QStringLiteral("Response"));
        signal << code << results;
        m_bus.send(signal);
    }

    struct Held {
        QString request;
        QList<BoundShortcut> shortcuts;
        QString session; // CreateSession's
    };

    static inline int made = 0;
    QDBusConnection m_bus;
    QThread m_thread;
    mutable QMutex m_mutex;
    bool m_offersShortcuts;
    bool m_running = false;
    bool m_holdSessions = false;
    bool m_holdVersionReads = false;
    QList<QDBusMessage> m_heldVersionReads;
    Answer m_answer = Answer::bind;
    Registry m_registry = Registry::takes;
    QSet<QString> m_callers;
    QStringList m_calls;
    QString m_session;
    QList<Held> m_held;
};

constexpr PromptKeyboardShortcut superShiftP{35, ModifierFlags::control | ModifierFlags::shift};

// A desktop's backend of the portal, which outlives the portal's own process and keeps its
// sessions: it records which are closed.
class FakePortalBackend final : public QDBusVirtualObject {
public:
    explicit FakePortalBackend(QDBusConnection bus) : m_bus(std::move(bus)) {
        m_running = m_bus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop/session"), this,
                                                QDBusConnection::SubPath) &&
                    m_bus.registerService(QStringLiteral("org.freedesktop.impl.portal.desktop.test"));
    }
    bool isRunning() const { return m_running; }
    QStringList closed;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() == QLatin1String("org.freedesktop.impl.portal.Session") &&
            message.member() == QLatin1String("Close")) {
            closed << message.path();
        }
        connection.send(message.createReply());
        return true;
    }

private:
    QDBusConnection m_bus;
    bool m_running = false;
};

} // namespace

class PortalHotKeyBackendTest : public PrivateBusTestCase {
    Q_OBJECT

private slots:
    void offersTriggersInThePortalsNotation_data() {
        QTest::addColumn<quint32>("keyCode");
        QTest::addColumn<quint64>("modifiers");
        QTest::addColumn<QString>("trigger"); // empty: none
        using namespace ModifierFlags;
        QTest::newRow("Super+Shift+P") << quint32(35) << (control | shift) << "SHIFT+LOGO+p";
        QTest::newRow("Ctrl+Alt+1") << quint32(18) << (command | option) << "CTRL+ALT+1";
        QTest::newRow("Super+F1") << quint32(122) << control << "LOGO+F1";
        QTest::newRow("Ctrl+Space") << quint32(49) << command << "CTRL+Space";
        QTest::newRow("unknown key") << quint32(10) << command << "";
    }

    void offersTriggersInThePortalsNotation() {
        QFETCH(quint32, keyCode);
        QFETCH(quint64, modifiers);
        QFETCH(QString, trigger);
        const std::optional<QString> made = PortalHotKeyBackend::preferredTrigger({keyCode, modifiers});
        QCOMPARE(made.value_or(QString()), trigger);
    }

    void readsBindResults_data() {
        QTest::addColumn<QVariantMap>("results");
        QTest::addColumn<bool>("bound");
        const auto entry = [](const QString& id, const QVariantMap& properties) {
            return QVariant(QVariantList{id, properties});
        };
        const QVariantMap keyed{{QStringLiteral("trigger_description"), QStringLiteral("Super+Shift+P")}};
        QTest::newRow("bound with a key")
            << QVariantMap{{"shortcuts", QVariantList{entry("toggle-panel", keyed)}}} << true;
        QTest::newRow("bound among others")
            << QVariantMap{{"shortcuts", QVariantList{entry("other", keyed), entry("toggle-panel", keyed)}}} << true;
        QTest::newRow("no key given") << QVariantMap{{"shortcuts", QVariantList{entry("toggle-panel",
                                                                                      {{"trigger_description", " "}})}}}
                                      << false;
        QTest::newRow("another id only") << QVariantMap{{"shortcuts", QVariantList{entry("other", keyed)}}} << false;
        QTest::newRow("empty list (KDE 5.27)") << QVariantMap{{"shortcuts", QVariantList{}}} << false;
        QTest::newRow("no shortcuts at all") << QVariantMap{} << false;
        QTest::newRow("malformed entry") << QVariantMap{{"shortcuts",
                                                         QVariantList{QVariant(QStringLiteral("toggle-panel"))}}}
                                         << false;
        QTest::newRow("not a list") << QVariantMap{{"shortcuts", QStringLiteral("toggle-panel")}} << false;
    }

    void readsBindResults() {
        QFETCH(QVariantMap, results);
        QFETCH(bool, bound);
        QCOMPARE(PortalHotKeyBackend::resultsBind(results, QStringLiteral("toggle-panel")), bound);
    }

    void namesRequestObjects() {
        QCOMPARE(PortalHotKeyBackend::requestPath(QStringLiteral(":1.42"), QStringLiteral("t1")),
                 QStringLiteral("/org/freedesktop/portal/desktop/request/1_42/t1"));
    }

    void readsBindAnswers_data() {
        QTest::addColumn<uint>("code");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("answered");
        QTest::newRow("success, listed") << 0u << true << true;
        QTest::newRow("success, nothing listed") << 0u << false << false;
        QTest::newRow("ended otherwise, listed (GNOME 48)") << 2u << true << true;
        QTest::newRow("ended otherwise") << 2u << false << false;
        QTest::newRow("cancelled, listed") << 1u << true << false;
    }

    void readsBindAnswers() {
        QFETCH(uint, code);
        QFETCH(bool, listed);
        QFETCH(bool, answered);
        QVariantMap results;
        if (listed) {
            results.insert(QStringLiteral("shortcuts"), QVariantList{});
        }
        QCOMPARE(PortalHotKeyBackend::bindAnswered(code, results), answered);
    }

    // The app's id goes to the portal's registry before any other call on the backend's
    // connection. A portal without a registry is still asked to bind (it knows the app as best it
    // can), and so is one without an id to register; one that refuses the id is not used.
    void registersTheAppsIdFirst_data() {
        QTest::addColumn<int>("registry");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("calls");
        using Registry = FakeShortcutsPortal::Registry;
        const QStringList bound{"CreateSession", "BindShortcuts toggle-panel=SHIFT+LOGO+p"};
        QTest::newRow("taken") << int(Registry::takes) << appId << QStringList{registered} + bound;
        QTest::newRow("refused") << int(Registry::refuses) << appId << QStringList{registered};
        QTest::newRow("no registry") << int(Registry::missing) << appId << bound;
        QTest::newRow("no id") << int(Registry::takes) << QString() << bound;
    }

    void registersTheAppsIdFirst() {
        QFETCH(int, registry);
        QFETCH(QString, id);
        QFETCH(QStringList, calls);
        FakeShortcutsPortal portal(m_bus.address());
        portal.setRegistry(FakeShortcutsPortal::Registry(registry));
        PortalHotKeyBackend backend(connection(), id);
        int observed = 0;
        backend.setAvailabilityObserver([&observed] { ++observed; });
        QVERIFY(backend.isAvailable());
        const std::optional<Answer> answer = registerAndWait(backend, {0x4F485257, 1});
        QVERIFY(answer);
        const bool used = registry != int(FakeShortcutsPortal::Registry::refuses);
        QCOMPARE(answer->first, used ? 0 : HotKeyBackend::unavailableStatus);
        QCOMPARE(backend.isAvailable(), used);
        QCOMPARE(observed, used ? 0 : 1);
        QCOMPARE(portal.calls(), calls);
    }

    // The backend goes before its connection is made: the connection is ended once it is.
    void endsAConnectionMadeTooLate() {
        auto backend = std::make_unique<PortalHotKeyBackend>(connection(), appId);
        backend.reset();
        BackgroundWork::pool()->waitForDone();
        serveEvents();
        QVERIFY(!QDBusConnection(m_backendConnection).isConnected());
    }

    void bindsFiresAndUnbinds() {
        FakeShortcutsPortal portal(m_bus.address());
        QVERIFY(portal.isRunning());
        PortalHotKeyBackend backend(connection(), appId);
        QVERIFY(backend.isAvailable());
        QList<EventHotKeyID> presses;
        QCOMPARE(backend.installEventHandler([&presses](const EventHotKeyID& id) { presses << id; }), 0);

        const std::optional<Answer> answer = registerAndWait(backend, {0x4F485257, 7});
        QVERIFY(answer);
        QCOMPARE(answer->first, 0);
        QVERIFY(answer->second);
        const HotKeyRef ref = *answer->second;
        QCOMPARE(portal.calls(), (QStringList{registered, "CreateSession", "BindShortcuts toggle-panel=SHIFT+LOGO+p"}));

        // One press, one call, however long the key is held; a release makes the next a new one.
        portal.press(QStringLiteral("toggle-panel"));
        QTRY_COMPARE(presses.size(), 1);
        QCOMPARE(presses.constFirst(), (EventHotKeyID{0x4F485257, 7}));
        portal.press(QStringLiteral("toggle-panel"));
        portal.press(QStringLiteral("toggle-panel"), false);
        portal.press(QStringLiteral("toggle-panel"));
        QTRY_COMPARE(presses.size(), 2);

        // Presses of another session, of another id, or from someone else on the bus, do nothing.
        portal.press(QStringLiteral("toggle-panel"), false);
        portal.press(QStringLiteral("toggle-panel"), true, portalPath + QStringLiteral("/session/other"));
        portal.press(QStringLiteral("other"));
        QDBusConnection stranger = m_bus.connect();
        QDBusMessage forged =
            QDBusMessage::createSignal(portalPath, PortalHotKeyBackend::interfaceName, QStringLiteral("Activated"));
        forged << QVariant::fromValue(QDBusObjectPath(portal.session())) << QStringLiteral("toggle-panel")
               << qulonglong(1) << QVariantMap();
        stranger.send(forged);
        // Once the bus has answered the stranger, its signal went out before the press below.
        QCOMPARE(PrivateSessionBus::callServingEvents(stranger, QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("/org/freedesktop/DBus"),
                                                      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"))
                     .type(),
                 QDBusMessage::ReplyMessage);
        portal.press(QStringLiteral("toggle-panel"), false);
        portal.press(QStringLiteral("toggle-panel"));
        QTRY_COMPARE(presses.size(), 3);
        servePortal();
        QCOMPARE(presses.size(), 3);
        PrivateSessionBus::disconnect(stranger);

        const QString session = portal.session();
        QCOMPARE(backend.unregisterHotKey(ref), 0);
        QTRY_COMPARE(portal.calls().last(), QStringLiteral("Close ") + session);
        QCOMPARE(backend.unregisterHotKey(ref), HotKeyBackend::unknownReferenceStatus);
    }

    void reportsWhatThePortalDid_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<qint32>("status");
        QTest::newRow("no key for it: taken")
            << int(FakeShortcutsPortal::Answer::bindWithoutKey) << HotKeyBackend::takenStatus;
        QTest::newRow("the user said no")
            << int(FakeShortcutsPortal::Answer::cancel) << HotKeyBackend::unavailableStatus;
    }

    void reportsWhatThePortalDid() {
        QFETCH(int, answer);
        QFETCH(qint32, status);
        FakeShortcutsPortal portal(m_bus.address());
        portal.setAnswer(FakeShortcutsPortal::Answer(answer));
        PortalHotKeyBackend backend(connection(), appId);
        const std::optional<Answer> answered = registerAndWait(backend, {0x4F485257, 1});
        QVERIFY(answered);
        QCOMPARE(answered->first, status);
        QVERIFY(!answered->second);
        // Nothing is left bound: the session is closed again.
        QTRY_VERIFY(portal.calls().last().startsWith(QStringLiteral("Close /")));
    }

    // The desktop asks the user to confirm the shortcut, and the user takes their time: the
    // registration is answered with what they chose, and meanwhile nothing is.
    void answersOnceTheUserDecides_data() {
        QTest::addColumn<uint>("response");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<qint32>("status");
        QTest::newRow("confirmed") << 0u << true << 0;
        QTest::newRow("confirmed, as GNOME 48 says it") << 2u << true << 0;
        QTest::newRow("cancelled") << 1u << false << HotKeyBackend::unavailableStatus;
        QTest::newRow("dismissed otherwise") << 2u << false << HotKeyBackend::unavailableStatus;
    }

    void answersOnceTheUserDecides() {
        QFETCH(uint, response);
        QFETCH(bool, listed);
        QFETCH(qint32, status);
        FakeShortcutsPortal portal(m_bus.address());
        portal.setAnswer(FakeShortcutsPortal::Answer::later);
        PortalHotKeyBackend backend(connection(), appId);
        QList<EventHotKeyID> presses;
        QCOMPARE(backend.installEventHandler([&presses](const EventHotKeyID& id) { presses << id; }), 0);

        QList<Answer> answers;
        registerInto(backend, {0x4F485257, 3}, answers);
        QVERIFY(answers.isEmpty());
        QTRY_COMPARE(portal.heldRequests().size(), 1);
        servePortal();
        QVERIFY(answers.isEmpty());

        const QString session = portal.session();
        portal.answerHeld(0, response, listed);
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(answers.constFirst().first, status);
        QCOMPARE(answers.constFirst().second.has_value(), status == 0);
        if (status == 0) {
            portal.press(QStringLiteral("toggle-panel"));
            QTRY_COMPARE(presses, (QList<EventHotKeyID>{{0x4F485257, 3}}));
        } else {
            QTRY_COMPARE(portal.calls().last(), QStringLiteral("Close ") + session);
        }
        servePortal();
        QCOMPARE(answers.size(), 1);
    }

    // The live key goes while the user decides on another: the session closes, the dialog with
    // it, and the one waiting is offered again in a new session; the first dialog's answer, late,
    // binds nothing.
    void unregisteringWhileTheUserDecides() {
        FakeShortcutsPortal portal(m_bus.address());
        PortalHotKeyBackend backend(connection(), appId);
        QList<EventHotKeyID> presses;
        QCOMPARE(backend.installEventHandler([&presses](const EventHotKeyID& id) { presses << id; }), 0);
        const std::optional<Answer> first = registerAndWait(backend, {0x4F485257, 1});
        QVERIFY(first && first->first == 0 && first->second);

        portal.setAnswer(FakeShortcutsPortal::Answer::later);
        QList<Answer> answers;
        registerInto(backend, {0x4F485257, 2}, answers);
        QTRY_COMPARE(portal.heldRequests().size(), 1);
        const QString firstSession = portal.session();
        const QString firstRequest = portal.heldRequests().constFirst();

        QCOMPARE(backend.unregisterHotKey(*first->second), 0);
        QTRY_VERIFY(portal.calls().contains(QStringLiteral("Close ") + firstSession));
        QVERIFY(portal.calls().contains(QStringLiteral("Close request ") + firstRequest));
        portal.answerHeld(0, 0);
        servePortal();
        QVERIFY(answers.isEmpty());

        QTRY_COMPARE(portal.heldRequests().size(), 2);
        QCOMPARE(portal.calls().last(), QStringLiteral("BindShortcuts toggle-panel-2=SHIFT+LOGO+p"));
        QVERIFY(portal.session() != firstSession);
        portal.press(QStringLiteral("toggle-panel"), true, firstSession);

        portal.answerHeld(1, 0);
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(answers.constFirst().first, 0);
        portal.press(QStringLiteral("toggle-panel-2"));
        QTRY_COMPARE(presses, (QList<EventHotKeyID>{{0x4F485257, 2}}));
    }

    // One of two live keys goes: the portal cannot unbind it alone, so the session closes and the
    // other is bound again in a new one, where its presses still come.
    void unregisteringOneOfTwoBindsTheOtherAgain() {
        FakeShortcutsPortal portal(m_bus.address());
        PortalHotKeyBackend backend(connection(), appId);
        Heard heard(backend);
        const std::optional<Answer> first = registerAndWait(backend, {0x4F485257, 1});
        QVERIFY(first && first->first == 0 && first->second);
        const std::optional<Answer> second = registerAndWait(backend, {0x4F485257, 2});
        QVERIFY(second && second->first == 0 && second->second);
        const QString firstSession = portal.session();
        const qsizetype callsBefore = portal.calls().size();

        QCOMPARE(backend.unregisterHotKey(*first->second), 0);
        // Joined, so that a failure shows the calls.
        QTRY_COMPARE(portal.calls().mid(callsBefore).join(QLatin1String("; ")),
                     "Close " + firstSession + "; CreateSession; BindShortcuts toggle-panel-2=SHIFT+LOGO+p");
        QVERIFY(portal.session() != firstSession);
        portal.press(QStringLiteral("toggle-panel"));
        portal.press(QStringLiteral("toggle-panel-2"));
        QTRY_COMPARE(heard.presses, (QList<EventHotKeyID>{{0x4F485257, 2}}));
    }

    // The app quits while the user decides, or while the portal opens the session: the request
    // and the session close, and nothing is answered, then or when the portal's Response comes
    // after all.
    void destroyedWhileWaiting_data() {
        QTest::addColumn<bool>("sessionHeld");
        QTest::addColumn<int>("callsBefore");
        QTest::newRow("the user decides") << false << 3;
        QTest::newRow("the session opens") << true << 2;
    }

    void destroyedWhileWaiting() {
        QFETCH(bool, sessionHeld);
        QFETCH(int, callsBefore);
        FakeShortcutsPortal portal(m_bus.address());
        portal.setAnswer(FakeShortcutsPortal::Answer::later);
        if (sessionHeld) {
            portal.holdSessions();
        }
        auto backend = std::make_unique<PortalHotKeyBackend>(connection(), appId);
        QList<Answer> answers;
        registerInto(*backend, {0x4F485257, 1}, answers);
        QTRY_COMPARE(portal.heldRequests().size(), 1);
        const QString session = portal.session();
        const QString request = portal.heldRequests().constFirst();

        backend.reset();
        QTRY_COMPARE(portal.calls().mid(callsBefore),
                     (QStringList{QStringLiteral("Close request ") + request, QStringLiteral("Close ") + session}));
        // Its connection went with it.
        QVERIFY(!QDBusConnection(m_backendConnection).isConnected());
        portal.answerHeld(0, 0);
        serveEvents();
        QVERIFY(answers.isEmpty());
    }

    void withoutTheInterfaceTheBackendIsUnavailable() {
        FakeShortcutsPortal portal(m_bus.address(), false);
        PortalHotKeyBackend backend(connection(), appId);
        QTRY_VERIFY(!backend.isAvailable());
        const std::optional<Answer> answer = registerAndWait(backend, {0x4F485257, 1});
        QVERIFY(answer);
        QCOMPARE(answer->first, HotKeyBackend::unavailableStatus);
        QCOMPARE(portal.calls(), QStringList{registered});
    }

    // The portal is slow to tell whether it offers GlobalShortcuts: the backend says at once that
    // it is worth trying, and a registration made meanwhile waits for the portal's answer, then is
    // bound, or is answered unavailable (the chain tries the next way) and the observer told.
    void waitsForThePortalsVersion_data() {
        QTest::addColumn<bool>("offered");
        QTest::newRow("offered") << true;
        QTest::newRow("missing") << false;
    }

    void waitsForThePortalsVersion() {
        QFETCH(bool, offered);
        FakeShortcutsPortal portal(m_bus.address(), offered);
        portal.holdVersionReads();
        PortalHotKeyBackend backend(connection(), appId);
        int observed = 0;
        backend.setAvailabilityObserver([&observed] { ++observed; });
        QVERIFY(backend.isAvailable());
        QList<Answer> answers;
        registerInto(backend, {0x4F485257, 1}, answers);
        QTRY_COMPARE(portal.heldVersionReads(), 1);
        serveEvents();
        QVERIFY(answers.isEmpty());
        QCOMPARE(portal.calls(), QStringList{registered});
        QCOMPARE(observed, 0);

        portal.answerVersionReads();
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(backend.isAvailable(), offered);
        if (offered) {
            QCOMPARE(answers.constFirst().first, 0);
            QVERIFY(answers.constFirst().second);
            QCOMPARE(portal.calls(),
                     (QStringList{registered, "CreateSession", "BindShortcuts toggle-panel=SHIFT+LOGO+p"}));
        } else {
            QCOMPARE(answers.constFirst().first, HotKeyBackend::unavailableStatus);
            QCOMPARE(portal.calls(), QStringList{registered});
        }
        serveEvents();
        QCOMPARE(observed, offered ? 0 : 1);
        QCOMPARE(answers.size(), 1);
    }

    // The portal leaves the bus (an update, a crash) with the key bound: the key is forgotten and the
    // owner told, and a registration meanwhile is answered unavailable at once, so that another way
    // stands in. Back on the bus, the portal is given the app's id again (once the session it had is
    // closed in the desktop's backend, which kept it); once it has said that it offers
    // GlobalShortcuts the owner is told again, and the key binds there once more.
    void bindsAgainOnceThePortalIsBack() {
        auto portal = std::make_unique<FakeShortcutsPortal>(m_bus.address());
        FakePortalBackend desktop(m_bus.connect());
        QVERIFY(desktop.isRunning());
        PortalHotKeyBackend backend(connection(), appId);
        Heard heard(backend);
        const std::optional<Answer> first = registerAndWait(backend, {0x4F485257, 1});
        QVERIFY(first && first->first == 0 && first->second);
        const QString firstSession = portal->session();

        portal.reset();
        QTRY_COMPARE(heard.told, 1);
        QVERIFY(!backend.isAvailable());
        QCOMPARE(backend.unregisterHotKey(*first->second), HotKeyBackend::unknownReferenceStatus);
        const std::optional<Answer> meanwhile = registerAndWait(backend, {0x4F485257, 2});
        QVERIFY(meanwhile);
        QCOMPARE(meanwhile->first, HotKeyBackend::unavailableStatus);

        // The desktop's backend still holds the session the portal's last process had: it is closed
        // there before the app registers with the new one.
        QVERIFY(desktop.closed.isEmpty());
        portal = std::make_unique<FakeShortcutsPortal>(m_bus.address());
        QTRY_COMPARE(heard.told, 2);
        QCOMPARE(desktop.closed, QStringList{firstSession});
        QVERIFY(backend.isAvailable());
        QCOMPARE(portal->calls(), QStringList{registered});
        const std::optional<Answer> again = registerAndWait(backend, {0x4F485257, 3});
        QVERIFY(again && again->first == 0);
        QCOMPARE(portal->calls(),
                 (QStringList{registered, "CreateSession", "BindShortcuts toggle-panel=SHIFT+LOGO+p"}));
        portal->press(QStringLiteral("toggle-panel"));
        QTRY_COMPARE(heard.presses, (QList<EventHotKeyID>{{0x4F485257, 3}}));
        QCOMPARE(heard.told, 2);
    }

    // The portal closes the session itself: the key bound in it goes, and the owner is told, whose
    // registration binds in a new session. One that is being bound when its session closes is bound
    // again in a new one, and nothing live was lost then.
    void followsTheSessionsThePortalCloses() {
        FakeShortcutsPortal portal(m_bus.address());
        PortalHotKeyBackend backend(connection(), appId);
        Heard heard(backend);
        const std::optional<Answer> first = registerAndWait(backend, {0x4F485257, 1});
        QVERIFY(first && first->first == 0 && first->second);
        const QString firstSession = portal.session();

        portal.closeSession();
        QTRY_COMPARE(heard.told, 1);
        QVERIFY(backend.isAvailable());
        portal.press(QStringLiteral("toggle-panel"), true, firstSession);
        QCOMPARE(backend.unregisterHotKey(*first->second), HotKeyBackend::unknownReferenceStatus);

        portal.setAnswer(FakeShortcutsPortal::Answer::later);
        QList<Answer> answers;
        registerInto(backend, {0x4F485257, 2}, answers);
        QTRY_COMPARE(portal.heldRequests().size(), 1);
        const QString secondSession = portal.session();
        QVERIFY(secondSession != firstSession);
        portal.closeSession();
        QTRY_COMPARE(portal.heldRequests().size(), 2);
        QVERIFY(!portal.session().isEmpty() && portal.session() != secondSession);
        portal.answerHeld(1, 0);
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(answers.constFirst().first, 0);
        portal.press(QStringLiteral("toggle-panel"));
        QTRY_COMPARE(heard.presses, (QList<EventHotKeyID>{{0x4F485257, 2}}));
        QCOMPARE(heard.told, 1);
    }

private:
    using Answer = std::pair<qint32, std::optional<HotKeyRef>>;
    // What a backend's owner hears of it: the times it is told to register again, and the presses.
    struct Heard {
        explicit Heard(PortalHotKeyBackend& backend) {
            backend.setAvailabilityObserver([this] { ++told; });
            QCOMPARE(backend.installEventHandler([this](const EventHotKeyID& id) { presses << id; }), 0);
        }
        int told = 0;
        QList<EventHotKeyID> presses;
    };
    static inline const QString appId = QStringLiteral("app.orris_hollows.OrrisHollows");
    static inline const QString registered = QStringLiteral("Register app.orris_hollows.OrrisHollows");

    // Makes a backend's connection to the private bus, under a name of its own.
    PortalHotKeyBackend::ConnectionMaker connection() {
        static int made = 0;
        m_backendConnection = QStringLiteral("portal-backend-%1").arg(++made);
        return [address = m_bus.address(), name = m_backendConnection] {
            return QDBusConnection::connectToBus(address, name);
        };
    }

    // Registers Super+Shift+P; each answer is appended to `answers`.
    static void registerInto(PortalHotKeyBackend& backend, EventHotKeyID id, QList<Answer>& answers) {
        backend.registerHotKey(superShiftP, id, [&answers](qint32 status, std::optional<HotKeyRef> ref) {
            answers.append({status, ref});
        });
    }
    // The first answer to a registration of Super+Shift+P; none when it never came.
    static std::optional<Answer> registerAndWait(PortalHotKeyBackend& backend, EventHotKeyID id) {
        // Held by the completion too: an answer after the wait has somewhere to go.
        auto answers = std::make_shared<QList<Answer>>();
        backend.registerHotKey(superShiftP, id, [answers](qint32 status, std::optional<HotKeyRef> ref) {
            answers->append({status, ref});
        });
        if (!QTest::qWaitFor([&answers] { return !answers->isEmpty(); })) {
            return std::nullopt;
        }
        return answers->constFirst();
    }
    // Returns once the app has handled what was posted to it before.
    void serveEvents() {
        const QDBusMessage answer = PrivateSessionBus::callServingEvents(
            m_app, QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
        QCOMPARE(answer.type(), QDBusMessage::ReplyMessage);
    }
    // Returns once the backend has heard and handled all the portal sent before: the answer to a
    // call of the portal's comes after it on the backend's connection.
    void servePortal() {
        const QDBusMessage answer = PrivateSessionBus::callServingEvents(
            QDBusConnection(m_backendConnection), PortalHotKeyBackend::service, portalPath,
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
            {PortalHotKeyBackend::interfaceName, QStringLiteral("version")});
        QCOMPARE(answer.type(), QDBusMessage::ReplyMessage);
    }

    // The connection of the backend made last.
    QString m_backendConnection;
};

QTEST_GUILESS_MAIN(PortalHotKeyBackendTest)
#include "tst_portalhotkeybackend.moc"
