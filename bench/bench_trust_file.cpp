// A trust file of 100,000 records, each path resolved on disk when it is read: how long the
// interface thread is held from the prompt store's creation until the trust is in and the panel's
// snapshot over a trusted project file is built. The figure to watch is longest_block_ms, the
// longest single stretch the interface thread is busy (the store's creation, one turn of the event
// loop, or one snapshot), which should stay within a frame or two (16 to 33 ms). load_ms is the
// read on its worker; synchronous_read_ms is what the interface thread paid when the store read
// the file itself.

#include "BenchLibrary.h"
#include "ReadyLoader.h"

#include "config/ProjectConfigTrustStore.h"
#include "model/environment/Clock.h"
#include "model/environment/UserDefaults.h"
#include "store/LibraryMemory.h"
#include "store/PanelRenderSnapshotBuilder.h"
#include "store/PromptStore.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

namespace {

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

// A home with a project file in "shop", and a trust file of `records` entries: the shop's file
// (trusted) and paths in a folder that does not exist, as a hostile or runaway file has them.
struct TrustHome {
    QTemporaryDir home;
    QString projectFile;

    explicit TrustHome(int records) {
        QDir(home.path()).mkpath(QStringLiteral(".orris-hollows"));
        QDir(home.path()).mkpath(QStringLiteral("shop/src"));
        QByteArray project = "workspace:\n  name: \"Shop\"\n\nprompts:\n";
        for (int i = 0; i < 20; ++i) {
            project += BenchLibrary::promptBlock(i);
        }
        projectFile = home.path() + QStringLiteral("/shop/.orris-hollows.yaml");
        write(projectFile, project);
        QHash<QString, QString> hashes;
        hashes.insert(projectFile,
                      QString::fromLatin1(QCryptographicHash::hash(project, QCryptographicHash::Sha256).toHex()));
        for (int i = 1; i < records; ++i) {
            // Short records, so that 100,000 of them stay within what a state file may hold.
            hashes.insert(home.path() + QStringLiteral("/p/%1").arg(i), QStringLiteral("0"));
        }
        write(home.path() + QStringLiteral("/.orris-hollows/") + ProjectConfigTrustStore::fileName,
              ProjectConfigTrustStore::encode(hashes));
    }
};

void BM_StartWithLargeTrustFile(benchmark::State& state) {
    TrustHome fixture(int(state.range(0)));
    AppEnvironment environment = environmentFor(fixture.home.path());
    environment.defaults->setBool(PromptStore::advancedAutomaticMatchingEnabledKey, true);
    AgentContext context;
    context.agent = AgentType::terminal;
    context.frontmostAppName = QStringLiteral("Terminal");
    context.workspacePath = fixture.home.path() + QStringLiteral("/shop/src");

    double longest = 0;
    double load = 0;
    double synchronous = 0;
    qsizetype visible = 0;
    for (auto _ : state) {
        {
            QElapsedTimer timer;
            timer.start();
            const ProjectConfigTrustStore reader(environment);
            synchronous = std::max(synchronous, timer.nsecsElapsed() / 1e6);
            benchmark::DoNotOptimize(reader.trustedConfigHashesByPath().size());
        }

        PromptStoreServices services;
        services.configLoader = std::make_shared<ReadyLoader>(PromptLoadResult{});
        QElapsedTimer total;
        total.start();
        QElapsedTimer block;
        block.start();
        PromptStore store(
            environment, [] { return AppLanguage::english; }, false, services);
        longest = std::max(longest, block.nsecsElapsed() / 1e6);
        // The panel opens while the trust file is still being read, and again once it is in.
        block.restart();
        benchmark::DoNotOptimize(PanelRenderSnapshotBuilder::make(store, context, QString(), false));
        longest = std::max(longest, block.nsecsElapsed() / 1e6);
        // Then the project file is read on the background pool, against the trust once it is in.
        while ((!store.projectConfigTrustStore().isLoaded() || !store.contextFilesKnown(context)) &&
               total.elapsed() < 30'000) {
            store.contextFiles(context);
            block.restart();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            longest = std::max(longest, block.nsecsElapsed() / 1e6);
            QThread::usleep(200);
        }
        load = std::max(load, total.nsecsElapsed() / 1e6);
        block.restart();
        const PanelRenderSnapshot snapshot = PanelRenderSnapshotBuilder::make(store, context, QString(), false);
        longest = std::max(longest, block.nsecsElapsed() / 1e6);
        visible = snapshot.visiblePrompts.size();
    }
    if (visible != 20) {
        state.SkipWithError("the trusted project file was not matched once the trust was in");
    }
    state.counters["longest_block_ms"] = longest;
    state.counters["load_ms"] = load;
    state.counters["synchronous_read_ms"] = synchronous;
}
BENCHMARK(BM_StartWithLargeTrustFile)->Arg(100'000)->Iterations(3)->Unit(benchmark::kMillisecond);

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
