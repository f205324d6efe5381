#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

class QSocketNotifier;

// Commands to sway over its IPC socket, the i3 protocol: the magic "i3-ipc", the payload's length
// and the message type as 32-bit integers in the machine's order, then the payload. Nothing here
// waits: the socket is non-blocking, a command is written as far as the socket takes it, and its
// answer is handed to the caller when it arrives. The socket is the one the session names
// (SWAYSOCK).
class SwayIpc : public QObject {
    Q_OBJECT
public:
    // Message types of the protocol that the app uses; events carry the high bit.
    enum MessageType : quint32 {
        runCommandMessage = 0,
        subscribeMessage = 2,
        getTreeMessage = 4,
        getVersionMessage = 7,
        getConfigMessage = 9,
    };
    static constexpr quint32 eventBit = 0x80000000u;
    enum EventType : quint32 {
        workspaceEvent = eventBit | 0,
        windowEvent = eventBit | 3,
        bindingEvent = eventBit | 5,
        shutdownEvent = eventBit | 6,
    };
    // Bytes before a message's payload: the magic, its length and its type.
    static constexpr int headerSize = 14;
    // A tree of many windows is a few hundred kilobytes; anything far larger is no answer of sway's.
    static constexpr quint32 largestMessage = 16u << 20;

    // One message in the protocol's framing.
    static QByteArray frame(quint32 type, const QByteArray& payload);
    struct Message {
        quint32 type = 0;
        QByteArray payload;
    };
    // Takes the first whole message off the front of `buffer`. None while it is incomplete; sets
    // `malformed` (and takes nothing) when the bytes are no message of this protocol.
    static std::optional<Message> takeMessage(QByteArray& buffer, bool& malformed);

    // One request and its answer on a connection of its own, waiting at most `timeout` in all:
    // for the few moments that must have an answer before they return (a hot key's registration
    // says at once whether it worked). None when sway cannot be reached or does not answer in time.
    static std::optional<QByteArray> exchangeNow(const QString& socketPath, quint32 type, const QByteArray& payload,
                                                 std::chrono::milliseconds timeout);

    // Reports whether sway ran every command of the line; false also when sway cannot be
    // reached or answers in a way we do not read.
    using Done = std::function<void(bool success)>;

    explicit SwayIpc(QString socketPath, QObject* parent = nullptr);
    ~SwayIpc() override;

    // The socket the session names, or empty when this is no sway session.
    static QString sessionSocketPath();

    void runCommand(const QByteArray& command, Done done);

    // Whether a command's answer (a JSON list of one result per command) says they all succeeded.
    static bool answerIsSuccess(const QByteArray& payload);

    // The socket work both kinds of connection share. A non-blocking stream socket connected to
    // the path, or -1.
    static int connectTo(const QString& socketPath);
    // Writes what the socket takes of `outgoing` now and drops it from the front; false when the
    // connection failed.
    static bool writeSome(int fd, QByteArray& outgoing);
    // Appends all the socket holds now to `received`; false when sway closed the connection (or
    // it failed), after what came before.
    static bool readAvailable(int fd, QByteArray& received);
    // Closes the socket and lets its watchers go; both may be unset already.
    static void closeConnection(int& fd, QSocketNotifier*& readable, QSocketNotifier*& writable);

private:
    bool connectIfNeeded();
    void flushOutgoing();
    void readAnswers();
    void takeAnswers();
    void failAll();
    void closeSocket();

    QString m_socketPath;
    int m_fd = -1;
    QSocketNotifier* m_readable = nullptr;
    QSocketNotifier* m_writable = nullptr;
    QByteArray m_outgoing;
    QByteArray m_received;
    // Commands written (or waiting in m_outgoing) whose answers are awaited, in order.
    std::deque<Done> m_awaited;
};
