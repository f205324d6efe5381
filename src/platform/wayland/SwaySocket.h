#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

class QSocketNotifier;

// One connection to sway's IPC socket, as both kinds of client hold it (commands, and the stream of
// events), in the i3 protocol's framing: the magic "i3-ipc", the payload's length and the message
// type as 32-bit integers in the machine's order, then the payload. Non-blocking: what is sent
// goes out as far as the socket takes it and the rest when it can, and each whole message that
// arrives is handed on in order. A connection that sway ends, that fails, or that carries
// something that is no message of the protocol is closed at once, and nothing watches it any
// more; open() connects anew.
class SwaySocket : public QObject {
    Q_OBJECT
public:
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
    // `malformed` (and takes nothing) when the bytes are no message of this protocol, or announce
    // a payload longer than `largest`.
    static std::optional<Message> takeMessage(QByteArray& buffer, bool& malformed, quint32 largest = largestMessage);

    // A message that announces a payload longer than `largest` ends the connection.
    explicit SwaySocket(quint32 largest, QObject* parent = nullptr);
    ~SwaySocket() override;

    // Connects unless connected; false when sway cannot be reached.
    bool open(const QString& socketPath);
    bool isOpen() const { return m_fd >= 0; }
    // Sends one message in the protocol's framing. A failed write ends the connection before this
    // returns: the messages that came before it are handed on, then ended().
    void send(quint32 type, const QByteArray& payload);
    // Closes the connection, if open, without a signal.
    void close();

    // The socket work, also for a connection that waits for its answer. A non-blocking stream
    // socket connected to the path, or -1.
    static int connectTo(const QString& socketPath);
    // Writes what the socket takes of `outgoing` now and drops it from the front; false when the
    // connection failed.
    static bool writeSome(int fd, QByteArray& outgoing);
    // Appends all the socket holds now to `received`; false when sway closed the connection (or
    // it failed), after what came before.
    static bool readAvailable(int fd, QByteArray& received);

signals:
    // A receiver may close the connection, or let the socket go, from inside either signal.
    void messageArrived(quint32 type, const QByteArray& payload);
    // sway closed the connection, it failed, or it carried no message of the protocol; it is
    // closed by now, after every whole message that came before was handed on.
    void ended();

private:
    void flushOutgoing();
    // Hands on each whole message that came, then ends the connection when sway closed it, it
    // carried something else, or a write to it failed.
    void readMessages(bool writeFailed);
    void end();

    quint32 m_largest;
    int m_fd = -1;
    // Counts the connections made, so that a read knows when a receiver replaced its connection.
    quint64 m_connection = 0;
    QSocketNotifier* m_readable = nullptr;
    QSocketNotifier* m_writable = nullptr;
    QByteArray m_outgoing;
    QByteArray m_received;
};
