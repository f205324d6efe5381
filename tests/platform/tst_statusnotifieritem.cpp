#include "platform/tray/StatusNotifierItem.h"

#include "FakeStatusNotifierWatcher.h"
#include "PrivateSessionBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

#include <climits>
#include <memory>

namespace {

const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Counts a signal seen on the bus.
class BusSignalCounter final : public QObject {
    Q_OBJECT
public:
    int count = 0;
    QList<QVariant> lastArguments;
public slots:
    void seen(const QDBusMessage& message) {
        ++count;
        lastArguments = message.arguments();
    }
};

QImage filledImage(int size, QColor colour) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// One event of a grouped call, (isvu).
struct MenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};

QDBusArgument& operator<<(QDBusArgument& argument, const MenuEvent& event) {
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, MenuEvent& event) {
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

template <typename T> T fromArgument(const QVariant& value) {
    return qdbus_cast<T>(value.value<QDBusArgument>());
}

} // namespace

Q_DECLARE_METATYPE(MenuEvent)

class StatusNotifierItemTest : public QObject {
    Q_OBJECT

    PrivateBusFixture m_bus;
    // The app's connection, where the item lives, and the host's, from which the test calls it.
    QDBusConnection m_app{QString()};
    QDBusConnection m_host{QString()};

    // A call from the host's side, answered while the event loop runs (the item lives on this thread).
    QDBusMessage call(const QString& service, const QString& path, const QString& interface, const QString& member,
                      const QVariantList& arguments = {}) {
        return PrivateSessionBus::callServingEvents(m_host, service, path, interface, member, arguments);
    }
    QString nameOwner(const QString& name) {
        const QDBusMessage reply = call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"), {name});
        return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().at(0).toString() : QString();
    }
    std::unique_ptr<StatusNotifierItem> makeItem() {
        return std::make_unique<StatusNotifierItem>(m_app, QStringLiteral("orris-test"), QStringLiteral("Orris"));
    }

private slots:
    void initTestCase() {
        qDBusRegisterMetaType<MenuEvent>();
        qDBusRegisterMetaType<QList<MenuEvent>>();
        registerStatusNotifierTypes();
        QVERIFY2(m_bus.start(), qPrintable(m_bus.error()));
        m_app = m_bus.app();
        m_host = m_bus.connect();
        QVERIFY(m_host.isConnected());
    }

    void cleanupTestCase() { m_bus.stop(); }

