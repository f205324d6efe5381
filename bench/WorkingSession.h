#pragma once

// A user's working session with the app, driven by real keys while a probe watches the app's
// interface thread (SessionBench::InterfaceProbe, asked every 2 ms from a thread of its own for the
// whole session). The library: three workspaces matched by folders under ~/code (Alpha, Beta and
// Tools) and two matched by folders that do not exist, and ~/code/shop, a project folder whose
// trusted project file holds the Shop workspace; each workspace's one prompt takes a value,
// "{{ name | main.cpp }}". A terminal in front shows its shell's folder in its title. Each round:
// - context: the shell moves to the next of the four folders (the title changes);
// - hot key: Super+Shift+P, until the panel is mapped;
// - copy: Ctrl+1 opens the variable form of the folder's prompt, a new value is typed and Return
//   copies; the clipboard must hold that folder's prompt with the value (a panel that still shows
//   the folder before, or where the value went elsewhere, is closed and opened again, counted in
//   copies_again);
// - settings: Ctrl+, opens the settings window (the first time a click picks the General page,
//   which it keeps), a click turns the copy haptics switch over (the settings file must say so),
//   Ctrl+W closes it.
// On X11 every key and the click go through XTest; on a Wayland session the hot key is typed on
// the seat and the rest through Xwayland's XTest into the app's focused window (on KWin every key
// on the seat). On sway each hot key on the seat swaps Xwayland's keymap twice (wtype's keymap
// holds only the keys it types; the full one is loaded again): the app takes each new keymap on
// its interface thread, which a real keyboard does not make it do.
// A step that fails (the panel never maps, the wrong text is copied, the setting is never stored,
// the probe has no answer in a step) ends the benchmark with an error and the program's status 1,
// never with a figure; with ORRIS_SCREENSHOT_DIR set it leaves a picture of the screen there.
// Reported: longest_block_ms (the figure to hold within a frame, 16 ms), the round and step where
// it was (in the label, and longest_round) and when it began from the step's start
// (longest_at_ms), the longest in each kind of step, the probe's median round trip, and
// longest_gap_ms, the longest time between two answers (a probe that lost its window shows there).
// script/bench runs it everywhere; one session alone, from a Release bench tree BUILD
// (script/bench's):
//   X11:   tests/e2e/with-display BUILD/bench/bench_x11_interface_blocks
//   sway:  ORRIS_E2E_COMPOSITOR=sway ORRIS_E2E_SWAYBAR=1 ORRIS_E2E_NATIVE_TERMINAL=none
//          tests/e2e/with-wayland BUILD/bench/bench_session_interface_blocks --benchmark_filter=WorkingSession
//   KWin:  the same with ORRIS_E2E_COMPOSITOR=kwin ORRIS_E2E_KWIN_FAKE_INPUT=BUILD/orris_e2e_kwin_fake_input
//   GNOME: the same with ORRIS_E2E_COMPOSITOR=gnome ORRIS_E2E_GNOME_EXTENSIONS=BUILD/gnome-shell/extensions
//          ORRIS_E2E_GNOME_ENABLED="orris-hollows-legacy@orris-hollows.app orris-hollows@orris-hollows.app"
// ORRIS_BENCH_BEFORE_APP=OTHER_BINARY measures an earlier build first, beside this one.

#include "SessionBench.h"
#include "X11Bench.h"

#include <benchmark/benchmark.h>

#include <QCryptographicHash>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace WorkingSession {

using namespace std::chrono_literals;
using SessionBench::millisecondsBetween;
using X11Bench::App;
using X11Bench::Clock;

constexpr int rounds = 10;
// The app is up, its hot key registered, this long after its launch.
constexpr std::chrono::seconds upAfter{8};
// A user's pace between two keys that depend on what the first one showed.
constexpr auto pace = 300ms;

// Set by a failed run: main() then ends with status 1.
inline std::atomic<bool> failed{false};

struct Folder {
    const char* path;  // under the home
    const char* title; // the terminal's title after "user@host: "
    const char* name;  // the workspace's name, which starts its prompt's text
};
constexpr std::array<Folder, 4> folders{{{"code/alpha", "~/code/alpha", "Alpha"},
                                         {"code/beta", "~/code/beta", "Beta"},
                                         {"code/shop", "~/code/shop", "Shop"},
                                         {"code/tools", "~/code/tools", "Tools"}}};

