#include "platform/tray/StatusNotifierHostWatcher.h"

#include "FakeStatusNotifierWatcher.h"
#include "PrivateSessionBus.h"

#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using State = StatusNotifierHostWatcher::State;

class StatusNotifierHostWatcherTest : public PrivateBusTestCase {
    Q_OBJECT

private slots:
    void followsHostsAndWatchersInAnyOrder() {
        StatusNotifierHostWatcher hosts(m_app);
        QCOMPARE(hosts.state(), State::unknown);
        QTRY_COMPARE(hosts.state(), State::absent);

        // A watcher with a host appears; the host goes and comes back; the watcher ends.
        auto watcher = std::make_unique<FakeStatusNotifierWatcher>(m_bus.address(), true);
        QTRY_COMPARE(hosts.state(), State::present);
        watcher->setHostRegistered(false);
        QTRY_COMPARE(hosts.state(), State::absent);
        watcher->setHostRegistered(true);
        QTRY_COMPARE(hosts.state(), State::present);
        watcher.reset();
        QTRY_COMPARE(hosts.state(), State::absent);

        // A watcher without a host, which gets one later.
        watcher = std::make_unique<FakeStatusNotifierWatcher>(m_bus.address(), false);
        QTRY_VERIFY(watcher->hostReads > 0);
        QCOMPARE(hosts.state(), State::absent);
        watcher->setHostRegistered(true);
        QTRY_COMPARE(hosts.state(), State::present);
    }

    void startsPresentWhenAHostRuns() {
        FakeStatusNotifierWatcher watcher(m_bus.address(), true);
        StatusNotifierHostWatcher hosts(m_app);
        QSignalSpy changes(&hosts, &StatusNotifierHostWatcher::stateChanged);
        QTRY_COMPARE(hosts.state(), State::present);
        QCOMPARE(changes.size(), 1);
    }

    void believesOnlyTheWatcher() {
        FakeStatusNotifierWatcher watcher(m_bus.address(), false);
        StatusNotifierHostWatcher hosts(m_app);
        QTRY_COMPARE(hosts.state(), State::absent);
        // A stranger announces a host: that is not even read. The watcher's own announcement,
        // after it, is, and is the one read that follows.
        QDBusConnection stranger = m_bus.connect();
        const int reads = watcher.hostReads;
        stranger.send(QDBusMessage::createSignal(QStringLiteral("/StatusNotifierWatcher"),
                                                 QStringLiteral("org.kde.StatusNotifierWatcher"),
                                                 QStringLiteral("StatusNotifierHostRegistered")));
        // Answered once the bus has passed the signal on.
        QCOMPARE(stranger
                     .call(QDBusMessage::createMethodCall(
                         QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                         QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")))
                     .type(),
                 QDBusMessage::ReplyMessage);
        watcher.setHostRegistered(true);
        QTRY_COMPARE(hosts.state(), State::present);
        QCOMPARE(watcher.hostReads, reads + 1);
        PrivateSessionBus::disconnect(stranger);
    }

    void unreadableAnswersKeepTheLastGoodState() {
        // No good answer yet: unreadable, which the app shows as the capsule.
        auto watcher = std::make_unique<FakeStatusNotifierWatcher>(m_bus.address(), QStringLiteral("yes"));
        StatusNotifierHostWatcher hosts(m_app);
        QTRY_COMPARE(hosts.state(), State::unreadable);
        watcher->setHostRegistered(true);
        QTRY_COMPARE(hosts.state(), State::present);
        // A garbled answer after a good one changes nothing.
        const int reads = watcher->hostReads;
        watcher->setHostRegistered(QVariant::fromValue(QStringList{QStringLiteral("x")}));
        QTRY_COMPARE(watcher->hostReads, reads + 1);
        QCoreApplication::processEvents();
        QCOMPARE(hosts.state(), State::present);
        // But a watcher that ends takes its hosts with it.
        watcher.reset();
        QTRY_COMPARE(hosts.state(), State::absent);
    }

    void withoutABusThereIsNoHost() {
        StatusNotifierHostWatcher hosts(QDBusConnection(QStringLiteral("never-connected")));
        QCOMPARE(hosts.state(), State::absent);
    }
};

QTEST_MAIN(StatusNotifierHostWatcherTest)
#include "tst_statusnotifierhostwatcher.moc"
