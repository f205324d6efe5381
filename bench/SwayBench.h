#pragma once

// What the bench_sway_* programs share besides X11Bench.h and SessionBench.h: a blocking
// connection to sway's IPC socket, in the i3 protocol's framing, and a main() that measures the
// app beside an earlier build.

#include "SessionBench.h"
#include "X11Bench.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace SwayBench {

using namespace std::chrono_literals;

// A blocking connection to sway's IPC socket, in the i3 protocol's framing.
class SwayConnection {
public:
    SwayConnection() {
        const char* path = std::getenv("SWAYSOCK");
        sockaddr_un address{};
        if (path == nullptr || std::strlen(path) >= sizeof address.sun_path) {
            return;
        }
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path);
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~SwayConnection() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    SwayConnection(const SwayConnection&) = delete;
    SwayConnection& operator=(const SwayConnection&) = delete;

    bool ok() const { return m_fd >= 0; }

    bool send(uint32_t type, const std::string& payload) {
        std::string message = "i3-ipc";
        const auto length = uint32_t(payload.size());
        message.append(reinterpret_cast<const char*>(&length), 4);
        message.append(reinterpret_cast<const char*>(&type), 4);
        message += payload;
        return ::send(m_fd, message.data(), message.size(), MSG_NOSIGNAL) == ssize_t(message.size());
    }

    // The next message within the timeout: its type and payload.
    std::optional<std::pair<uint32_t, QByteArray>> receive(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            if (m_buffer.size() >= 14) {
                uint32_t length = 0;
                uint32_t type = 0;
                std::memcpy(&length, m_buffer.constData() + 6, 4);
                std::memcpy(&type, m_buffer.constData() + 10, 4);
                if (m_buffer.size() >= 14 + qsizetype(length)) {
                    QByteArray payload = m_buffer.mid(14, length);
                    m_buffer.remove(0, 14 + qsizetype(length));
                    return std::pair(type, payload);
                }
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd descriptor{m_fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&descriptor, 1, int(left.count())) <= 0) {
                return std::nullopt;
            }
            char chunk[65536];
            const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (got <= 0) {
                return std::nullopt;
            }
            m_buffer.append(chunk, got);
        }
    }

    // A request and its answer (on a connection that subscribes to nothing).
    std::optional<QByteArray> exchange(uint32_t type, const std::string& payload) {
        if (!send(type, payload)) {
            return std::nullopt;
        }
        const auto answer = receive(5s);
        return answer ? std::optional(answer->second) : std::nullopt;
    }

private:
    int m_fd = -1;
    QByteArray m_buffer;
};

// Registers `bench` as NAME/app for the app built here and, when ORRIS_BENCH_BEFORE_APP names
// another build of it (one from before a change), first as NAME/before for that one; runs them
// once each, in the same session, and returns main()'s status.
inline int runBesideBefore(int argc, char** argv, const char* name,
                           void (*bench)(benchmark::State&, const std::string&)) {
    SessionBench::registerBesideBefore(name, bench);
    return SessionBench::runRegistered(argc, argv);
}

} // namespace SwayBench