    void registersWithEachWatcherThatAppears() {
        auto item = makeItem();
        QVERIFY(item->serviceName().startsWith(QStringLiteral("org.kde.StatusNotifierItem-")));
        // Its own name, on its own connection, before any watcher runs.
        QTRY_COMPARE_WITH_TIMEOUT(nameOwner(item->serviceName()), m_app.baseService(), 10000);
        QCOMPARE(item->registration(), StatusNotifierItem::Registration::pending);

        // The item's first attempt may still be on its way when the watcher starts, and reach it
        // beside the one the watcher's arrival sets off: registering twice is harmless.
        const auto distinct = [](QStringList list) {
            list.removeDuplicates();
            return list;
        };
        auto watcher = std::make_unique<FakeStatusNotifierWatcher>(m_bus.address());
        QVERIFY(watcher->isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(item->isRegistered(), 10000);
        QCOMPARE(distinct(watcher->registeredItems), QStringList{item->serviceName()});
        QCOMPARE(distinct(watcher->registeringSenders), QStringList{m_app.baseService()});

        // The watcher restarts (a panel that crashed and came back): the item registers again.
        QSignalSpy registration(item.get(), &StatusNotifierItem::registrationChanged);
        watcher.reset();
        QTRY_COMPARE_WITH_TIMEOUT(item->registration(), StatusNotifierItem::Registration::pending, 10000);
        watcher = std::make_unique<FakeStatusNotifierWatcher>(m_bus.address());
        QTRY_COMPARE_WITH_TIMEOUT(watcher->registeredItems, QStringList{item->serviceName()}, 10000);
        QTRY_VERIFY(item->isRegistered());
        QCOMPARE(registration.size(), 2);

        // An item that goes gives its name back, so the watcher drops it.
        const QString name = item->serviceName();
        item.reset();
        QTRY_COMPARE_WITH_TIMEOUT(nameOwner(name), QString(), 10000);
    }

    void answersItemProperties() {
        FakeStatusNotifierWatcher watcher(m_bus.address());
        auto item = makeItem();
        QTRY_VERIFY_WITH_TIMEOUT(item->isRegistered(), 10000);
        item->setIcon({filledImage(16, QColor(0x11, 0x22, 0x33, 0x44)), QImage(), filledImage(32, Qt::red)});
        item->setToolTip(QStringLiteral("Orris, 3 prompts"), QStringLiteral("Click to open"));

        const QDBusMessage all = call(item->serviceName(), QStringLiteral("/StatusNotifierItem"), propertiesInterface,
                                      QStringLiteral("GetAll"), {itemInterface});
        QCOMPARE(all.type(), QDBusMessage::ReplyMessage);
        const QVariantMap properties = fromArgument<QVariantMap>(all.arguments().at(0));
        QCOMPARE(properties.value(QStringLiteral("Category")).toString(), QStringLiteral("ApplicationStatus"));
        QCOMPARE(properties.value(QStringLiteral("Id")).toString(), QStringLiteral("orris-test"));
        QCOMPARE(properties.value(QStringLiteral("Title")).toString(), QStringLiteral("Orris"));
        QCOMPARE(properties.value(QStringLiteral("Status")).toString(), QStringLiteral("Active"));
        QCOMPARE(properties.value(QStringLiteral("ItemIsMenu")), QVariant(false));
        QCOMPARE(properties.value(QStringLiteral("Menu")).value<QDBusObjectPath>().path(), QStringLiteral("/MenuBar"));

        // The pictures that were not empty, ARGB in network byte order.
        const auto pixmaps = fromArgument<QList<StatusNotifierPixmap>>(properties.value(QStringLiteral("IconPixmap")));
        QCOMPARE(pixmaps.size(), 2);
        QCOMPARE(pixmaps.at(0).width, 16);
        QCOMPARE(pixmaps.at(0).height, 16);
        QCOMPARE(pixmaps.at(0).data.size(), 16 * 16 * 4);
        QCOMPARE(pixmaps.at(0).data.left(4), QByteArray("\x44\x11\x22\x33"));
        QCOMPARE(pixmaps.at(1).width, 32);
        QCOMPARE(pixmaps.at(1).data.left(4), QByteArray("\xff\xff\x00\x00", 4));

        const auto toolTip = fromArgument<StatusNotifierToolTip>(properties.value(QStringLiteral("ToolTip")));
        QCOMPARE(toolTip.title, QStringLiteral("Orris, 3 prompts"));
        QCOMPARE(toolTip.text, QStringLiteral("Click to open"));

        // One property alone, and the signal that tells hosts to read the tool tip again.
        const QDBusMessage one = call(item->serviceName(), QStringLiteral("/StatusNotifierItem"), propertiesInterface,
                                      QStringLiteral("Get"), {itemInterface, QStringLiteral("Title")});
        QCOMPARE(one.arguments().at(0).value<QDBusVariant>().variant().toString(), QStringLiteral("Orris"));
        BusSignalCounter newToolTip;
        QVERIFY(m_host.connect(item->serviceName(), QStringLiteral("/StatusNotifierItem"), itemInterface,
                               QStringLiteral("NewToolTip"), &newToolTip, SLOT(seen(QDBusMessage))));
        item->setToolTip(QStringLiteral("Orris, 4 prompts"), QStringLiteral("Click to open"));
        QTRY_COMPARE(newToolTip.count, 1);
        m_host.disconnect(item->serviceName(), QStringLiteral("/StatusNotifierItem"), itemInterface,
                          QStringLiteral("NewToolTip"), &newToolTip, SLOT(seen(QDBusMessage)));
    }

    void pointerCallsAreReported_data() {
        QTest::addColumn<QString>("member");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<bool>("menu");
        QTest::addColumn<QPoint>("reported");
        QTest::newRow("activate") << "Activate" << 200 << 12 << false << QPoint(200, 12);
        QTest::newRow("middle click") << "SecondaryActivate" << 5 << 790 << false << QPoint(5, 790);
        QTest::newRow("menu from a host without one") << "ContextMenu" << 1270 << 790 << true << QPoint(1270, 790);
        QTest::newRow("far off screen") << "Activate" << INT_MIN << INT_MAX << false << QPoint(-(1 << 20), 1 << 20);
    }

    void pointerCallsAreReported() {
        QFETCH(QString, member);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(bool, menu);
        QFETCH(QPoint, reported);
        FakeStatusNotifierWatcher watcher(m_bus.address());
        auto item = makeItem();
        QTRY_VERIFY_WITH_TIMEOUT(item->isRegistered(), 10000);
        QSignalSpy activated(item.get(), &StatusNotifierItem::activated);
        QSignalSpy menuRequested(item.get(), &StatusNotifierItem::contextMenuRequested);

        const QDBusMessage reply =
            call(item->serviceName(), QStringLiteral("/StatusNotifierItem"), itemInterface, member, {x, y});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QSignalSpy& expected = menu ? menuRequested : activated;
        QTRY_COMPARE(expected.size(), 1);
        QCOMPARE(expected.at(0).at(0).toPoint(), reported);
        QCOMPARE((menu ? activated : menuRequested).size(), 0);
    }

    void exportedMenuCarriesRowsAndRunsClicks() {
        FakeStatusNotifierWatcher watcher(m_bus.address());
        auto item = makeItem();
        QTRY_VERIFY_WITH_TIMEOUT(item->isRegistered(), 10000);
        BusSignalCounter layoutUpdated;
        QVERIFY(m_host.connect(item->serviceName(), QStringLiteral("/MenuBar"), menuInterface,
                               QStringLiteral("LayoutUpdated"), &layoutUpdated, SLOT(seen(QDBusMessage))));
        item->setMenuRows(
            {{QStringLiteral("Open"), false}, {QStringLiteral("Reload_Files"), false}, {QStringLiteral("Quit"), true}});
        QTRY_COMPARE(layoutUpdated.count, 1);

        const QDBusMessage reply = call(item->serviceName(), QStringLiteral("/MenuBar"), menuInterface,
                                        QStringLiteral("GetLayout"), {0, -1, QStringList()});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(reply.signature(), QStringLiteral("u(ia{sv}av)"));
        QCOMPARE(reply.arguments().at(0).toUInt(), layoutUpdated.lastArguments.at(0).toUInt());
        const auto root = fromArgument<DBusMenuLayoutItem>(reply.arguments().at(1));
        QCOMPARE(root.id, 0);
        QCOMPARE(root.properties.value(QStringLiteral("children-display")).toString(), QStringLiteral("submenu"));
        QStringList shape;
        for (const DBusMenuLayoutItem& child : root.children) {
            shape << (child.properties.value(QStringLiteral("type")).toString() == QLatin1String("separator")
                          ? QStringLiteral("-")
                          : child.properties.value(QStringLiteral("label")).toString());
        }
        // The underscore is doubled: a single one would mark an access key.
        QCOMPARE(shape, (QStringList{"Open", "Reload__Files", "-", "Quit"}));
        const int quitId = root.children.last().id;

        // Only the properties asked for, of the ids that exist, each once, however many were asked.
        QList<int> ids(200000, quitId);
        ids << 4242;
        const QDBusMessage group =
            call(item->serviceName(), QStringLiteral("/MenuBar"), menuInterface, QStringLiteral("GetGroupProperties"),
                 {QVariant::fromValue(ids), QStringList{QStringLiteral("label")}});
        const auto items = fromArgument<QList<DBusMenuItemProperties>>(group.arguments().at(0));
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.at(0).properties, (QVariantMap{{QStringLiteral("label"), QStringLiteral("Quit")}}));

        // A click runs the row, once the host has its answer; other events do nothing.
        QSignalSpy chosen(item.get(), &StatusNotifierItem::menuRowChosen);
        const QVariant noData = QVariant::fromValue(QDBusVariant(0));
        QCOMPARE(call(item->serviceName(), QStringLiteral("/MenuBar"), menuInterface, QStringLiteral("Event"),
                      {1, QStringLiteral("hovered"), noData, 0u})
                     .type(),
                 QDBusMessage::ReplyMessage);
        QCOMPARE(call(item->serviceName(), QStringLiteral("/MenuBar"), menuInterface, QStringLiteral("Event"),
                      {quitId, QStringLiteral("clicked"), noData, 0u})
                     .type(),
                 QDBusMessage::ReplyMessage);
        QTRY_COMPARE(chosen.size(), 1);
        QCOMPARE(chosen.at(0).at(0).toInt(), 2);

        // The grouped form reports the ids it does not know, and runs one click of a flood.
        const QList<MenuEvent> events{{quitId, QStringLiteral("clicked"), QDBusVariant(0), 0},
                                      {quitId, QStringLiteral("clicked"), QDBusVariant(0), 0},
                                      {4242, QStringLiteral("clicked"), QDBusVariant(0), 0}};
        const QDBusMessage clicks = call(item->serviceName(), QStringLiteral("/MenuBar"), menuInterface,
                                         QStringLiteral("EventGroup"), {QVariant::fromValue(events)});
        QCOMPARE(clicks.signature(), QStringLiteral("ai"));
        QCOMPARE(fromArgument<QList<int>>(clicks.arguments().at(0)), QList<int>{4242});
        QTRY_COMPARE(chosen.size(), 2);
        QCoreApplication::processEvents();
        QCOMPARE(chosen.size(), 2);
        const QDBusMessage grouped = call(item->serviceName(), QStringLiteral("/MenuBar"), menuInterface,
                                          QStringLiteral("AboutToShowGroup"), {QVariant::fromValue(QList<int>{0, 99})});
        QCOMPARE(fromArgument<QList<int>>(grouped.arguments().at(1)), QList<int>{99});
    }

