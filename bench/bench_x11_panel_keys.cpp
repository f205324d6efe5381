// The island panel of the Release app answering keys, on the private X server of
// tests/e2e/with-display (script/bench runs bench_x11_* programs there), with 10,000 prompts
// loaded: the global prompts that the panel shows (100, 1,000 or 1,880) and workspaces that no
// context matches holding the rest.
// For each number of prompts shown, each figure is the time from the XTest key press to the last
// repaint of the panel's window (XDamage; a repaint is the last when none follows within 200 ms):
// - HotKeyToFirstFrame: the hot key on a closed panel, to its first repaint;
// - Type: "e" in the empty search (every prompt still matches);
// - NarrowingKey: "9" in the empty search (a third of the prompts stay);
// - Backspace: from "9" back to the empty search;
// - EscapeClears: Escape on "9";
// - LayoutSwitch: a click on the other layout of the first section's switch;
// - Down: one of twenty Down presses in a row.
// - CtrlDigit (1,000 and 1,880 shown): Ctrl+1, which copies the first tile and marks it copied.
// With 100 shown, also:
// - HeightChangingSearch: each key of typing "module 17", then Backspace and Escape, most of which
//   change the number of rows and so the panel's height a moment (0.1 s) after the results show.
//   Besides the time to the last repaint: content_ms, the time to the last repaint before the
//   window was resized, and frame_ms, from the resize to the last repaint (the frame that follows).
// With 1,000 shown, also:
// - FirstOpening: the hot key on an app just started and settled, to the panel's first repaint
//   (a fresh app for each repetition).
// With 1,880 shown, also:
// - IdleHidden: over 60 s (ORRIS_BENCH_IDLE_SECONDS) with the panel hidden, per minute: the CPU
//   ticks (1/100 s), the times a thread of the process went to sleep (so woke up again: the
//   wake-ups) and the times one was preempted;
// - TwentyOpenings: the resident memory after the first opening and after twenty, in kB.
// And on its own:
// - MemoryAfterUse: the app with the 10.4 MB library (1,880 of it shown) idle, after one opening,
//   after its status menu was opened once, and after twenty openings, each read 3 s after the
//   panel closed; beside it, in the same run, CopyQ idle and after showing and hiding its window
//   twenty times (`copyq show`, `copyq hide`), in MB resident.
// - MemoryAfterUse/texts:prose: the same with prose bodies, which deflate as English text does
//   (BenchLibrary::Texts).
// The median over the repetitions is the figure to read; "max" is the worst of them.

#include "BenchLibrary.h"
#include "X11Bench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <thread>

namespace {

using namespace std::chrono_literals;
using X11Bench::App;
using X11Bench::Clock;
using X11Bench::Display;
using X11Bench::ProcessCounters;

constexpr int loadedPrompts = 10'000;
constexpr xcb_keysym_t keyE = 0x65;
constexpr xcb_keysym_t keyNine = 0x39;
constexpr xcb_keysym_t keyBackspace = 0xff08;
constexpr xcb_keysym_t keyEscape = 0xff1b;
constexpr xcb_keysym_t keyDown = 0xff54;
constexpr xcb_keysym_t keyControl = 0xffe3;
constexpr xcb_keysym_t keyOne = 0x31;
constexpr xcb_keysym_t keySpace = 0x20;
constexpr auto quiet = 200ms;

// The grid and list buttons of the first section's switch, from the panel's top right corner
// (the panel is 520 wide; the switch sits at the right end of the first section's title row).
constexpr int listButtonFromRight = 104;
constexpr int gridButtonFromRight = 140;
constexpr int switchFromTop = 214;

// The first nine, which Ctrl+1 to Ctrl+9 copy, without a variable: those copy at once.
std::string globalPrompts(int count) {
    std::string yaml = "prompts:\n";
    for (int i = 0; i < count; ++i) {
        yaml += BenchLibrary::promptBlock(i, i >= 9).toStdString();
    }
    return yaml;
}

// Workspaces of at most 1,000 prompts each, matched by folders that do not exist.
std::vector<std::pair<std::string, std::string>> workspaceFiles(int first, int count) {
    std::vector<std::pair<std::string, std::string>> files;
    for (int file = 0; count > 0; ++file) {
        const int here = std::min(count, 1000);
        std::string yaml = "workspace:\n  name: \"Workspace " + std::to_string(file) +
                           "\"\n  match_paths:\n    - \"/nonexistent/project-" + std::to_string(file) +
                           "\"\n\nprompts:\n";
        for (int i = 0; i < here; ++i) {
            yaml += BenchLibrary::promptBlock(first++).toStdString();
        }
        files.emplace_back(".orris-hollows/workspaces/workspace-" + std::to_string(file) + ".yaml", yaml);
        count -= here;
    }
    return files;
}

// What followed a key: the last repaint, and whether and when the window was resized.
struct Settling {
    std::optional<Clock::time_point> last;
    std::optional<Clock::time_point> resized;
    // The last repaint well before the resize (the results, not the frame that follows them).
    std::optional<Clock::time_point> lastBeforeResize;
};

// As Display::lastRepaint, also watching the window's ConfigureNotify events for a new size.
Settling settle(Display& display, xcb_window_t window, std::chrono::milliseconds timeout) {
    Settling result;
    std::vector<Clock::time_point> repaints;
    xcb_connection_t* connection = display.connection();
    const Clock::time_point deadline = Clock::now() + timeout;
    while (true) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const Clock::time_point at = Clock::now();
            if (display.isRepaint(event)) {
                result.last = at;
                repaints.push_back(at);
            } else if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
                const auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
                if (configure->window == window) {
                    result.resized = at;
                }
            }
            std::free(event);
        }
        const Clock::time_point until = result.last ? std::min(*result.last + quiet, deadline + quiet) : deadline;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0 || !display.ok()) {
            break;
        }
        pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&descriptor, 1, int(left.count()) + 1);
    }
    // The window's new size is drawn a moment before the server reports it.
    for (const Clock::time_point at : repaints) {
        if (!result.resized || at < *result.resized - 30ms) {
            result.lastBeforeResize = at;
        }
    }
    return result;
}

