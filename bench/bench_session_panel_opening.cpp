// The time from a request to open the panel to the panel mapped, on each headless Wayland session
// (script/bench runs this under tests/e2e/with-wayland on sway, KWin and GNOME Shell): the hot key
// typed on the session's seat (wtype on sway, the fake-input keyboard on KWin, the remote-desktop
// keyboard on GNOME Shell: SessionBench.h), and a second launch with --toggle for comparison. The
// panel is an Xwayland window: it counts as mapped when the bench's own X11 connection, which
// watches its structure, reads its MapNotify (Xwayland has mapped it; the compositor shows it
// once it has drawn). The clock starts when the keys are handed to the seat's keyboard (KWin's
// helper, GNOME Shell's remote-desktop helper; wtype's start on sway) or --toggle is started. The
// helpers type as fingers do, a pause after each key (20 ms on KWin, 30 ms on GNOME Shell): the
// last key of Super+Shift+P goes down some 40 (KWin) or 60 ms (GNOME Shell) after the clock
// starts, and wtype, a process started for each combination, takes its own start-up time first.
// The app is up once the hot key opens the panel (tried every 3 s from its launch, with an Escape
// on the seat between tries; reported as hot_key_up_ms); the openings that follow are reported as
// medians and maxima.
//
// ORRIS_BENCH_BEFORE_APP names another build of the app (one from before a change): it is
// measured first, in the same session, and reported beside the app built here.

#include "SessionBench.h"
#include "X11Bench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using SessionBench::millisecondsBetween;
using X11Bench::App;
using X11Bench::Clock;

constexpr int openingsPerWay = 8;
constexpr std::chrono::seconds longestOpening{10};
constexpr std::chrono::seconds longestStart{30};

// The app's hidden panel, once there is one (within 2 s): the app's unmapped window titled as the
// panel is, other than the capsule. On sway the app makes the panel's window anew each time it
// hides it; elsewhere it keeps it (in the frame the window manager made for it).
xcb_window_t hiddenPanel(X11Bench::Display& display) {
    const xcb_atom_t name = display.atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = display.atom("UTF8_STRING");
    const auto isPanel = [&display, name, utf8](xcb_window_t window) {
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
            xcb_get_geometry_reply(display.connection(), xcb_get_geometry(display.connection(), window), nullptr),
            &std::free);
        return geometry && !(geometry->width == 38 && geometry->height == 24) &&
               display.windowClass(window) == "orris-hollows" &&
               display.property(window, name, utf8) == "Orris Hollows" && !display.isViewable(window);
    };
    xcb_window_t panel = XCB_WINDOW_NONE;
    for (int attempt = 0; attempt < 100 && panel == XCB_WINDOW_NONE; ++attempt) {
        panel = display.findWindow(isPanel);
        if (panel == XCB_WINDOW_NONE) {
            std::this_thread::sleep_for(20ms);
        }
    }
    return panel;
}

// An opening of the panel: the milliseconds from the request to the panel mapped (-1 when it was
// not) and its window.
struct Opening {
    double milliseconds = -1;
    xcb_window_t panel = XCB_WINDOW_NONE;
};

// Runs `request` and waits for the hidden panel to be mapped.
Opening opening(X11Bench::Display& display, const std::function<void()>& request,
                std::chrono::milliseconds timeout = longestOpening) {
    Opening result;
    result.panel = hiddenPanel(display);
    if (result.panel == XCB_WINDOW_NONE) {
        return result;
    }
    display.watch(result.panel);
    display.drain();
    const Clock::time_point asked = Clock::now();
    std::thread requester(request);
    const std::optional<Clock::time_point> mapped = display.waitForMapped(result.panel, timeout);
    requester.join();
    result.milliseconds = mapped ? millisecondsBetween(asked, *mapped) : -1;
    return result;
}

// Closes the panel with --toggle, waits until it is unmapped and lets the keys settle.
bool closePanel(App& app, const std::string& binary, X11Bench::Display& display, xcb_window_t panel) {
    display.drain();
    if (app.run({"--toggle"}, binary) != 0) {
        return false;
    }
    const bool unmapped = !display.isViewable(panel) || display.waitForUnmapped(panel, longestOpening).has_value();
    std::this_thread::sleep_for(600ms);
    return unmapped;
}

void BM_SessionPanelOpening(benchmark::State& state, const std::string& binary) {
    if (!SessionBench::inSession(state)) {
        return;
    }
    for (auto _ : state) {
        App app;
        X11Bench::Display display;
        const Clock::time_point started = Clock::now();
        if (!display.ok() || !SessionBench::startApp(app, binary)) {
            state.SkipWithError("no X11 connection, or the app did not start");
            return;
        }
        const auto hotKey = [] { SessionBench::typeHotKey(); };
        Opening up;
        while (up.milliseconds < 0 && Clock::now() - started < longestStart) {
            up = opening(display, hotKey, 3s);
            if (up.milliseconds < 0) {
                // GNOME Shell may have opened its overview at the end of its start, where the
                // app's key does not work; Escape leaves it, as a user would.
                SessionBench::typeOnSeat("1", "-k Escape");
            }
        }
        const double hotKeyUp = millisecondsBetween(started, Clock::now());
        if (up.milliseconds < 0 || !closePanel(app, binary, display, up.panel)) {
            state.SkipWithError("the hot key never opened the panel, or --toggle did not close it");
            return;
        }
        const auto toggle = [&app, &binary] { app.run({"--toggle"}, binary); };
        std::vector<double> byToggle;
        std::vector<double> byKey;
        for (int round = 0; round < openingsPerWay; ++round) {
            for (const auto& [request, times] : {std::pair{std::function<void()>(toggle), &byToggle},
                                                 std::pair{std::function<void()>(hotKey), &byKey}}) {
                const Opening opened = opening(display, request);
                if (opened.milliseconds < 0 || !closePanel(app, binary, display, opened.panel)) {
                    const std::string failed =
                        std::string(opened.milliseconds < 0 ? "no panel mapped" : "the panel not closed") + " by " +
                        (times == &byToggle ? "--toggle" : "the hot key") + " in round " + std::to_string(round + 1);
                    state.SkipWithError(failed.c_str());
                    return;
                }
                times->push_back(opened.milliseconds);
            }
        }
        state.counters["hot_key_up_ms"] = hotKeyUp;
        state.counters["toggle_median_ms"] = SessionBench::median(byToggle);
        state.counters["toggle_max_ms"] = *std::max_element(byToggle.begin(), byToggle.end());
        state.counters["hot_key_median_ms"] = SessionBench::median(byKey);
        state.counters["hot_key_max_ms"] = *std::max_element(byKey.begin(), byKey.end());
        state.SetLabel(SessionBench::compositor());
    }
}

} // namespace

int main(int argc, char** argv) {
    SessionBench::registerBesideBefore("BM_SessionPanelOpening", BM_SessionPanelOpening);
    return SessionBench::runRegistered(argc, argv);
}
