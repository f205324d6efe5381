#include "platform/wayland/SwayEventStream.h"

#include "platform/wayland/SwayIpc.h"

#include <QFile>
#include <QJsonDocument>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QJsonObject objectOf(const QByteArray& payload) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    return error.error == QJsonParseError::NoError && document.isObject() ? document.object() : QJsonObject();
}

} // namespace

SwayEventStream::SwayEventStream(QString socketPath, QObject* parent)
    : QObject(parent), m_socketPath(std::move(socketPath)) {}

SwayEventStream::~SwayEventStream() {
    // Nobody is told: they may be going away with us.
    blockSignals(true);
    close();
}

bool SwayEventStream::open() {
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
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_readable = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_readable, &QSocketNotifier::activated, this, &SwayEventStream::readMessages);
    m_writable = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    m_writable->setEnabled(false);
    connect(m_writable, &QSocketNotifier::activated, this, &SwayEventStream::flushOutgoing);
    send(SwayIpc::subscribeMessage, R"(["window","workspace","binding","shutdown"])");
    return true;
}

void SwayEventStream::requestTree() {
    if (m_fd >= 0) {
        send(SwayIpc::getTreeMessage, {});
    }
}

void SwayEventStream::send(quint32 type, const QByteArray& payload) {
    m_outgoing.append(SwayIpc::frame(type, payload));
    flushOutgoing();
}

void SwayEventStream::flushOutgoing() {
    while (m_fd >= 0 && !m_outgoing.isEmpty()) {
        const ssize_t written = ::send(m_fd, m_outgoing.constData(), std::size_t(m_outgoing.size()), MSG_NOSIGNAL);
        if (written > 0) {
            m_outgoing.remove(0, written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            close();
            emit closed();
            return;
        }
    }
    if (m_writable != nullptr) {
        m_writable->setEnabled(!m_outgoing.isEmpty());
    }
}

void SwayEventStream::readMessages() {
    char buffer[16384];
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
        ended = !(got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
        break;
    }
    // A receiver may close the stream (or let it go) from inside a signal: work on what we hold.
    QByteArray received;
    received.swap(m_received);
    bool malformed = false;
    while (std::optional<SwayIpc::Message> message = SwayIpc::takeMessage(received, malformed)) {
        switch (message->type) {
        case SwayIpc::subscribeMessage:
            emit subscribed(SwayIpc::answerIsSuccess("[" + message->payload + "]"));
            break;
        case SwayIpc::getTreeMessage:
            emit treeArrived(objectOf(message->payload));
            break;
        case SwayIpc::windowEvent:
            emit windowEvent(objectOf(message->payload));
            break;
        case SwayIpc::workspaceEvent:
            emit workspaceEvent(objectOf(message->payload));
            break;
        case SwayIpc::bindingEvent:
            emit bindingEvent(objectOf(message->payload));
            break;
        case SwayIpc::shutdownEvent:
            ended = true;
            break;
        default:
            break;
        }
        if (m_fd < 0) {
            return;
        }
    }
    m_received = received;
    if (ended || malformed) {
        close();
        emit closed();
    }
}

void SwayEventStream::close() {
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