std::string prefixedPrompts(int first, int count) {
    std::string yaml = "prompts:\n";
    for (int i = first; i < first + count; ++i) {
        yaml += BenchLibrary::promptBlock(i).toStdString();
    }
    return yaml;
}

// One app showing `shown` prompts, its panel watched for repaints.
class Session {
public:
    // With `fullLibrary`, the workspaces hold the 10.4 MB library (the loader's aggregate limit)
    // rather than the rest of 10,000 prompts, with bodies of the kind `texts` says.
    explicit Session(int shown, bool fullLibrary = false, BenchLibrary::Texts texts = BenchLibrary::Texts::review)
        : shown(shown) {
        app.writeFile(".config/orris-hollows/settings.ini",
                      "[General]\nOrrisHollows.firstRunWelcomeCompleted.v1=true\n"
                      "OrrisHollows.firstRunTipsDismissed.v1=true\nOrrisHollows.panelLayoutMode.v1=grid\n");
        if (fullLibrary) {
            app.writeFile(".orris-hollows/global.yaml", prefixedPrompts(1'000'000, shown));
            BenchLibrary::writeWorkspaceFiles(10'400'000, QString::fromStdString(app.home()), texts);
        } else {
            app.writeFile(".orris-hollows/global.yaml", globalPrompts(shown));
            for (const auto& [path, content] : workspaceFiles(shown, loadedPrompts - shown)) {
                app.writeFile(path, content);
            }
        }
        if (!display.ok() || !app.start() ||
            !display.waitFor([this](xcb_generic_event_t* event) { return X11Bench::isCapsuleCreated(event, capsule); },
                             10s)) {
            error = "the app did not start";
            return;
        }
        // Let the launch settle: the hot key grab, the first load of the library.
        std::this_thread::sleep_for(3s);
        panel = display.hiddenPanel();
        if (panel == XCB_WINDOW_NONE) {
            error = "no panel window";
            return;
        }
        display.watch(panel);
        if (std::getenv("ORRIS_BENCH_DEBUG") != nullptr) {
            std::fprintf(stderr, "panel window 0x%x\n", panel);
        }
        if (!display.watchRepaints(panel)) {
            error = "no XDamage extension";
        }
    }

    bool open() {
        if (isOpen) {
            return true;
        }
        display.drain();
        display.typeHotKey();
        if (!display.waitForMapped(panel, 5s)) {
            error = "the hot key did not map the panel";
            return false;
        }
        isOpen = true;
        restPointer();
        // The initial selection follows a moment after the panel shows.
        display.lastRepaint(600ms, 2s);
        return true;
    }

