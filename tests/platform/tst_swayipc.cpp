#include "platform/wayland/SwayIpc.h"

#include "FakeSwayServer.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// A stand-in for sway's socket: answers each command it reads with the next of `answers` (raw
// bytes, header included), then closes. Made to read later, it leaves the connection unread (its
// client's buffer fills) until start().
class FakeSway {
public:
    enum class Reading { atOnce, later };
    FakeSway(const QString& path, QList<QByteArray> answers, Reading reading = Reading::atOnce)
        : m_answers(std::move(answers)) {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = path.toLocal8Bit();
        std::memcpy(address.sun_path, bytes.constData(), std::size_t(bytes.size()));
        ::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 1);
        if (reading == Reading::atOnce) {
            start();
        }
    }
    ~FakeSway() {
        finish();
        ::close(m_listener);
    }
    void start() {
        m_thread = std::thread([this] { serve(); });
    }
    // Waits until every answer went out and the connection was closed.
    void finish() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    QList<QByteArray> commands;

private:
    void serve() {
        const int connection = ::accept(m_listener, nullptr, nullptr);
        for (const QByteArray& answer : m_answers) {
            char header[14];
            if (!readAll(connection, header, sizeof header)) {
                break;
            }
            quint32 length = 0;
            std::memcpy(&length, header + 6, 4);
            QByteArray payload(qsizetype(length), '\0');
            readAll(connection, payload.data(), std::size_t(length));
            commands.append(payload);
            ::send(connection, answer.constData(), std::size_t(answer.size()), MSG_NOSIGNAL);
        }
        ::close(connection);
    }
    static bool readAll(int fd, char* into, std::size_t size) {
        while (size > 0) {
            const ssize_t got = ::recv(fd, into, size, 0);
            if (got <= 0) {
                return false;
            }
            into += got;
            size -= std::size_t(got);
        }
        return true;
    }

    int m_listener = -1;
    QList<QByteArray> m_answers;
    std::thread m_thread;
};

QByteArray answer(const QByteArray& payload, const QByteArray& magic = "i3-ipc") {
    QByteArray message = magic;
    const quint32 length = quint32(payload.size());
    const quint32 type = 0;
    message.append(reinterpret_cast<const char*>(&length), 4);
    message.append(reinterpret_cast<const char*>(&type), 4);
    return message + payload;
}

} // namespace

class SwayIpcTest : public QObject {
    Q_OBJECT

private slots:
    void readsWhetherEveryCommandSucceeded_data() {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("success");
        QTest::newRow("one success") << QByteArray(R"([{"success":true}])") << true;
        QTest::newRow("all of several") << QByteArray(R"([{"success":true},{"success":true}])") << true;
        QTest::newRow("one of several failed")
            << QByteArray(R"([{"success":true},{"success":false,"error":"No matching node."}])") << false;
        QTest::newRow("no window matched") << QByteArray(R"([{"success":false,"error":"No matching node."}])") << false;
        QTest::newRow("empty list") << QByteArray("[]") << false;
        QTest::newRow("a text for true") << QByteArray(R"([{"success":"true"}])") << false;
        QTest::newRow("not a list") << QByteArray(R"({"success":true})") << false;
        QTest::newRow("not JSON") << QByteArray("i3-ipc") << false;
    }
    void readsWhetherEveryCommandSucceeded() {
        QFETCH(QByteArray, payload);
        QFETCH(bool, success);
        QCOMPARE(SwayIpc::answerIsSuccess(payload), success);
    }