constexpr std::array<const char*, 4> stepNames{"context", "hot key", "copy", "settings"};

inline std::string promptText(const std::string& name) {
    return name + " review of {{ name | main.cpp }}";
}

inline std::string workspaceYaml(const std::string& name, const std::string& matchPath) {
    return "workspace:\n  name: \"" + name + "\"\n  match_paths:\n    - \"" + matchPath + "\"\n\nprompts:\n  - id: \"" +
           name + "\"\n    title: \"" + name + " review\"\n    text: \"" + promptText(name) + "\"\n";
}

// The library, the settings and the project file's trust in the app's home.
inline bool writeLibrary(App& app) {
    bool ok =
        app.writeFile(".config/orris-hollows/settings.ini", "[General]\nOrrisHollows.firstRunWelcomeCompleted.v1=true\n"
                                                            "OrrisHollows.firstRunTipsDismissed.v1=true\n"
                                                            "OrrisHollows.advancedAutomaticMatchingEnabled.v1=true\n"
                                                            "OrrisHollows.projectConfigsEnabled.v1=true\n");
    for (const Folder& folder : folders) {
        ok = ok && app.writeFile(std::string(folder.path) + "/README", "folder\n");
        if (std::string(folder.name) != "Shop") {
            ok = ok && app.writeFile(".orris-hollows/workspaces/" + std::string(folder.name) + ".yaml",
                                     workspaceYaml(folder.name, app.home() + "/" + folder.path));
        }
    }
    for (const char* other : {"Archive", "Docs"}) {
        ok = ok && app.writeFile(".orris-hollows/workspaces/" + std::string(other) + ".yaml",
                                 workspaceYaml(other, "/nonexistent/" + std::string(other)));
    }
    const std::string project =
        "workspace:\n  name: \"Shop\"\n\nprompts:\n  - id: \"shop\"\n    title: \"Shop review\"\n"
        "    text: \"" +
        promptText("Shop") + "\"\n";
    ok = ok && app.writeFile("code/shop/.orris-hollows.yaml", project);
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(project), QCryptographicHash::Sha256);
    ok = ok && app.writeFile(".orris-hollows/trusted-project-configs.json",
                             "[{\"path\":\"" + app.home() + "/code/shop/.orris-hollows.yaml\",\"sha256\":\"" +
                                 hash.toHex().toStdString() + "\"}]\n");
    return ok;
}

