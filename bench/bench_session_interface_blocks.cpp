// The longest the app's interface thread is held, on each headless Wayland session (script/bench
// runs this under tests/e2e/with-wayland on sway, KWin and GNOME Shell). A probe asks the app
// something it answers on its interface thread, one request every 2 ms: where a status-notifier
// host runs (swaybar's tray, on sway) a property of the app's status item over the session bus,
// elsewhere a _NET_WM_PING to one of its Xwayland windows (SessionBench.h). The longest wait for an
// answer is the longest the thread was held (less the request's own round trip, reported apart as
// the median). Measured:
// - during the app's start, from its launch for 6 s (within which it registers its hot key with the
//   desktop: a binding in sway, kglobalaccel on KWin, the app's extension on GNOME Shell); also
//   reported, the first answer. On sway also through a relay that holds each of sway's answers
//   for 100 ms, as a loaded sway would.
// - during key recordings in the settings window, driven as a user with the keyboard alone
//   would: Ctrl+, in the panel opens the settings, Down three times picks the Shortcuts page and Tab
//   reaches the panel shortcut's recorder; Space starts recording (which suspends the hot key), and
//   the new combination (typed through Xwayland's XTEST, into the focused settings window) is
//   stored and then registered with the desktop asynchronously. Each recording is watched from
//   Space until 3 s after the settings file holds the new combination; recordings alternate
//   between Super+Alt+Space and Super+Shift+P (typed 500 ms after Space). longest_at_ms counts
//   from the Space of the recording where the longest wait began. Also reported: the longest
//   time from the combination typed to the settings file holding it.
// - during a user's working session of ten rounds, each a context change (the terminal in front
//   moves to another folder), the hot key, a copy with a value typed into the variable form and a
//   change in the settings window (WorkingSession.h); also reported, the longest in each kind of
//   step, and where the longest was. The same session on X11 is bench_x11_interface_blocks. A step
//   that fails ends the program with status 1.
//
// ORRIS_BENCH_BEFORE_APP names another build of the app (one from before a change): it is
// measured first, in the same session, and reported beside the app built here.

#include "SessionBench.h"
#include "WorkingSession.h"
#include "X11Bench.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using SessionBench::millisecondsBetween;
using X11Bench::App;
using X11Bench::Clock;

constexpr std::chrono::seconds watched{6};
// The app is up, its hot key registered, this long after its launch.
constexpr std::chrono::seconds upAfter{8};
constexpr int recordings = 4;
constexpr std::chrono::seconds watchedAfterStored{3};
constexpr std::chrono::seconds longestRecording{15};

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

void measureStart(benchmark::State& state, const std::string& binary, std::chrono::milliseconds swayDelay) {
    if (!SessionBench::inSession(state)) {
        return;
    }
    for (auto _ : state) {
        std::optional<SlowSwayRelay> relay;
        const char* sway = std::getenv("SWAYSOCK");
        const std::string realSway = sway != nullptr ? sway : "";
        if (swayDelay.count() > 0) {
            relay.emplace(swayDelay);
            if (relay->path().empty()) {
                state.SkipWithError("no relay socket");
                return;
            }
            ::setenv("SWAYSOCK", relay->path().c_str(), 1);
        }
        App app;
        const Clock::time_point started = Clock::now();
        const bool running = SessionBench::startApp(app, binary);
        if (relay) {
            ::setenv("SWAYSOCK", realSway.c_str(), 1);
        }
        if (!running) {
            state.SkipWithError("the app did not start");
            return;
        }
        const std::unique_ptr<SessionBench::InterfaceProbe> probe = SessionBench::interfaceProbe(app.pid());
        const SessionBench::Blocks blocks =
            SessionBench::watchBlocks(*probe, started, [&started] { return Clock::now() - started < watched; });
        if (blocks.waits.empty()) {
            state.SkipWithError("the app never answered the probe");
            return;
        }
        SessionBench::report(state, *probe, blocks);
        state.counters["first_answer_ms"] = blocks.firstAnswer.value_or(-1);
        app.stop();
    }
}

void BM_StartInterfaceBlocks(benchmark::State& state, const std::string& binary) {
    measureStart(state, binary, 0ms);
}
void BM_SlowSwayStartInterfaceBlocks(benchmark::State& state, const std::string& binary) {
    measureStart(state, binary, 100ms);
}

// Keysyms of the keys typed into the settings window.
constexpr xcb_keysym_t controlKey = 0xffe3; // Control_L
constexpr xcb_keysym_t altKey = 0xffe9;     // Alt_L
constexpr xcb_keysym_t commaKey = 0x2c;
constexpr xcb_keysym_t downKey = 0xff54;
constexpr xcb_keysym_t tabKey = 0xff09;
constexpr xcb_keysym_t spaceKey = 0x20;

// A combination to record and how the settings file stores it (its key code and modifiers).
struct Recorded {
    std::array<xcb_keysym_t, 3> keys;
    const char* stored;
};
const Recorded superAltSpace{{X11Bench::superKey, altKey, spaceKey}, R"(keyCode\D*49\D.*modifiersRawValue\D*786432\D)"};
const Recorded superShiftP{{X11Bench::superKey, X11Bench::shiftKey, X11Bench::pKey},
                           R"(keyCode\D*35\D.*modifiersRawValue\D*393216\D)"};

bool storedIs(const QString& settingsPath, const QRegularExpression& stored) {
    QFile file(settingsPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("OrrisHollows.togglePanelShortcut.v1=")) {
            return stored.match(QString::fromUtf8(line)).hasMatch();
        }
    }
    return false;
}

