// The state files beside the prompt files, each as large as a runaway or hostile file makes it:
// an agent bindings file of 100,000 entries (20,000 bindings, 80,000 objects that are kept but not
// understood; 3.7 MB), a legacy bindings file of 100,000 records (8.3 MB) and a usage file of
// 60,000 records (6.3 MB), each under the 8 MiB a state file may hold, with a library of 200
// prompts. How long the interface thread is held:
// - from the prompt store's creation until its first reload is in (start);
// - by a reload of a store that has loaded them once;
// - by a copy, which counts the prompt's use and has the usage file written.
// The figure to watch is longest_block_ms, the longest single stretch the interface thread is busy
// (the store's creation, one turn of the event loop, one call): within a frame (16 ms). On a busy
// machine the wall time of a stretch includes time the thread waited for a processor, so
// longest_block_cpu_ms gives the processor time of the longest stretch as well. total_ms is the
// whole reload, most of it on workers. For the copy, call_ms is the median time of the interface
// thread's part (call_max_ms and call_cpu_max_ms the longest) and written_ms the median time until
// the file holds the copy. Between measurements the pool's work is let finish (settle()): giving
// memory back to the system after a reload holds the heap's lock while it runs, which is
// LibraryMemory's cost, not the state files'.

#include "BenchLibrary.h"
#include "ReadyLoader.h"

#include "config/BackgroundWork.h"
#include "context/ContextBindingStore.h"
#include "model/environment/Clock.h"
#include "model/environment/UserDefaults.h"
#include "store/LibraryMemory.h"
#include "store/PromptStore.h"
#include "store/PromptUsageStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

constexpr int agentEntries = 100'000;
constexpr int agentBindings = 20'000;
constexpr int legacyRecords = 100'000;
constexpr int usageRecords = 60'000;
constexpr int loadedPrompts = 200;

AppEnvironment environmentFor(const QString& home) {
    AppEnvironment environment;
    environment.homePath = home;
    environment.defaults = std::make_shared<MemoryUserDefaults>();
    environment.clock = std::make_shared<SystemClock>();
    return environment;
}

void write(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        std::abort();
    }
}

QByteArray shortID(int number) {
    return QByteArray::number(number, 36);
}

struct StateHome {
    QTemporaryDir home;
    PromptLoadResult library;
    qint64 bytes = 0;

    StateHome() {
        const QString data = home.path() + QStringLiteral("/.orris-hollows/");
        QDir().mkpath(data);

        QByteArray agent = R"({"lastSelectedWorkspaceIDs":{"zed":"w0"},"migratedFromContextBindings":true,)"
                           R"("version":3,"bindings":[)";
        for (int i = 0; i < agentEntries; ++i) {
            if (i > 0) {
                agent += ',';
            }
            if (i < agentBindings) {
                agent += R"({"agentType":"zed","appName":"Zed","createdAt":)" + QByteArray::number(i) + R"(,"id":")" +
                         shortID(i) + R"(","isDefault":false,"workspaceID":"w)" + shortID(i) + "\"}";
            } else {
                agent += R"({"agentType":"zed"})";
            }
        }
        agent += "]}";
        write(data + ContextBindingStore::agentBindingsFileName, agent);

        QByteArray legacy = "[";
        for (int i = 0; i < legacyRecords; ++i) {
            if (i > 0) {
                legacy += ',';
            }
            legacy += R"({"appName":"a","createdAt":0,"id":")" + shortID(i) + R"(","windowKeyword":"k)" + shortID(i) +
                      R"(","workspaceID":"w"})";
        }
        legacy += ']';
        write(data + ContextBindingStore::legacyBindingsFileName, legacy);

        QHash<QString, PromptUsageRecord> usage;
        const QDateTime start = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < usageRecords; ++i) {
            const QString id = QStringLiteral("prompt-%1").arg(i);
            usage.insert(id, PromptUsageRecord{id, start.addSecs(-i), 1 + i % 9});
        }
        const QByteArray usageFile = PromptUsageStore::encode(usage);
        write(data + PromptUsageStore::fileName, usageFile);
        bytes = agent.size() + legacy.size() + usageFile.size();

        PromptWorkspace workspace;
        workspace.id = QStringLiteral("w0");
        workspace.name = QStringLiteral("W0");
        for (int i = 0; i < loadedPrompts; ++i) {
            PromptItem prompt;
            prompt.id = QStringLiteral("prompt-%1").arg(i);
            prompt.title = QStringLiteral("Prompt %1").arg(i);
            prompt.text = QStringLiteral("Text %1").arg(i);
            workspace.prompts.append(prompt);
        }
        library.workspaces = {workspace};
        library.statusMessage = QStringLiteral("loaded");
    }
};

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// One stretch of work on the interface thread: its wall time and the thread's processor time.
class Stretch {
public:
    Stretch() : m_cpu(threadCpuMs()) { m_wall.start(); }
    double wallMs() const { return double(m_wall.nsecsElapsed()) / 1e6; }
    double cpuMs() const { return threadCpuMs() - m_cpu; }

private:
    QElapsedTimer m_wall;
    double m_cpu;
};

