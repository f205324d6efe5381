/*
 * Drives the X11 hot-key backend and the platform hot-key service with no X connection, expecting
 * every call to answer with the no-display status, and checks the modifier masks that lockVariants
 * builds.
 */
#include "app/HotKeyService.h"
#include "AwaitAnswer.h"
#include "platform/x11/X11HotKeyBackend.h"

#include <QGuiApplication>
#include <QTest>

// Runs under the offscreen platform, where Qt has no X connection.
class X11HotKeyBackendTest : public QObject {
    Q_OBJECT

private slots:
    void withoutAnXConnectionEverythingFails() {
        // The checks below hold only when Qt is not on xcb, so a run with an X connection fails
        // here first.
        QVERIFY(QGuiApplication::platformName() != QLatin1String("xcb"));
        X11HotKeyBackend backend;
        QVERIFY(!backend.isAvailable());
        QCOMPARE(backend.installEventHandler([](const EventHotKeyID&) {}), X11HotKeyBackend::noDisplayStatus);
        bool answered = false;
        // The completion must come in a later event-loop turn: answered stays false right after
        // the call, and QTRY_VERIFY spins the loop until it flips.
        backend.registerHotKey(PromptKeyboardShortcut::defaultTogglePanel(), {HotKeyService::signature, 1},
                               [&](qint32 status, std::optional<HotKeyRef> ref) {
                                   answered = true;
                                   QCOMPARE(status, X11HotKeyBackend::noDisplayStatus);
                                   QVERIFY(!ref);
                               });
        QVERIFY(!answered); // never inside the call
        QTRY_VERIFY(answered);
        QCOMPARE(backend.unregisterHotKey(1), X11HotKeyBackend::noDisplayStatus);
    }

    void theServiceReportsTheFailure() {
        // The service's registration answer is expected to be the backend's noDisplayStatus, after
        // which the service reports that it is not running; tearDown is still called.
        auto service = HotKeyService::createPlatformService();
        QCOMPARE(awaitAnswer<qint32>([&](std::function<void(qint32)> done) {
                     service->registerHotKey(
                         PromptKeyboardShortcut::defaultTogglePanel(), [] {}, std::move(done));
                 }),
                 std::optional<qint32>(X11HotKeyBackend::noDisplayStatus));
        QVERIFY(!service->isRunning());
        service->tearDown();
    }

    void lockVariants_data() {
        QTest::addColumn<quint16>("modifiers");
        QTest::addColumn<quint16>("numLock");
        QTest::addColumn<QList<quint16>>("masks");
        // Expected masks add the 0x2 bit and the num lock mask to the modifiers in every
        // combination: 0x41 with num lock 0x10 gives 0x41, 0x43, 0x51, 0x53; a zero num lock mask
        // adds only the 0x2 variant.
        QTest::newRow("super shift, num lock on mod2")
            << quint16(0x41) << quint16(0x10) << QList<quint16>{0x41, 0x43, 0x51, 0x53};
        QTest::newRow("no num lock key") << quint16(0x41) << quint16(0) << QList<quint16>{0x41, 0x43};
        QTest::newRow("no modifiers") << quint16(0) << quint16(0x10) << QList<quint16>{0x0, 0x2, 0x10, 0x12};
    }
    void lockVariants() {
        QFETCH(quint16, modifiers);
        QFETCH(quint16, numLock);
        QFETCH(QList<quint16>, masks);
        QCOMPARE(X11HotKeyBackend::lockVariants(modifiers, numLock), masks);
    }
};

QTEST_MAIN(X11HotKeyBackendTest)
#include "tst_x11hotkeybackend.moc"
