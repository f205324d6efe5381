#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>

class QSocketNotifier;

// Commands to sway over its IPC socket, the i3 protocol: the magic "i3-ipc", the payload's length
// and the message type as 32-bit integers in the machine's order, then the payload. Nothing here
// waits: the socket is non-blocking, a command is written as far as the socket takes it, and its
// answer is handed to the caller when it arrives. The socket is the one the session names
// (SWAYSOCK).
class SwayIpc : public QObject {
    Q_OBJECT
public:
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