    // Commands go out in the protocol's framing and their answers come back in order, over a real
    // socket; a peer that answers with something else, or goes away, fails what was waiting.
    void runsCommandsInOrder() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("sway.sock"));
        FakeSway sway(path,
                      {answer(R"([{"success":true}])"), answer(R"([{"success":false}])"), answer("junk", "x3-ipc")});
        SwayIpc ipc(path);
        QList<int> results;
        const auto collect = [&results](bool success) { results.append(success ? 1 : 0); };
        ipc.runCommand("[id=42] move absolute position 10 20", collect);
        ipc.runCommand("[id=43] move absolute position 1 2", collect);
        ipc.runCommand("nop", collect);
        ipc.runCommand("never answered", collect);
        QTRY_COMPARE(results.size(), 4);
        QCOMPARE(results, (QList<int>{1, 0, 0, 0}));
        QCOMPARE(sway.commands.value(0), QByteArray("[id=42] move absolute position 10 20"));
        QCOMPARE(sway.commands.value(1), QByteArray("[id=43] move absolute position 1 2"));
    }

    // sway answers and goes before the next command is written: the answers that came are handed
    // on, and only what was left waiting fails.
    void answersThatCameBeforeAFailedWriteAreHandedOn() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("sway.sock"));
        FakeSway sway(path, {answer(R"([{"success":true}])")});
        SwayIpc ipc(path);
        QList<int> results;
        const auto collect = [&results](bool success) { results.append(success ? 1 : 0); };
        ipc.runCommand("[id=42] move absolute position 10 20", collect);
        sway.finish();
        ipc.runCommand("[id=43] move absolute position 1 2", collect);
        QTRY_COMPARE(results.size(), 2);
        QCOMPARE(results, (QList<int>{1, 0}));
    }

    // A command far longer than the socket takes at once (a sway that reads only once the client's
    // buffer is full): the rest goes out as sway reads, the command arrives whole, and its answer
    // comes back.
    void aLongCommandGoesOutWhole() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("sway.sock"));
        FakeSway sway(path, {answer(R"([{"success":true}])")}, FakeSway::Reading::later);
        SwayIpc ipc(path);
        const QByteArray command = "nop " + QByteArray(8 << 20, 'x');
        std::optional<bool> result;
        ipc.runCommand(command, [&result](bool success) { result = success; });
        sway.start();
        QTRY_VERIFY2_WITH_TIMEOUT(result, "no answer: the command did not go out whole", 30'000);
        QCOMPARE(*result, true);
        sway.finish();
        QCOMPARE(sway.commands.size(), 1);
        QCOMPARE(sway.commands.constFirst().size(), command.size());
        QVERIFY(sway.commands.constFirst() == command);
    }

    // sway keeps the connection open after its answer: the answer (or junk) is taken as it comes,
    // long before the wait would run out.
    void exchangeNowEndsWithTheAnswer_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<std::optional<QByteArray>>("expected");
        QTest::newRow("answer") << answer(R"([{"success":true}])")
                                << std::optional<QByteArray>(QByteArray(R"([{"success":true}])"));
        QTest::newRow("junk") << answer("junk", "x3-ipc") << std::optional<QByteArray>();
    }
    void exchangeNowEndsWithTheAnswer() {
        QFETCH(QByteArray, sent);
        QFETCH(std::optional<QByteArray>, expected);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("sway.sock"));
        // The second answer keeps the peer reading, with the connection open, until we close it.
        FakeSway sway(path, {sent, answer("never asked for")});
        QElapsedTimer clock;
        clock.start();
        const std::optional<QByteArray> got =
            SwayIpc::exchangeNow(path, SwayIpc::runCommandMessage, "nop", std::chrono::seconds(60));
        QCOMPARE(got, expected);
        QVERIFY2(clock.elapsed() < 30000, "waited for the timeout after the answer came");
        QCOMPARE(sway.commands, QList<QByteArray>{"nop"});
    }

    // sway hanging up (it restarts, or drops a client) ends the connection there and then: nothing
    // keeps watching the dead socket, and the next command connects anew and goes through.
    void aConnectionSwayEndsIsReplaced() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("sway.sock"));
        FakeSwayServer sway(path);
        SwayIpc ipc(path);
        const auto watchers = [&ipc] {
            const QList<QSocketNotifier*> notifiers = ipc.findChildren<QSocketNotifier*>();
            return std::count_if(notifiers.cbegin(), notifiers.cend(),
                                 [](const QSocketNotifier* notifier) { return notifier->isEnabled(); });
        };
        std::optional<bool> first;
        ipc.runCommand("nop first", [&first](bool success) { first = success; });
        QTRY_COMPARE(first, std::optional<bool>(true));
        QCOMPARE(watchers(), 1);
        sway.dropConnections();
        QTRY_COMPARE(watchers(), 0);
        std::optional<bool> second;
        ipc.runCommand("nop second", [&second](bool success) { second = success; });
        QTRY_COMPARE(second, std::optional<bool>(true));
        QCOMPARE(sway.commands(), (QStringList{"nop first", "nop second"}));
    }

    void withoutSwayEveryCommandFails() {
        QTemporaryDir folder;
        for (const QString& path : {QString(), folder.filePath(QStringLiteral("absent.sock"))}) {
            SwayIpc ipc(path);
            std::optional<bool> result;
            ipc.runCommand("nop", [&result](bool success) { result = success; });
            QCOMPARE(result, std::optional<bool>(false));
        }
    }
};

QTEST_GUILESS_MAIN(SwayIpcTest)
#include "tst_swayipc.moc"
