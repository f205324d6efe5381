// The longest the app's interface thread is held during its start, on a headless sway session
// (script/bench starts one with tests/e2e/with-wayland), where the start binds the hot key in sway.
// A reader on the session bus asks the app's status item for a property, which the app answers
// on its interface thread, one request every 2 ms from the app's start for 6 s (its hot key is
// bound within that time); the longest wait for an answer is the longest the thread was held (less
// the bus's own round trip, reported apart as the median). Also reported: when the longest wait
// began, and the first answer (the status item exported). Measured twice: with sway answering at
// once, and through a relay that holds each of sway's answers for 100 ms, as a loaded sway would.
//
// ORRIS_BENCH_BEFORE_APP names another build of the app (one from before a change): it is
// measured first, in the same session, and reported beside the app built here.

#include "SwayBench.h"
#include "X11Bench.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using X11Bench::App;
using X11Bench::Clock;

constexpr std::chrono::seconds longestStart{20};
constexpr std::chrono::seconds watched{6};

// A socket that stands for sway's: what the app sends reaches sway at once, what sway answers
// reaches the app `delay` later.
class SlowSwayRelay {
public:
    explicit SlowSwayRelay(std::chrono::milliseconds delay) : m_delay(delay) {
        const char* sway = std::getenv("SWAYSOCK");
        m_path = std::string(sway) + ".slow";
        ::unlink(m_path.c_str());
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_path.c_str(), sizeof address.sun_path - 1);
        if (::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 8) != 0) {
            m_path.clear();
            return;
        }
        m_acceptor = std::thread([this, swayPath = std::string(sway)] { accept(swayPath); });
    }
    ~SlowSwayRelay() {
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_acceptor.joinable()) {
            m_acceptor.join();
        }
        for (std::thread& pair : m_pairs) {
            pair.join();
        }
        ::close(m_listener);
        ::unlink(m_path.c_str());
    }
    SlowSwayRelay(const SlowSwayRelay&) = delete;
    SlowSwayRelay& operator=(const SlowSwayRelay&) = delete;

    const std::string& path() const { return m_path; }

private:
    void accept(const std::string& swayPath) {
        while (!m_stop) {
            const int app = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (app < 0) {
                return;
            }
            const int sway = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, swayPath.c_str(), sizeof address.sun_path - 1);
            if (::connect(sway, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                ::close(app);
                ::close(sway);
                continue;
            }
            m_pairs.emplace_back([this, app, sway] { relay(app, sway); });
        }
    }
    void relay(int app, int sway) {
        char buffer[65536];
        while (!m_stop) {
            pollfd fds[2] = {{app, POLLIN, 0}, {sway, POLLIN, 0}};
            if (::poll(fds, 2, 100) < 0) {
                break;
            }
            if (fds[0].revents != 0) {
                const ssize_t got = ::read(app, buffer, sizeof buffer);
                if (got <= 0 || ::send(sway, buffer, size_t(got), MSG_NOSIGNAL) != got) {
                    break;
                }
            }
            if (fds[1].revents != 0) {
                const ssize_t got = ::read(sway, buffer, sizeof buffer);
                if (got <= 0) {
                    break;
                }
                std::this_thread::sleep_for(m_delay);
                if (::send(app, buffer, size_t(got), MSG_NOSIGNAL) != got) {
                    break;
                }
            }
        }
        ::close(app);
        ::close(sway);
    }

    std::chrono::milliseconds m_delay;
    std::string m_path;
    int m_listener = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;
    std::vector<std::thread> m_pairs;
};

// The unique bus name of the process, once it has one.
QString busNameOf(pid_t pid) {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    const QStringList names = bus->registeredServiceNames().value();
    for (const QString& name : names) {
        if (name.startsWith(QLatin1Char(':')) && bus->servicePid(name).value() == uint(pid)) {
            return name;
        }
    }
    return {};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

void measureStart(benchmark::State& state, const std::string& binary, std::chrono::milliseconds swayDelay) {
    if (std::getenv("SWAYSOCK") == nullptr) {
        state.SkipWithError("no sway session: run under tests/e2e/with-wayland (script/bench does)");
        return;
    }
    for (auto _ : state) {
        std::optional<SlowSwayRelay> relay;
        const std::string realSway = std::getenv("SWAYSOCK");
        if (swayDelay.count() > 0) {
            relay.emplace(swayDelay);
            if (relay->path().empty()) {
                state.SkipWithError("no relay socket");
                return;
            }
            ::setenv("SWAYSOCK", relay->path().c_str(), 1);
        }
        App app;
        app.writeFile(".config/orris-hollows/settings.ini",
                      "[General]\nOrrisHollows.firstRunWelcomeCompleted.v1=true\n");
        const Clock::time_point started = Clock::now();
        const bool running = app.start(binary);
        ::setenv("SWAYSOCK", realSway.c_str(), 1);
        if (!running) {
            state.SkipWithError("the app did not start");
            return;
        }
        QString name;
        while (name.isEmpty() && Clock::now() - started < longestStart) {
            name = busNameOf(app.pid());
            std::this_thread::sleep_for(1ms);
        }
        if (name.isEmpty()) {
            state.SkipWithError("the app never joined the session bus");
            return;
        }
        QDBusMessage askId =
            QDBusMessage::createMethodCall(name, QStringLiteral("/StatusNotifierItem"),
                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        askId << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Id");

        std::vector<double> waits;
        double longest = 0;
        double longestAt = 0;
        std::optional<double> firstAnswer;
        while (Clock::now() - started < watched) {
            const Clock::time_point asked = Clock::now();
            const QDBusMessage reply = QDBusConnection::sessionBus().call(askId, QDBus::Block, 10000);
            const Clock::time_point answered = Clock::now();
            if (reply.type() != QDBusMessage::ReplyMessage) {
                // Not exported yet.
                std::this_thread::sleep_for(1ms);
                continue;
            }
            const double wait = std::chrono::duration<double, std::milli>(answered - asked).count();
            waits.push_back(wait);
            if (wait > longest) {
                longest = wait;
                longestAt = std::chrono::duration<double, std::milli>(asked - started).count();
            }
            if (!firstAnswer) {
                firstAnswer = std::chrono::duration<double, std::milli>(answered - started).count();
            }
            std::this_thread::sleep_for(2ms);
        }
        state.counters["longest_block_ms"] = longest;
        state.counters["longest_at_ms"] = longestAt;
        state.counters["bus_round_trip_median_ms"] = median(waits);
        state.counters["answers"] = double(waits.size());
        state.counters["first_answer_ms"] = firstAnswer.value_or(-1);
        app.stop();
    }
}

void BM_SwayStartInterfaceBlocks(benchmark::State& state, const std::string& binary) {
    measureStart(state, binary, 0ms);
}
void BM_SlowSwayStartInterfaceBlocks(benchmark::State& state, const std::string& binary) {
    measureStart(state, binary, 100ms);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (const char* before = std::getenv("ORRIS_BENCH_BEFORE_APP"); before != nullptr && *before != '\0') {
        benchmark::RegisterBenchmark("BM_SlowSwayStartInterfaceBlocks/before", BM_SlowSwayStartInterfaceBlocks,
                                     std::string(before))
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    }
    benchmark::RegisterBenchmark("BM_SlowSwayStartInterfaceBlocks/app", BM_SlowSwayStartInterfaceBlocks,
                                 X11Bench::appBinary())
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    return SwayBench::runBesideBefore(argc, argv, "BM_SwayStartInterfaceBlocks", BM_SwayStartInterfaceBlocks);
}