    bool close() {
        if (!isOpen) {
            return true;
        }
        if (!search.empty()) {
            press(keyEscape);
        }
        display.drain();
        display.typeHotKey();
        if (!display.waitForUnmapped(panel, 5s)) {
            error = "the hot key did not close the panel";
            return false;
        }
        isOpen = false;
        std::this_thread::sleep_for(100ms);
        display.drain();
        return true;
    }

    // Presses a key and waits until the panel has settled; the time to its last repaint.
    std::optional<std::chrono::duration<double>> press(xcb_keysym_t key) {
        display.drain();
        const Clock::time_point pressed = Clock::now();
        display.chord({key});
        const std::optional<Clock::time_point> last = display.lastRepaint(quiet, 3s);
        if (key == keyEscape) {
            search.clear();
        } else if (key == keyBackspace) {
            search = search.empty() ? search : search.substr(0, search.size() - 1);
        } else if (key >= keySpace && key < 0x7f) {
            search += char(key);
        }
        if (!last) {
            return std::nullopt;
        }
        return *last - pressed;
    }

    std::optional<std::chrono::duration<double>> clickLayout(bool list) {
        const auto origin = display.origin(panel);
        if (!origin) {
            return std::nullopt;
        }
        display.drain();
        const Clock::time_point pressed = Clock::now();
        display.click(origin->first + 520 - (list ? listButtonFromRight : gridButtonFromRight),
                      origin->second + switchFromTop);
        const std::optional<Clock::time_point> last = display.lastRepaint(quiet, 3s);
        restPointer();
        display.lastRepaint(quiet, 1s);
        if (!last) {
            return std::nullopt;
        }
        return *last - pressed;
    }

    // On the panel's title: away from the tiles, so that no hover preview opens, and inside
    // the panel, which closes when the pointer leaves it.
    void restPointer() {
        if (const auto origin = display.origin(panel)) {
            display.movePointer(origin->first + 100, origin->second + 40);
        }
    }

    const int shown;
    Display display;
    App app;
    xcb_window_t capsule = XCB_WINDOW_NONE;
    xcb_window_t panel = XCB_WINDOW_NONE;
    bool isOpen = false;
    bool listLayout = false;
    std::string search;
    std::string error;
};

std::unique_ptr<Session> session;

Session* sessionShowing(benchmark::State& state, int shown) {
    if (!session || session->shown != shown) {
        session.reset();
        session = std::make_unique<Session>(shown);
    }
    if (!session->error.empty()) {
        state.SkipWithError(session->error.c_str());
        return nullptr;
    }
    return session.get();
}

// Measures `measured` after `prepare`, the panel open or closed as asked.
void measureKey(benchmark::State& state, int shown, bool openPanel, const std::function<bool(Session&)>& prepare,
                const std::function<std::optional<std::chrono::duration<double>>(Session&)>& measured) {
    Session* s = sessionShowing(state, shown);
    if (s == nullptr) {
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const bool ready = (openPanel ? s->open() : s->close()) && prepare(*s);
        state.ResumeTiming();
        if (!ready) {
            state.SkipWithError(s->error.empty() ? "could not prepare the panel" : s->error.c_str());
            return;
        }
        const std::optional<std::chrono::duration<double>> time = measured(*s);
        if (!time) {
            state.SkipWithError("the panel did not repaint");
            return;
        }
        state.SetIterationTime(time->count());
    }
}

bool emptySearch(Session& s) {
    while (!s.search.empty()) {
        s.press(keyBackspace);
    }
    return true;
}

bool searchNine(Session& s) {
    emptySearch(s);
    s.press(keyNine);
    return s.search == "9";
}

void hotKeyToFirstFrame(benchmark::State& state, int shown) {
    measureKey(
        state, shown, false, [](Session&) { return true; },
        [](Session& s) -> std::optional<std::chrono::duration<double>> {
            s.display.drain();
            const Clock::time_point pressed = Clock::now();
            s.display.typeHotKey();
            const std::optional<Clock::time_point> first = s.display.firstRepaint(5s);
            if (!first) {
                return std::nullopt;
            }
            s.isOpen = true;
            s.display.lastRepaint(600ms, 2s);
            return *first - pressed;
        });
}

