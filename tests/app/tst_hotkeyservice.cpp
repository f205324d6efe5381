#include "FakeHotKeyPlatform.h"
#include "TestEnvironment.h"

#include "app/HotKeyService.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>
#include <memory>

using Kind = FakeHotKeyPlatform::Call::Kind;

class TestHotKeyService : public QObject {
    Q_OBJECT

    static constexpr PromptKeyboardShortcut shortcutA{35, ModifierFlags::control | ModifierFlags::shift};
    static constexpr PromptKeyboardShortcut shortcutB{40, ModifierFlags::command | ModifierFlags::option};

    std::shared_ptr<FakeHotKeyPlatform> m_platform;

    std::unique_ptr<HotKeyService> makeService(bool installsEventHandler = true) {
        return std::make_unique<HotKeyService>(
            installsEventHandler ? m_platform : nullptr, installsEventHandler,
            [platform = m_platform](const PromptKeyboardShortcut& shortcut, EventHotKeyID hotKeyID,
                                    HotKeyBackend::RegisterCompletion done) {
                platform->registerHotKey(shortcut, hotKeyID, std::move(done));
            },
            [platform = m_platform](HotKeyRef ref) { return platform->unregisterHotKey(ref); });
    }

    // Registers, has the platform answer, and gives the service's answer (-100 for none).
    qint32 answered(HotKeyService& service, const PromptKeyboardShortcut& shortcut, std::function<void()> action) {
        auto status = std::make_shared<qint32>(-100);
        service.registerHotKey(shortcut, std::move(action), [status](qint32 answer) { *status = answer; });
        if (!m_platform->answerNext()) {
            // Refused before the platform was asked: the answer still comes, in a later turn.
            QCoreApplication::processEvents();
        }
        return *status;
    }

    static void setGeneration(HotKeyService& service, quint32 generation) {
        service.m_registrationGeneration = generation;
    }

private slots:
    void init() {
        m_platform = std::make_shared<FakeHotKeyPlatform>();
        m_platform->holdAnswers = true;
    }

    void pressRunsTheActionInALaterTurnOnly() {
        auto service = makeService();
        int presses = 0;
        QCOMPARE(answered(*service, shortcutA, [&] { ++presses; }), 0);
        QVERIFY(service->isRunning());
        const EventHotKeyID live = m_platform->lastRegisteredID();
        QCOMPARE(live.signature, HotKeyService::signature);
        QCOMPARE(service->activeEventID(), std::optional<quint32>(live.id));
        QCOMPARE(service->activeGeneration(), std::optional<quint64>(live.id));

        m_platform->press(live);
        QCOMPARE(presses, 0); // never inside the platform's dispatch
        QCoreApplication::processEvents();
        QCOMPARE(presses, 1);
    }

    void sameShortcutTwiceUnregistersTheFirst() {
        auto service = makeService();
        int first = 0;
        int second = 0;
        QCOMPARE(answered(*service, shortcutA, [&] { ++first; }), 0);
        const FakeHotKeyPlatform::Call firstCall = m_platform->calls.last();
        QCOMPARE(answered(*service, shortcutA, [&] { ++second; }), 0);
        const FakeHotKeyPlatform::Call secondCall = m_platform->calls.last();

        QCOMPARE(m_platform->kinds(),
                 (QList<Kind>{Kind::install, Kind::registration, Kind::unregistration, Kind::registration}));
        QCOMPARE(m_platform->calls.at(2).ref, firstCall.ref);
        QVERIFY(secondCall.hotKeyID.id != firstCall.hotKeyID.id);

        m_platform->press(firstCall.hotKeyID);
        m_platform->press(secondCall.hotKeyID);
        QCoreApplication::processEvents();
        QCOMPARE(first, 0);
        QCOMPARE(second, 1);
    }