// A terminal whose shell shows its folder in the title: each folder written to `moves` becomes
// "user@host: FOLDER". On X11 (and GNOME Shell and sway) an xterm or foot, on KWin weston-terminal.
class Terminal {
public:
    Terminal(const App& app, const std::string& firstTitle) : m_moves(app.home() + "/moves") {
        ::mkfifo(m_moves.c_str(), 0600);
        const std::string shell = app.home() + "/shell";
        app.writeFile("shell", "#!/bin/sh\nexec 3<>\"$1\"\nprintf '\\033]2;user@host: %s\\007' \"$2\"\n"
                               "stty -echo 2>/dev/null\n"
                               "while read -r folder <&3; do printf '\\033]2;user@host: %s\\007' \"$folder\"; done\n");
        ::chmod(shell.c_str(), 0700);
        const std::string title = "user@host: " + firstTitle;
        const std::string session = SessionBench::compositor();
        std::vector<std::string> argv;
        if (session.empty()) {
            argv = {"xterm", "-T", title, "-e", shell, m_moves, firstTitle};
        } else if (session == "kwin") {
            // weston-terminal takes a shell without arguments.
            const std::string here = app.home() + "/shell-here";
            app.writeFile("shell-here", "#!/bin/sh\nexec '" + shell + "' '" + m_moves + "' '" + firstTitle + "'\n");
            ::chmod(here.c_str(), 0700);
            argv = {"weston-terminal", "--shell=" + here};
        } else {
            argv = {"foot", "--title", title, shell, m_moves, firstTitle};
        }
        std::vector<char*> pointers;
        for (std::string& argument : argv) {
            pointers.push_back(argument.data());
        }
        pointers.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (::posix_spawnp(&m_pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Terminal() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    // The shell moves to the folder: its title names it.
    bool moveTo(const std::string& title) const {
        std::ofstream moves(m_moves);
        moves << title << '\n';
        return bool(moves.flush());
    }

private:
    std::string m_moves;
    pid_t m_pid = -1;
};

// The probe, asked from a thread of its own for as long as it lives; each answer is counted for
// the step under way then.
class ProbeThread {
public:
    ProbeThread(pid_t pid, size_t steps) : m_steps(steps) {
        m_thread = std::thread([this, pid] { run(pid); });
    }
    ~ProbeThread() { stop(); }
    ProbeThread(const ProbeThread&) = delete;
    ProbeThread& operator=(const ProbeThread&) = delete;

    void enter(size_t step) {
        m_enteredAt = Clock::now().time_since_epoch().count();
        m_step = step;
    }
    void stop() {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    struct Step {
        std::vector<double> waits;
        double longest = 0;
        // When the longest wait began, from the step's start.
        double longestAt = 0;
    };
    // What the probe saw in each step, and the longest time between two answers.
    std::vector<Step> steps() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_steps;
    }
    double longestGap() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_longestGap;
    }
    std::string name() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_name;
    }

private:
    void run(pid_t pid) {
        const std::unique_ptr<SessionBench::InterfaceProbe> probe = SessionBench::interfaceProbe(pid);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_name = probe->name();
        }
        std::optional<Clock::time_point> lastAnswer;
        while (!m_stop) {
            const size_t step = m_step;
            const Clock::time_point entered{Clock::duration(m_enteredAt.load())};
            const Clock::time_point asked = Clock::now();
            const std::optional<double> wait = probe->ask();
            if (!wait) {
                std::this_thread::sleep_for(1ms);
                continue;
            }
            const Clock::time_point now = Clock::now();
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_steps[step].waits.push_back(*wait);
                if (*wait > m_steps[step].longest) {
                    m_steps[step].longest = *wait;
                    m_steps[step].longestAt = millisecondsBetween(entered, asked);
                }
                if (lastAnswer) {
                    m_longestGap = std::max(m_longestGap, millisecondsBetween(*lastAnswer, now));
                }
            }
            lastAnswer = now;
            std::this_thread::sleep_for(2ms);
        }
    }

    std::mutex m_mutex;
    std::vector<Step> m_steps;
    double m_longestGap = 0;
    std::string m_name;
    std::atomic<size_t> m_step{0};
    std::atomic<Clock::rep> m_enteredAt{Clock::now().time_since_epoch().count()};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Keysyms typed into the app's windows.
constexpr xcb_keysym_t controlKey = 0xffe3;
constexpr xcb_keysym_t commaKey = 0x2c;
constexpr xcb_keysym_t returnKey = 0xff0d;
constexpr xcb_keysym_t oneKey = 0x31;
constexpr xcb_keysym_t wKey = 0x77;
constexpr xcb_keysym_t escapeKey = 0xff1b;
// The copy haptics switch on the settings' General page, from the window's top right corner, and
// General in the window's list of pages, from its top left corner.
constexpr int hapticsFromRight = 55;
constexpr int hapticsFromTop = 190;
constexpr int generalFromLeft = 60;
constexpr int generalFromTop = 46;

// The Linux key code of a key typed here (a US keyboard's).
inline int linuxKeyCode(xcb_keysym_t key) {
    static const std::map<xcb_keysym_t, int> codes{{controlKey, 29}, {commaKey, 51}, {returnKey, 28}, {wKey, 17},
                                                   {'a', 30},        {'e', 18},      {'l', 38},       {'u', 22},
                                                   {'v', 47},        {'0', 11},      {escapeKey, 1},  {0xff09, 15}};
    if (key >= '1' && key <= '9') {
        return int(key - '1') + 2;
    }
    const auto found = codes.find(key);
    return found != codes.end() ? found->second : 0;
}

inline std::string clipboard() {
    std::string text;
    if (FILE* pipe = ::popen("timeout 5 xclip -o -selection clipboard 2>/dev/null", "r")) {
        char buffer[4096];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            text.append(buffer, got);
        }
        ::pclose(pipe);
    }
    return text;
}

