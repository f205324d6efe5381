// The start in two steps: the rest of the app is built once the status item stands, or after the
// wait, and what other launches asked for meanwhile is answered in order after the build.

#include "app/StagedStart.h"

#include "FakeShellPorts.h"
#include "TestEnvironment.h"

#include <QTest>

#include <memory>

using namespace std::chrono_literals;

// Drives StagedStart with a manual clock and scheduler, so timing is checked at exact virtual
// milliseconds and nothing waits in real time.
class StagedStartTest : public QObject {
    Q_OBJECT

    // What happened, in order: "build", then each answer.
    QStringList m_events;

    // Uses a 250 ms wait, a single build step that logs "build", and an answer handler that logs
    // the received bytes as Latin-1.
    std::unique_ptr<StagedStart> make(StatusItemHosting& item, ManualScheduler& scheduler) {
        return std::make_unique<StagedStart>(
            item, scheduler, 250ms, QList<std::function<void()>>{[this] { m_events << QStringLiteral("build"); }},
            [this](const QByteArray& received) { m_events << QString::fromLatin1(received); });
    }

private slots:
    void init() { m_events.clear(); }

    // presentedAfterMs of -1 means the item is never presented by the scheduler; builtAfterMs of 0
    // means the build already ran in the constructor. In the last row the item comes at 400 ms,
    // but the 250 ms wait has built the app already.
    void buildsOnceTheItemIsPresentedOrAfterTheWait_data() {
        QTest::addColumn<bool>("presentedAtOnce");
        QTest::addColumn<int>("presentedAfterMs");
        QTest::addColumn<int>("builtAfterMs");
        QTest::newRow("an item that stands already") << true << -1 << 0;
        QTest::newRow("the first frame comes") << false << 40 << 40;
        QTest::newRow("the desktop never takes it") << false << -1 << 250;
        QTest::newRow("taken after the wait") << false << 400 << 250;
    }
    void buildsOnceTheItemIsPresentedOrAfterTheWait() {
        QFETCH(bool, presentedAtOnce);
        QFETCH(int, presentedAfterMs);
        QFETCH(int, builtAfterMs);
        auto clock = std::make_shared<ManualClock>();
        ManualScheduler scheduler(clock);
        FakeStatusItem item;
        item.presentedNow = presentedAtOnce;
        if (presentedAfterMs >= 0) {
            // Runs on the same scheduler, so the item appears at that exact virtual time while the
            // scheduler advances.
            scheduler.schedule(std::chrono::milliseconds(presentedAfterMs), [&item] { item.present(); });
        }
        const auto start = make(item, scheduler);
        QCOMPARE(start->isBuilt(), builtAfterMs == 0);
        if (builtAfterMs > 0) {
            // Stopping 1 ms short shows the build does not come early.
            scheduler.advance(std::chrono::milliseconds(builtAfterMs - 1));
            QVERIFY(!start->isBuilt());
            scheduler.advance(1ms);
            QVERIFY(start->isBuilt());
        }
        // Neither a later frame nor the wait builds it again.
        item.present();
        scheduler.advance(1000ms);
        QCOMPARE(m_events, QStringList{QStringLiteral("build")});
        // No timer or task is left, so the wait is not still pending after the build.
        QCOMPARE(scheduler.pendingCount(), 0);
    }

    void theBuildRunsAfterThePaintThatPresentedTheItem() {
        auto clock = std::make_shared<ManualClock>();
        ManualScheduler scheduler(clock);
        FakeStatusItem item;
        const auto start = make(item, scheduler);
        item.present();
        QVERIFY(!start->isBuilt());
        // Presenting queues the build as a zero-delay task rather than running it inside present,
        // so it happens only when due tasks run.
        scheduler.advance(0ms);
        QVERIFY(start->isBuilt());
    }

    void requestsBeforeTheBuildAreAnsweredInOrderAfterIt() {
        auto clock = std::make_shared<ManualClock>();
        ManualScheduler scheduler(clock);
        FakeStatusItem item;
        const auto start = make(item, scheduler);
        start->request("toggle");
        start->request("show");
        start->request("toggle");
        QVERIFY(m_events.isEmpty());
        item.present();
        scheduler.advance(0ms);
        // Once built, a request is answered straight away, after the three held ones.
        start->request("show");
        QCOMPARE(m_events, (QStringList{"build", "toggle", "show", "toggle", "show"}));
    }

    void aRequestDuringAnAnswerWaitsForThoseHeldBeforeIt() {
        auto clock = std::make_shared<ManualClock>();
        ManualScheduler scheduler(clock);
        FakeStatusItem item;
        // The answer lambda needs the object it is passed to, so it reads it through this pointer,
        // which is set before any answer can run.
        StagedStart* started = nullptr;
        StagedStart start(item, scheduler, 250ms, {[this] { m_events << QStringLiteral("build"); }},
                          [this, &started](const QByteArray& received) {
                              m_events << QString::fromLatin1(received);
                              // The first answer runs a nested loop in which a third launch asks.
                              if (received == "first") {
                                  started->request("third");
                              }
                          });
        started = &start;
        start.request("first");
        start.request("second");
        // The item is never presented here, so it is the 250 ms wait that builds and then answers
        // the held requests.
        scheduler.advance(250ms);
        QCOMPARE(m_events, (QStringList{"build", "first", "second", "third"}));
    }

    void theStepsRunOnePerTurnAndRequestsWaitForTheLast() {
        auto clock = std::make_shared<ManualClock>();
        ManualScheduler scheduler(clock);
        FakeStatusItem item;
        item.presentedNow = true;
        StagedStart start(
            item, scheduler, 250ms,
            {[this] { m_events << QStringLiteral("make"); }, [this] { m_events << QStringLiteral("start"); }},
            [this](const QByteArray& received) { m_events << QString::fromLatin1(received); });
        // The first step ran at once; the second is an event of its own, and a request between
        // them waits for it.
        QCOMPARE(m_events, QStringList{"make"});
        QVERIFY(!start.isBuilt());
        start.request("toggle");
        // The one pending task is the second step; the request adds no task of its own but is held
        // until that step has run.
        QCOMPARE(scheduler.pendingCount(), 1);
        scheduler.advance(0ms);
        QVERIFY(start.isBuilt());
        QCOMPARE(m_events, (QStringList{"make", "start", "toggle"}));
    }
};

QTEST_GUILESS_MAIN(StagedStartTest)
#include "tst_stagedstart.moc"
