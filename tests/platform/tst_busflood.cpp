#include "platform/tray/StatusNotifierHostWatcher.h"
#include "platform/tray/StatusNotifierItem.h"

#include "PrivateSessionBus.h"

#include <QCoreApplication>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <functional>

// Floods from a stranger on the bus against the objects the app exports. The objects, the flood
// and the test each run in a process of their own (this program, started again with `serveFlag`
// or `floodFlag`): the objects' memory is read apart from the rest, and the test's Gets wait on
// nothing but the objects and the bus.

namespace {

constexpr auto serveFlag = "--serve-status-item";
constexpr auto floodFlag = "--flood";
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
constexpr qint64 megabyte = 1024 * 1024;

// The other process: a status item with the app's icon sizes and a menu, and the app's watch for
// a tray host, until it is ended. Its unique name on the bus is its first line out.
int serve(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[2]), QStringLiteral("app"));
    StatusNotifierItem item(bus, QStringLiteral("orris-flood"), QStringLiteral("Orris"));
    QList<QImage> pictures;
    for (int size : {16, 22, 24, 32, 48}) {
        QImage picture(size, size, QImage::Format_ARGB32);
        picture.fill(Qt::darkCyan);
        pictures.append(picture);
    }
    item.setIcon(pictures);
    QList<DBusMenuRow> rows;
    for (const char* label : {"Open Prompts", "Manage Prompts...", "Settings...", "Quit"}) {
        rows.append(DBusMenuRow{QString::fromLatin1(label), rows.size() == 3});
    }
    item.setMenuRows(rows);
    StatusNotifierHostWatcher hosts(bus);
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly) || out.write(bus.baseService().toUtf8() + '\n') < 0) {
        return 1;
    }
    out.flush();
    return app.exec();
}

// A field of /proc/<pid>/status in bytes (VmRSS, VmHWM); -1 when unreadable.
qint64 memoryOf(qint64 pid, const QByteArray& field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':')) {
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
    }
    return -1;
}

// What a flood sends: a call, or a signal the app listens to.
QDBusMessage floodMessage(const QString& kind, const QString& item) {
    if (kind == QLatin1String("host signal")) {
        return QDBusMessage::createSignal(QStringLiteral("/StatusNotifierWatcher"),
                                          QStringLiteral("org.kde.StatusNotifierWatcher"),
                                          QStringLiteral("StatusNotifierHostRegistered"));
    }
    if (kind == QLatin1String("GetLayout")) {
        QDBusMessage getLayout = QDBusMessage::createMethodCall(
            item, QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"));
        return getLayout << 0 << -1 << QStringList();
    }
    QDBusMessage getAll = QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
                                                         propertiesInterface, QStringLiteral("GetAll"));
    return getAll << itemInterface;
}

// The flood's process (address, kind, the item's name): sends the message again and again for 3
// s, and then says how often. Every batch ends in a call to the bus itself and waits for its
// answer, so that the messages go out as fast as the bus takes them rather than pile up here.
int flood(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QDBusMessage message = floodMessage(QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[2]), QStringLiteral("flood"));
    const QDBusMessage ping =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
    qint64 sent = 0;
    QElapsedTimer running;
    running.start();
    while (running.elapsed() < 3000) {
        for (int i = 0; i < 500; ++i) {
            // A call sent rather than called goes with the no-reply flag.
            bus.send(message);
        }
        sent += 500;
        bus.call(ping);
    }
    QDBusConnection::disconnectFromBus(bus.name());
    QFile out;
    return out.open(stdout, QIODevice::WriteOnly) && out.write(QByteArray::number(sent) + '\n') > 0 ? 0 : 1;
}

} // namespace

class BusFloodTest : public QObject {
    Q_OBJECT

    PrivateBusFixture m_bus;
    QProcess m_item;
    QString m_itemName;

