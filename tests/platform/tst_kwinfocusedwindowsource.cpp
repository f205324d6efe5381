#include "platform/wayland/KWinFocusedWindowSource.h"

#include "PrivateSessionBus.h"
#include "RecordingLeftovers.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

using State = FocusedWindowSource::State;

namespace {

// KWin's scripting object, played on a connection and a thread of its own (the source waits for
// KWin's answer at stop(), which a fake on the test's own thread could not give). It answers
// loadScript, unloadScript and start, and keeps what it was asked and the script it was given.
class FakeKWin final : public QDBusVirtualObject {
public:
    explicit FakeKWin(const QString& address)
        : m_bus(QDBusConnection::connectToBus(address, QStringLiteral("fake-kwin-%1").arg(++made))) {
        m_thread.start();
        moveToThread(&m_thread);
    }
    ~FakeKWin() override {
        leave();
        m_thread.quit();
        m_thread.wait();
        QDBusConnection::disconnectFromBus(m_bus.name());
    }

    // Takes KWin's name; registered from its own thread, where it answers.
    bool enter() {
        bool entered = false;
        QMetaObject::invokeMethod(
            this,
            [this, &entered] {
                entered = m_bus.registerVirtualObject(QStringLiteral("/Scripting"), this) &&
                          m_bus.registerService(QStringLiteral("org.kde.KWin"));
            },
            Qt::BlockingQueuedConnection);
        return entered;
    }
    void leave() {
        m_bus.unregisterService(QStringLiteral("org.kde.KWin"));
        m_bus.unregisterObject(QStringLiteral("/Scripting"));
    }
    QDBusConnection connection() const { return m_bus; }

    QStringList calls() const {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    QString script() const {
        QMutexLocker lock(&m_mutex);
        return m_script;
    }
    QString scriptFile() const {
        QMutexLocker lock(&m_mutex);
        return m_scriptFile;
    }
    void setRefusesScripts(bool refuses) {
        QMutexLocker lock(&m_mutex);
        m_refuses = refuses;
    }
    void clearCalls() {
        QMutexLocker lock(&m_mutex);
        m_calls.clear();
    }
    // While held, the answers to isScriptLoaded (made when asked) wait; released, they go out in
    // the order asked.
    void setHoldsAnswers(bool holds) {
        QMutexLocker lock(&m_mutex);
        m_holds = holds;
        if (!holds) {
            for (const QDBusMessage& answer : std::as_const(m_held)) {
                m_bus.send(answer);
            }
            m_held.clear();
        }
    }
    // Someone unloads the loaded script, as KWin's scripting interface lets any client do.
    void dropScript() {
        QMutexLocker lock(&m_mutex);
        m_loadedPlugin.clear();
    }

    // A call of the script, as KWin makes it: to the name the script was given, from KWin's
    // connection, with the script's secret first. Made from the test's thread (connections are
    // thread-safe).
    void report(const QString& member, const QList<QVariant>& arguments) {
        reportAs(targetOfScript().at(3).toString(), member, arguments);
    }
    // The same call from another script KWin runs: through KWin's connection, with `secret`.
    QDBusPendingCall reportAs(const QString& secret, const QString& member, const QList<QVariant>& arguments) {
        const QJsonArray target = targetOfScript();
        QDBusMessage call = QDBusMessage::createMethodCall(target.at(0).toString(), target.at(1).toString(),
                                                           target.at(2).toString(), member);
        call.setArguments(QList<QVariant>{secret} + arguments);
        return m_bus.asyncCall(call);
    }
    QJsonArray targetOfScript() const {
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("var target = (\\[[^\\n]*\\]);")).match(script());
        return QJsonDocument::fromJson(match.captured(1).toUtf8()).array();
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        QMutexLocker lock(&m_mutex);
        const QString member = message.member();
        const QList<QVariant> arguments = message.arguments();
        if (member == QLatin1String("loadScript") && message.signature() == QLatin1String("ss")) {
            m_calls << member + QLatin1Char(' ') + arguments.at(1).toString();
            m_scriptFile = arguments.at(0).toString();
            QFile file(m_scriptFile);
            m_script = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
            // Private: the owner's alone.
            const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                              QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
            m_calls << ((QFileInfo(m_scriptFile).permissions() & others) ? QStringLiteral("file shared")
                                                                         : QStringLiteral("file private"));
            if (!m_refuses) {
                m_loadedPlugin = arguments.at(1).toString();
            }
            connection.send(message.createReply(m_refuses ? -1 : 0));
        } else if (member == QLatin1String("unloadScript") && message.signature() == QLatin1String("s")) {
            m_calls << member + QLatin1Char(' ') + arguments.at(0).toString();
            const bool was = m_loadedPlugin == arguments.at(0).toString();
            if (was) {
                m_loadedPlugin.clear();
            }
            connection.send(message.createReply(was));
        } else if (member == QLatin1String("isScriptLoaded") && message.signature() == QLatin1String("s")) {
            m_calls << member + QLatin1Char(' ') + arguments.at(0).toString();
            const QDBusMessage answer =
                message.createReply(!m_loadedPlugin.isEmpty() && m_loadedPlugin == arguments.at(0).toString());
            if (m_holds) {
                m_held.append(answer);
            } else {
                connection.send(answer);
            }
        } else if (member == QLatin1String("start")) {
            m_calls << member;
            connection.send(message.createReply());
        } else {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
        }
        return true;
    }

private:
    static inline int made = 0;
    QDBusConnection m_bus;
    QThread m_thread;
    mutable QMutex m_mutex;
    QStringList m_calls;
    QString m_script;
    QString m_scriptFile;
    bool m_refuses = false;
    QString m_loadedPlugin;
    bool m_holds = false;
    QList<QDBusMessage> m_held;
};

QList<QVariant> activated(const QString& resourceClass, const QVariant& pid, const QString& caption,
                          const QString& desktopFile) {
    return {resourceClass, pid, caption, desktopFile};
}

} // namespace