// The value a setting has in the settings file, "" when it is not there.
inline std::string settingValue(const std::string& settingsPath, const std::string& key) {
    std::ifstream in(settingsPath);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(key + "=")) {
            return line.substr(key.size() + 1);
        }
    }
    return {};
}

inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class User {
public:
    bool ok() const { return m_keys.ok(); }

    void hotKey() {
        const std::string session = SessionBench::compositor();
        if (session.empty()) {
            m_keys.typeHotKey();
            return;
        }
        SessionBench::typeHotKey();
        // wtype's keys reach Xwayland in a keymap of their own, which holds only the keys typed:
        // the full one is loaded again before XTest types anything else.
        if (session == "sway" && std::system("setxkbmap -layout us") != 0) {
            std::fprintf(stderr, "setxkbmap could not load a keymap into Xwayland\n");
        }
    }
    // The keys pressed in order and released in reverse. Through XTest, but on KWin on its seat:
    // its Xwayland hands XTest's keys to KWin's emulated input, which drops them.
    void chord(std::initializer_list<xcb_keysym_t> keys) {
        if (SessionBench::compositor() != "kwin") {
            m_keys.chord(keys);
            return;
        }
        std::string codes;
        for (const xcb_keysym_t key : keys) {
            if (!codes.empty()) {
                codes += ' ';
            }
            codes += std::to_string(linuxKeyCode(key));
        }
        SessionBench::typeOnSeat(codes, "");
    }
    void type(const std::string& text) {
        for (const char character : text) {
            m_keys.chord({xcb_keysym_t(character)});
        }
    }

    // The app's mapped window of that title, wider than the capsule.
    xcb_window_t viewable(const std::string& title) {
        const xcb_atom_t name = m_keys.atom("_NET_WM_NAME");
        const xcb_atom_t utf8 = m_keys.atom("UTF8_STRING");
        return m_keys.findWindow([this, name, utf8, &title](xcb_window_t window) {
            std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
                xcb_get_geometry_reply(m_keys.connection(), xcb_get_geometry(m_keys.connection(), window), nullptr),
                &std::free);
            return geometry && geometry->width > 100 && m_keys.property(window, name, utf8) == title &&
                   m_keys.isViewable(window);
        });
    }
    bool panelShown() { return viewable("Orris Hollows") != XCB_WINDOW_NONE; }

    // A click at that place in the window (x < 0 counts from its right edge); the pointer then
    // rests in the screen's bottom left corner, away from the panel's tiles.
    bool clickAt(xcb_window_t window, int x, int y) {
        const std::optional<std::pair<int, int>> origin = m_keys.origin(window);
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
            xcb_get_geometry_reply(m_keys.connection(), xcb_get_geometry(m_keys.connection(), window), nullptr),
            &std::free);
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> screen(
            xcb_get_geometry_reply(m_keys.connection(), xcb_get_geometry(m_keys.connection(), m_keys.root()), nullptr),
            &std::free);
        if (!origin || !geometry || !screen) {
            return false;
        }
        m_keys.click(origin->first + (x < 0 ? geometry->width + x : x), origin->second + y);
        std::this_thread::sleep_for(pace);
        m_keys.movePointer(0, screen->height - 1);
        return true;
    }

    // Runs `act` and returns once the window has repainted and then stayed still for a moment;
    // false when it did not repaint.
    bool repaintsAfter(xcb_window_t window, const std::function<void()>& act) {
        if (!m_watched.contains(window)) {
            if (!m_keys.watchRepaints(window)) {
                return false;
            }
            m_watched.insert(window);
        }
        m_keys.drain();
        act();
        return m_keys.lastRepaint(200ms, 10s).has_value();
    }

    xcb_window_t activeWindow() {
        const std::string value = m_keys.property(m_keys.root(), m_keys.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
        return value.size() == 4 ? *reinterpret_cast<const xcb_window_t*>(value.data()) : xcb_window_t(XCB_WINDOW_NONE);
    }

private:
    X11Bench::Display m_keys;
    std::set<xcb_window_t> m_watched;
};

// One round's steps; empty, or what went wrong.
struct Round {
    App& app;
    Terminal& terminal;
    User& user;
    ProbeThread& probe;
    int number;
    int copiesAgain = 0;