    void failureAfterSuccessLeavesNoHotKey() {
        auto service = makeService();
        int presses = 0;
        QCOMPARE(answered(*service, shortcutA, [&] { ++presses; }), 0);
        const FakeHotKeyPlatform::Call old = m_platform->calls.last();
        m_platform->registerStatuses = {10};
        QCOMPARE(answered(*service, shortcutB, [&] { ++presses; }), 10);
        const FakeHotKeyPlatform::Call failed = m_platform->calls.last();

        QVERIFY(!service->isRunning());
        QCOMPARE(service->activeEventID(), std::nullopt);
        QCOMPARE(m_platform->calls.at(2).kind, Kind::unregistration);
        QCOMPARE(m_platform->calls.at(2).ref, old.ref);
        m_platform->press(old.hotKeyID);
        m_platform->press(failed.hotKeyID);
        QCoreApplication::processEvents();
        QCOMPARE(presses, 0);

        // Nothing is left to unregister at the next attempt.
        QCOMPARE(answered(*service, shortcutA, [&] { ++presses; }), 0);
        QCOMPARE(m_platform->kinds().count(Kind::unregistration), 1);
    }

    void generationsNeverReachZero_data() {
        QTest::addColumn<quint32>("counter");
        QTest::addColumn<quint32>("expected");
        constexpr quint32 largest = std::numeric_limits<quint32>::max();
        QTest::newRow("fresh") << 0u << 2u;
        QTest::newRow("below the top") << largest - 2 << largest;
        QTest::newRow("invalidation reaches the top") << largest - 1 << 1u;
        QTest::newRow("invalidation wraps to zero") << largest << 1u;
    }
    void generationsNeverReachZero() {
        QFETCH(quint32, counter);
        QFETCH(quint32, expected);
        auto service = makeService();
        setGeneration(*service, counter);
        int presses = 0;
        QCOMPARE(answered(*service, shortcutA, [&] { ++presses; }), 0);
        QCOMPARE(m_platform->lastRegisteredID().id, expected);
        QCOMPARE(service->registrationGeneration(), expected);
        m_platform->press({HotKeyService::signature, expected});
        QCoreApplication::processEvents();
        QCOMPARE(presses, 1);
    }

    void foreignPressesRunNothing_data() {
        QTest::addColumn<quint32>("signature");
        QTest::addColumn<qint64>("idOffset");
        QTest::newRow("another signature") << quint32(0x41424344) << qint64(0);
        QTest::newRow("an earlier id") << HotKeyService::signature << qint64(-1);
        QTest::newRow("a later id") << HotKeyService::signature << qint64(1);
    }
    void foreignPressesRunNothing() {
        QFETCH(quint32, signature);
        QFETCH(qint64, idOffset);
        auto service = makeService();
        int presses = 0;
        QCOMPARE(answered(*service, shortcutA, [&] { ++presses; }), 0);
        const EventHotKeyID live = m_platform->lastRegisteredID();
        m_platform->press({signature, quint32(live.id + idOffset)});
        QCoreApplication::processEvents();
        QCOMPARE(presses, 0);
        QVERIFY(service->isRunning());
    }