xcb_window_t activeWindow(X11Bench::Display& display) {
    const std::string value = display.property(display.root(), display.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    return value.size() == 4 ? *reinterpret_cast<const xcb_window_t*>(value.data()) : xcb_window_t(XCB_WINDOW_NONE);
}

// Opens the settings from the panel with Ctrl+, and brings the keyboard to the panel shortcut's
// recorder; empty, or what went wrong.
std::string openRecorder(App& app, const std::string& binary, X11Bench::Display& keys) {
    const xcb_atom_t name = keys.atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = keys.atom("UTF8_STRING");
    // The app's mapped window of that title, wider than the capsule (which the panel's title names).
    const auto viewable = [&keys, name, utf8](const std::string& title) {
        return keys.findWindow([&keys, name, utf8, &title](xcb_window_t window) {
            std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
                xcb_get_geometry_reply(keys.connection(), xcb_get_geometry(keys.connection(), window), nullptr),
                &std::free);
            return geometry && geometry->width > 100 && keys.property(window, name, utf8) == title &&
                   keys.isViewable(window);
        });
    };
    const auto waitFor = [](const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 200 && !done(); ++attempt) {
            std::this_thread::sleep_for(50ms);
        }
        return done();
    };
    if (app.run({"--toggle"}, binary) != 0 || !waitFor([&] { return viewable("Orris Hollows") != XCB_WINDOW_NONE; })) {
        return "--toggle opened no panel";
    }
    std::this_thread::sleep_for(500ms);
    keys.chord({controlKey, commaKey});
    xcb_window_t settings = XCB_WINDOW_NONE;
    if (!waitFor([&] { return (settings = viewable("Orris Hollows Settings")) != XCB_WINDOW_NONE; })) {
        return "Ctrl+, in the panel opened no settings";
    }
    // The panel may stay open over them (GNOME Shell's rules for a window of the same app); a
    // second --toggle closes it, as a user's second hot key would.
    std::this_thread::sleep_for(1s);
    if (viewable("Orris Hollows") != XCB_WINDOW_NONE && app.run({"--toggle"}, binary) != 0) {
        return "--toggle did not run";
    }
    if (!waitFor([&] { return activeWindow(keys) == settings; })) {
        return "the settings window never had the keys";
    }
    for (const xcb_keysym_t key : {downKey, downKey, downKey, tabKey}) {
        keys.chord({key});
        std::this_thread::sleep_for(300ms);
    }
    return {};
}

void BM_RecordingInterfaceBlocks(benchmark::State& state, const std::string& binary) {
    if (!SessionBench::inSession(state)) {
        return;
    }
    for (auto _ : state) {
        App app;
        if (!SessionBench::startApp(app, binary)) {
            state.SkipWithError("the app did not start");
            return;
        }
        std::this_thread::sleep_for(upAfter);
        X11Bench::Display keys;
        if (const std::string failed = openRecorder(app, binary, keys); !failed.empty()) {
            state.SkipWithError(failed.c_str());
            return;
        }
        const std::unique_ptr<SessionBench::InterfaceProbe> probe = SessionBench::interfaceProbe(app.pid());
        const QString settingsPath = QString::fromStdString(app.home() + "/.config/orris-hollows/settings.ini");
        SessionBench::Blocks all;
        double longestStored = 0;
        for (int round = 0; round < recordings; ++round) {
            const Recorded& recorded = round % 2 == 0 ? superAltSpace : superShiftP;
            const QRegularExpression stored(QString::fromLatin1(recorded.stored));
            std::atomic<int64_t> typedAt{0};
            const Clock::time_point from = Clock::now();
            std::thread user([&keys, &recorded, &typedAt] {
                keys.chord({spaceKey});
                std::this_thread::sleep_for(500ms);
                typedAt = Clock::now().time_since_epoch().count();
                keys.chord({recorded.keys[0], recorded.keys[1], recorded.keys[2]});
            });
            std::optional<Clock::time_point> storedAt;
            const SessionBench::Blocks blocks = SessionBench::watchBlocks(*probe, from, [&] {
                const Clock::time_point now = Clock::now();
                if (!storedAt && typedAt != 0 && storedIs(settingsPath, stored)) {
                    storedAt = now;
                }
                return now - from < longestRecording && (!storedAt || now - *storedAt < watchedAfterStored);
            });
            user.join();
            if (!storedAt) {
                state.SkipWithError("a recorded combination was never stored");
                return;
            }
            longestStored =
                std::max(longestStored, millisecondsBetween(Clock::time_point(Clock::duration(typedAt)), *storedAt));
            all.waits.insert(all.waits.end(), blocks.waits.begin(), blocks.waits.end());
            if (blocks.longest > all.longest) {
                all.longest = blocks.longest;
                all.longestAt = blocks.longestAt;
            }
        }
        SessionBench::report(state, *probe, all);
        state.counters["recordings"] = recordings;
        state.counters["stored_max_ms"] = longestStored;
        app.stop();
    }
}

void BM_WorkingSessionInterfaceBlocks(benchmark::State& state, const std::string& binary) {
    if (!SessionBench::inSession(state)) {
        return;
    }
    WorkingSession::BM_WorkingSessionInterfaceBlocks(state, binary);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (std::getenv("SWAYSOCK") != nullptr) {
        SessionBench::registerBesideBefore("BM_SlowSwayStartInterfaceBlocks", BM_SlowSwayStartInterfaceBlocks);
    }
    SessionBench::registerBesideBefore("BM_StartInterfaceBlocks", BM_StartInterfaceBlocks);
    SessionBench::registerBesideBefore("BM_RecordingInterfaceBlocks", BM_RecordingInterfaceBlocks);
    SessionBench::registerBesideBefore("BM_WorkingSessionInterfaceBlocks", BM_WorkingSessionInterfaceBlocks);
    SessionBench::runRegistered(argc, argv);
    return WorkingSession::failed ? 1 : 0;
}
