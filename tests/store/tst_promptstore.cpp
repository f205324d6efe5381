/*
 * Tests how PromptStore applies loads, mostly through PromptStoreHarness, where h.load applies a
 * result and h.finish(n, result) completes the nth of the reloads started. PromptStoreFileHarness
 * writes real files and loads the home, and its rebuild is used as a restart. The checks cover
 * overlapping reloads, the choice between a load's own files and the last good state, transient
 * samples, and the last edited workspace. They also cover status precedence, a folder in place of
 * the usage file, state files read with the first load, how often the language is asked, and
 * settings read at construction. The rest covers sort mode and sections, forgetting usage of
 * removed prompts, stable ids for prompts written without them, and loading off the main thread.
 */
#include "model/UtcTime.h"
#include "PromptFixtures.h"
#include "PromptStoreFileHarness.h"
#include "PromptStoreHarness.h"

#include "config/BackgroundWork.h"
#include "config/PromptConfigLoader.h"
#include "context/ContextBindingStore.h"
#include "store/PromptStore.h"
#include "store/PromptUsageStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QThreadPool>

using namespace PromptFixtures;

namespace {

// Looks up the English text of a key, so status and issue checks compare against the shown text.
QString english(const QString& key) {
    return L10n::string(key, AppLanguage::english);
}

using Harness = PromptStoreHarness;

} // namespace

class PromptStoreTest : public QObject {
    Q_OBJECT

private slots:
    void onlyTheLatestOfOverlappingReloadsIsApplied_data() {
        QTest::addColumn<bool>("latestFirst");
        QTest::newRow("latest finishes first") << true;
        QTest::newRow("latest finishes last") << false;
    }

    // Two reloads run at once, numbered 0 and 1, and only result 1 may take effect, whichever
    // finishes first. If 0 finishes first nothing changes and the store keeps reloading. If 1
    // finishes first the reloading ends, and the later result 0 is ignored. Either way
    // contentChanged fires exactly once.
    void onlyTheLatestOfOverlappingReloadsIsApplied() {
        QFETCH(bool, latestFirst);
        Harness h;
        // Before any load the status is the "not loaded" text.
        QCOMPARE(h.store->statusMessage(), english("status.not.loaded"));
        QSignalSpy content(h.store.get(), &PromptStore::contentChanged);
        h.store->reload();
        h.store->reload();
        QVERIFY(h.store->isReloading());
        const PromptLoadResult older = result({prompt("old")}, {}, "older");
        const PromptLoadResult latest = result({prompt("new")}, {workspace("w")}, "latest");
        if (latestFirst) {
            h.finish(1, latest);
            QVERIFY(!h.store->isReloading());
            h.finish(0, older);
        } else {
            h.finish(0, older);
            QCOMPARE(h.store->statusMessage(), english("status.not.loaded"));
            QVERIFY(h.store->globalPrompts().isEmpty());
            QVERIFY(h.store->isReloading());
            QCOMPARE(content.count(), 0);
            h.finish(1, latest);
        }
        QCOMPARE(ids(h.store->globalPrompts()), QStringList{"new"});
        QCOMPARE(ids(h.store->workspaces()), QStringList{"w"});
        QCOMPARE(h.store->workspaceMetadata().keys(), QStringList{"w"});
        QCOMPARE(h.store->statusMessage(), QString("latest"));
        QVERIFY(!h.store->isReloading());
        QCOMPARE(content.count(), 1);
    }