    void latePressesAreDropped_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("registered again in the same turn") << "register";
        QTest::newRow("invalidated") << "invalidate";
        QTest::newRow("torn down") << "tearDown";
        QTest::newRow("service destroyed") << "destroy";
    }
    void latePressesAreDropped() {
        QFETCH(QString, change);
        auto service = makeService();
        int presses = 0;
        QCOMPARE(answered(*service, shortcutA, [&] { ++presses; }), 0);
        m_platform->press(m_platform->lastRegisteredID());
        if (change == "register") {
            QCOMPARE(answered(*service, shortcutA, [&] { ++presses; }), 0);
        } else if (change == "invalidate") {
            service->invalidateRegistration();
        } else if (change == "tearDown") {
            service->tearDown();
        } else {
            service.reset();
            // The platform no longer calls into the destroyed service.
            QVERIFY(!m_platform->handler);
        }
        QCoreApplication::processEvents();
        QCOMPARE(presses, 0);
    }

    void tearDownUnregistersAndRemovesTheHandler() {
        auto service = makeService();
        QCOMPARE(answered(*service, shortcutA, [] {}), 0);
        const HotKeyRef ref = m_platform->calls.last().ref;
        service->tearDown();
        QCOMPARE(m_platform->kinds(),
                 (QList<Kind>{Kind::install, Kind::registration, Kind::unregistration, Kind::remove}));
        QCOMPARE(m_platform->calls.at(2).ref, ref);
        QVERIFY(!m_platform->handler);
        QVERIFY(!service->isRunning());
    }

    void withoutEventHandlerRegistrationUsesTheHandlersAlone() {
        auto service = makeService(false);
        QCOMPARE(service->eventHandlerStatus(), 0);
        QCOMPARE(answered(*service, shortcutA, [] {}), 0);
        QCOMPARE(m_platform->kinds(), QList<Kind>{Kind::registration});
        QVERIFY(service->isRunning());
    }

    void failedHandlerInstallationBlocksRegistrationUntilItSucceeds() {
        m_platform->installStatus = -1;
        auto service = makeService();
        QCOMPARE(service->eventHandlerStatus(), -1);
        int presses = 0;
        QCOMPARE(answered(*service, shortcutA, [&] { ++presses; }), -1);
        QCOMPARE(m_platform->kinds(), (QList<Kind>{Kind::install, Kind::install}));
        QVERIFY(!service->isRunning());

        m_platform->installStatus = 0;
        QCOMPARE(answered(*service, shortcutA, [&] { ++presses; }), 0);
        QCOMPARE(m_platform->kinds(), (QList<Kind>{Kind::install, Kind::install, Kind::install, Kind::registration}));
        m_platform->press(m_platform->lastRegisteredID());
        QCoreApplication::processEvents();
        QCOMPARE(presses, 1);
    }

    void anActionMayReplaceItsOwnHotKey() {
        auto service = makeService();
        int presses = 0;
        std::function<void()> action = [&] {
            ++presses;
            QCOMPARE(answered(*service, shortcutB, [&] { ++presses; }), 0);
        };
        QCOMPARE(answered(*service, shortcutA, action), 0);
        m_platform->press(m_platform->lastRegisteredID());
        QCoreApplication::processEvents();
        QCOMPARE(presses, 1);
        QCOMPARE(m_platform->calls.last().shortcut, shortcutB);
        m_platform->press(m_platform->lastRegisteredID());
        QCoreApplication::processEvents();
        QCOMPARE(presses, 2);
    }

    void suspensionReleasesTheGrabAndResumeTakesItAgain() {
        auto service = makeService();
        int presses = 0;
        QCOMPARE(answered(*service, shortcutA, [&] { ++presses; }), 0);
        const FakeHotKeyPlatform::Call registered = m_platform->calls.last();

        service->suspend();
        service->suspend(); // a second listener: still one release
        QVERIFY(service->isSuspended());
        QCOMPARE(m_platform->kinds(), (QList<Kind>{Kind::install, Kind::registration, Kind::unregistration}));
        QCOMPARE(m_platform->calls.last().ref, registered.ref);

        service->resume();
        QCOMPARE(m_platform->kinds().count(Kind::registration), 1); // the other listener still holds it
        service->resume();
        QVERIFY(!service->isSuspended());
        QVERIFY(m_platform->answerNext());
        const FakeHotKeyPlatform::Call again = m_platform->calls.last();
        QCOMPARE(again.kind, Kind::registration);
        QCOMPARE(again.shortcut, shortcutA);
        QCOMPARE(again.hotKeyID, registered.hotKeyID); // the same registration, grabbed again
        QVERIFY(service->isRunning());
        m_platform->press(again.hotKeyID);
        QCoreApplication::processEvents();
        QCOMPARE(presses, 1);

        // The grab taken again is the one released at the next change.
        QCOMPARE(answered(*service, shortcutB, [] {}), 0);
        QCOMPARE(m_platform->calls.at(m_platform->calls.size() - 2).kind, Kind::unregistration);
        QCOMPARE(m_platform->calls.at(m_platform->calls.size() - 2).ref, again.ref);
        service->resume(); // unmatched: nothing
        QCOMPARE(m_platform->calls.last().shortcut, shortcutB);
    }

    void aRegistrationWhileSuspendedIsCheckedThenHeldBack() {
        auto service = makeService();
        int presses = 0;
        QCOMPARE(answered(*service, shortcutA, [] {}), 0);
        service->suspend();
        const qsizetype before = m_platform->calls.size();

        m_platform->registerStatuses = {10};
        QCOMPARE(answered(*service, shortcutB, [&] { ++presses; }), 10); // the platform's real answer
        QCOMPARE(answered(*service, shortcutB, [&] { ++presses; }), 0);
        QCOMPARE(m_platform->kinds().mid(before),
                 (QList<Kind>{Kind::registration, Kind::registration, Kind::unregistration}));

        service->resume();
        QVERIFY(m_platform->answerNext());
        const FakeHotKeyPlatform::Call grabbed = m_platform->calls.last();
        QCOMPARE(grabbed.kind, Kind::registration);
        QCOMPARE(grabbed.shortcut, shortcutB);
        m_platform->press(grabbed.hotKeyID);
        QCoreApplication::processEvents();
        QCOMPARE(presses, 1);
    }

    void aFailedResumeLeavesNoHotKeyAndSaysSo() {
        auto service = makeService();
        int presses = 0;
        QCOMPARE(answered(*service, shortcutA, [&] { ++presses; }), 0);
        const EventHotKeyID id = m_platform->lastRegisteredID();
        QSignalSpy failed(service.get(), &HotKeyService::resumeFailed);
        service->suspend();
        m_platform->registerStatuses = {10}; // another client took the combination meanwhile
        service->resume();
        QCOMPARE(failed.size(), 0);
        QVERIFY(m_platform->answerNext());
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toInt(), 10);
        QCOMPARE(service->lastResumeStatus(), 10);
        QVERIFY(!service->isRunning());
        m_platform->press(id);
        QCoreApplication::processEvents();
        QCOMPARE(presses, 0);
    }

    // What the platform grants after the registration was overtaken is taken back at once, and
    // the overtaken request hears nothing. The platform is asked one registration at a time: the
    // request that overtook waits for the answer, so that the desktop never holds the key twice.
    void anOvertakenRegistrationIsTakenBackWhenGranted_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("another registration") << "register";
        QTest::newRow("invalidated") << "invalidate";
        QTest::newRow("torn down") << "tearDown";
    }
    void anOvertakenRegistrationIsTakenBackWhenGranted() {
        QFETCH(QString, change);
        auto service = makeService();
        int presses = 0;
        int answers = 0;
        service->registerHotKey(
            shortcutA, [&] { ++presses; }, [&](qint32) { ++answers; });
        QVERIFY(service->isRegistering());
        QVERIFY(!service->isRunning());
        const FakeHotKeyPlatform::Call overtaken = m_platform->calls.last();
        std::optional<qint32> laterAnswer;
        if (change == "register") {
            service->registerHotKey(
                shortcutB, [] {}, [&](qint32 status) { laterAnswer = status; });
            QCOMPARE(m_platform->kinds().count(Kind::registration), 1);
        } else if (change == "invalidate") {
            service->invalidateRegistration();
        } else {
            service->tearDown();
        }
        QVERIFY(m_platform->answerNext());
        QCOMPARE(answers, 0);
        m_platform->press(overtaken.hotKeyID);
        QCoreApplication::processEvents();
        QCOMPARE(presses, 0);
        QList<Kind> expected{Kind::install, Kind::registration, Kind::unregistration};
        if (change == "tearDown") {
            expected = {Kind::install, Kind::registration, Kind::remove, Kind::unregistration};
        }
        if (change == "register") {
            expected.append(Kind::registration);
        }
        QCOMPARE(m_platform->kinds(), expected);
        QCOMPARE(m_platform->calls.at(expected.indexOf(Kind::unregistration)).ref, overtaken.ref);
        if (change == "register") {
            QCOMPARE(m_platform->calls.last().shortcut, shortcutB);
            QVERIFY(service->isRegistering());
            QVERIFY(m_platform->answerNext());
            QCOMPARE(laterAnswer, std::optional<qint32>(0));
            QVERIFY(service->isRunning());
            QCOMPARE(service->activeEventID(), std::optional<quint32>(m_platform->lastRegisteredID().id));
        } else {
            QVERIFY(!service->isRegistering());
            QVERIFY(!service->isRunning());
        }
    }

    // A grab asked for at a resume that lands after the next suspension began is released, and
    // the resume after that asks again.
    void aResumedGrabLandingInANewSuspensionIsReleased() {
        auto service = makeService();
        int presses = 0;
        QCOMPARE(answered(*service, shortcutA, [&] { ++presses; }), 0);
        service->suspend();
        service->resume();
        service->suspend();
        service->resume(); // the first grab is still on its way: not asked twice
        QCOMPARE(m_platform->kinds().count(Kind::registration), 2);
        service->suspend();
        QVERIFY(m_platform->answerNext());
        const FakeHotKeyPlatform::Call landed = m_platform->calls.at(m_platform->calls.size() - 2);
        QCOMPARE(landed.kind, Kind::registration);
        QCOMPARE(m_platform->calls.last().kind, Kind::unregistration);
        QCOMPARE(m_platform->calls.last().ref, landed.ref);
        service->resume();
        QCOMPARE(m_platform->kinds().count(Kind::registration), 3);
        QVERIFY(m_platform->answerNext());
        QVERIFY(service->isRunning());
        m_platform->press(m_platform->lastRegisteredID());
        QCoreApplication::processEvents();
        QCOMPARE(presses, 1);
    }

    // A desktop that does not answer: at the time limit the registration is given up as
    // unanswered, and the next one is asked for at once rather than behind it. The answer that
    // comes after all is taken back; when nothing was asked for since, the owner is asked once to
    // register again, the desktop answering now.
    void anUnansweredRegistrationIsGivenUpAtTheTimeLimit_data() {
        QTest::addColumn<bool>("askedAgainMeanwhile");
        QTest::newRow("nothing asked for since") << false;
        QTest::newRow("another registration since") << true;
    }
    void anUnansweredRegistrationIsGivenUpAtTheTimeLimit() {
        QFETCH(bool, askedAgainMeanwhile);
        auto clock = std::make_shared<ManualClock>();
        auto scheduler = std::make_shared<ManualScheduler>(clock);
        auto service = makeService();
        service->setScheduler(scheduler);
        QSignalSpy askedToRegister(service.get(), &HotKeyService::backendAvailabilityChanged);
        std::optional<qint32> answer;
        service->registerHotKey(
            shortcutA, [] {}, [&](qint32 status) { answer = status; });
        const FakeHotKeyPlatform::Call unanswered = m_platform->calls.last();
        scheduler->advance(HotKeyService::registrationTimeLimit - std::chrono::milliseconds(1));
        QVERIFY(!answer);
        QVERIFY(service->isRegistering());
        scheduler->advance(std::chrono::milliseconds(1));
        QCOMPARE(answer, std::optional<qint32>(HotKeyStatusCodes::noAnswer));
        QVERIFY(!service->isRegistering());
        QVERIFY(!service->isRunning());

        int presses = 0;
        std::optional<qint32> nextAnswer;
        if (askedAgainMeanwhile) {
            service->registerHotKey(
                shortcutB, [&] { ++presses; }, [&](qint32 status) { nextAnswer = status; });
            QCOMPARE(m_platform->kinds().count(Kind::registration), 2);
        }
        // The late answer grants the first: it is taken back at once.
        QVERIFY(m_platform->answerNext());
        QCOMPARE(m_platform->calls.last().kind, Kind::unregistration);
        QCOMPARE(m_platform->calls.last().ref, unanswered.ref);
        QCOMPARE(answer, std::optional<qint32>(HotKeyStatusCodes::noAnswer));
        QCOMPARE(askedToRegister.size(), askedAgainMeanwhile ? 0 : 1);
        m_platform->press(unanswered.hotKeyID);
        if (askedAgainMeanwhile) {
            QVERIFY(m_platform->answerNext());
            QCOMPARE(nextAnswer, std::optional<qint32>(0));
            m_platform->press(m_platform->lastRegisteredID());
        }
        QCoreApplication::processEvents();
        QCOMPARE(presses, askedAgainMeanwhile ? 1 : 0);
        QCOMPARE(scheduler->pendingCount(), 0);
    }

    // While the desktop asks the user to confirm the shortcut, the limit waits for them.
    void theTimeLimitWaitsWhileTheUserIsAsked() {
        auto clock = std::make_shared<ManualClock>();
        auto scheduler = std::make_shared<ManualScheduler>(clock);
        auto service = makeService();
        service->setScheduler(scheduler);
        bool asking = true;
        service->setAskingUserFunction([&asking] { return asking; });
        std::optional<qint32> answer;
        service->registerHotKey(
            shortcutA, [] {}, [&](qint32 status) { answer = status; });
        scheduler->advance(HotKeyService::registrationTimeLimit * 5);
        QVERIFY(!answer);
        QVERIFY(service->isRegistering());
        asking = false;
        scheduler->advance(HotKeyService::registrationTimeLimit);
        QCOMPARE(answer, std::optional<qint32>(HotKeyStatusCodes::noAnswer));
    }

    // The grab taken again after a suspension is held to the same limit: the service says it
    // failed, and a late grant is released.
    void anUnansweredResumeFails() {
        auto clock = std::make_shared<ManualClock>();
        auto scheduler = std::make_shared<ManualScheduler>(clock);
        auto service = makeService();
        service->setScheduler(scheduler);
        QSignalSpy failed(service.get(), &HotKeyService::resumeFailed);
        QCOMPARE(answered(*service, shortcutA, [] {}), 0);
        service->suspend();
        service->resume();
        const FakeHotKeyPlatform::Call grab = m_platform->calls.last();
        QCOMPARE(grab.kind, Kind::registration);
        scheduler->advance(HotKeyService::registrationTimeLimit);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.constFirst().constFirst().value<qint32>(), HotKeyStatusCodes::noAnswer);
        QVERIFY(!service->isRunning());
        QVERIFY(m_platform->answerNext());
        QCOMPARE(m_platform->calls.last().kind, Kind::unregistration);
        QCOMPARE(m_platform->calls.last().ref, grab.ref);
    }

    // The platform's answer for a service that is gone reaches nothing.
    void anAnswerAfterTheServiceIsGoneDoesNothing() {
        auto service = makeService();
        int answers = 0;
        service->registerHotKey(
            shortcutA, [] {}, [&](qint32) { ++answers; });
        service.reset();
        QVERIFY(m_platform->answerNext());
        QCOMPARE(answers, 0);
    }

    void nothingIsGrabbedAgainAfterTearDownOrWithoutARegistration() {
        auto service = makeService();
        service->suspend();
        service->resume();
        QCOMPARE(m_platform->kinds(), QList<Kind>{Kind::install});

        QCOMPARE(answered(*service, shortcutA, [] {}), 0);
        service->suspend();
        service->tearDown();
        service->resume();
        QCOMPARE(m_platform->kinds().count(Kind::registration), 1);
    }
};

QTEST_GUILESS_MAIN(TestHotKeyService)
#include "tst_hotkeyservice.moc"
