// The time from a request to open the panel to the panel standing at its place, on a headless sway
// session (script/bench starts one with tests/e2e/with-wayland): a second launch with --toggle, and
// the hot key typed on sway's seat (wtype). sway's tree is read every millisecond from the request
// on; the panel stands at its place from the first reading in which it stands where it then stays
// (until it has not moved for 400 ms). Readings in which it stood anywhere else (sway maps a
// floating window at the centre unless told otherwise) are counted as frames elsewhere. The first
// opening, which builds the panel's content, is reported apart; the others as medians and maxima.
//
// ORRIS_BENCH_BEFORE_APP names another build of the app (one from before a change): it is
// measured first, in the same session, and reported beside the app built here.

#include "SwayBench.h"
#include "X11Bench.h"

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using SwayBench::SwayConnection;
using X11Bench::App;
using X11Bench::Clock;

using Rect = std::array<int, 4>;

constexpr int openingsPerWay = 8;
constexpr std::chrono::milliseconds stillFor{400};
constexpr std::chrono::seconds longestOpening{10};

// The app's window of that width in sway's tree (the panel is 520 wide, the capsule 38).
std::optional<Rect> appWindow(const QJsonObject& node, int width) {
    const QJsonObject rect = node.value(QStringLiteral("rect")).toObject();
    if (node.value(QStringLiteral("window_properties")).toObject().value(QStringLiteral("instance")).toString() ==
            QLatin1String("orris-hollows") &&
        rect.value(QStringLiteral("width")).toInt() == width) {
        return Rect{rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt(),
                    rect.value(QStringLiteral("width")).toInt(), rect.value(QStringLiteral("height")).toInt()};
    }
    for (const QString& key : {QStringLiteral("nodes"), QStringLiteral("floating_nodes")}) {
        for (const QJsonValue& child : node.value(key).toArray()) {
            if (std::optional<Rect> found = appWindow(child.toObject(), width)) {
                return found;
            }
        }
    }
    return std::nullopt;
}

std::optional<Rect> panel(SwayConnection& sway) {
    const std::optional<QByteArray> tree = sway.exchange(4, {});
    return tree ? appWindow(QJsonDocument::fromJson(*tree).object(), 520) : std::nullopt;
}

struct Opening {
    double milliseconds = -1;
    int framesElsewhere = 0;
};

// Runs `request` beside a watch on sway's tree, from just before it, until the panel stands still.
Opening watchOpening(const std::function<void()>& request) {
    SwayConnection sway;
    if (!sway.ok()) {
        return {};
    }
    struct Reading {
        Clock::time_point at;
        Rect rect;
    };
    std::vector<Reading> readings;
    const Clock::time_point asked = Clock::now();
    std::thread requester(request);
    while (Clock::now() - asked < longestOpening) {
        const std::optional<Rect> rect = panel(sway);
        const Clock::time_point now = Clock::now();
        if (rect && (readings.empty() || readings.back().rect != *rect)) {
            readings.push_back({now, *rect});
        } else if (rect && now - readings.back().at >= stillFor) {
            break;
        }
        std::this_thread::sleep_for(1ms);
    }
    requester.join();
    if (readings.empty()) {
        return {};
    }
    // Where it stays; a change of height alone (the content measured) keeps it in its place.
    const Rect final = readings.back().rect;
    const auto atPlace = [&final](const Reading& reading) {
        return reading.rect[0] == final[0] && reading.rect[1] == final[1];
    };
    auto placed = readings.end();
    while (placed != readings.begin() && atPlace(*(placed - 1))) {
        --placed;
    }
    Opening opening;
    opening.milliseconds = std::chrono::duration<double, std::milli>(placed->at - asked).count();
    opening.framesElsewhere =
        int(std::count_if(readings.begin(), placed, [&](const Reading& r) { return !atPlace(r); }));
    return opening;
}

// Closes the panel with a second --toggle and waits until it is gone and the keys have settled.
bool closePanel(App& app, const std::string& binary) {
    if (app.run({"--toggle"}, binary) != 0) {
        return false;
    }
    SwayConnection sway;
    for (int attempt = 0; attempt < 500 && sway.ok(); ++attempt) {
        if (!panel(sway)) {
            std::this_thread::sleep_for(600ms);
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

void BM_SwayPanelOpening(benchmark::State& state, const std::string& binary) {
    if (std::getenv("SWAYSOCK") == nullptr) {
        state.SkipWithError("no sway session: run under tests/e2e/with-wayland (script/bench does)");
        return;
    }
    for (auto _ : state) {
        App app;
        app.writeFile(".config/orris-hollows/settings.ini",
                      "[General]\nOrrisHollows.firstRunWelcomeCompleted.v1=true\n");
        if (!app.start(binary)) {
            state.SkipWithError("the app did not start");
            return;
        }
        // Up, with its hot key bound (the capsule, unmanaged, is not in sway's tree to wait for).
        std::this_thread::sleep_for(6s);

        const auto toggle = [&app, &binary] { app.run({"--toggle"}, binary); };
        const auto hotKey = [] {
            [[maybe_unused]] const int status = std::system("wtype -M logo -M shift p -m shift -m logo");
        };
        const Opening first = watchOpening(toggle);
        if (first.milliseconds < 0 || !closePanel(app, binary)) {
            state.SkipWithError("--toggle did not open and close the panel");
            return;
        }
        std::vector<double> byToggle;
        std::vector<double> byKey;
        int elsewhere = first.framesElsewhere;
        for (int round = 0; round < openingsPerWay; ++round) {
            for (const auto& [request, times] : {std::pair{std::function<void()>(toggle), &byToggle},
                                                 std::pair{std::function<void()>(hotKey), &byKey}}) {
                const Opening opening = watchOpening(request);
                if (opening.milliseconds < 0 || !closePanel(app, binary)) {
                    state.SkipWithError("an opening did not show or close the panel (wtype is needed for the key)");
                    return;
                }
                times->push_back(opening.milliseconds);
                elsewhere += opening.framesElsewhere;
            }
        }
        state.counters["first_toggle_ms"] = first.milliseconds;
        state.counters["toggle_median_ms"] = median(byToggle);
        state.counters["toggle_max_ms"] = *std::max_element(byToggle.begin(), byToggle.end());
        state.counters["hot_key_median_ms"] = median(byKey);
        state.counters["hot_key_max_ms"] = *std::max_element(byKey.begin(), byKey.end());
        state.counters["frames_elsewhere"] = elsewhere;
    }
}

} // namespace

int main(int argc, char** argv) {
    return SwayBench::runBesideBefore(argc, argv, "BM_SwayPanelOpening", BM_SwayPanelOpening);
}
