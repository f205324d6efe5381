#include "platform/wayland/SwayIpc.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr char magic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr int headerSize = int(sizeof magic) + 8;
constexpr quint32 runCommandType = 0;
// An answer to a command line is a short list; anything far larger is no answer of sway's.
constexpr quint32 largestAnswer = 1 << 20;

} // namespace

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
    const quint32 length = quint32(command.size());
    m_outgoing.append(magic, sizeof magic);
    m_outgoing.append(reinterpret_cast<const char*>(&length), 4);
    m_outgoing.append(reinterpret_cast<const char*>(&runCommandType), 4);
    m_outgoing.append(command);
    m_awaited.push_back(std::move(done));
    flushOutgoing();
}

bool SwayIpc::connectIfNeeded() {
    if (m_fd >= 0) {
        return true;
    }
    const QByteArray path = QFile::encodeName(m_socketPath);
    sockaddr_un address{};
    if (path.isEmpty() || path.size() >= qsizetype(sizeof address.sun_path)) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    // A local socket connects at once or not at all (EAGAIN: the compositor's backlog is full).
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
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
    while (m_fd >= 0 && !m_outgoing.isEmpty()) {
        const ssize_t written = ::send(m_fd, m_outgoing.constData(), std::size_t(m_outgoing.size()), MSG_NOSIGNAL);
        if (written > 0) {
            m_outgoing.remove(0, written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            failAll();
            return;
        }
    }
    if (m_writable != nullptr) {
        m_writable->setEnabled(!m_outgoing.isEmpty());
    }
}

void SwayIpc::readAnswers() {
    char buffer[4096];
    bool ended = false;
    for (;;) {
        const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (got > 0) {
            m_received.append(buffer, got);
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Closed by sway, or an error: what came before still answers its commands.
        ended = !(got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
        break;
    }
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
    // Later: this may run inside one of their own signals.
    for (QSocketNotifier* notifier : {m_readable, m_writable}) {
        if (notifier != nullptr) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    m_readable = nullptr;
    m_writable = nullptr;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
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
