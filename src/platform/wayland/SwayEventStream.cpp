#include "platform/wayland/SwayEventStream.h"

#include "platform/wayland/SwayIpc.h"
#include "platform/wayland/SwaySocket.h"

#include <QJsonDocument>

namespace {

QJsonObject objectOf(const QByteArray& payload) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    return error.error == QJsonParseError::NoError && document.isObject() ? document.object() : QJsonObject();
}

} // namespace

SwayEventStream::SwayEventStream(QString socketPath, QObject* parent)
    : QObject(parent), m_socketPath(std::move(socketPath)), m_socket(new SwaySocket(SwaySocket::largestMessage, this)) {
    connect(m_socket, &SwaySocket::messageArrived, this, &SwayEventStream::messageArrived);
    connect(m_socket, &SwaySocket::ended, this, &SwayEventStream::closed);
}

bool SwayEventStream::open() {
    if (m_socket->isOpen()) {
        return true;
    }
    if (!m_socket->open(m_socketPath)) {
        return false;
    }
    m_socket->send(SwayIpc::subscribeMessage, R"(["window","workspace","binding","shutdown"])");
    return true;
}

bool SwayEventStream::isOpen() const {
    return m_socket->isOpen();
}

void SwayEventStream::requestTree() {
    m_socket->send(SwayIpc::getTreeMessage, {});
}

void SwayEventStream::messageArrived(quint32 type, const QByteArray& payload) {
    switch (type) {
    case SwayIpc::subscribeMessage:
        emit subscribed(SwayIpc::answerIsSuccess("[" + payload + "]"));
        break;
    case SwayIpc::getTreeMessage:
        emit treeArrived(objectOf(payload));
        break;
    case SwayIpc::windowEvent:
        emit windowEvent(objectOf(payload));
        break;
    case SwayIpc::workspaceEvent:
        emit workspaceEvent(objectOf(payload));
        break;
    case SwayIpc::bindingEvent:
        emit bindingEvent(objectOf(payload));
        break;
    case SwayIpc::shutdownEvent:
        m_socket->close();
        emit closed();
        break;
    default:
        break;
    }
}