struct Longest {
    double wallMs = 0;
    double cpuMs = 0;

    void add(const Stretch& stretch) {
        wallMs = std::max(wallMs, stretch.wallMs());
        cpuMs = std::max(cpuMs, stretch.cpuMs());
    }
};

// Runs the event loop until the store's reload is in, noting each turn.
void waitForReload(PromptStore& store, const QElapsedTimer& total, Longest& longest) {
    while (store.isReloading() && total.elapsed() < 60'000) {
        const Stretch turn;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        longest.add(turn);
        QThread::usleep(200);
    }
}

// Lets the work a reload left on the pool (freeing what it replaced, giving memory back to the
// system) end, so that it does not fall into the next measurement.
void settle() {
    BackgroundWork::pool()->waitForDone();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

bool everythingLoaded(const PromptStore& store) {
    return store.bindingStore().agentWorkspaceBindings().size() == agentBindings &&
           store.bindingStore().bindings().size() == legacyRecords &&
           store.usageStore().records().size() == usageRecords && store.workspaces().size() == 1;
}

void BM_StartWithLargeStateFiles(benchmark::State& state) {
    StateHome fixture;
    const AppEnvironment environment = environmentFor(fixture.home.path());
    PromptStoreServices services;
    services.configLoader = std::make_shared<ReadyLoader>(fixture.library);
    Longest longest;
    double total = 0;
    bool loaded = true;
    for (auto _ : state) {
        QElapsedTimer whole;
        whole.start();
        const Stretch creation;
        auto store = std::make_unique<PromptStore>(
            environment, [] { return AppLanguage::english; }, true, services);
        longest.add(creation);
        waitForReload(*store, whole, longest);
        total = std::max(total, whole.nsecsElapsed() / 1e6);
        settle();
        loaded = loaded && everythingLoaded(*store);
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    if (!loaded) {
        state.SkipWithError("the state files were not loaded");
    }
    state.counters["longest_block_ms"] = longest.wallMs;
    state.counters["longest_block_cpu_ms"] = longest.cpuMs;
    state.counters["total_ms"] = total;
    state.counters["state_file_bytes"] = double(fixture.bytes);
}
BENCHMARK(BM_StartWithLargeStateFiles)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ReloadWithLargeStateFiles(benchmark::State& state) {
    StateHome fixture;
    const AppEnvironment environment = environmentFor(fixture.home.path());
    PromptStoreServices services;
    services.configLoader = std::make_shared<ReadyLoader>(fixture.library);
    PromptStore store(
        environment, [] { return AppLanguage::english; }, false, services);
    QElapsedTimer first;
    first.start();
    store.reload();
    Longest ignored;
    waitForReload(store, first, ignored);
    settle();
    Longest longest;
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer whole;
        whole.start();
        const Stretch start;
        store.reload();
        longest.add(start);
        waitForReload(store, whole, longest);
        total = std::max(total, whole.nsecsElapsed() / 1e6);
        settle();
    }
    if (!everythingLoaded(store)) {
        state.SkipWithError("the state files were not loaded");
    }
    state.counters["longest_block_ms"] = longest.wallMs;
    state.counters["longest_block_cpu_ms"] = longest.cpuMs;
    state.counters["total_ms"] = total;
}
BENCHMARK(BM_ReloadWithLargeStateFiles)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_CopyWithLargeUsageFile(benchmark::State& state) {
    StateHome fixture;
    const AppEnvironment environment = environmentFor(fixture.home.path());
    PromptStoreServices services;
    services.configLoader = std::make_shared<ReadyLoader>(fixture.library);
    PromptStore store(
        environment, [] { return AppLanguage::english; }, false, services);
    QElapsedTimer first;
    first.start();
    store.reload();
    Longest ignored;
    waitForReload(store, first, ignored);
    settle();
    PromptUsageStore& usage = store.usageStore();
    std::vector<double> calls;
    std::vector<double> written;
    Longest longest;
    int copy = 0;
    for (auto _ : state) {
        const QString id = QStringLiteral("prompt-%1").arg(copy++ % loadedPrompts);
        const Stretch call;
        usage.recordSuccessfulCopy(id, QDateTime::currentDateTimeUtc());
        calls.push_back(call.wallMs());
        longest.add(call);
        usage.waitForWrites();
        written.push_back(call.wallMs());
    }
    if (usage.records().size() != usageRecords) {
        state.SkipWithError("the usage records were not kept");
    }
    state.counters["call_ms"] = median(calls);
    state.counters["call_max_ms"] = longest.wallMs;
    state.counters["call_cpu_max_ms"] = longest.cpuMs;
    state.counters["written_ms"] = median(written);
}
BENCHMARK(BM_CopyWithLargeUsageFile)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    LibraryMemory::configureAllocator(); // as the app does at start
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
