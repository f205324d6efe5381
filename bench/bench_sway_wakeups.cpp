// Wake-ups of the app on sway while other people's windows change: run under a headless sway
// session (script/bench starts one with tests/e2e/with-wayland). Two native terminals (foot) stand
// beside the app, each setting its title from a named pipe, as a shell does at its prompt. With one
// of them in front, the bench changes the title of the other one, then of the one in front, then
// moves the focus between them, every 250 ms, and counts the voluntary context switches of the
// app's threads (each one a wake-up when it ends) against the events sway sent, which a
// subscription of the bench's own counts. The idle rate, measured first, is taken off.
//
// ORRIS_BENCH_BEFORE_APP names another build of the app (one from before a change): it is
// measured first, in the same session, and reported beside the app built here.
// Goal: at most one wake-up for each event sway sends; none beyond the socket's own for a window
// that is not in front.

#include "SwayBench.h"
#include "X11Bench.h"

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <thread>

namespace {

using namespace std::chrono_literals;
using SwayBench::SwayConnection;
using X11Bench::App;
using X11Bench::Clock;

constexpr std::chrono::milliseconds eventInterval{250};
constexpr int eventsPerScenario = 24;
constexpr std::chrono::seconds idleSpan{12};

bool command(const std::string& line) {
    SwayConnection sway;
    const std::optional<QByteArray> answer = sway.ok() ? sway.exchange(0, line) : std::nullopt;
    return answer && answer->contains("\"success\": true");
}

// sway's id of the window with this title; -1 while there is none.
qint64 windowId(const QJsonObject& node, const QString& title) {
    if (node.value(QStringLiteral("name")).toString() == title && node.contains(QStringLiteral("pid"))) {
        return qint64(node.value(QStringLiteral("id")).toDouble());
    }
    for (const QString& key : {QStringLiteral("nodes"), QStringLiteral("floating_nodes")}) {
        for (const QJsonValue& child : node.value(key).toArray()) {
            if (const qint64 id = windowId(child.toObject(), title); id >= 0) {
                return id;
            }
        }
    }
    return -1;
}

qint64 waitForWindow(const QString& title) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        SwayConnection sway;
        if (const std::optional<QByteArray> tree = sway.ok() ? sway.exchange(4, {}) : std::nullopt) {
            if (const qint64 id = windowId(QJsonDocument::fromJson(*tree).object(), title); id >= 0) {
                return id;
            }
        }
        std::this_thread::sleep_for(50ms);
    }
    return -1;
}