    // A Get of the item's Id from the test's connection, as a host makes: `answered` gets how long
    // its answer took, in ms, or -1 for no answer or a wrong one.
    void get(QObject* context, std::function<void(qint64)> answered) {
        QDBusMessage get = QDBusMessage::createMethodCall(m_itemName, QStringLiteral("/StatusNotifierItem"),
                                                          propertiesInterface, QStringLiteral("Get"));
        get << itemInterface << QStringLiteral("Id");
        QElapsedTimer took;
        took.start();
        auto* pending = new QDBusPendingCallWatcher(m_bus.app().asyncCall(get, 30000), context);
        connect(pending, &QDBusPendingCallWatcher::finished, context, [pending, took, answered] {
            pending->deleteLater();
            const QDBusMessage reply = pending->reply();
            const bool right =
                reply.type() == QDBusMessage::ReplyMessage &&
                reply.arguments().value(0).value<QDBusVariant>().variant() == QStringLiteral("orris-flood");
            answered(right ? took.elapsed() : -1);
        });
    }
    qint64 timedGet() {
        QEventLoop loop;
        qint64 result = -1;
        get(&loop, [&](qint64 took) {
            result = took;
            loop.quit();
        });
        loop.exec();
        return result;
    }

private slots:
    void initTestCase() {
        QVERIFY2(m_bus.start(), qPrintable(m_bus.error()));
        m_item.setProgram(QCoreApplication::applicationFilePath());
        m_item.setArguments({QString::fromLatin1(serveFlag), m_bus.address()});
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A sanitizer build keeps freed memory aside for a while (256 MB of it by default): that
        // is the sanitizer's, not the item's, and would hide what the item holds.
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":quarantine_size_mb=4"));
        m_item.setProcessEnvironment(environment);
        m_item.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_item.start();
        QVERIFY(m_item.waitForStarted());
        while (!m_item.canReadLine() && m_item.waitForReadyRead(30000)) {
        }
        m_itemName = QString::fromUtf8(m_item.readLine()).trimmed();
        QVERIFY2(m_itemName.startsWith(QLatin1Char(':')), "the item's process printed no bus name");
    }

    void cleanupTestCase() {
        m_item.terminate();
        m_item.waitForFinished();
        m_bus.stop();
    }

    // A flood from a stranger, of calls with no reply asked for or of signals the app listens to:
    // the item's memory stays near where it was, and a host's Get is answered all the while.
    void floodFromAStranger_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("GetAll of the item, with its icon") << "GetAll";
        QTest::newRow("GetLayout of the menu") << "GetLayout";
        QTest::newRow("a watcher's host signal") << "host signal";
    }

    void floodFromAStranger() {
        QFETCH(QString, kind);
        const qint64 pid = m_item.processId();
        QVERIFY(timedGet() >= 0);
        // The peak is counted from here ("5" resets it).
        QFile peakReset(QStringLiteral("/proc/%1/clear_refs").arg(pid));
        QVERIFY(peakReset.open(QIODevice::WriteOnly) && peakReset.write("5") == 1);
        peakReset.close();
        const qint64 start = memoryOf(pid, "VmRSS");
        QVERIFY(start > 0);

        QProcess flood;
        flood.setProgram(QCoreApplication::applicationFilePath());
        flood.setArguments({QString::fromLatin1(floodFlag), m_bus.address(), kind, m_itemName});
        flood.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        bool flooding = true;
        // A host's Get every 50 ms, each once the one before it is answered, until the flood ends.
        qint64 slowest = 0;
        int gets = 0;
        bool unanswered = false;
        bool asking = false;
        QEventLoop loop;
        QTimer host;
        host.setInterval(50);
        connect(&host, &QTimer::timeout, &loop, [&] {
            if (asking) {
                return;
            }
            asking = true;
            get(&loop, [&](qint64 took) {
                asking = false;
                unanswered = unanswered || took < 0;
                slowest = std::max(slowest, took);
                ++gets;
                if (!flooding) {
                    loop.quit();
                }
            });
        });
        connect(&flood, &QProcess::finished, &loop, [&] {
            flooding = false;
            host.stop();
            if (!asking) {
                loop.quit();
            }
        });
        host.start();
        flood.start();
        loop.exec();
        QVERIFY2(!unanswered, "a Get went unanswered during the flood");
        QCOMPARE(flood.exitCode(), 0);
        const qint64 sent = flood.readAllStandardOutput().trimmed().toLongLong();
        const qint64 tookAfter = timedGet();
        QVERIFY(tookAfter >= 0);
        slowest = std::max(slowest, tookAfter);
        const qint64 peak = memoryOf(pid, "VmHWM");
        const qint64 after = memoryOf(pid, "VmRSS");
        qInfo("%lld messages sent; RSS %lld MB at the start, %lld MB at the peak, %lld MB after; %d Gets, the slowest "
              "%lld ms",
              sent, start / megabyte, peak / megabyte, after / megabyte, gets, slowest);
        QVERIFY2(peak - start <= 50 * megabyte, "the item's memory grew by more than 50 MB");
        QVERIFY2(slowest < 1000, "a Get took a second or more");
    }
};

int main(int argc, char** argv) {
    if (argc == 3 && qstrcmp(argv[1], serveFlag) == 0) {
        return serve(argc, argv);
    }
    if (argc == 5 && qstrcmp(argv[1], floodFlag) == 0) {
        return flood(argc, argv);
    }
    QCoreApplication app(argc, argv);
    BusFloodTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_busflood.moc"
