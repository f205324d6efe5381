#include "platform/wayland/SwayIpc.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr char magic[] = {'i', '3', '-', 'i', 'p', 'c'};
static_assert(SwayIpc::headerSize == int(sizeof magic) + 8);
constexpr quint32 runCommandType = SwayIpc::runCommandMessage;
// An answer to a command line is a short list; anything far larger is no answer of sway's.
constexpr quint32 largestAnswer = 1 << 20;

} // namespace

int SwayIpc::connectTo(const QString& socketPath) {
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    if (path.isEmpty() || path.size() >= qsizetype(sizeof address.sun_path)) {
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return -1;
    }
    // A local socket connects at once or not at all (EAGAIN: the compositor's backlog is full).
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SwayIpc::writeSome(int fd, QByteArray& outgoing) {
    while (!outgoing.isEmpty()) {
        const ssize_t written = ::send(fd, outgoing.constData(), std::size_t(outgoing.size()), MSG_NOSIGNAL);
        if (written > 0) {
            outgoing.remove(0, written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            return false;
        }
    }
    return true;
}

bool SwayIpc::readAvailable(int fd, QByteArray& received) {
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got > 0) {
            received.append(buffer, got);
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

void SwayIpc::closeConnection(int& fd, QSocketNotifier*& readable, QSocketNotifier*& writable) {
    // Later: this may run inside one of their own signals.
    for (QSocketNotifier* notifier : {readable, writable}) {
        if (notifier != nullptr) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    readable = nullptr;
    writable = nullptr;
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

QByteArray SwayIpc::frame(quint32 type, const QByteArray& payload) {
    QByteArray message(magic, sizeof magic);
    const quint32 length = quint32(payload.size());
    message.append(reinterpret_cast<const char*>(&length), 4);
    message.append(reinterpret_cast<const char*>(&type), 4);
    message.append(payload);
    return message;
}

std::optional<SwayIpc::Message> SwayIpc::takeMessage(QByteArray& buffer, bool& malformed) {
    malformed = false;
    if (buffer.size() < headerSize) {
        return std::nullopt;
    }
    quint32 length = 0;
    quint32 type = 0;
    std::memcpy(&length, buffer.constData() + sizeof magic, 4);
    std::memcpy(&type, buffer.constData() + sizeof magic + 4, 4);
    if (std::memcmp(buffer.constData(), magic, sizeof magic) != 0 || length > largestMessage) {
        malformed = true;
        return std::nullopt;
    }
    if (buffer.size() < headerSize + qsizetype(length)) {
        return std::nullopt;
    }
    Message message{type, buffer.mid(headerSize, length)};
    buffer.remove(0, headerSize + qsizetype(length));
    return message;
}

std::optional<QByteArray> SwayIpc::exchangeNow(const QString& socketPath, quint32 type, const QByteArray& payload,
                                               std::chrono::milliseconds timeout) {
    const int fd = connectTo(socketPath);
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
    QByteArray outgoing = frame(type, payload);
    while (writeSome(fd, outgoing) && !outgoing.isEmpty() && ready(POLLOUT)) {
    }
    QByteArray received;
    while (outgoing.isEmpty()) {
        const bool open = readAvailable(fd, received);
        bool malformed = false;
        // Only the answer to our request: a fresh connection subscribes to no events.
        while (std::optional<Message> message = takeMessage(received, malformed)) {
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

SwayIpc::SwayIpc(QString socketPath, QObject* parent) : QObject(parent), m_socketPath(std::move(socketPath)) {}

SwayIpc::~SwayIpc() {
    // Callers are told nothing more: their objects may be going away with us.
    m_awaited.clear();
    closeSocket();
}

QString SwayIpc::sessionSocketPath() {
    return qEnvironmentVariable("SWAYSOCK");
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

void SwayIpc::runCommand(const QByteArray& command, Done done) {
    if (!connectIfNeeded()) {
        if (done) {
            done(false);
        }
        return;
    }
    m_outgoing.append(frame(runCommandType, command));
    m_awaited.push_back(std::move(done));
    flushOutgoing();
}

bool SwayIpc::connectIfNeeded() {
    if (m_fd >= 0) {
        return true;
    }
    const int fd = connectTo(m_socketPath);
    if (fd < 0) {
        return false;
    }
    m_fd = fd;
    m_readable = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_readable, &QSocketNotifier::activated, this, &SwayIpc::readAnswers);
    m_writable = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    m_writable->setEnabled(false);
    connect(m_writable, &QSocketNotifier::activated, this, &SwayIpc::flushOutgoing);
    return true;
}

void SwayIpc::flushOutgoing() {
    if (m_fd >= 0 && !writeSome(m_fd, m_outgoing)) {
        failAll();
        return;
    }
    if (m_writable != nullptr) {
        m_writable->setEnabled(!m_outgoing.isEmpty());
    }
}

void SwayIpc::readAnswers() {
    // Closed by sway, or an error: what came before still answers its commands.
    const bool ended = !readAvailable(m_fd, m_received);
    takeAnswers();
    if (ended) {
        failAll();
    }
}

void SwayIpc::takeAnswers() {
    while (m_received.size() >= headerSize) {
        quint32 length = 0;
        std::memcpy(&length, m_received.constData() + sizeof magic, 4);
        if (std::memcmp(m_received.constData(), magic, sizeof magic) != 0 || length > largestAnswer) {
            failAll();
            return;
        }
        if (m_received.size() < headerSize + qsizetype(length)) {
            return;
        }
        const QByteArray payload = m_received.mid(headerSize, length);
        m_received.remove(0, headerSize + qsizetype(length));
        if (m_awaited.empty()) {
            continue; // an answer nobody waits for
        }
        Done done = std::move(m_awaited.front());
        m_awaited.pop_front();
        if (done) {
            done(answerIsSuccess(payload));
        }
    }
}

void SwayIpc::closeSocket() {
    closeConnection(m_fd, m_readable, m_writable);
    m_outgoing.clear();
    m_received.clear();
}

void SwayIpc::failAll() {
    // Whatever was sent gets no answer; the next command connects anew.
    std::deque<Done> awaited;
    awaited.swap(m_awaited);
    closeSocket();
    for (Done& done : awaited) {
        if (done) {
            done(false);
        }
    }
}
