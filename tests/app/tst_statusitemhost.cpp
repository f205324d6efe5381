#include "app/StatusItemHost.h"

#include "FakeStatusNotifierWatcher.h"
#include "PrivateSessionBus.h"

#include "platform/tray/StatusNotifierTypes.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <memory>

Q_DECLARE_METATYPE(StatusItemMenuCommand)

// The status item over a private session bus, with the test as the tray host (no X server here, so
// no XEmbed tray: an icon where a status-notifier host runs, else the capsule).
class StatusItemHostTest : public QObject {
    Q_OBJECT

    PrivateBusFixture m_bus;
    QDBusConnection m_host{QString()};

    QDBusMessage call(const QString& service, const QString& path, const QString& interface, const QString& member,
                      const QVariantList& arguments = {}) {
        return PrivateSessionBus::callServingEvents(m_host, service, path, interface, member, arguments);
    }
    // The one item the watcher holds, once it was registered.
    static QString registeredItem(const FakeStatusNotifierWatcher& watcher) {
        return watcher.registeredItems.isEmpty() ? QString() : watcher.registeredItems.last();
    }
    bool nameOwned(const QString& name) {
        return call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"), {name})
            .arguments()
            .value(0)
            .toBool();
    }
    // Exactly one of icon and capsule.
    static bool showsOne(const StatusItemHost& item) { return item.usesTray() != (item.capsule() != nullptr); }

private slots:
    void initTestCase() {
        registerStatusNotifierTypes();
        QVERIFY2(m_bus.start(), qPrintable(m_bus.error()));
        // The item talks on the session bus: this test's own, set before anything connects to one.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
        m_host = m_bus.app();
    }

    void cleanupTestCase() {
        QDBusConnection::disconnectFromBus(QDBusConnection::sessionBus().name());
        m_bus.stop();
    }

    void followsHostsComingAndGoing() {
        auto watcher = std::make_unique<FakeStatusNotifierWatcher>(m_bus.address(), true);
        StatusItemHost item{DesktopSession()};
        QSignalSpy presented(&item, &StatusItemHosting::presented);
        // It stands once the host has the item: the start builds the rest of the app then.
        QVERIFY(!item.isPresented());
        QTRY_VERIFY_WITH_TIMEOUT(!registeredItem(*watcher).isEmpty(), 10000);
        QTRY_VERIFY(item.usesTray());
        QVERIFY(showsOne(item));
        // The item follows its registration one event later.
        QTRY_VERIFY(item.isPresented());
        QCOMPARE(presented.size(), 1);
        const QString first = registeredItem(*watcher);

        // The host goes: the capsule comes back and the item leaves the bus.
        watcher->setHostRegistered(false);
        QTRY_VERIFY(item.capsule() != nullptr);
        QVERIFY(showsOne(item));
        QTRY_VERIFY(!nameOwned(first));

        // A host again: a new item, and no capsule.
        watcher->setHostRegistered(true);
        QTRY_COMPARE(watcher->registeredItems.size(), 2);
        QTRY_VERIFY(item.capsule() == nullptr);
        QVERIFY(showsOne(item));
        // Said once, however often the item changes kind.
        QCOMPARE(presented.size(), 1);

        // The watcher ends with its host (the panel quit), then another panel starts.
        watcher.reset();
        QTRY_VERIFY(item.capsule() != nullptr);
        QVERIFY(showsOne(item));
        watcher = std::make_unique<FakeStatusNotifierWatcher>(m_bus.address(), true);
        QTRY_VERIFY_WITH_TIMEOUT(!registeredItem(*watcher).isEmpty(), 10000);
        QTRY_VERIFY(item.capsule() == nullptr);
        QVERIFY(showsOne(item));
    }

    void aHostThatRefusesTheItemLeavesTheCapsule() {
        FakeStatusNotifierWatcher watcher(m_bus.address(), true);
        watcher.refusesItems = true;
        StatusItemHost item{DesktopSession()};
        QSignalSpy presented(&item, &StatusItemHosting::presented);
        QTRY_VERIFY(item.capsule() != nullptr);
        QVERIFY(showsOne(item));
        // The capsule stands once it has drawn its first frame, named after the app until the
        // app's first presentation comes.
        QTRY_COMPARE(presented.size(), 1);
        QVERIFY(item.isPresented());
        QCOMPARE(item.capsule()->accessibleName(), QCoreApplication::applicationName());
        item.apply(StatusItemPresentation::make(3, AppLanguage::english));
        QCOMPARE(item.capsule()->accessibleName(),
                 QStringLiteral("Orris Hollows: 3 prompts for what you are working on"));
    }

    void clicksAndMenuRowsReachTheController() {
        FakeStatusNotifierWatcher watcher(m_bus.address(), true);
        StatusItemHost item{DesktopSession()};
        item.apply(StatusItemPresentation::make(3, AppLanguage::english));
        QTRY_VERIFY_WITH_TIMEOUT(!registeredItem(watcher).isEmpty(), 10000);
        const QString service = registeredItem(watcher);
        QSignalSpy clicked(&item, &StatusItemHosting::clicked);
        QSignalSpy chosen(&item, &StatusItemHosting::menuCommandChosen);

        // A click opens the panel under the point the host gave; swaybar's right click asks for
        // our own menu there. The host never says where the icon is: the point goes with the click
        // alone, and the item's frame stays unknown after it.
        call(service, QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"),
             QStringLiteral("Activate"), {600, 13});
        QTRY_COMPARE(clicked.size(), 1);
        QCOMPARE(clicked.at(0).at(0).value<Qt::MouseButton>(), Qt::LeftButton);
        QCOMPARE(clicked.at(0).at(1).toRect(), QRect(581, 1, 38, 24));
        QCOMPARE(item.anchorRect(), QRect());
        QVERIFY(!item.reportsPointerLeaving());
        call(service, QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"),
             QStringLiteral("ContextMenu"), {1200, 780});
        QTRY_COMPARE(clicked.size(), 2);
        QCOMPARE(clicked.at(1).at(0).value<Qt::MouseButton>(), Qt::RightButton);
        QCOMPARE(clicked.at(1).at(1).toRect(), QRect(1181, 768, 38, 24));
        QCOMPARE(item.anchorRect(), QRect());

        // The host draws the menu from the exported rows and sends the click on the last one.
        const QDBusMessage layout = call(service, QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"),
                                         QStringLiteral("GetLayout"), {0, -1, QStringList()});
        const auto root = qdbus_cast<DBusMenuLayoutItem>(layout.arguments().value(1).value<QDBusArgument>());
        QStringList labels;
        for (const DBusMenuLayoutItem& child : root.children) {
            labels << child.properties.value(QStringLiteral("label")).toString();
        }
        QCOMPARE(labels, (QStringList{"Open Orris Hollows", "Manage Workspaces…", "Settings…", "Welcome Guide…",
                                      "Reload Prompt Files", QString(), "Quit Orris Hollows"}));
        call(service, QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"),
             {root.children.last().id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
        QTRY_COMPARE(chosen.size(), 1);
        QCOMPARE(chosen.at(0).at(0).value<StatusItemMenuCommand>(), StatusItemMenuCommand::quit);
        QCOMPARE(clicked.size(), 2);
    }
};

QTEST_MAIN(StatusItemHostTest)
#include "tst_statusitemhost.moc"