// Each key of a search that changes the panel's height, one repetition for the whole sequence.
void heightChangingSearch(benchmark::State& state, int shown) {
    Session* s = sessionShowing(state, shown);
    if (s == nullptr) {
        return;
    }
    std::vector<xcb_keysym_t> keys;
    for (const char c : std::string("module 17")) {
        keys.push_back(xcb_keysym_t(c));
    }
    keys.push_back(keyBackspace);
    keys.push_back(keyEscape);
    std::vector<double> content;
    std::vector<double> frames;
    for (auto _ : state) {
        state.PauseTiming();
        if (!s->open() || !emptySearch(*s)) {
            state.SkipWithError(s->error.empty() ? "could not prepare the panel" : s->error.c_str());
            return;
        }
        std::this_thread::sleep_for(300ms);
        state.ResumeTiming();
        double total = 0;
        for (const xcb_keysym_t key : keys) {
            s->display.drain();
            const Clock::time_point pressed = Clock::now();
            s->display.chord({key});
            const Settling settled = settle(s->display, s->panel, 3s);
            if (key == keyEscape) {
                s->search.clear();
            } else if (key == keyBackspace) {
                s->search.pop_back();
            } else {
                s->search += char(key);
            }
            if (!settled.last) {
                state.SkipWithError("the panel did not repaint");
                return;
            }
            const double ms = std::chrono::duration<double, std::milli>(*settled.last - pressed).count();
            if (std::getenv("ORRIS_BENCH_DEBUG") != nullptr) {
                std::fprintf(stderr, "key 0x%x: settled %.1f ms, resized %.1f ms\n", key, ms,
                             settled.resized
                                 ? std::chrono::duration<double, std::milli>(*settled.resized - pressed).count()
                                 : -1.0);
            }
            total = std::max(total, ms);
            if (settled.lastBeforeResize) {
                content.push_back(
                    std::chrono::duration<double, std::milli>(*settled.lastBeforeResize - pressed).count());
            }
            if (settled.resized) {
                frames.push_back(std::chrono::duration<double, std::milli>(*settled.last - *settled.resized).count());
            }
        }
        // The slowest key of the sequence.
        state.SetIterationTime(total / 1000.0);
    }
    const auto worst = [](const std::vector<double>& v) {
        return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
    };
    state.counters["content_ms_worst"] = worst(content);
    state.counters["frame_ms_worst"] = worst(frames);
    state.counters["resizes"] = double(frames.size());
}

// A fresh app each time: its first opening after the launch has settled.
void firstOpening(benchmark::State& state, int shown) {
    for (auto _ : state) {
        state.PauseTiming();
        session.reset();
        Session* s = sessionShowing(state, shown);
        if (s == nullptr) {
            return;
        }
        // Whatever the app prepares once it is idle has had time to run.
        std::this_thread::sleep_for(2s);
        s->display.drain();
        state.ResumeTiming();
        const Clock::time_point pressed = Clock::now();
        s->display.typeHotKey();
        const std::optional<Clock::time_point> first = s->display.firstRepaint(5s);
        if (!first) {
            state.SkipWithError("the panel did not repaint");
            return;
        }
        s->isOpen = true;
        s->display.lastRepaint(600ms, 2s);
        state.SetIterationTime(std::chrono::duration<double>(*first - pressed).count());
    }
    session.reset();
}

std::optional<std::chrono::duration<double>> copyFirstTile(Session& s) {
    s.display.drain();
    const Clock::time_point pressed = Clock::now();
    s.display.chord({keyControl, keyOne});
    const std::optional<Clock::time_point> last = s.display.lastRepaint(quiet, 3s);
    if (!last) {
        return std::nullopt;
    }
    return *last - pressed;
}

bool copiedBadgeGone(Session& s) {
    emptySearch(s);
    // The copied mark of the round before lasts 1.6 s.
    std::this_thread::sleep_for(1800ms);
    s.display.lastRepaint(quiet, 1s);
    return true;
}

void idleHidden(benchmark::State& state, int shown) {
    Session* s = sessionShowing(state, shown);
    if (s == nullptr) {
        return;
    }
    const char* configured = std::getenv("ORRIS_BENCH_IDLE_SECONDS");
    const int seconds = configured != nullptr ? std::max(1, std::atoi(configured)) : 60;
    for (auto _ : state) {
        if (!s->close()) {
            state.SkipWithError(s->error.c_str());
            return;
        }
        // The panel's own closing work and the deferred work of the last keys end first.
        std::this_thread::sleep_for(2s);
        const std::optional<ProcessCounters> before = ProcessCounters::read(s->app.pid());
        X11Bench::SwitchCounter switches(s->app.pid());
        const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            std::this_thread::sleep_for(250ms);
            switches.sample();
        }
        const std::optional<ProcessCounters> after = ProcessCounters::read(s->app.pid());
        if (!before || !after) {
            state.SkipWithError("the app's counters could not be read");
            return;
        }
        const double perMinute = 60.0 / seconds;
        state.counters["cpu_ticks_per_min"] = double(after->cpuTicks - before->cpuTicks) * perMinute;
        state.counters["wakeups_per_min"] = double(switches.voluntary()) * perMinute;
        state.counters["preempted_per_min"] = double(switches.involuntary()) * perMinute;
        state.counters["threads"] = switches.threadsSeen();
        state.SetIterationTime(seconds);
    }
}