    size_t step(size_t kind) const { return size_t(number) * stepNames.size() + kind; }

    std::string run() {
        const Folder& folder = folders[size_t(number) % folders.size()];
        const std::string where = " (round " + std::to_string(number + 1) + ", " + folder.title + ")";
        probe.enter(step(0));
        if (!terminal.moveTo(folder.title)) {
            return "the terminal's shell took no move" + where;
        }
        std::this_thread::sleep_for(pace);
        const std::string value = "value" + std::to_string(number);
        const std::string expected = std::string(folder.name) + " review of " + value;
        for (int opening = 0;; ++opening) {
            probe.enter(step(1));
            user.hotKey();
            xcb_window_t panel = XCB_WINDOW_NONE;
            if (!waitUntil([&] { return (panel = user.viewable("Orris Hollows")) != XCB_WINDOW_NONE; }, 10s)) {
                return "the hot key did not map the panel" + where;
            }
            if (!waitUntil([&] { return user.activeWindow() == panel; }, 10s)) {
                return "the panel never had the keys" + where;
            }
            probe.enter(step(2));
            std::this_thread::sleep_for(pace);
            // The value is typed once the form is shown.
            if (!user.repaintsAfter(panel, [this] { user.chord({controlKey, oneKey}); })) {
                return "Ctrl+1 changed nothing in the panel" + where;
            }
            std::this_thread::sleep_for(pace);
            user.type(value);
            user.chord({returnKey});
            std::string copied;
            waitUntil([&] { return (copied = clipboard()) == expected; }, 5s);
            if (copied == expected) {
                break;
            }
            // The panel still showed the folder before, or the value went elsewhere than the form
            // (into the search): Escape until the panel closes (it closes the form, then empties
            // the search, then the panel), and the panel is opened again, as a user would; a few
            // times at most.
            if (opening == 2) {
                return "the copy gave \"" + copied + "\", not \"" + expected + "\"" + where;
            }
            ++copiesAgain;
            for (int escape = 0; escape < 4 && user.panelShown(); ++escape) {
                user.chord({escapeKey});
                waitUntil([this] { return !user.panelShown(); }, 1s);
            }
            if (user.panelShown()) {
                return "Escape did not close the panel" + where;
            }
            std::this_thread::sleep_for(pace);
        }
        probe.enter(step(3));
        const std::string settingsPath = app.home() + "/.config/orris-hollows/settings.ini";
        const std::string hapticsKey = "OrrisHollows.copyHapticsEnabled.v1";
        const std::string before = settingValue(settingsPath, hapticsKey);
        std::this_thread::sleep_for(pace);
        user.chord({controlKey, commaKey});
        xcb_window_t settings = XCB_WINDOW_NONE;
        if (!waitUntil([&] { return (settings = user.viewable("Orris Hollows Settings")) != XCB_WINDOW_NONE; }, 10s)) {
            return "Ctrl+, in the panel opened no settings" + where;
        }
        // The panel may stay open over them (GNOME Shell's rules for a window of the same app); the
        // hot key closes it.
        std::this_thread::sleep_for(pace);
        if (user.panelShown()) {
            user.hotKey();
            if (!waitUntil([this] { return !user.panelShown(); }, 10s)) {
                return "the hot key did not close the panel over the settings" + where;
            }
        }
        // The window keeps its page from one opening to the next: the first time (on Getting
        // Started) the user clicks General in its list; then the switch, which also gives the
        // window the keys.
        if (number == 0 && !user.clickAt(settings, generalFromLeft, generalFromTop)) {
            return "the settings window has no place on the screen" + where;
        }
        if (!user.clickAt(settings, -hapticsFromRight, hapticsFromTop)) {
            return "the settings window has no place on the screen" + where;
        }
        if (!waitUntil([&] { return settingValue(settingsPath, hapticsKey) != before; }, 10s)) {
            return "a click on the haptics switch stored no change" + where;
        }
        if (!waitUntil([&] { return user.activeWindow() == settings; }, 10s)) {
            return "the settings window never had the keys" + where;
        }
        std::this_thread::sleep_for(pace);
        user.chord({controlKey, wKey});
        if (!waitUntil([&] { return user.viewable("Orris Hollows Settings") == XCB_WINDOW_NONE; }, 10s)) {
            return "Ctrl+W did not close the settings" + where;
        }
        // The terminal takes the keys back.
        std::this_thread::sleep_for(2 * pace);
        return {};
    }
};