// A native terminal whose shell sets the title to each line written into its pipe.
class Terminal {
public:
    explicit Terminal(const std::string& title) : m_title(title) {
        char folder[] = "/tmp/orris-bench-terminal-XXXXXX";
        if (::mkdtemp(folder) == nullptr) {
            return;
        }
        m_folder = folder;
        const std::string pipe = m_folder + "/titles";
        if (::mkfifo(pipe.c_str(), 0600) != 0) {
            return;
        }
        const std::string shell =
            "exec 3<>'" + pipe + "'; while read -r t <&3; do printf '\\033]2;%s\\007' \"$t\"; done";
        std::string foot = "foot";
        std::string titleOption = "--title=" + title;
        std::string sh = "sh";
        std::string dashC = "-c";
        std::string script = shell;
        char* arguments[] = {foot.data(), titleOption.data(), sh.data(), dashC.data(), script.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (::posix_spawnp(&m_pid, "foot", &actions, nullptr, arguments, environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        m_pipe = ::open(pipe.c_str(), O_RDWR | O_CLOEXEC);
        m_id = waitForWindow(QString::fromStdString(title));
    }
    ~Terminal() {
        if (m_pipe >= 0) {
            ::close(m_pipe);
        }
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (!m_folder.empty()) {
            [[maybe_unused]] const int status = std::system(("rm -rf '" + m_folder + "'").c_str());
        }
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool ok() const { return m_pipe >= 0 && m_id >= 0; }
    qint64 id() const { return m_id; }
    void setTitle(int serial) {
        const std::string line = m_title + " " + std::to_string(serial) + "\n";
        [[maybe_unused]] const ssize_t written = ::write(m_pipe, line.data(), line.size());
    }
    bool focus() const { return command("[con_id=" + std::to_string(m_id) + "] focus"); }

private:
    std::string m_title;
    std::string m_folder;
    pid_t m_pid = -1;
    int m_pipe = -1;
    qint64 m_id = -1;
};

struct Scenario {
    long long wakeups = 0;
    int events = 0;
    double seconds = 0;
};

// Runs `step` every eventInterval, eventsPerScenario times, counting the app's wake-ups and the
// window events sway sent meanwhile (to the bench's subscription, as to the app's).
Scenario measure(pid_t app, const std::function<void(int)>& step) {
    SwayConnection events;
    if (!events.ok() || !events.send(2, R"(["window"])") || !events.receive(5s)) {
        return {};
    }
    X11Bench::SwitchCounter switches(app);
    const Clock::time_point started = Clock::now();
    for (int serial = 0; serial < eventsPerScenario; ++serial) {
        step(serial);
        const Clock::time_point next = started + eventInterval * (serial + 1);
        while (Clock::now() < next) {
            std::this_thread::sleep_for(25ms);
            switches.sample();
        }
    }
    Scenario scenario;
    scenario.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    scenario.wakeups = switches.voluntary();
    while (events.receive(100ms)) {
        ++scenario.events;
    }
    return scenario;
}

void BM_SwayWakeups(benchmark::State& state, const std::string& binary) {
    if (std::getenv("SWAYSOCK") == nullptr) {
        state.SkipWithError("no sway session: run under tests/e2e/with-wayland (script/bench does)");
        return;
    }
    for (auto _ : state) {
        Terminal front("bench-front");
        Terminal other("bench-other");
        if (!front.ok() || !other.ok() || !front.focus()) {
            state.SkipWithError("the terminals did not start (foot is needed)");
            return;
        }
        App app;
        // The folder in a terminal's title is read, as a user who matches by folder has it.
        app.writeFile(".config/orris-hollows/settings.ini", "[General]\nOrrisHollows.firstRunWelcomeCompleted.v1=true\n"
                                                            "OrrisHollows.advancedAutomaticMatchingEnabled.v1=true\n");
        if (!app.start(binary)) {
            state.SkipWithError("the app did not start");
            return;
        }
        std::this_thread::sleep_for(6s);
        front.focus();
        std::this_thread::sleep_for(2s);

        X11Bench::SwitchCounter idle(app.pid());
        const Clock::time_point idleStart = Clock::now();
        while (Clock::now() < idleStart + idleSpan) {
            std::this_thread::sleep_for(100ms);
            idle.sample();
        }
        const double idlePerSecond =
            double(idle.voluntary()) / std::chrono::duration<double>(Clock::now() - idleStart).count();

        const Scenario otherTitle = measure(app.pid(), [&](int serial) { other.setTitle(serial); });
        const Scenario frontTitle = measure(app.pid(), [&](int serial) { front.setTitle(serial); });
        const Scenario focus = measure(app.pid(), [&](int serial) { (serial % 2 == 0 ? other : front).focus(); });
        if (otherTitle.events == 0 || frontTitle.events == 0 || focus.events == 0) {
            state.SkipWithError("sway sent no window events");
            return;
        }
        const auto perEvent = [idlePerSecond](const Scenario& scenario) {
            return (double(scenario.wakeups) - idlePerSecond * scenario.seconds) / scenario.events;
        };
        state.counters["idle_per_min"] = idlePerSecond * 60;
        state.counters["other_title_per_event"] = perEvent(otherTitle);
        state.counters["front_title_per_event"] = perEvent(frontTitle);
        state.counters["focus_per_event"] = perEvent(focus);
        // A title changing every second: the idle rate and 60 changes.
        state.counters["other_title_1hz_per_min"] = idlePerSecond * 60 + perEvent(otherTitle) * 60;
        state.counters["front_title_1hz_per_min"] = idlePerSecond * 60 + perEvent(frontTitle) * 60;
        state.counters["events"] = otherTitle.events + frontTitle.events + focus.events;
    }
}

} // namespace

int main(int argc, char** argv) {
    return SwayBench::runBesideBefore(argc, argv, "BM_SwayWakeups", BM_SwayWakeups);
}