    void issuesBeforeAGoodLoadShowWhatLoadedThenTheLastGoodStateIsKept() {
        Harness h;
        // The spy counts configIssuesChanged across the seven loads below, and the test expects
        // seven signals.
        QSignalSpy issues(h.store.get(), &PromptStore::configIssuesChanged);

        // No good state yet: the files that loaded are shown beside the issue.
        PromptLoadResult partial = resultWithIssue("first status");
        partial.globalPrompts = {prompt("g0")};
        partial.workspaces = {workspace("w0", {prompt("p0")})};
        // Metadata is added for w0 so the check below can see that it is applied along with the
        // workspace.
        partial.workspaceMetadata.insert("w0", WorkspaceFileMetadata{});
        h.load(partial);
        QCOMPARE(ids(h.store->globalPrompts()), QStringList{"g0"});
        QCOMPARE(ids(h.store->workspaces()), QStringList{"w0"});
        QCOMPARE(h.store->workspaceMetadata().keys(), QStringList{"w0"});
        QVERIFY(!h.store->showsTransientSamples());
        QCOMPARE(h.store->statusMessage(), QString("first status"));
        QCOMPARE(h.store->configIssues().size(), 1);

        // Still no good state: the next load with issues shows its own files, not the previous ones.
        h.load(resultWithIssue("second status"));
        QVERIFY(h.store->globalPrompts().isEmpty());
        QVERIFY(h.store->workspaces().isEmpty());
        QCOMPARE(h.store->statusMessage(), QString("second status"));

        // This is the first good load. From here on, a load with issues falls back to the last
        // good state instead of its own files.
        PromptLoadResult good = result({prompt("g")}, {workspace("w", {prompt("p")})}, "good");
        good.showsTransientSamples = true;
        h.load(good);
        QVERIFY(h.store->configIssues().isEmpty());
        QVERIFY(h.store->showsTransientSamples());
        QCOMPARE(h.store->statusMessage(), QString("good"));

        // The samples are no state of the user's files: a load with issues shows what it loaded.
        PromptLoadResult afterSamples = resultWithIssue("after samples");
        afterSamples.globalPrompts = {prompt("restored")};
        h.load(afterSamples);
        QCOMPARE(ids(h.store->globalPrompts()), QStringList{"restored"});
        QVERIFY(h.store->workspaces().isEmpty());
        QVERIFY(!h.store->showsTransientSamples());
        QCOMPARE(h.store->statusMessage(), QString("after samples"));

        h.load(result({prompt("g")}, {workspace("w", {prompt("p")})}, "good files"));
        PromptLoadResult bad = resultWithIssue("bad");
        bad.globalPrompts = {prompt("other")};
        // After the good files, this load with issues keeps g, w and w's metadata, but it reports
        // its own issues and the "preserved previous" status.
        h.load(bad);
        QCOMPARE(ids(h.store->globalPrompts()), QStringList{"g"});
        QCOMPARE(ids(h.store->workspaces()), QStringList{"w"});
        QCOMPARE(h.store->workspaceMetadata().keys(), QStringList{"w"});
        QVERIFY(!h.store->showsTransientSamples());
        QCOMPARE(h.store->configIssues(), bad.issues);
        QCOMPARE(h.store->statusMessage(), english("status.config.preserved.previous"));

        h.load(result({prompt("g2")}));
        QVERIFY(h.store->configIssues().isEmpty());
        QCOMPARE(ids(h.store->globalPrompts()), QStringList{"g2"});
        QVERIFY(!h.store->showsTransientSamples());
        // Seven loads ran since the spy was created.
        QCOMPARE(issues.count(), 7);
    }

    void aMalformedFileAtTheFirstLoadHidesNoOtherWorkspace() {
        PromptStoreFileHarness h;
        h.writeWorkspaceFile("alpha", "Alpha", {"a1"});
        h.writeWorkspaceFile("beta", "Beta", {"b1"});
        // broken.yaml is malformed YAML. At the first load it is only reported as an issue, and
        // alpha and beta still load.
        h.env.writeFile(".orris-hollows/workspaces/broken.yaml", "workspace: [unclosed\n  - :\n");
        h.env.writeFile(".orris-hollows/global.yaml", "prompts:\n  - id: \"g1\"\n    title: G\n    text: g\n");
        // b1 gets usage before any load, so the check below can show whether a load forgets it.
        h.store->usageStore().recordSuccessfulCopy("b1", QDateTime::currentDateTimeUtc());

        h.loadHome();
        QCOMPARE(ids(h.store->workspaces()), (QStringList{"alpha", "beta"}));
        QCOMPARE(ids(h.store->globalPrompts()), QStringList{"g1"});
        QCOMPARE(h.store->configIssues().size(), 1);
        QCOMPARE(QFileInfo(h.store->configIssues().first().fileURL).fileName(), QString("broken.yaml"));

        // A second file breaking before any clean load: its prompts' usage is kept for when it is mended.
        h.env.writeFile(".orris-hollows/workspaces/beta.yaml", "prompts: [\n");
        h.loadHome();
        QCOMPARE(ids(h.store->workspaces()), QStringList{"alpha"});
        QCOMPARE(h.store->configIssues().size(), 2);
        QVERIFY(h.store->usageStore().records().contains("b1"));
    }