void twentyOpenings(benchmark::State& state, int shown) {
    Session* s = sessionShowing(state, shown);
    if (s == nullptr) {
        return;
    }
    for (auto _ : state) {
        long long first = 0;
        const Clock::time_point start = Clock::now();
        for (int opening = 1; opening <= 20; ++opening) {
            if (!s->open() || !s->close()) {
                state.SkipWithError(s->error.c_str());
                return;
            }
            if (opening == 1) {
                std::this_thread::sleep_for(300ms);
                first = ProcessCounters::read(s->app.pid()).value_or(ProcessCounters{}).residentKilobytes;
            }
        }
        std::this_thread::sleep_for(300ms);
        const long long last = ProcessCounters::read(s->app.pid()).value_or(ProcessCounters{}).residentKilobytes;
        state.counters["rss_first_kB"] = double(first);
        state.counters["rss_after_20_kB"] = double(last);
        state.counters["growth_kB"] = double(last - first);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

constexpr const char* copyqBinary = "/usr/bin/copyq";

long long residentKilobytes(pid_t pid) {
    return ProcessCounters::read(pid).value_or(ProcessCounters{}).residentKilobytes;
}

// The resident memory of the idle app after use, and of CopyQ after the same use of its window.
// ORRIS_BENCH_SMAPS_DIR keeps the process's full map at a point, for a breakdown by mapping.
void keepMap(pid_t pid, const std::string& name) {
    if (const char* dir = std::getenv("ORRIS_BENCH_SMAPS_DIR")) {
        std::ifstream map("/proc/" + std::to_string(pid) + "/smaps");
        std::ofstream(std::string(dir) + "/" + name + ".smaps") << map.rdbuf();
    }
}

void memoryAfterUse(benchmark::State& state, BenchLibrary::Texts texts) {
    for (auto _ : state) {
        session.reset();
        Session s(1880, true, texts);
        if (!s.error.empty()) {
            state.SkipWithError(s.error.c_str());
            return;
        }
        // The library's load and the launch's own work have ended.
        std::this_thread::sleep_for(4s);
        const pid_t pid = s.app.pid();
        state.counters["idle_MB"] = double(residentKilobytes(pid)) / 1024.0;
        keepMap(pid, "idle");
        const auto openAndClose = [&s] {
            if (!s.open() || !s.close()) {
                return false;
            }
            std::this_thread::sleep_for(3s);
            return true;
        };
        if (!openAndClose()) {
            state.SkipWithError(s.error.c_str());
            return;
        }
        state.counters["one_opening_MB"] = double(residentKilobytes(pid)) / 1024.0;
        keepMap(pid, "one-opening");
        if (const auto origin = s.display.origin(s.capsule)) {
            s.display.click(origin->first + 19, origin->second + 12, 3);
            std::this_thread::sleep_for(800ms);
            s.display.chord({keyEscape});
            std::this_thread::sleep_for(3s);
        }
        state.counters["menu_MB"] = double(residentKilobytes(pid)) / 1024.0;
        for (int opening = 2; opening <= 20; ++opening) {
            if (!s.open() || !s.close()) {
                state.SkipWithError(s.error.c_str());
                return;
            }
        }
        std::this_thread::sleep_for(3s);
        state.counters["twenty_openings_MB"] = double(residentKilobytes(pid)) / 1024.0;
        s.app.stop();

        if (!std::filesystem::exists(copyqBinary)) {
            state.SetLabel("CopyQ is not installed: script/deps bench installs it");
            continue;
        }
        App copyq;
        if (!copyq.start(copyqBinary)) {
            state.SkipWithError("CopyQ did not start");
            return;
        }
        std::this_thread::sleep_for(6s);
        state.counters["copyq_idle_MB"] = double(residentKilobytes(copyq.pid())) / 1024.0;
        keepMap(copyq.pid(), "copyq-idle");
        const std::string environment = "HOME='" + copyq.home() + "' XDG_CONFIG_HOME='" + copyq.home() +
                                        "/.config' XDG_DATA_HOME='" + copyq.home() + "/.local/share' ";
        for (int shows = 0; shows < 20; ++shows) {
            for (const char* command : {"show", "hide"}) {
                const std::string line = environment + copyqBinary + " " + command + " >/dev/null 2>&1";
                [[maybe_unused]] const int status = std::system(line.c_str());
                std::this_thread::sleep_for(300ms);
            }
        }
        std::this_thread::sleep_for(3s);
        state.counters["copyq_twenty_shows_MB"] = double(residentKilobytes(copyq.pid())) / 1024.0;
        state.counters["over_copyq_MB"] =
            state.counters["twenty_openings_MB"] - state.counters["copyq_twenty_shows_MB"];
        // Its clipboard monitor, a second process, is ended by its id if it outlives the main one.
        std::vector<pid_t> children;
        std::ifstream list("/proc/" + std::to_string(copyq.pid()) + "/task/" + std::to_string(copyq.pid()) +
                           "/children");
        for (pid_t child = 0; list >> child;) {
            children.push_back(child);
        }
        copyq.stop();
        std::this_thread::sleep_for(1s);
        for (const pid_t child : children) {
            std::string program;
            std::ifstream commandLine("/proc/" + std::to_string(child) + "/cmdline");
            std::getline(commandLine, program, '\0');
            if (program == copyqBinary) {
                ::kill(child, SIGTERM);
            }
        }
    }
}

void registerFor(int shown) {
    const std::string suffix = "/shown:" + std::to_string(shown);
    const auto keyBenchmark = [&suffix](const std::string& name, auto function) {
        return benchmark::RegisterBenchmark((name + suffix).c_str(), function)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(15)
            ->ReportAggregatesOnly(true)
            ->ComputeStatistics("max",
                                [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
    };
    keyBenchmark("HotKeyToFirstFrame", [shown](benchmark::State& state) { hotKeyToFirstFrame(state, shown); });
    keyBenchmark("Type", [shown](benchmark::State& state) {
        measureKey(state, shown, true, emptySearch, [](Session& s) { return s.press(keyE); });
    });
    keyBenchmark("NarrowingKey", [shown](benchmark::State& state) {
        measureKey(state, shown, true, emptySearch, [](Session& s) { return s.press(keyNine); });
    });
    keyBenchmark("Backspace", [shown](benchmark::State& state) {
        measureKey(state, shown, true, searchNine, [](Session& s) { return s.press(keyBackspace); });
    });
    keyBenchmark("EscapeClears", [shown](benchmark::State& state) {
        measureKey(state, shown, true, searchNine, [](Session& s) { return s.press(keyEscape); });
    });
    // An even number of switches: the ones that follow run on the grid again.
    keyBenchmark("LayoutSwitch", [shown](benchmark::State& state) {
        measureKey(state, shown, true, emptySearch, [](Session& s) {
            s.listLayout = !s.listLayout;
            return s.clickLayout(s.listLayout);
        });
    })->Repetitions(16);
    if (shown >= 1000) {
        keyBenchmark("CtrlDigit", [shown](benchmark::State& state) {
            measureKey(state, shown, true, copiedBadgeGone, copyFirstTile);
        });
    }
    if (shown == 100) {
        keyBenchmark("HeightChangingSearch", [shown](benchmark::State& state) {
            heightChangingSearch(state, shown);
        })->Repetitions(8);
    }
    if (shown == 1000) {
        keyBenchmark("FirstOpening", [shown](benchmark::State& state) { firstOpening(state, shown); })->Repetitions(6);
    }
    benchmark::RegisterBenchmark(("Down" + suffix).c_str(),
                                 [shown](benchmark::State& state) {
                                     measureKey(state, shown, true, emptySearch,
                                                [](Session& s) { return s.press(keyDown); });
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
}

} // namespace

int main(int argc, char** argv) {
    for (const int shown : {100, 1000, 1880}) {
        registerFor(shown);
    }
    benchmark::RegisterBenchmark("TwentyOpenings/shown:1880",
                                 [](benchmark::State& state) { twentyOpenings(state, 1880); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("MemoryAfterUse", memoryAfterUse, BenchLibrary::Texts::review)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("MemoryAfterUse/texts:prose", memoryAfterUse, BenchLibrary::Texts::prose)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("IdleHidden/shown:1880", [](benchmark::State& state) { idleHidden(state, 1880); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    session.reset();
    return 0;
}
