#include "FakeSwayServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QByteArray message(quint32 type, const QByteArray& payload) {
    QByteArray bytes("i3-ipc");
    const quint32 length = quint32(payload.size());
    bytes.append(reinterpret_cast<const char*>(&length), 4);
    bytes.append(reinterpret_cast<const char*>(&type), 4);
    return bytes + payload;
}

void sendAll(int fd, const QByteArray& bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t written = ::send(fd, bytes.constData() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (written <= 0) {
            return;
        }
        sent += written;
    }
}

} // namespace

FakeSwayServer::FakeSwayServer(const QString& path) {
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toLocal8Bit();
    std::memcpy(address.sun_path, bytes.constData(), std::size_t(bytes.size()));
    ::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::listen(m_listener, 8);
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_wake[0] = m_wake[1] = -1;
    }
    m_thread = std::thread([this] { serve(); });
}

FakeSwayServer::~FakeSwayServer() {
    m_stopping = true;
    wake();
    m_thread.join();
    for (const Connection& connection : std::as_const(m_connections)) {
        ::close(connection.fd);
    }
    ::close(m_listener);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void FakeSwayServer::wake() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &byte, 1);
}

void FakeSwayServer::setTree(const QByteArray& json) {
    std::lock_guard lock(m_mutex);
    m_tree = json;
}

void FakeSwayServer::setWorkspaces(const QByteArray& json) {
    std::lock_guard lock(m_mutex);
    m_workspaces = json;
}

void FakeSwayServer::setConfig(const QString& config, const QString& configFile) {
    std::lock_guard lock(m_mutex);
    m_config = config;
    m_configFile = configFile;
}

void FakeSwayServer::refuseCommandsContaining(const QString& text) {
    std::lock_guard lock(m_mutex);
    m_refused = text;
}

void FakeSwayServer::sendEvent(quint32 type, const QByteArray& json) {
    {
        std::lock_guard lock(m_mutex);
        m_pendingEvents.append({type | 0x80000000u, json});
    }
    wake();
}

void FakeSwayServer::dropConnections() {
    {
        std::lock_guard lock(m_mutex);
        m_dropPending = true;
    }
    wake();
}

void FakeSwayServer::setHoldingAnswers(bool holding) {
    std::lock_guard lock(m_mutex);
    m_holding = holding;
}

void FakeSwayServer::releaseAnswers() {
    {
        std::lock_guard lock(m_mutex);
        m_releasePending = true;
    }
    wake();
}

int FakeSwayServer::heldAnswers() const {
    std::lock_guard lock(m_mutex);
    return int(m_held.size());
}

QStringList FakeSwayServer::commands() const {
    std::lock_guard lock(m_mutex);
    return m_commands;
}

int FakeSwayServer::subscriptions() const {
    std::lock_guard lock(m_mutex);
    return m_subscriptions;
}

int FakeSwayServer::treeRequests() const {
    std::lock_guard lock(m_mutex);
    return m_treeRequests;
}

int FakeSwayServer::workspacesRequests() const {
    std::lock_guard lock(m_mutex);
    return m_workspacesRequests;
}

void FakeSwayServer::answer(Connection& connection, quint32 type, const QByteArray& payload) {
    QByteArray reply;
    {
        std::lock_guard lock(m_mutex);
        switch (type) {
        case 0: {
            const QString command = QString::fromUtf8(payload);
            m_commands.append(command);
            const bool refused = !m_refused.isEmpty() && command.contains(m_refused);
            reply = refused ? QByteArray(R"([{"success":false,"parse_error":true,"error":"Unknown key"}])")
                            : QByteArray(R"([{"success":true}])");
            break;
        }
        case 1:
            ++m_workspacesRequests;
            reply = m_workspaces;
            break;
        case 2:
            ++m_subscriptions;
            connection.subscribed = true;
            reply = R"({"success":true})";
            break;
        case 4:
            ++m_treeRequests;
            reply = m_tree;
            break;
        case 7:
            reply = QJsonDocument(QJsonObject{{QStringLiteral("major"), 1},
                                              {QStringLiteral("loaded_config_file_name"), m_configFile}})
                        .toJson(QJsonDocument::Compact);
            break;
        case 9:
            reply = QJsonDocument(QJsonObject{{QStringLiteral("config"), m_config}}).toJson(QJsonDocument::Compact);
            break;
        default:
            reply = "{}";
        }
        if (m_holding && type != 2) {
            m_held.append({connection.fd, message(type, reply)});
            return;
        }
    }
    sendAll(connection.fd, message(type, reply));
}

void FakeSwayServer::serve() {
    while (!m_stopping) {
        QList<pollfd> fds{{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        for (const Connection& connection : std::as_const(m_connections)) {
            fds.append({connection.fd, POLLIN, 0});
        }
        if (::poll(fds.data(), nfds_t(fds.size()), 1000) < 0) {
            continue;
        }
        if (fds.at(1).revents & POLLIN) {
            char drain[64];
            while (::read(m_wake[0], drain, sizeof drain) > 0) {
            }
        }
        QList<std::pair<quint32, QByteArray>> events;
        QList<std::pair<int, QByteArray>> released;
        bool drop = false;
        {
            std::lock_guard lock(m_mutex);
            events.swap(m_pendingEvents);
            drop = m_dropPending;
            m_dropPending = false;
            if (drop) {
                m_held.clear();
            } else if (m_releasePending) {
                released.swap(m_held);
            }
            m_releasePending = false;
        }
        if (drop) {
            for (const Connection& connection : std::as_const(m_connections)) {
                ::close(connection.fd);
            }
            m_connections.clear();
            continue;
        }
        for (const auto& [fd, bytes] : released) {
            sendAll(fd, bytes);
        }
        for (const auto& [type, json] : events) {
            for (const Connection& connection : std::as_const(m_connections)) {
                if (connection.subscribed) {
                    sendAll(connection.fd, message(type, json));
                }
            }
        }
        for (qsizetype index = 2; index < fds.size(); ++index) {
            if (!(fds.at(index).revents & (POLLIN | POLLHUP))) {
                continue;
            }
            Connection& connection = m_connections[index - 2];
            char buffer[4096];
            const ssize_t got = ::recv(connection.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got <= 0) {
                {
                    std::lock_guard lock(m_mutex);
                    m_held.removeIf([&connection](const auto& held) { return held.first == connection.fd; });
                }
                ::close(connection.fd);
                connection.fd = -1;
                continue;
            }
            connection.received.append(buffer, got);
            while (connection.received.size() >= 14) {
                quint32 length = 0;
                quint32 type = 0;
                std::memcpy(&length, connection.received.constData() + 6, 4);
                std::memcpy(&type, connection.received.constData() + 10, 4);
                if (connection.received.size() < 14 + qsizetype(length)) {
                    break;
                }
                const QByteArray payload = connection.received.mid(14, length);
                connection.received.remove(0, 14 + qsizetype(length));
                answer(connection, type, payload);
            }
        }
        m_connections.removeIf([](const Connection& connection) { return connection.fd < 0; });
        if (fds.at(0).revents & POLLIN) {
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                m_connections.append({fd, {}, false});
            }
        }
    }
}