class KWinFocusedWindowSourceTest : public PrivateBusTestCase {
    Q_OBJECT

    QTemporaryDir m_runtime;

    std::unique_ptr<KWinFocusedWindowSource> makeSource() {
        return std::make_unique<KWinFocusedWindowSource>(m_app, m_runtime.path(), QStringLiteral("orris-test"));
    }

private slots:
    void readsReports_data() {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QList<QVariant>>("arguments");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("appId");
        QTest::addColumn<qint64>("pid"); // -1: none
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("desktopEntryId");

        const QString weston = QStringLiteral("org.freedesktop.weston.wayland-terminal");
        QTest::newRow("native window, pid as int (KWin 5.27)")
            << "Activated" << activated(weston, 128, "user@host: ~/shop", weston) << true << weston << qint64(128)
            << "user@host: ~/shop" << weston;
        QTest::newRow("Xwayland window without a desktop file")
            << "Activated" << activated("xterm", 184, "xterm-title", "") << true << "xterm" << qint64(184)
            << "xterm-title"
            << "";
        QTest::newRow("pid as unsigned") << "Activated" << activated("foot", QVariant(uint(7)), "t", "foot") << true
                                         << "foot" << qint64(7) << "t"
                                         << "foot";
        QTest::newRow("pid as 64-bit") << "Activated" << activated("foot", QVariant(qlonglong(9)), "t", "") << true
                                       << "foot" << qint64(9) << "t"
                                       << "";
        QTest::newRow("pid as a whole double")
            << "Activated" << activated("foot", QVariant(42.0), "t", "") << true << "foot" << qint64(42) << "t"
            << "";
        QTest::newRow("pid unknown (0)") << "Activated" << activated("code", 0, "x — code", "code") << true << "code"
                                         << qint64(-1) << "x — code"
                                         << "code";
        QTest::newRow("pid unknown (-1)")
            << "Activated" << activated("code", -1, "x", "") << true << "code" << qint64(-1) << "x"
            << "";
        QTest::newRow("empty title and class")
            << "Activated" << activated("", 5, "", "") << true << "" << qint64(5) << ""
            << "";
        QTest::newRow("no window") << "NoWindow" << QList<QVariant>{} << true << "" << qint64(-1) << ""
                                   << "";

        QTest::newRow("pid a fraction") << "Activated" << activated("a", QVariant(1.5), "t", "") << false << ""
                                        << qint64(-1) << ""
                                        << "";
        QTest::newRow("pid beyond a process id")
            << "Activated" << activated("a", QVariant(qlonglong(1) << 40), "t", "") << false << "" << qint64(-1) << ""
            << "";
        QTest::newRow("pid as text") << "Activated" << activated("a", QStringLiteral("12"), "t", "") << false << ""
                                     << qint64(-1) << ""
                                     << "";
        QTest::newRow("class not text") << "Activated" << QList<QVariant>{7, 1, QStringLiteral("t"), QString()} << false
                                        << "" << qint64(-1) << ""
                                        << "";
        QTest::newRow("too few arguments")
            << "Activated" << QList<QVariant>{QStringLiteral("a"), 1} << false << "" << qint64(-1) << ""
            << "";
        QTest::newRow("no window with arguments") << "NoWindow" << QList<QVariant>{1} << false << "" << qint64(-1) << ""
                                                  << "";
        QTest::newRow("another method") << "Quit" << QList<QVariant>{} << false << "" << qint64(-1) << ""
                                        << "";
    }