    void aBackupRestoredOverTheSamplesShowsItsWorkspaces() {
        PromptStoreFileHarness h;
        // An empty home loads as the samples.
        h.loadHome();
        QVERIFY(h.store->showsTransientSamples());

        h.writeWorkspaceFile("alpha", "Alpha", {"a1"});
        h.writeWorkspaceFile("beta", "Beta", {"b1"});
        h.env.writeFile(".orris-hollows/workspaces/broken.yaml", "workspace: [unclosed\n  - :\n");
        h.loadHome();
        QCOMPARE(ids(h.store->workspaces()), (QStringList{"alpha", "beta"}));
        QVERIFY(!h.store->showsTransientSamples());
        QCOMPARE(h.store->configIssues().size(), 1);
    }

    // When the samples are dismissed in the defaults, a result that shows samples leaves the store
    // empty, with the "samples hidden" status.
    void dismissedSamplesAreHidden() {
        Harness h;
        h.env.defaults()->setBool(PromptConfigLoader::transientSamplesDismissedKey, true);
        PromptLoadResult samples = result({prompt("s1")}, {workspace("sample", {prompt("s2")})}, "samples");
        samples.showsTransientSamples = true;
        h.load(samples);
        QVERIFY(h.store->globalPrompts().isEmpty());
        QVERIFY(h.store->workspaces().isEmpty());
        QVERIFY(h.store->workspaceMetadata().isEmpty());
        QVERIFY(!h.store->showsTransientSamples());
        QCOMPARE(h.store->statusMessage(), english("status.config.samples.hidden"));
    }

    void selectionSurvivesOnlyWhileItsWorkspaceIsLoaded() {
        Harness h;
        h.load(result({}, {workspace("a"), workspace("b")}));
        // "b" is kept while a load still contains workspace b.
        h.store->setLastEditedWorkspaceID(QString("b"));
        h.load(result({}, {workspace("a"), workspace("b")}));
        QCOMPARE(h.store->lastEditedWorkspaceID(), std::optional<QString>("b"));

        // A value written while a reload runs gives way to the one remembered at its start.
        h.store->reload();
        h.store->setLastEditedWorkspaceID(QString("a"));
        // loadCount() - 1 is the reload just started. The "a" written while it ran gives way to
        // "b", the value held when it started.
        h.finish(h.loader->loadCount() - 1, result({}, {workspace("a"), workspace("b")}));
        QCOMPARE(h.store->lastEditedWorkspaceID(), std::optional<QString>("b"));

        // A load without b clears the selection.
        h.load(result({}, {workspace("a")}));
        QCOMPARE(h.store->lastEditedWorkspaceID(), std::nullopt);
    }

    void statusPrecedence() {
        Harness h;
        // An agent bindings file that is not valid JSON makes its own status win over the status
        // of the load.
        h.env.writeFile(".orris-hollows/" + ContextBindingStore::agentBindingsFileName, "{ not json");
        h.load(result({prompt("g")}));
        QCOMPARE(h.store->statusMessage(), english("status.binding.file.unreadable"));

        // A status passed to reload is the one shown once that reload finishes, here in place of
        // the binding message.
        h.store->reload(QString("kept"));
        h.finish(h.loader->loadCount() - 1, result({prompt("g")}));
        QCOMPARE(h.store->statusMessage(), QString("kept"));
    }

    // The refused usage file is named by an issue from the start, which every load keeps.
    void aRefusedUsageFileIsAnIssue() {
        Harness h;
        QVERIFY(h.store->configIssues().isEmpty());
        const QString path = h.env.dataDirectory() + "/prompt-usage.json";
        // A folder takes the place of the usage file. make() builds a new store, which meets that
        // folder.
        QVERIFY(QDir().mkpath(path));
        h.make();
        h.load(result({prompt("g")}));
        // Two loads still give one issue: the refused file is not reported again by each load.
        h.load(result({prompt("g")}));
        const QList<PromptConfigIssue> issues = h.store->configIssues();
        QCOMPARE(issues.size(), 1);
        QCOMPARE(issues.first().kind, PromptConfigIssueKind::refusedUsageFile);
        QCOMPARE(issues.first().fileURL, path);
        QCOMPARE(issues.first().displayName, QString("prompt-usage.json"));
        QCOMPARE(issues.first().message, english("config.issue.refused.usage.file"));
        // The folder is left where it was.
        QVERIFY(QFileInfo(path).isDir());
    }

