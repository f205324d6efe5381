#include "platform/wayland/DesktopLeftovers.h"

#include "FakeSwayServer.h"
#include "PrivateSessionBus.h"

#include <QDBusVirtualObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/types.h>

namespace {

// Records the calls on the test's bus that a keeper makes, and answers them.
class HeldService final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        calls.append(message);
        connection.send(message.createReply());
        return true;
    }
    QList<QDBusMessage> calls;
};

// Whether the process has ended (a zombie counts: nobody reaps an orphan in a test's root).
bool ended(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    const auto state = line.rfind(") ");
    return state != std::string::npos && line.compare(state + 2, 1, "Z") == 0;
}

} // namespace

class DesktopLeftoversTest : public PrivateBusTestCase {
    Q_OBJECT

private:
    struct Run {
        int keeper = -1;
        int exitCode = -1;
        QProcess::ExitStatus status = QProcess::NormalExit;
    };

    // Runs the holder (tests/platform/helpers/leftover_holder.cpp) to its end. With `signal`, the
    // keeper is sent it once it is set up, and the holder is then killed.
    Run runHolder(const QString& swaySocket, const QString& service, const QString& end, int signal = 0) {
        QProcess holder;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
        holder.setProcessEnvironment(environment);
        // Not the root, which the keeper moves to once it is set up.
        holder.setWorkingDirectory(QCoreApplication::applicationDirPath());
        holder.start(QStringLiteral(ORRIS_LEFTOVER_HOLDER),
                     {swaySocket, service, signal != 0 ? QStringLiteral("wait") : end});
        Run run;
        if (signal != 0) {
            const auto told = [&holder] { return holder.peek(64).count('\n') >= 2; };
            if (!QTest::qWaitFor([&] { return told() || holder.state() == QProcess::NotRunning; }, 30'000) || !told()) {
                return run;
            }
            const int keeper = holder.peek(64).split('\n').at(0).toInt();
            const auto keeperReady = [keeper] {
                std::error_code error;
                return std::filesystem::read_symlink("/proc/" + std::to_string(keeper) + "/cwd", error) == "/";
            };
            if (keeper <= 0 || !QTest::qWaitFor(keeperReady, 30'000)) {
                return run;
            }
            ::kill(keeper, signal);
            holder.kill();
        }
        if (!holder.waitForFinished(30'000)) {
            return run;
        }
        const QStringList lines = QString::fromLocal8Bit(holder.readAllStandardOutput()).split(u'\n');
        run.keeper = lines.size() > 1 && lines.at(1) == QLatin1String("held") ? lines.at(0).toInt() : -1;
        run.exitCode = holder.exitCode();
        run.status = holder.exitStatus();
        return run;
    }

private slots:
    void theFormRoundTrips() {
        const QList<DesktopLeftover> leftovers{
            {DesktopLeftover::SwayCommand{QStringLiteral("/run/user/1000/sway-ipc.sock"),
                                          QStringLiteral("unbindsym Mod4+Shift+p")}},
            {DesktopLeftover::BusCall{QStringLiteral("org.kde.kglobalaccel"),
                                      QStringLiteral("/kglobalaccel"),
                                      QStringLiteral("org.kde.KGlobalAccel"),
                                      QStringLiteral("unRegister"),
                                      {QStringList{QStringLiteral("orris-hollows"), QStringLiteral("toggle-panel")}}}},
            {DesktopLeftover::BusCall{QStringLiteral("org.kde.KWin"),
                                      QStringLiteral("/Scripting"),
                                      QStringLiteral("org.kde.kwin.Scripting"),
                                      QStringLiteral("unloadScript"),
                                      {QStringLiteral("orris-hollows-focus-\"quoted\" ü")}}},
        };
        QCOMPARE(DesktopLeftovers::decode(DesktopLeftovers::encode(leftovers)), leftovers);
        QCOMPARE(DesktopLeftovers::decode(DesktopLeftovers::encode({})), QList<DesktopLeftover>());
        QCOMPARE(DesktopLeftovers::decode(QByteArray()), QList<DesktopLeftover>());
        for (const char* bad : {"{}", "[1]", "[{\"sway\":\"/s\"}]", "[{\"sway\":\"/s\",\"command\":3}]",
                                "[{\"service\":\"a\",\"path\":\"/\",\"interface\":\"i\",\"method\":\"m\"}]",
                                "[{\"service\":\"a\",\"path\":\"/\",\"interface\":\"i\",\"method\":\"m\","
                                "\"arguments\":[[1]]}]",
                                "[{\"sw"}) {
            QVERIFY2(!DesktopLeftovers::decode(bad), bad);
        }
    }

    // Killed, the app leaves the keeper to take back what it held at that moment (the last of each
    // id, not what it released), in sway and on the bus; quitting, it released everything, and the
    // keeper does nothing. Either way the keeper ends. What reaches the app's whole group (a
    // terminal's hang-up, Ctrl+C or Ctrl+\, a kill of the group) or a broken pipe does not end the
    // keeper before the app.
    void theKeeperTakesBackWhatTheAppStillHeld_data() {
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("signal"); // to the keeper first; 0: none
        QTest::newRow("killed") << QStringLiteral("crash") << 0;
        QTest::newRow("quit") << QStringLiteral("quit") << 0;
        QTest::newRow("killed after SIGHUP") << QStringLiteral("crash") << SIGHUP;
        QTest::newRow("killed after SIGINT") << QStringLiteral("crash") << SIGINT;
        QTest::newRow("killed after SIGTERM") << QStringLiteral("crash") << SIGTERM;
        QTest::newRow("killed after SIGQUIT") << QStringLiteral("crash") << SIGQUIT;
        QTest::newRow("killed after SIGPIPE") << QStringLiteral("crash") << SIGPIPE;
    }
    void theKeeperTakesBackWhatTheAppStillHeld() {
        QFETCH(QString, end);
        QFETCH(int, signal);
        const bool killed = end == QLatin1String("crash");
        QTemporaryDir folder;
        const QString socket = folder.filePath(QStringLiteral("sway.sock"));
        FakeSwayServer sway(socket);
        HeldService held;
        QDBusConnection bus = m_bus.connect();
        QVERIFY(bus.registerVirtualObject(QStringLiteral("/held"), &held));
        const Run run = runHolder(socket, bus.baseService(), end, signal);
        QCOMPARE(run.status, killed ? QProcess::CrashExit : QProcess::NormalExit);
        QVERIFY(run.keeper > 0);
        if (killed) {
            QTRY_COMPARE_WITH_TIMEOUT(sway.commands(), QStringList{QStringLiteral("unbindsym Mod4+Shift+o")}, 30'000);
            QTRY_COMPARE_WITH_TIMEOUT(held.calls.size(), 1, 30'000);
            const QDBusMessage call = held.calls.constFirst();
            QCOMPARE(call.interface(), QStringLiteral("test.Held"));
            QCOMPARE(call.member(), QStringLiteral("unRegister"));
            QCOMPARE(call.signature(), QStringLiteral("ass"));
            QCOMPARE(call.arguments().at(0).toStringList(),
                     (QStringList{QStringLiteral("orris-hollows"), QStringLiteral("toggle-panel")}));
            QCOMPARE(call.arguments().at(1).toString(), QStringLiteral("Ünïcode"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(ended(run.keeper), 30'000);
        // Anything the keeper sent on the bus before it ended is in once the bus has answered us.
        QCOMPARE(PrivateSessionBus::callServingEvents(bus, QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("/org/freedesktop/DBus"),
                                                      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"))
                     .type(),
                 QDBusMessage::ReplyMessage);
        QCOMPARE(held.calls.size(), killed ? 1 : 0);
        QCOMPARE(sway.commands().size(), killed ? 1 : 0);
        bus.unregisterObject(QStringLiteral("/held"));
    }
};

QTEST_GUILESS_MAIN(DesktopLeftoversTest)
#include "tst_desktopleftovers.moc"
