#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

class SwaySocket;

// Commands and questions to sway over its IPC socket, the i3 protocol (SwaySocket frames its
// messages). Nothing here waits: the socket is non-blocking, a message is written as far as the
// socket takes it, and its answer is handed to the caller when it arrives.
class SwayIpc : public QObject {
    Q_OBJECT
public:
    // Message types of the protocol that the app uses; events carry the high bit.
    enum MessageType : quint32 {
        runCommandMessage = 0,
        getWorkspacesMessage = 1,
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
    // One request and its answer on a connection of its own, waiting at most `timeout` in all:
    // for the few moments that must have an answer before they return (a hot key's registration
    // says at once whether it worked). None when sway cannot be reached or does not answer in time.
    static std::optional<QByteArray> exchangeNow(const QString& socketPath, quint32 type, const QByteArray& payload,
                                                 std::chrono::milliseconds timeout);

    // Reports whether sway ran every command of the line; false also when sway cannot be
    // reached or answers in a way we do not read.
    using Done = std::function<void(bool success)>;
    // The answer's payload; none when sway cannot be reached or the connection ended first.
    using Answered = std::function<void(std::optional<QByteArray> payload)>;

    explicit SwayIpc(QString socketPath, QObject* parent = nullptr);
    ~SwayIpc() override;

    // Whether the connection is open (it opens with the first request, and again after sway
    // closed it).
    bool isConnected() const;

    void runCommand(const QByteArray& command, Done done);
    // Any request (a question such as GET_WORKSPACES); answers come in the order of the requests.
    void request(quint32 type, const QByteArray& payload, Answered answered);

    // Whether a command's answer (a JSON list of one result per command) says they all succeeded.
    static bool answerIsSuccess(const QByteArray& payload);

private:
    void answerArrived(const QByteArray& payload);
    void failAll();

    QString m_socketPath;
    SwaySocket* m_socket;
    // Commands sent (or waiting to go out) whose answers are awaited, in order.
    std::deque<Answered> m_awaited;
};
