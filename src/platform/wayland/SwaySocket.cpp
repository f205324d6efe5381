/*
 * Frames, sends and receives i3-IPC messages over a non-blocking Unix stream socket, offering
 * static helpers that work alone and a connection object built on them. open() connects and sets
 * up two socket notifiers. Readable data runs readMessages, which drains the socket, cuts whole
 * messages off the front of the buffer and emits each one. Output the socket would not take is
 * retried by flushOutgoing when the write notifier fires, and that notifier is enabled only while
 * bytes remain. A failed write, a closed peer or a malformed header all go through end(), which
 * closes and emits ended(); close() alone emits nothing.
 */
#include "platform/wayland/SwaySocket.h"

#include <QFile>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr char magic[] = {'i', '3', '-', 'i', 'p', 'c'};
static_assert(SwaySocket::headerSize == int(sizeof magic) + 8);

} // namespace

// Length and type are copied in host byte order, as the framing expects; a 5-byte payload gives a
// 19-byte message.
QByteArray SwaySocket::frame(quint32 type, const QByteArray& payload) {
    QByteArray message(magic, sizeof magic);
    const quint32 length = quint32(payload.size());
    message.append(reinterpret_cast<const char*>(&length), 4);
    message.append(reinterpret_cast<const char*>(&type), 4);
    message.append(payload);
    return message;
}

std::optional<SwaySocket::Message> SwaySocket::takeMessage(QByteArray& buffer, bool& malformed, quint32 largest) {
    malformed = false;
    if (buffer.size() < headerSize) {
        return std::nullopt;
    }
    quint32 length = 0;
    quint32 type = 0;
    std::memcpy(&length, buffer.constData() + sizeof magic, 4);
    std::memcpy(&type, buffer.constData() + sizeof magic + 4, 4);
    // A wrong magic or an oversized length cannot turn valid with more bytes, so it is reported
    // rather than waited on.
    if (std::memcmp(buffer.constData(), magic, sizeof magic) != 0 || length > largest) {
        malformed = true;
        return std::nullopt;
    }
    // For example a length of 10 needs 24 bytes in the buffer; with 20 it returns none and waits
    // for the rest.
    if (buffer.size() < headerSize + qsizetype(length)) {
        return std::nullopt;
    }
    Message message{type, buffer.mid(headerSize, length)};
    // Only the consumed message is removed, so any bytes of the next message stay at the front for
    // the next call.
    buffer.remove(0, headerSize + qsizetype(length));
    return message;
}

SwaySocket::SwaySocket(quint32 largest, QObject* parent) : QObject(parent), m_largest(largest) {}

SwaySocket::~SwaySocket() {
    close();
}

int SwaySocket::connectTo(const QString& socketPath) {
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    // The zero-initialised address keeps a terminating zero only when the path is strictly shorter
    // than sun_path, hence the >= test.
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

bool SwaySocket::writeSome(int fd, QByteArray& outgoing) {
    while (!outgoing.isEmpty()) {
        // MSG_NOSIGNAL makes a write to a connection sway closed return an error instead of
        // raising SIGPIPE.
        const ssize_t written = ::send(fd, outgoing.constData(), std::size_t(outgoing.size()), MSG_NOSIGNAL);
        if (written > 0) {
            outgoing.remove(0, written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The socket is full: the rest stays in outgoing for the write notifier, and this
            // still counts as success.
            break;
        } else {
            // Any other error, or a write of zero bytes, counts as a failed connection.
            return false;
        }
    }
    return true;
}

bool SwaySocket::readAvailable(int fd, QByteArray& received) {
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
        // recv returning 0 means sway closed the connection, which yields false; EAGAIN means the
        // socket is drained and the connection lives on.
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

bool SwaySocket::open(const QString& socketPath) {
    if (m_fd >= 0) {
        return true;
    }
    const int fd = connectTo(socketPath);
    if (fd < 0) {
        return false;
    }
    m_fd = fd;
    // A fresh number for each connection lets readMessages tell that a receiver reconnected while
    // it was emitting.
    ++m_connection;
    m_readable = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_readable, &QSocketNotifier::activated, this, [this] { readMessages(false); });
    m_writable = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    // Writability is watched only while output is pending, since an idle socket is always writable
    // and the notifier would keep firing.
    m_writable->setEnabled(false);
    connect(m_writable, &QSocketNotifier::activated, this, &SwaySocket::flushOutgoing);
    return true;
}

void SwaySocket::send(quint32 type, const QByteArray& payload) {
    // On a closed connection the message is dropped.
    if (m_fd >= 0) {
        m_outgoing.append(frame(type, payload));
        flushOutgoing();
    }
}

void SwaySocket::flushOutgoing() {
    if (m_fd >= 0 && !writeSome(m_fd, m_outgoing)) {
        // sway may have answered before it went: what came is handed on before the end.
        readMessages(true);
        return;
    }
    if (m_writable != nullptr) {
        m_writable->setEnabled(!m_outgoing.isEmpty());
    }
}

void SwaySocket::readMessages(bool writeFailed) {
    // Reading comes first even after a failed write, so answers that already arrived are delivered
    // before the end.
    const bool closedBySway = !readAvailable(m_fd, m_received) || writeFailed;
    // Receivers may close or replace the connection, or let us go, from inside the signal: work
    // on what we hold, and stop when the connection is no longer the one it came on.
    QByteArray received;
    // The buffer is moved to a local because a receiver calling close() clears m_received while
    // the loop still works on it.
    received.swap(m_received);
    const QPointer<SwaySocket> alive(this);
    const quint64 connection = m_connection;
    bool malformed = false;
    while (std::optional<Message> message = takeMessage(received, malformed, m_largest)) {
        emit messageArrived(message->type, message->payload);
        if (alive.isNull() || m_fd < 0 || m_connection != connection) {
            return;
        }
    }
    // An incomplete trailing message is put back, to be completed by the next read.
    m_received = received;
    if (closedBySway || malformed) {
        end();
    }
}

void SwaySocket::end() {
    // Closing before emitting lets a receiver of ended() call open() again.
    close();
    emit ended();
}

void SwaySocket::close() {
    // Later: this may run inside one of their own signals.
    for (QSocketNotifier* notifier : {m_readable, m_writable}) {
        if (notifier != nullptr) {
            notifier->setEnabled(false);
            // Deleted later because this may run inside the notifier's own activated signal.
            notifier->deleteLater();
        }
    }
    m_readable = nullptr;
    m_writable = nullptr;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // Leftover bytes are dropped so that a reopened connection starts on a message boundary.
    m_outgoing.clear();
    m_received.clear();
}