    void readsReports() {
        QFETCH(QString, member);
        QFETCH(QList<QVariant>, arguments);
        QFETCH(bool, valid);
        const QString secret = QStringLiteral("5ecret");
        const auto report = KWinFocusedWindowSource::readReport(member, QList<QVariant>{secret} + arguments, secret);
        QCOMPARE(report.has_value(), valid);
        if (!valid) {
            return;
        }
        QVERIFY(report->fromOurScript);
        QFETCH(QString, appId);
        QFETCH(qint64, pid);
        QFETCH(QString, title);
        QFETCH(QString, desktopEntryId);
        if (member == QLatin1String("NoWindow")) {
            QVERIFY(!report->window);
            return;
        }
        QVERIFY(report->window);
        QCOMPARE(report->window->appId, appId);
        QCOMPARE(report->window->pid, pid < 0 ? std::nullopt : std::optional<qint64>(pid));
        QCOMPARE(report->window->title, title);
        QCOMPARE(report->window->desktopEntryId, desktopEntryId);
    }

    // A call's secret decides whether it is the app's script's; without one it is no report.
    void readsTheSecretOfAReport_data() {
        QTest::addColumn<QList<QVariant>>("arguments");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("ours");
        const QList<QVariant> window = activated("foot", 1, "t", "foot");
        QTest::newRow("the secret") << QList<QVariant>{"5ecret"} + window << true << true;
        QTest::newRow("another secret") << QList<QVariant>{"guess"} + window << true << false;
        QTest::newRow("an empty secret") << QList<QVariant>{""} + window << true << false;
        QTest::newRow("a longer one") << QList<QVariant>{"5ecret5ecret"} + window << true << false;
        QTest::newRow("none (the old call)") << window << false << false;
        QTest::newRow("the secret not text") << QList<QVariant>{5} + window << false << false;
    }
    void readsTheSecretOfAReport() {
        QFETCH(QList<QVariant>, arguments);
        QFETCH(bool, valid);
        QFETCH(bool, ours);
        const auto report = KWinFocusedWindowSource::readReport(QStringLiteral("Activated"), arguments, "5ecret");
        QCOMPARE(report.has_value(), valid);
        if (report) {
            QCOMPARE(report->fromOurScript, ours);
        }
        // A source that has loaded no script yet knows no secret: nothing is its script's.
        const auto early = KWinFocusedWindowSource::readReport(QStringLiteral("NoWindow"), {QString()}, QString());
        QVERIFY(early && !early->fromOurScript);
    }