    // A store that loads from the start leaves the usage and binding files to the first load's
    // background work: nothing is read at its creation, and they are in once the load is.
    void theStateFilesComeWithTheFirstLoad_data() {
        QTest::addColumn<bool>("refused");
        QTest::newRow("usage file") << false;
        QTest::newRow("folder at the usage file") << true;
    }
    void theStateFilesComeWithTheFirstLoad() {
        QFETCH(bool, refused);
        TestEnvironment env;
        const QString usagePath = env.dataDirectory() + "/prompt-usage.json";
        if (refused) {
            // The usage path is made a folder, which the usage store is expected to refuse.
            QVERIFY(QDir().mkpath(usagePath));
        } else {
            // One usage record, four copies of g.
            env.writeFile(".orris-hollows/prompt-usage.json",
                          R"([{"lastUsedAt": 1, "promptID": "g", "successfulCopyCount": 4}])");
        }
        // The legacy bindings file holds one binding, which the store should show once the first
        // load is done.
        env.writeFile(".orris-hollows/context-bindings.json",
                      R"([{"appName": "Cursor", "createdAt": 0, "id": "L", "windowKeyword": "shop",
                           "workspaceID": "w"}])");
        auto loader = std::make_shared<FakePromptConfigLoading>();
        PromptStore::Services services;
        services.configLoader = loader;
        // true makes the store start its first load in the constructor.
        PromptStore store(
            env.environment(), [] { return AppLanguage::english; }, true, services);
        QVERIFY(!store.usageStore().isLoaded());
        QVERIFY(!store.bindingStore().isLoaded());
        QVERIFY(store.configIssues().isEmpty());

        loader->finish(0, result({prompt("g")}));
        // Waits for all background work, then processes two rounds of events so the results that
        // work hands back to this thread are applied before the checks.
        BackgroundWork::pool()->waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(!store.isReloading());
        QCOMPARE(store.bindingStore().bindings().size(), 1);
        QCOMPARE(store.usageStore().refusesFile(), refused);
        QCOMPARE(store.usageStore().records().value("g").successfulCopyCount, refused ? 0 : 4);
        QCOMPARE(store.configIssues().size(), refused ? 1 : 0);
        if (refused) {
            QCOMPARE(store.configIssues().first().kind, PromptConfigIssueKind::refusedUsageFile);
        }
    }

    void reloadAsksTheLanguageOnce() {
        TestEnvironment env;
        auto loader = std::make_shared<FakePromptConfigLoading>();
        int asked = 0;
        PromptStore::Services services;
        services.configLoader = loader;
        PromptStore store(
            env.environment(),
            [&asked] {
                ++asked;
                return AppLanguage::zhHans;
            },
            true, services);
        QCOMPARE(loader->languages(), QList<AppLanguage>{AppLanguage::zhHans});
        QCOMPARE(store.statusMessage(), L10n::string("status.not.loaded", AppLanguage::zhHans));
        // The status text at construction asks the language once, and the load asks it once more.
        // The loader itself gets zhHans exactly once.
        QCOMPARE(asked, 2); // the status at construction, then the load
    }

    void settingsAreReadAtConstruction_data() {
        QTest::addColumn<QVariant>("advanced");
        QTest::addColumn<QVariant>("project");
        QTest::addColumn<QVariant>("sort");
        QTest::addColumn<bool>("expectedAdvanced");
        QTest::addColumn<bool>("expectedProject");
        QTest::addColumn<PromptSortMode>("expectedSort");
        // Absent values give the defaults: advanced matching off, project configs on, manual sort.
        QTest::newRow("absent") << QVariant() << QVariant() << QVariant() << false << true << PromptSortMode::manual;
        QTest::newRow("stored") << QVariant(true) << QVariant(false) << QVariant("frequent") << true << false
                                << PromptSortMode::frequent;
        // Text values "true", "false" and "recent" are read as their bool and sort mode.
        QTest::newRow("ini texts") << QVariant("true") << QVariant("false") << QVariant("recent") << true << false
                                   << PromptSortMode::recent;
        // An int for a bool and "Recent" with a capital letter are not accepted, so the defaults
        // apply.
        QTest::newRow("wrong types") << QVariant(1) << QVariant(0) << QVariant("Recent") << false << true
                                     << PromptSortMode::manual;
        QTest::newRow("empty sort") << QVariant() << QVariant() << QVariant("") << false << true
                                    << PromptSortMode::manual;
    }

    void settingsAreReadAtConstruction() {
        QFETCH(QVariant, advanced);
        QFETCH(QVariant, project);
        QFETCH(QVariant, sort);
        TestEnvironment env;
        // An invalid QVariant stands for a key that is never written.
        const auto put = [&](const QString& key, const QVariant& value) {
            if (value.isValid()) {
                env.defaults()->setValue(key, value);
            }
        };
        put(PromptStore::advancedAutomaticMatchingEnabledKey, advanced);
        put(PromptStore::projectConfigsEnabledKey, project);
        put(PromptStore::sortModeKey, sort);
        PromptStore::Services services;
        services.configLoader = std::make_shared<FakePromptConfigLoading>();
        PromptStore store(
            env.environment(), [] { return AppLanguage::english; }, false, services);
        QTEST(store.advancedAutomaticMatchingEnabled(), "expectedAdvanced");
        QTEST(store.projectConfigsEnabled(), "expectedProject");
        QTEST(store.sortMode(), "expectedSort");
    }

    void sortModeIsKept() {
        Harness h;
        QSignalSpy changed(h.store.get(), &PromptStore::sortModeChanged);
        // Setting the mode stores "frequent" under the sort key and emits sortModeChanged once.
        // make() then shows that a new store reads the stored mode back.
        h.store->setSortMode(PromptSortMode::frequent);
        QCOMPARE(h.store->sortMode(), PromptSortMode::frequent);
        QCOMPARE(h.env.defaults()->stringValue(PromptStore::sortModeKey), std::optional<QString>("frequent"));
        QCOMPARE(changed.count(), 1);
        h.make();
        QCOMPARE(h.store->sortMode(), PromptSortMode::frequent);
    }

    void sectionsAndKnownPaths() {
        Harness h;
        const QList<PromptItem> prompts = {prompt("1", "B"), prompt("2", "A"), prompt("3", "B")};
        // In manual sort, sections are the groups in order of first appearance: B, which holds 1
        // and 3, then A, which holds 2. An empty list gives no sections.
        QList<PromptSection> sections = h.store->promptSections(prompts);
        QCOMPARE(sections.size(), 2);
        QCOMPARE(sections[0].id, QString("B"));
        QCOMPARE(sections[0].title, QString("B"));
        QCOMPARE(ids(sections[0].prompts), (QStringList{"1", "3"}));
        QCOMPARE(ids(sections[1].prompts), QStringList{"2"});
        QVERIFY(h.store->promptSections({}).isEmpty());

        h.env.defaults()->setString(PromptStore::sortModeKey, "recent");
        h.make();
        // In recent sort one section "recent" holds all prompts in the given order, with the
        // localized sort name as its title.
        sections = h.store->promptSections(prompts);
        QCOMPARE(sections.size(), 1);
        QCOMPARE(sections[0].id, QString("recent"));
        QCOMPARE(sections[0].title, english("settings.usage.sort.recent"));
        QCOMPARE(ids(sections[0].prompts), (QStringList{"1", "2", "3"}));
        QVERIFY(h.store->promptSections({}).isEmpty());

        h.load(result({}, {workspace("a", {}, {"/x", "/y"}), workspace("b", {}, {"/x"})}));
        // The paths of all workspaces are joined in workspace order, and the repeated "/x" is
        // kept.
        QCOMPARE(h.store->knownWorkspacePaths(), (QStringList{"/x", "/y", "/x"}));
    }

    // Only usage of prompts that the store showed and a load no longer has is forgotten.
    void usageOfRemovedPromptsIsForgotten() {
        Harness h;
        const QDateTime at = QDateTime(QDate(2026, 1, 1), QTime(9, 0), UtcTime::zone());
        // "elsewhere" is never part of any load, so no load may forget it.
        for (const QString id : {"g", "w1", "w2", "elsewhere"}) {
            h.store->usageStore().recordSuccessfulCopy(id, at);
        }
        h.load(result({prompt("g")}, {workspace("w", {prompt("w1"), prompt("w2")})}));
        // The first load forgets nothing; all four records stay.
        QCOMPARE(h.store->usageStore().records().size(), 4);

        // w2 was shown by the last load and is missing now, so only its usage goes. "elsewhere"
        // was never shown and is kept.
        h.load(result({prompt("g")}, {workspace("w", {prompt("w1")})}));
        QStringList kept = h.store->usageStore().records().keys();
        kept.sort();
        QCOMPARE(kept, (QStringList{"elsewhere", "g", "w1"}));
        // Waits for pending writes, so a new PromptUsageStore reads the pruned file from disk.
        h.store->usageStore().waitForWrites();
        PromptUsageStore reread(h.env.environment());
        QCOMPARE(reread.records().size(), 3);

        // A load with issues keeps the state and forgets nothing.
        h.load(resultWithIssue());
        QCOMPARE(h.store->usageStore().records().size(), 3);
    }

    // Prompts written by hand carry no id. Their usage survives a reload and a restart, prompts
    // of one title in one file keep apart, and saving the workspace from the app (which writes
    // the ids) changes none of it.
    void usageOfPromptsWithoutIDsSurvivesReloadsRestartsAndSaves() {
        PromptStoreFileHarness h;
        // Neither file gives ids. The two "Fix" prompts share a title within one file, and the
        // check below expects them to get different ids.
        h.env.writeFile(".orris-hollows/global.yaml",
                        "prompts:\n  - title: \"Review\"\n    text: r\n  - title: \"Plan\"\n    text: p\n");
        h.env.writeFile(".orris-hollows/workspaces/web.yaml", "workspace:\n  name: Web\n\nprompts:\n"
                                                              "  - title: \"Fix\"\n    text: first\n"
                                                              "  - title: \"Fix\"\n    text: second\n");
        h.loadHome();
        h.store->setSortMode(PromptSortMode::frequent);
        // plan is the id the store gave the second global prompt; it is copied three times, and
        // the second Fix once.
        const QString plan = h.store->globalPrompts()[1].id;
        const QDateTime at = QDateTime(QDate(2026, 1, 1), QTime(9, 0), UtcTime::zone());
        for (int copy = 0; copy < 3; ++copy) {
            h.store->usageStore().recordSuccessfulCopy(plan, at.addSecs(copy));
        }
        const QStringList fixes = ids(h.workspace("web")->prompts);
        QVERIFY(fixes[0] != fixes[1]);
        h.store->usageStore().recordSuccessfulCopy(fixes[1], at);
        // Under frequent sort plan leads, since it has the most copies.
        QCOMPARE(ids(h.store->visiblePrompts(AgentContext::unknown(), {}, QString())).first(), plan);

        // The checks hold only if the ids given at this load match the earlier ones, so the usage
        // records still find their prompts.
        const auto usageKept = [&] {
            QCOMPARE(ids(h.store->globalPrompts())[1], plan);
            QCOMPARE(ids(h.workspace("web")->prompts), fixes);
            QCOMPARE(h.store->usageStore().records().value(plan).successfulCopyCount, 3);
            QCOMPARE(h.store->usageStore().records().value(fixes[1]).successfulCopyCount, 1);
            QVERIFY(!h.store->usageStore().records().contains(fixes[0]));
            QCOMPARE(ids(h.store->visiblePrompts(AgentContext::unknown(), {}, QString())).first(), plan);
        };
        h.loadHome();
        usageKept();
        // A failed QCOMPARE inside the lambda returns only from the lambda, so the test has to
        // check for failure and stop itself.
        QVERIFY(!QTest::currentTestFailed());
        // rebuild followed by loadHome serves as a restart: a new store reads the same files.
        h.rebuild();
        h.loadHome();
        usageKept();
        QVERIFY(!QTest::currentTestFailed());

        // Pinning from the app saves the file with the ids it had.
        h.store->togglePinned(fixes[0], "web");
        QCOMPARE(h.store->lastErrorMessage(), std::nullopt);
        QFile saved(h.workspaceFile("web"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray text = saved.readAll();
        QVERIFY2(text.contains("id: \"" + fixes[0].toUtf8() + '"') && text.contains("id: \"" + fixes[1].toUtf8() + '"'),
                 text.constData());
        h.loadHome();
        usageKept();
        QVERIFY(h.workspace("web")->prompts[0].isPinned);
    }

    void realLoaderWorksOffTheMainThread() {
        TestEnvironment env;
        env.writeFile(".orris-hollows/global.yaml", "prompts:\n  - id: hello\n    title: Hello\n    text: Hi\n");
        PromptStore store(
            env.environment(), [] { return AppLanguage::english; }, false);
        // The real loader runs on a worker thread. On return the result has not been applied yet,
        // so the prompts are still empty.
        QFuture<void> done = store.reloadAndWait();
        // The load has not been applied on return: it runs on a worker and comes back later.
        QVERIFY(store.globalPrompts().isEmpty());
        QFutureWatcher<void> watcher;
        QSignalSpy finished(&watcher, &QFutureWatcher<void>::finished);
        watcher.setFuture(done);
        // Once the future's watcher reports finished, within 5000 ms, the load has been applied
        // and the reload is over.
        QVERIFY(finished.wait(5000));
        QCOMPARE(ids(store.globalPrompts()), QStringList{"hello"});
        QVERIFY(!store.isReloading());
    }
};

QTEST_GUILESS_MAIN(PromptStoreTest)
#include "tst_promptstore.moc"
