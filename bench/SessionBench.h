#pragma once

// What the bench_session_* programs share. script/bench runs each of them once on every headless
// Wayland session that tests/e2e/with-wayland starts (sway, KWin, GNOME Shell), where the app's
// windows are Xwayland windows: which session it is, keys typed on its seat, the app started in a
// home of its own, a watch on the app's interface thread, and a main() that measures the app
// beside an earlier build.

#include "X11Bench.h"

#include <benchmark/benchmark.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace SessionBench {

using namespace std::chrono_literals;
using X11Bench::Clock;

// The session's compositor, as with-wayland names it (sway, kwin, gnome), or empty.
inline std::string compositor() {
    const char* name = std::getenv("ORRIS_E2E_COMPOSITOR");
    return name != nullptr && std::getenv("WAYLAND_DISPLAY") != nullptr ? std::string(name) : std::string();
}

inline double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

inline int countOf(const std::string& path, const std::string& word) {
    std::ifstream in(path);
    int count = 0;
    for (std::string line; std::getline(in, line);) {
        count += line.find(word) != std::string::npos ? 1 : 0;
    }
    return count;
}

// Types a key combination on the session's seat, as a keyboard would, and returns once it is
// typed (on GNOME Shell, once it is handed to the shell). `codes` are Linux key codes, pressed in
// order and released in reverse ("125 42 25" is Super+Shift+P): on KWin through the session's
// fake-input keyboard, on GNOME Shell through its remote-desktop keyboard; sway takes wtype's
// arguments for the same keys.
inline bool typeOnSeat(const std::string& codes, const std::string& wtypeArguments) {
    const std::string session = compositor();
    if (session == "sway") {
        return std::system(("wtype " + wtypeArguments).c_str()) == 0;
    }
    const char* pipe = std::getenv(session == "kwin" ? "ORRIS_E2E_KWIN_KEYS" : "ORRIS_E2E_GNOME_KEYS");
    if (pipe == nullptr) {
        return false;
    }
    const char* log = std::getenv("ORRIS_E2E_KWIN_KEYS_LOG");
    const int typedBefore = session == "kwin" && log != nullptr ? countOf(log, "typed") : 0;
    {
        std::ofstream keys(pipe);
        keys << codes << '\n';
        if (!keys.flush()) {
            return false;
        }
    }
    if (session != "kwin" || log == nullptr) {
        return true;
    }
    const Clock::time_point deadline = Clock::now() + 10s;
    while (countOf(log, "typed") <= typedBefore) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Super+Shift+P, the app's default hot key, on the seat.
inline bool typeHotKey() {
    return typeOnSeat("125 42 25", "-M logo -M shift p -m shift -m logo");
}

// Whether the program runs in a Wayland session; the benchmark is skipped when not.
inline bool inSession(benchmark::State& state) {
    if (compositor().empty()) {
        state.SkipWithError("no Wayland session: run under tests/e2e/with-wayland (script/bench does)");
        return false;
    }
    return true;
}

// The app in a home of its own, its welcome guide done.
inline bool startApp(X11Bench::App& app, const std::string& binary) {
    app.writeFile(".config/orris-hollows/settings.ini", "[General]\nOrrisHollows.firstRunWelcomeCompleted.v1=true\n");
    return app.start(binary);
}

// A request that the app answers on its interface thread: the wait for the answer is the
// longest the thread was held meanwhile, plus the request's round trip.
class InterfaceProbe {
public:
    virtual ~InterfaceProbe() = default;
    // The wait for one answer, in milliseconds; none while the app cannot answer yet.
    virtual std::optional<double> ask() = 0;
    virtual std::string name() const = 0;
};

// A property of the app's status item, asked over the session bus; exported only where a
// status-notifier host runs (swaybar's tray).
class StatusItemProbe final : public InterfaceProbe {
public:
    explicit StatusItemProbe(pid_t pid) : m_pid(pid) {}

    std::optional<double> ask() override {
        if (!m_name.isEmpty()) {
            return askId(m_name);
        }
        // The app holds more than one connection to the bus (the desktop portal's is its own): the
        // item is on the one that answers for it.
        for (const QString& name : processNames()) {
            if (const std::optional<double> answer = askId(name)) {
                m_name = name;
                return answer;
            }
        }
        return std::nullopt;
    }
    std::string name() const override { return "bus: status item's Id"; }

private:
    // The item's Id asked of one connection: the wait for the answer; none when it does not serve
    // the item (not yet, or not on that connection).
    static std::optional<double> askId(const QString& name) {
        QDBusMessage askId =
            QDBusMessage::createMethodCall(name, QStringLiteral("/StatusNotifierItem"),
                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        askId << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Id");
        const Clock::time_point asked = Clock::now();
        const QDBusMessage reply = QDBusConnection::sessionBus().call(askId, QDBus::Block, 10000);
        const Clock::time_point answered = Clock::now();
        if (reply.type() != QDBusMessage::ReplyMessage) {
            return std::nullopt;
        }
        return millisecondsBetween(asked, answered);
    }

    // The unique bus names of the process's connections.
    QStringList processNames() const {
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        QStringList names;
        for (const QString& name : bus->registeredServiceNames().value()) {
            if (name.startsWith(QLatin1Char(':')) && bus->servicePid(name).value() == uint(m_pid)) {
                names.append(name);
            }
        }
        return names;
    }

    pid_t m_pid;
    QString m_name;
};

// _NET_WM_PING, sent to one of the app's Xwayland windows as a window manager sends it: Qt
// answers it on its interface thread, to the root window's structure, which this probe's own
// connection watches. A window that goes away meanwhile gives no answer: the probe then takes another.
class WindowPingProbe final : public InterfaceProbe {
public:
    explicit WindowPingProbe(pid_t pid) : m_pid(pid) {
        m_protocols = m_display.atom("WM_PROTOCOLS");
        m_ping = m_display.atom("_NET_WM_PING");
        m_pidAtom = m_display.atom("_NET_WM_PID");
        // Qt sends its answer to those who watch the root's structure.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_display.connection(), m_display.root(), XCB_CW_EVENT_MASK, &mask);
    }

    std::optional<double> ask() override {
        if (m_window == XCB_WINDOW_NONE) {
            m_window = m_display.findWindow([this](xcb_window_t window) {
                const std::string pid = m_display.property(window, m_pidAtom, XCB_ATOM_CARDINAL);
                return pid.size() == 4 && *reinterpret_cast<const uint32_t*>(pid.data()) == uint32_t(m_pid) &&
                       m_display.windowClass(window) == "orris-hollows" && answersPings(window);
            });
            if (m_window == XCB_WINDOW_NONE) {
                return std::nullopt;
            }
            const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(m_display.connection(), m_window, XCB_CW_EVENT_MASK, &mask);
        }
        const uint32_t serial = ++m_serial;
        xcb_client_message_event_t ping{};
        ping.response_type = XCB_CLIENT_MESSAGE;
        ping.format = 32;
        ping.window = m_window;
        ping.type = m_protocols;
        ping.data.data32[0] = m_ping;
        ping.data.data32[1] = serial;
        ping.data.data32[2] = m_window;
        m_display.drain();
        const Clock::time_point asked = Clock::now();
        xcb_send_event(m_display.connection(), 0, m_window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<char*>(&ping));
        xcb_flush(m_display.connection());
        bool gone = false;
        const std::optional<Clock::time_point> answered = m_display.waitFor(
            [this, serial, &gone](xcb_generic_event_t* event) {
                const uint8_t type = event->response_type & 0x7f;
                if (type == XCB_DESTROY_NOTIFY &&
                    reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == m_window) {
                    gone = true;
                    return true;
                }
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                return type == XCB_CLIENT_MESSAGE && message->type == m_protocols &&
                       message->data.data32[0] == m_ping && message->data.data32[1] == serial;
            },
            10s);
        if (gone || !answered) {
            // Destroyed (perhaps before the ping reached it), or held for 10 s: either way the next
            // ping goes to whatever window is there then.
            gone = gone || !exists(m_window);
            m_window = XCB_WINDOW_NONE;
            return gone ? std::nullopt : std::optional<double>(10000);
        }
        return millisecondsBetween(asked, *answered);
    }
    std::string name() const override { return "X11: _NET_WM_PING to the app's window"; }

private:
    bool answersPings(xcb_window_t window) {
        const std::string protocols = m_display.property(window, m_protocols, XCB_ATOM_ATOM);
        for (size_t at = 0; at + 4 <= protocols.size(); at += 4) {
            if (*reinterpret_cast<const xcb_atom_t*>(protocols.data() + at) == m_ping) {
                return true;
            }
        }
        return false;
    }

    bool exists(xcb_window_t window) {
        xcb_connection_t* connection = m_display.connection();
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr),
            &std::free);
        return reply != nullptr;
    }

    pid_t m_pid;
    X11Bench::Display m_display;
    xcb_atom_t m_protocols = XCB_ATOM_NONE;
    xcb_atom_t m_ping = XCB_ATOM_NONE;
    xcb_atom_t m_pidAtom = XCB_ATOM_NONE;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    uint32_t m_serial = 0;
};

