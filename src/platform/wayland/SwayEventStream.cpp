#include "platform/wayland/SwayEventStream.h"

#include "platform/wayland/SwayIpc.h"

#include <QJsonDocument>
#include <QSocketNotifier>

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
    const int fd = SwayIpc::connectTo(m_socketPath);
    if (fd < 0) {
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
    if (m_fd >= 0 && !SwayIpc::writeSome(m_fd, m_outgoing)) {
        close();
        emit closed();
        return;
    }
    if (m_writable != nullptr) {
        m_writable->setEnabled(!m_outgoing.isEmpty());
    }
}

void SwayEventStream::readMessages() {
    bool ended = !SwayIpc::readAvailable(m_fd, m_received);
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
    SwayIpc::closeConnection(m_fd, m_readable, m_writable);
    m_outgoing.clear();
    m_received.clear();
}
