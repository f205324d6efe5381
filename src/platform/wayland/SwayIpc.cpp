#include "platform/wayland/SwayIpc.h"

#include "platform/wayland/SwaySocket.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

// An answer to a command line or a list of workspaces is short; anything far larger is no answer of
// sway's.
constexpr quint32 largestAnswer = 1 << 20;

} // namespace

std::optional<QByteArray> SwayIpc::exchangeNow(const QString& socketPath, quint32 type, const QByteArray& payload,
                                               std::chrono::milliseconds timeout) {
    const int fd = SwaySocket::connectTo(socketPath);
    if (fd < 0) {
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Waits for the socket to be ready for `events`, until the deadline.
    const auto ready = [fd, deadline](short events) {
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            pollfd entry{fd, events, 0};
            const int result = ::poll(&entry, 1, int(left.count()));
            if (result > 0) {
                return true;
            }
            if (result < 0 && errno != EINTR) {
                return false;
            }
        }
    };
    std::optional<QByteArray> answer;
    QByteArray outgoing = SwaySocket::frame(type, payload);
    while (SwaySocket::writeSome(fd, outgoing) && !outgoing.isEmpty() && ready(POLLOUT)) {
    }
    QByteArray received;
    while (outgoing.isEmpty()) {
        const bool open = SwaySocket::readAvailable(fd, received);
        bool malformed = false;
        // Only the answer to our request: a fresh connection subscribes to no events.
        while (std::optional<SwaySocket::Message> message = SwaySocket::takeMessage(received, malformed)) {
            if (message->type == type) {
                answer = message->payload;
                break;
            }
        }
        // sway keeps the connection open after its answer.
        if (answer || malformed || !open || !ready(POLLIN)) {
            break;
        }
    }
    ::close(fd);
    return answer;
}

SwayIpc::SwayIpc(QString socketPath, QObject* parent)
    : QObject(parent), m_socketPath(std::move(socketPath)), m_socket(new SwaySocket(largestAnswer, this)) {
    connect(m_socket, &SwaySocket::messageArrived, this,
            [this](quint32, const QByteArray& payload) { answerArrived(payload); });
    connect(m_socket, &SwaySocket::ended, this, &SwayIpc::failAll);
}

SwayIpc::~SwayIpc() {
    // Callers are told nothing more: their objects may be going away with us.
    m_awaited.clear();
}

bool SwayIpc::answerIsSuccess(const QByteArray& payload) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().isEmpty()) {
        return false;
    }
    for (const QJsonValue& result : document.array()) {
        if (!result.isObject() || result.toObject().value(QStringLiteral("success")) != QJsonValue(true)) {
            return false;
        }
    }
    return true;
}

bool SwayIpc::isConnected() const {
    return m_socket->isOpen();
}

void SwayIpc::runCommand(const QByteArray& command, Done done) {
    request(runCommandMessage, command, [done = std::move(done)](std::optional<QByteArray> payload) {
        if (done) {
            done(payload && answerIsSuccess(*payload));
        }
    });
}

void SwayIpc::request(quint32 type, const QByteArray& payload, Answered answered) {
    if (!m_socket->open(m_socketPath)) {
        if (answered) {
            answered(std::nullopt);
        }
        return;
    }
    m_awaited.push_back(std::move(answered));
    m_socket->send(type, payload);
}

void SwayIpc::answerArrived(const QByteArray& payload) {
    if (m_awaited.empty()) {
        return; // an answer nobody waits for
    }
    Answered answered = std::move(m_awaited.front());
    m_awaited.pop_front();
    if (answered) {
        answered(payload);
    }
}

void SwayIpc::failAll() {
    // The connection is closed: whatever was sent gets no answer, and the next request connects
    // anew.
    std::deque<Answered> awaited;
    awaited.swap(m_awaited);
    for (Answered& answered : awaited) {
        if (answered) {
            answered(std::nullopt);
        }
    }
}