    void scriptAddressesExactlyTheGivenName() {
        // Whatever the name holds, the script reads it back as one string.
        const QString name = QStringLiteral(":1.5\"); callDBus(\"x\\");
        const QString script = KWinFocusedWindowSource::scriptText(name, QStringLiteral("5ecret"));
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("var target = (\\[[^\\n]*\\]);")).match(script);
        QVERIFY(match.hasMatch());
        const QJsonArray target = QJsonDocument::fromJson(match.captured(1).toUtf8()).array();
        QCOMPARE(target.size(), 4);
        QCOMPARE(target.at(0).toString(), name);
        QCOMPARE(target.at(1).toString(), KWinFocusedWindowSource::objectPath);
        QCOMPARE(target.at(3).toString(), QStringLiteral("5ecret"));
    }

    void pluginNameIsFixedPerHome() {
        const QString a = KWinFocusedWindowSource::pluginNameFor(QStringLiteral("/home/a"));
        QCOMPARE(KWinFocusedWindowSource::pluginNameFor(QStringLiteral("/home/a/")), a);
        QVERIFY(KWinFocusedWindowSource::pluginNameFor(QStringLiteral("/home/b")) != a);
        QVERIFY(a.startsWith(QStringLiteral("orris-hollows-focus-")));
    }

    void followsActivationsAndTitlesFromKWin() {
        FakeKWin kwin(m_bus.address());
        QVERIFY(kwin.enter());
        auto source = makeSource();
        RecordingLeftovers leftovers;
        source->setLeftovers(leftovers);
        QSignalSpy windows(source.get(), &FocusedWindowSource::focusedWindowChanged);
        source->start();
        QCOMPARE(source->state(), State::connecting);
        // A copy a crash may have left goes first; then ours is loaded from a private file and run.
        QTRY_COMPARE(kwin.calls(),
                     (QStringList{"unloadScript orris-test", "loadScript orris-test", "file private", "start"}));
        QCOMPARE(kwin.targetOfScript().at(0).toString(), m_app.baseService());
        // Should the app end without unloading it, its keeper unloads it.
        const QList<DesktopLeftover> unload{{DesktopLeftover::BusCall{QStringLiteral("org.kde.KWin"),
                                                                      QStringLiteral("/Scripting"),
                                                                      QStringLiteral("org.kde.kwin.Scripting"),
                                                                      QStringLiteral("unloadScript"),
                                                                      {QStringLiteral("orris-test")}}}};
        QCOMPARE(leftovers.held.values(), unload);
        const QString file = kwin.scriptFile();
        QVERIFY(file.startsWith(m_runtime.path()));
        QCOMPARE(source->state(), State::connecting);

        kwin.report(QStringLiteral("Activated"), activated("foot", 321, "user@host: ~/shop", "foot"));
        QTRY_COMPARE(source->state(), State::following);
        QVERIFY(source->focusedWindow());
        QCOMPARE(source->focusedWindow()->appId, QStringLiteral("foot"));
        QCOMPARE(source->focusedWindow()->pid, qint64(321));
        QCOMPARE(source->focusedWindow()->title, QStringLiteral("user@host: ~/shop"));
        // KWin has read it: nothing is left in the runtime folder.
        QVERIFY(!QFileInfo::exists(file));

        // A `cd` in the terminal: its new title comes at once, as a change of its own.
        const int before = windows.size();
        kwin.report(QStringLiteral("Activated"), activated("foot", 321, "user@host: ~/cart", "foot"));
        QTRY_COMPARE(source->focusedWindow()->title, QStringLiteral("user@host: ~/cart"));
        QCOMPARE(windows.size(), before + 1);

        // On its way to another window KWin passes through "no window": not taken as one, so the
        // window the user leaves for one of ours is not lost.
        const int beforeSwitch = windows.size();
        kwin.report(QStringLiteral("NoWindow"), {});
        kwin.report(QStringLiteral("Activated"), activated("xterm", 400, "xterm", ""));
        QTRY_COMPARE(source->focusedWindow()->appId, QStringLiteral("xterm"));
        QTest::qWait(KWinFocusedWindowSource::noWindowSettleMs + 100);
        QCOMPARE(windows.size(), beforeSwitch + 1);
        QVERIFY(source->focusedWindow());

        // A "no window" that lasts is one.
        kwin.report(QStringLiteral("NoWindow"), {});
        QTRY_VERIFY(!source->focusedWindow());
        QCOMPARE(source->state(), State::following);

        source->stop();
        QCOMPARE(kwin.calls().last(), QStringLiteral("unloadScript orris-test"));
        QVERIFY(leftovers.held.isEmpty());
    }

    void takesReportsFromKWinAlone() {
        FakeKWin kwin(m_bus.address());
        QVERIFY(kwin.enter());
        auto source = makeSource();
        source->start();
        QTRY_VERIFY(kwin.calls().contains(QStringLiteral("start")));
        kwin.report(QStringLiteral("Activated"), activated("foot", 1, "mine", "foot"));
        QTRY_COMPARE(source->state(), State::following);

        // Someone else on the bus says another window is in front: refused, nothing changes.
        QDBusConnection stranger = m_bus.connect();
        QDBusMessage call =
            QDBusMessage::createMethodCall(m_app.baseService(), KWinFocusedWindowSource::objectPath,
                                           KWinFocusedWindowSource::interfaceName, QStringLiteral("Activated"));
        call.setArguments(QList<QVariant>{QStringLiteral("guess")} + activated("evil", 2, "not mine", ""));
        // (Asynchronous: the source answers on this very thread.)
        QDBusPendingCall answer = stranger.asyncCall(call);
        QTRY_VERIFY(answer.isFinished());
        QCOMPARE(answer.error().name(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
        QCOMPARE(source->focusedWindow()->title, QStringLiteral("mine"));
        // Even with the secret: the secret is no admission from outside KWin.
        call.setArguments(QList<QVariant>{kwin.targetOfScript().at(3).toString()} +
                          activated("evil", 2, "not mine", ""));
        answer = stranger.asyncCall(call);
        QTRY_VERIFY(answer.isFinished());
        QCOMPARE(answer.error().name(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
        QCOMPARE(source->focusedWindow()->title, QStringLiteral("mine"));
        // A malformed call is refused as well.
        call.setArguments({QStringLiteral("foot"), QStringLiteral("one"), QStringLiteral("t"), QString()});
        answer = stranger.asyncCall(call);
        QTRY_VERIFY(answer.isFinished());
        QVERIFY(answer.isError());
        PrivateSessionBus::disconnect(stranger);

        // Another script KWin runs calls through KWin's own connection: without the app's script's
        // secret it is refused, and the window stays.
        for (const QString& secret : {QStringLiteral("guess"), QString()}) {
            QDBusPendingCall other =
                kwin.reportAs(secret, QStringLiteral("Activated"), activated("evil", 3, "theirs", ""));
            QTRY_VERIFY(other.isFinished());
            QCOMPARE(other.error().name(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
        }
        QDBusPendingCall none = kwin.reportAs(QStringLiteral("guess"), QStringLiteral("NoWindow"), {});
        QTRY_VERIFY(none.isFinished());
        QCOMPARE(none.error().name(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
        QCOMPARE(source->focusedWindow()->title, QStringLiteral("mine"));
    }

    // Anyone may unload our script from KWin: asked before the window is read, KWin says it is
    // gone, and the script is loaded again, with a new secret; the window it reported is no longer
    // taken for the one in front.
    void loadsItsScriptAgainWhenItWasUnloadedBehindIt() {
        FakeKWin kwin(m_bus.address());
        QVERIFY(kwin.enter());
        auto source = makeSource();
        source->start();
        QTRY_VERIFY(kwin.calls().contains(QStringLiteral("start")));
        kwin.report(QStringLiteral("Activated"), activated("foot", 1, "before", "foot"));
        QTRY_COMPARE(source->state(), State::following);
        const QString firstSecret = kwin.targetOfScript().at(3).toString();

        // Still there: the question changes nothing. A second question, asked while the first is on
        // its way, goes out once the first answer is in.
        kwin.clearCalls();
        source->confirm();
        source->confirm();
        QTRY_COMPARE(kwin.calls(), (QStringList{"isScriptLoaded orris-test", "isScriptLoaded orris-test"}));
        QCOMPARE(source->state(), State::following);
        QCOMPARE(source->focusedWindow()->title, QStringLiteral("before"));

        // Unloaded after KWin said it was loaded, while that answer is on its way: the question
        // asked meanwhile finds it gone.
        kwin.clearCalls();
        kwin.setHoldsAnswers(true);
        source->confirm();
        QTRY_COMPARE(kwin.calls(), QStringList{"isScriptLoaded orris-test"});
        kwin.dropScript();
        kwin.clearCalls();
        source->confirm();
        kwin.setHoldsAnswers(false);
        QTRY_COMPARE(kwin.calls(), (QStringList{"isScriptLoaded orris-test", "unloadScript orris-test",
                                                "loadScript orris-test", "file private", "start"}));
        QCOMPARE(source->state(), State::connecting);
        QVERIFY(!source->focusedWindow());
        QVERIFY(kwin.targetOfScript().at(3).toString() != firstSecret);
        // The first script's secret counts no more.
        QDBusPendingCall old = kwin.reportAs(firstSecret, QStringLiteral("Activated"), activated("foot", 1, "old", ""));
        QTRY_VERIFY(old.isFinished());
        QCOMPARE(old.error().name(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
        kwin.report(QStringLiteral("Activated"), activated("foot", 1, "after", "foot"));
        QTRY_COMPARE(source->state(), State::following);
        QCOMPARE(source->focusedWindow()->title, QStringLiteral("after"));
    }

    void aRefusedScriptMakesTheSourceUnavailable() {
        FakeKWin kwin(m_bus.address());
        kwin.setRefusesScripts(true);
        QVERIFY(kwin.enter());
        auto source = makeSource();
        source->start();
        QTRY_COMPARE(source->state(), State::unavailable);
        QVERIFY(!kwin.calls().contains(QStringLiteral("start")));
        QVERIFY(!QFileInfo::exists(kwin.scriptFile()));
        QVERIFY(!source->focusedWindow());
    }

    void loadsAgainWhenKWinComesBack() {
        auto source = makeSource();
        source->start();
        // No KWin yet.
        QTRY_COMPARE(source->state(), State::unavailable);

        auto kwin = std::make_unique<FakeKWin>(m_bus.address());
        QVERIFY(kwin->enter());
        QTRY_VERIFY(kwin->calls().contains(QStringLiteral("start")));
        kwin->report(QStringLiteral("Activated"), activated("foot", 1, "before", "foot"));
        QTRY_COMPARE(source->state(), State::following);

        // KWin ends (it restarts): its script with it; the window it reported is no longer known,
        // and the source waits for KWin rather than give up.
        QSignalSpy states(source.get(), &FocusedWindowSource::stateChanged);
        kwin.reset();
        QTRY_COMPARE(source->state(), State::connecting);
        QVERIFY(!source->focusedWindow());
        QCOMPARE(states.size(), 1);

        // A new KWin: the script is loaded into it.
        kwin = std::make_unique<FakeKWin>(m_bus.address());
        QVERIFY(kwin->enter());
        QTRY_VERIFY(kwin->calls().contains(QStringLiteral("start")));
        QCOMPARE(kwin->targetOfScript().at(0).toString(), m_app.baseService());
        kwin->report(QStringLiteral("Activated"), activated("foot", 1, "after", "foot"));
        QTRY_COMPARE(source->state(), State::following);
        QCOMPARE(source->focusedWindow()->title, QStringLiteral("after"));
    }
};

QTEST_GUILESS_MAIN(KWinFocusedWindowSourceTest)
#include "tst_kwinfocusedwindowsource.moc"