// The session's name for the label: the Wayland compositor, or x11.
inline std::string sessionName() {
    const std::string session = SessionBench::compositor();
    return session.empty() ? "x11" : session;
}

// What explains a failure: a picture of the screen where ORRIS_SCREENSHOT_DIR says (as the tests'
// pictures), and the reason on standard error.
inline void fail(benchmark::State& state, const std::string& why) {
    failed = true;
    std::fprintf(stderr, "working session FAILED: %s\n", why.c_str());
    if (const char* folder = std::getenv("ORRIS_SCREENSHOT_DIR"); folder != nullptr && *folder != '\0') {
        const std::string file = std::string(folder) + "/working-session-" + sessionName() + "-failed.png";
        // sway's picture has its Wayland windows too; elsewhere Xwayland's or the X server's.
        const std::string command = "mkdir -p '" + std::string(folder) + "' && " +
                                    (sessionName() == "sway" ? "grim '" : "import -window root '") + file +
                                    "' 2>/dev/null";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "note: no picture of the screen\n");
        }
    }
    state.SkipWithError(why.c_str());
}

inline void BM_WorkingSessionInterfaceBlocks(benchmark::State& state, const std::string& binary) {
    for (auto _ : state) {
        App app;
        if (!writeLibrary(app) || !app.start(binary)) {
            fail(state, "the app did not start");
            return;
        }
        std::this_thread::sleep_for(upAfter);
        User user;
        Terminal terminal(app, folders.back().title);
        if (!user.ok() || !terminal.started()) {
            fail(state, "no display, or no terminal");
            return;
        }
        // The terminal maps and takes the keys.
        std::this_thread::sleep_for(2s);
        ProbeThread probe(app.pid(), size_t(rounds) * stepNames.size());
        int copiesAgain = 0;
        for (int number = 0; number < rounds; ++number) {
            Round round{app, terminal, user, probe, number};
            const std::string failedStep = round.run();
            copiesAgain += round.copiesAgain;
            if (!failedStep.empty()) {
                probe.stop();
                fail(state, failedStep);
                return;
            }
        }
        probe.stop();
        const std::vector<ProbeThread::Step> steps = probe.steps();
        std::vector<double> waits;
        double longest = 0;
        size_t longestStep = 0;
        for (size_t index = 0; index < steps.size(); ++index) {
            if (steps[index].waits.empty()) {
                fail(state, "the probe had no answer in round " + std::to_string(index / stepNames.size() + 1) + "'s " +
                                stepNames[index % stepNames.size()] + " step");
                return;
            }
            waits.insert(waits.end(), steps[index].waits.begin(), steps[index].waits.end());
            if (steps[index].longest > longest) {
                longest = steps[index].longest;
                longestStep = index;
            }
        }
        for (size_t kind = 0; kind < stepNames.size(); ++kind) {
            double kindLongest = 0;
            for (int number = 0; number < rounds; ++number) {
                kindLongest = std::max(kindLongest, steps[size_t(number) * stepNames.size() + kind].longest);
            }
            std::string counter = std::string("longest_") + stepNames[kind] + "_ms";
            std::replace(counter.begin(), counter.end(), ' ', '_');
            state.counters[counter] = kindLongest;
        }
        state.counters["longest_block_ms"] = longest;
        state.counters["longest_round"] = double(longestStep / stepNames.size() + 1);
        state.counters["longest_at_ms"] = steps[longestStep].longestAt;
        state.counters["round_trip_median_ms"] = SessionBench::median(waits);
        state.counters["longest_gap_ms"] = probe.longestGap();
        state.counters["answers"] = double(waits.size());
        state.counters["copies_again"] = copiesAgain;
        state.SetLabel(sessionName() + ", " + probe.name() + ", longest in round " +
                       std::to_string(longestStep / stepNames.size() + 1) + "'s " +
                       stepNames[longestStep % stepNames.size()] + " step, " +
                       std::to_string(int(steps[longestStep].longestAt)) + " ms into it");
        app.stop();
    }
}

} // namespace WorkingSession
