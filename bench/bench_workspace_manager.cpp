// The workspace manager over 500 workspaces: one key typed into the workspace search filters the
// list and rebuilds its rows (the row texts, the list's item layout, the buttons and the detail
// column's mode), as the window does on every key press. Target: under 16 ms, one frame. A
// second case also paints the window, as the next frame would.

#include "model/environment/UserDefaults.h"
#include "ReadyLoader.h"
#include "services/Confirmer.h"
#include "services/FileChooser.h"
#include "services/FileRevealer.h"
#include "services/RequestBus.h"
#include "store/PromptStore.h"
#include "widgets/SheetConfirmer.h"
#include "windows/manager/WorkspaceManagerView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>

#include <memory>

namespace {

// Builds what the stubbed loader hands the store: 5 global prompts and 500 user workspaces of 10
// prompts each, 5,005 prompts in all.
PromptLoadResult fiveHundredWorkspaces(const QString& home) {
    PromptLoadResult result;
    for (int g = 0; g < 5; ++g) {
        result.globalPrompts.append(PromptItem{QStringLiteral("global-%1").arg(g),
                                               QStringLiteral("Global %1").arg(g),
                                               QStringLiteral("Text"),
                                               QStringLiteral("General"),
                                               {},
                                               std::nullopt,
                                               std::nullopt,
                                               false});
    }
    for (int w = 0; w < 500; ++w) {
        PromptWorkspace workspace;
        workspace.id = QStringLiteral("workspace-%1").arg(w);
        // One workspace in three is named "Team", the rest "Project", so typed text narrows the
        // list unevenly: w = 3 gives "Team notes 3", w = 4 gives "Project notes 4".
        workspace.name = QStringLiteral("%1 notes %2").arg(w % 3 == 0 ? "Team" : "Project").arg(w);
        workspace.matchPaths = {QStringLiteral("/home/dev/src/project-%1").arg(w)};
        workspace.fileURL = home + QStringLiteral("/.orris-hollows/workspaces/workspace-%1.yaml").arg(w);
        workspace.source = PromptWorkspaceSource::userWorkspace;
        for (int p = 0; p < 10; ++p) {
            workspace.prompts.append(PromptItem{QStringLiteral("w%1-p%2").arg(w).arg(p),
                                                QStringLiteral("Review step %1").arg(p),
                                                QStringLiteral("Review the module before the release."),
                                                QStringLiteral("Review"),
                                                {QStringLiteral("review")},
                                                std::nullopt,
                                                std::nullopt,
                                                false});
        }
        result.workspaces.append(workspace);
    }
    result.statusMessage = QStringLiteral("Loaded");
    return result;
}

// The view is declared last, so it is destroyed first, before the store and the services that were
// handed to it.
struct ManagerFixture {
    QTemporaryDir home;
    std::unique_ptr<PromptStore> store;
    RequestBus requests;
    DialogFileChooser chooser;
    SheetConfirmer confirmer;
    DesktopFileRevealer revealer;
    std::unique_ptr<WorkspaceManagerView> view;

    ManagerFixture() {
        AppEnvironment environment;
        environment.homePath = home.path();
        environment.defaults = std::make_shared<MemoryUserDefaults>();
        environment.clock = std::make_shared<SystemClock>();
        PromptStoreServices services;
        // The loader returns the prepared result, so a reload reads no files from the empty
        // temporary home.
        services.configLoader = std::make_shared<ReadyLoader>(fiveHundredWorkspaces(home.path()));
        store = std::make_unique<PromptStore>(
            environment, [] { return AppLanguage::english; }, false, services);
        // The reload finishes through the event loop, so events are pumped until it ends. Without
        // this, the view would be built before the workspaces are in, and typeKeys would skip on
        // its check for 500.
        store->reload();
        while (store->isReloading()) {
            QCoreApplication::processEvents();
        }
        view = std::make_unique<WorkspaceManagerView>(
            WorkspaceManagerView::Dependencies{*store, requests, chooser, confirmer, revealer},
            QStringLiteral("workspace-7"));
        // A fixed size keeps the row layout the same from run to run. The processEvents call lets
        // the show and its first layout happen before any timing starts.
        view->resize(980, 680);
        view->show();
        QCoreApplication::processEvents();
    }
};

// What a user types, one key at a time, then erases.
QStringList keystrokes() {
    // Each word is typed one prefix at a time, then erased down to the empty text. A 12-character
    // word gives 12 typed and 12 erased texts, so the two words give 48 in all.
    QStringList texts;
    for (const QString& word : {QStringLiteral("team notes 4"), QStringLiteral("workspace-49")}) {
        for (int n = 1; n <= word.size(); ++n) {
            texts.append(word.left(n));
        }
        for (int n = word.size() - 1; n >= 0; --n) {
            texts.append(word.left(n));
        }
    }
    return texts;
}

void typeKeys(benchmark::State& state, bool paint) {
    ManagerFixture fixture;
    if (fixture.store->workspaces().size() != 500) {
        state.SkipWithError("the fixture did not load");
        return;
    }
    auto* field = fixture.view->findChild<QLineEdit*>(QStringLiteral("workspaceSearchField"));
    const QStringList texts = keystrokes();
    qsizetype next = 0;
    // Each iteration is one keystroke. The index wraps, so runs longer than 48 iterations replay
    // the sequence from its first letter.
    for (auto _ : state) {
        field->setText(texts.at(next));
        next = (next + 1) % texts.size();
        // The list's item layout would otherwise wait for a later turn of the event loop. Forcing
        // it here counts it in the keystroke's time.
        fixture.view->listView()->doItemsLayout();
        if (paint) {
            // Grabbing renders the whole window into a pixmap, standing in for the paint of the
            // next frame. DoNotOptimize keeps the pixmap from being discarded.
            QPixmap frame = fixture.view->grab();
            benchmark::DoNotOptimize(frame);
        }
    }
    state.counters["workspaces"] = 500;
}

void BM_ManagerSearchKeystroke(benchmark::State& state) {
    typeKeys(state, false);
}
BENCHMARK(BM_ManagerSearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_ManagerSearchKeystrokeAndPaint(benchmark::State& state) {
    typeKeys(state, true);
}
BENCHMARK(BM_ManagerSearchKeystrokeAndPaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The platform plugin is chosen when QApplication is constructed, so this must be set before
    // it. The offscreen plugin lets the bench run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