// The status item where a host shows it (the session's status-notifier watcher says one is
// registered, as the app reads it), else a ping to the app's window.
inline std::unique_ptr<InterfaceProbe> interfaceProbe(pid_t pid) {
    QDBusMessage askHost = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    askHost << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(askHost, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
        reply.arguments().first().value<QDBusVariant>().variant().toBool()) {
        return std::make_unique<StatusItemProbe>(pid);
    }
    return std::make_unique<WindowPingProbe>(pid);
}

// What the probe saw: every wait, the longest and when it began (from the watch's start), the
// first answer.
struct Blocks {
    std::vector<double> waits;
    double longest = 0;
    double longestAt = 0;
    std::optional<double> firstAnswer;
};

// Asks the probe every 2 ms (1 ms while it cannot answer yet) for as long as `goOn` says.
inline Blocks watchBlocks(InterfaceProbe& probe, Clock::time_point from, const std::function<bool()>& goOn) {
    Blocks blocks;
    while (goOn()) {
        const Clock::time_point asked = Clock::now();
        const std::optional<double> wait = probe.ask();
        if (!wait) {
            std::this_thread::sleep_for(1ms);
            continue;
        }
        blocks.waits.push_back(*wait);
        if (*wait > blocks.longest) {
            blocks.longest = *wait;
            blocks.longestAt = millisecondsBetween(from, asked);
        }
        if (!blocks.firstAnswer) {
            blocks.firstAnswer = millisecondsBetween(from, Clock::now());
        }
        std::this_thread::sleep_for(2ms);
    }
    return blocks;
}

// The longest wait, when it began, the median wait (the request's own round trip) and the
// number of answers, as the benchmark's counters; the probe names the request.
inline void report(benchmark::State& state, const InterfaceProbe& probe, const Blocks& blocks) {
    state.counters["longest_block_ms"] = blocks.longest;
    state.counters["longest_at_ms"] = blocks.longestAt;
    state.counters["round_trip_median_ms"] = median(blocks.waits);
    state.counters["answers"] = double(blocks.waits.size());
    state.SetLabel(compositor() + ", " + probe.name());
}

// Registers `bench` as NAME/app for the app built here and, when ORRIS_BENCH_BEFORE_APP names
// another build of it (one from before a change), first as NAME/before for that one; each runs
// once.
inline void registerBesideBefore(const std::string& name, void (*bench)(benchmark::State&, const std::string&)) {
    if (const char* before = std::getenv("ORRIS_BENCH_BEFORE_APP"); before != nullptr && *before != '\0') {
        benchmark::RegisterBenchmark((name + "/before").c_str(), bench, std::string(before))
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    }
    benchmark::RegisterBenchmark((name + "/app").c_str(), bench, X11Bench::appBinary())
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
}

// Runs what was registered; main()'s status.
inline int runRegistered(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace SessionBench