    void malformedCallsAreRefused_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QVariantList>("arguments");
        // Empty: a reply is expected, not an error.
        QTest::addColumn<QString>("error");
        const QString item = QStringLiteral("/StatusNotifierItem");
        const QString menu = QStringLiteral("/MenuBar");
        const QString unknownMethod = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
        const QString invalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
        const QVariant noData = QVariant::fromValue(QDBusVariant(0));
        QTest::newRow("activate with text")
            << item << itemInterface << "Activate" << QVariantList{"1", "2"} << unknownMethod;
        QTest::newRow("activate with three")
            << item << itemInterface << "Activate" << QVariantList{1, 2, 3} << unknownMethod;
        QTest::newRow("menu without a point")
            << item << itemInterface << "ContextMenu" << QVariantList{} << unknownMethod;
        QTest::newRow("unknown method") << item << itemInterface << "Explode" << QVariantList{} << unknownMethod;
        QTest::newRow("another interface") << item << "org.example.Other"
                                           << "Activate" << QVariantList{1, 2} << unknownMethod;
        QTest::newRow("unknown property")
            << item << propertiesInterface << "Get" << QVariantList{itemInterface, "Nothing"}
            << "org.freedesktop.DBus.Error.UnknownProperty";
        QTest::newRow("property of another interface")
            << item << propertiesInterface << "Get" << QVariantList{"org.example.Other", "Id"}
            << "org.freedesktop.DBus.Error.UnknownInterface";
        QTest::newRow("property by number") << item << propertiesInterface << "Get" << QVariantList{7} << invalidArgs;
        QTest::newRow("property written")
            << item << propertiesInterface << "Set" << QVariantList{itemInterface, "Title", noData}
            << "org.freedesktop.DBus.Error.PropertyReadOnly";
        QTest::newRow("huge scroll") << item << itemInterface << "Scroll"
                                     << QVariantList{INT_MAX, QString(1 << 20, QLatin1Char('v'))} << QString();
        QTest::newRow("layout by name") << menu << menuInterface << "GetLayout" << QVariantList{"root"}
                                        << unknownMethod;
        QTest::newRow("layout of no item")
            << menu << menuInterface << "GetLayout" << QVariantList{INT_MIN, INT_MAX, QStringList()} << invalidArgs;
        QTest::newRow("click on no item")
            << menu << menuInterface << "Event" << QVariantList{77, "clicked", noData, 0u} << invalidArgs;
        QTest::newRow("events of another shape")
            << menu << menuInterface << "EventGroup" << QVariantList{QVariant::fromValue(QList<int>{1, 2})}
            << unknownMethod;
        QTest::newRow("property of no item")
            << menu << menuInterface << "GetProperty" << QVariantList{1, "nothing"} << invalidArgs;
        QTest::newRow("about to show no item")
            << menu << menuInterface << "AboutToShow" << QVariantList{-5} << invalidArgs;
    }

    void malformedCallsAreRefused() {
        QFETCH(QString, path);
        QFETCH(QString, interface);
        QFETCH(QString, member);
        QFETCH(QVariantList, arguments);
        QFETCH(QString, error);
        FakeStatusNotifierWatcher watcher(m_bus.address());
        auto item = makeItem();
        QTRY_VERIFY_WITH_TIMEOUT(item->isRegistered(), 10000);
        item->setMenuRows({{QStringLiteral("Open"), false}, {QStringLiteral("Quit"), true}});
        QSignalSpy activated(item.get(), &StatusNotifierItem::activated);
        QSignalSpy menuRequested(item.get(), &StatusNotifierItem::contextMenuRequested);
        QSignalSpy chosen(item.get(), &StatusNotifierItem::menuRowChosen);

        const QDBusMessage reply = call(item->serviceName(), path, interface, member, arguments);
        if (error.isEmpty()) {
            QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        } else {
            QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
            QCOMPARE(reply.errorName(), error);
        }
        // Still there and answering, and nothing was asked of the app.
        const QDBusMessage after = call(item->serviceName(), QStringLiteral("/StatusNotifierItem"), propertiesInterface,
                                        QStringLiteral("Get"), {itemInterface, QStringLiteral("Id")});
        QCOMPARE(after.type(), QDBusMessage::ReplyMessage);
        QCoreApplication::processEvents();
        QCOMPARE(activated.size() + menuRequested.size() + chosen.size(), 0);
    }

    // A peer that calls far more often than a host would gets an allowance, then a short error;
    // another peer is still answered.
    void aFloodingPeerIsTurnedAway_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QVariantList>("arguments");
        QTest::newRow("item") << "/StatusNotifierItem" << propertiesInterface << "GetAll"
                              << QVariantList{itemInterface};
        QTest::newRow("menu") << "/MenuBar" << menuInterface << "GetLayout" << QVariantList{0, -1, QStringList()};
    }

    void aFloodingPeerIsTurnedAway() {
        QFETCH(QString, path);
        QFETCH(QString, interface);
        QFETCH(QString, member);
        QFETCH(QVariantList, arguments);
        auto item = makeItem();
        item->setMenuRows({{QStringLiteral("Open"), false}, {QStringLiteral("Quit"), true}});
        QDBusConnection stranger = m_bus.connect();
        QDBusMessage message = QDBusMessage::createMethodCall(m_app.baseService(), path, interface, member);
        message.setArguments(arguments);
        // Ten times what the allowance gives back in a second, all at once.
        constexpr int calls = 10 * DBusCallBudget::perSecond;
        int answered = 0;
        int turnedAway = 0;
        int finished = 0;
        QObject context;
        for (int i = 0; i < calls; ++i) {
            auto* pending = new QDBusPendingCallWatcher(stranger.asyncCall(message, 60000), &context);
            connect(pending, &QDBusPendingCallWatcher::finished, &context, [&, pending] {
                const QDBusMessage reply = pending->reply();
                answered += reply.type() == QDBusMessage::ReplyMessage;
                turnedAway += reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.LimitsExceeded");
                ++finished;
            });
        }
        QTRY_COMPARE_WITH_TIMEOUT(finished, calls, 60000);
        QCOMPARE(answered + turnedAway, calls);
        QVERIFY2(answered >= DBusCallBudget::burst, qPrintable(QString::number(answered)));
        QVERIFY2(turnedAway > 0, "no call was turned away");
        const QDBusMessage host = call(m_app.baseService(), QStringLiteral("/StatusNotifierItem"), propertiesInterface,
                                       QStringLiteral("Get"), {itemInterface, QStringLiteral("Id")});
        QCOMPARE(host.type(), QDBusMessage::ReplyMessage);
        PrivateSessionBus::disconnect(stranger);
    }
};

QTEST_MAIN(StatusNotifierItemTest)
#include "tst_statusnotifieritem.moc"
