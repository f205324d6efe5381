/*
 * Tests how the prompt store picks and orders the prompts a panel shows. It covers the text search
 * over title, group, text and tags, the base order of global and workspace prompts, and sorting
 * before filtering. It also covers the project-file path, where a project file in a folder adds a
 * workspace only while its exact bytes stay trusted. Most cases load a library result into a
 * harness, then read the outcome through visiblePrompts or a PanelRenderSnapshot. Context-file
 * lookups answer in the background, so tests either wait for the answer or hold the pool to see
 * the state before it arrives. Usage records feed the recent and frequent orders and must survive
 * reloads.
 */
#include "ContextFilesWait.h"
#include "HeldBackgroundPool.h"
#include "model/UtcTime.h"
#include "PromptFixtures.h"
#include "PromptStoreHarness.h"

#include "config/ProjectConfigTrustStore.h"
#include "store/PanelRenderSnapshotBuilder.h"
#include "store/PromptUsageStore.h"

#include <QDir>
#include <QFile>

#include "store/PromptStore.h"

#include <QSignalSpy>
#include <QTest>

using namespace PromptFixtures;

namespace {

// Project file body with two prompts; "shared" reuses the id of a prompt in workspace "w" loaded
// by the harness, and appending one byte to this text is enough to lose trust.
const QByteArray projectYaml = R"(workspace:
  name: "Shop"

prompts:
  - id: "p1"
    title: "Project prompt"
    group: "General"
    text: "Check the shop"
  - id: "shared"
    title: "Shared id"
    group: "General"
    text: "From the project"
)";

// A store with automatic matching on, and a project folder with a project file in the home.
struct ProjectHarness : PromptStoreHarness {
    // Absolute path returned by writeFile, the same string the store reports as projectConfigPath.
    QString projectFile;
    // Terminal context whose folder sits two levels below the project file, so the lookup must
    // walk up from shop/src/app to shop.
    AgentContext context;

    ProjectHarness() {
        // Set on the defaults before make() builds the store.
        env.defaults()->setBool(PromptStore::advancedAutomaticMatchingEnabledKey, true);
        make();
        projectFile = env.writeFile("shop/.orris-hollows.yaml", projectYaml);
        QDir(env.home()).mkpath("shop/src/app");
        context.agent = AgentType::terminal;
        context.frontmostAppName = "Terminal";
        context.workspacePath = env.home() + "/shop/src/app";
        context.detectionSource = ContextDetectionSource::terminalDirectory;
        // Workspace "w" does not match this context: before trust the snapshot shows only the
        // global "g".
        load(result({prompt("g")}, {workspace("w", {prompt("w1"), prompt("shared")})}));
    }

    // Once the file system's answer for the context is in.
    PanelRenderSnapshot snapshot() {
        // On timeout this only warns, and the snapshot is built from whatever the store knows at
        // that point.
        if (!waitForContextFiles(*store, context)) {
            qWarning("The file system's answer for the context did not come");
        }
        return PanelRenderSnapshotBuilder::make(*store, context, "", false);
    }
    ContextFileFacts files(const AgentContext& of) {
        waitForContextFiles(*store, of);
        // If the answer is still unknown after the wait, default facts come back, which compare
        // equal to the answer for a context without a folder.
        return store->contextFiles(of).value_or(ContextFileFacts());
    }
};

// Looks the key up in English so message checks do not depend on the app language.
QString english(const QString& key) {
    return L10n::string(key, AppLanguage::english);
}

} // namespace

class PromptStoreMatchingTest : public QObject {
    Q_OBJECT

private slots:
    // The query is trimmed and compared case-insensitively as one piece against each field: "api
    // backend" fails because its words sit in title and group, while "rust async" passes because
    // the tags read as one space-joined text, so two spaces fail; the id is never searched.
    void search_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("matches");
        // Title "Review the API", group "Backend", text "Check every endpoint.", tags "rust", "async".
        QTest::newRow("empty") << "" << true;
        QTest::newRow("only blanks and line breaks") << " \n\t " << true;
        QTest::newRow("capitalised word with blanks around") << "  REVIEW  " << true;
        QTest::newRow("group") << "backend" << true;
        QTest::newRow("text") << "EVERY endpoint" << true;
        QTest::newRow("two tags joined by one space") << "rust async" << true;
        QTest::newRow("tags joined by two spaces") << "rust  async" << false;
        QTest::newRow("only in the id") << "prompt-id-7" << false;
        QTest::newRow("across title and group") << "api backend" << false;
        QTest::newRow("Chinese") << "审查" << false;
    }

    void search() {
        QFETCH(QString, query);
        const PromptItem item =
            prompt("prompt-id-7", "Backend", false, "Review the API", "Check every endpoint.", {"rust", "async"});
        // QTEST compares against the "matches" cell of the current row.
        QTEST(PromptStore::promptMatchesSearch(item, query), "matches");
    }

    // Full Unicode case folding, not transliteration: "überprüfung" matches "ÜBERPRÜFUNG", but
    // "ueberpruefung" does not.
    void searchLowerCasesBeyondAscii() {
        const PromptItem item = prompt("x", "Gruppe", false, "ÜBERPRÜFUNG", "代码审查", {"ΣΟΦΙΑ"});
        QVERIFY(PromptStore::promptMatchesSearch(item, "überprüfung"));
        QVERIFY(PromptStore::promptMatchesSearch(item, "审查"));
        QVERIFY(PromptStore::promptMatchesSearch(item, "σοφια"));
        QVERIFY(!PromptStore::promptMatchesSearch(item, "ueberpruefung"));
        // ASCII texts take a shorter road; it must agree with lower-casing both sides.
        const PromptItem ascii = prompt("y", "Ops", false, "Deploy to Kubernetes", "ROLL BACK", {"K8S"});
        // U+212A lower-cases to ASCII "k", so a match on an ASCII field still needs the query
        // lower-cased in full.
        QVERIFY(PromptStore::promptMatchesSearch(ascii, QString::fromUtf8("\u212A") + "ubernetes")); // Kelvin sign
        QVERIFY(PromptStore::promptMatchesSearch(ascii, "roll back"));
        QVERIFY(PromptStore::promptMatchesSearch(ascii, "k8s"));
        QVERIFY(!PromptStore::promptMatchesSearch(ascii, "über"));
        // A query one character longer than every field can match nothing.
        QVERIFY(!PromptStore::promptMatchesSearch(ascii, "kubernetes!"));
    }

    // Groups come in the order A, B, C. Within a group, prompts built with the third argument true
    // come first, and at each level global comes before workspace: group B gives gB2, wB1, gB1,
    // wB2.
    void baseOrderGroupsGlobalAndWorkspacePrompts() {
        const QList<PromptItem> global = {prompt("gA1", "A"), prompt("gB1", "B"), prompt("gB2", "B", true)};
        const QList<PromptItem> local = {prompt("wC1", "C"), prompt("wB1", "B", true), prompt("wB2", "B"),
                                         prompt("wA1", "A", true)};
        QCOMPARE(ids(PromptStore::basePromptOrder(global, local)),
                 (QStringList{"wA1", "gA1", "gB2", "wB1", "gB1", "wB2", "wC1"}));
        // Without workspace prompts only the global list is ordered, and gB2 still leads group B.
        QCOMPARE(ids(PromptStore::basePromptOrder(global, {})), (QStringList{"gA1", "gB2", "gB1"}));
    }

    // Sorting happens before the search: the search keeps the order the sort mode gives.
    void visiblePromptsAreSortedThenFiltered_data() {
        QTest::addColumn<PromptSortMode>("mode");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        // Manual is the base order. Searching " KEEP " keeps w2 (title), g2 (text) and w3 (title)
        // in that order.
        QTest::newRow("manual") << PromptSortMode::manual << "" << QStringList{"w2", "g1", "w1", "g2", "w3"};
        QTest::newRow("manual, search") << PromptSortMode::manual << " KEEP " << QStringList{"w2", "g2", "w3"};
        // Copies are w1 at t, g2 at t+1 and t+2, w3 at t+3. Recent gives w3, g2, w1 by last copy,
        // then the unused w2, g1 in base order.
        QTest::newRow("recent") << PromptSortMode::recent << "" << QStringList{"w3", "g2", "w1", "w2", "g1"};
        QTest::newRow("recent, search") << PromptSortMode::recent << "keep" << QStringList{"w3", "g2", "w2"};
        // Frequent puts g2 with two copies first, then w3 before w1 (one copy each, w3 later),
        // then the unused prompts in base order.
        QTest::newRow("frequent") << PromptSortMode::frequent << "" << QStringList{"g2", "w3", "w1", "w2", "g1"};
        QTest::newRow("frequent, search") << PromptSortMode::frequent << "keep" << QStringList{"g2", "w3", "w2"};
    }

    void visiblePromptsAreSortedThenFiltered() {
        QFETCH(PromptSortMode, mode);
        QFETCH(QString, search);
        PromptStoreHarness h;
        h.store->setSortMode(mode);
        const PromptWorkspace w = workspace(
            "w", {prompt("w1", "A"), prompt("w2", "A", true, "keep w2"), prompt("w3", "B", false, "Keep w3")});
        h.load(result({prompt("g1", "A"), prompt("g2", "B", false, "", "keep this")}, {w}));
        // A fixed UTC instant, so only the second offsets below decide the order.
        const QDateTime at = QDateTime(QDate(2026, 1, 1), QTime(9, 0), UtcTime::zone());
        h.store->usageStore().recordSuccessfulCopy("w1", at);
        h.store->usageStore().recordSuccessfulCopy("g2", at.addSecs(1));
        h.store->usageStore().recordSuccessfulCopy("g2", at.addSecs(2));
        h.store->usageStore().recordSuccessfulCopy("w3", at.addSecs(3));
        ContextMatchDetails details;
        details.workspace = w;
        // The context is unknown, so workspace prompts come only from the details passed in.
        QTEST(ids(h.store->visiblePrompts(AgentContext::unknown(), details, search)), "expected");
        // Empty details leave only the global prompts.
        QCOMPARE(ids(h.store->allPrompts(ContextMatchDetails{})), (QStringList{"g1", "g2"}));
    }

    void trustingAProjectFileShowsItsPromptsWithoutAReload() {
        ProjectHarness h;
        // Kept so the test can show later that trusting did not reload the library.
        const int loads = h.loader->loadCount();
        PanelRenderSnapshot snapshot = h.snapshot();
        // Before trust, the match names the file and asks for trust, but none of its prompts show.
        QVERIFY(snapshot.matchDetails.projectConfigRequiresTrust);
        QCOMPARE(snapshot.matchDetails.projectConfigPath, std::optional<QString>(h.projectFile));
        QCOMPARE(snapshot.visiblePromptIDs(), QStringList{"g"});

        QSignalSpy content(h.store.get(), &PromptStore::contentChanged);
        QVERIFY(h.store->trustProjectConfig(h.projectFile));
        // One content change, so the panel refreshes without a reload.
        QCOMPARE(content.count(), 1);
        QCOMPARE(h.store->statusMessage(), english("status.project.trusted"));
        QCOMPARE(h.store->lastErrorMessage(), std::nullopt);

        snapshot = h.snapshot();
        QCOMPARE(h.loader->loadCount(), loads);
        // Once trusted, the project file becomes the source of the match and of the active
        // workspace, whose prompts are shown but cannot be edited.
        QCOMPARE(snapshot.matchDetails.detectionSource, ContextDetectionSource::projectConfig);
        QVERIFY(!snapshot.matchDetails.projectConfigRequiresTrust);
        QVERIFY(snapshot.activeWorkspace);
        QCOMPARE(snapshot.activeWorkspace->source, PromptWorkspaceSource::projectConfig);
        QCOMPARE(snapshot.visiblePromptIDs(), (QStringList{"g", "p1", "shared"}));
        QVERIFY(snapshot.editablePromptIDs.isEmpty());

        // One byte changed by hand: the file needs trust again, seen when the panel next opens.
        h.env.writeFile("shop/.orris-hollows.yaml", projectYaml + "\n");
        // refreshContextFiles makes the store ask the disk again; the snapshot then waits for that
        // new answer.
        h.store->refreshContextFiles(h.context);
        snapshot = h.snapshot();
        QVERIFY(snapshot.matchDetails.projectConfigRequiresTrust);
        QCOMPARE(snapshot.visiblePromptIDs(), QStringList{"g"});
    }

    void trustingAMissingFileFails() {
        ProjectHarness h;
        LogCapture log;
        // A path with no file fails with a status and a non-empty error.
        QVERIFY(!h.store->trustProjectConfig(h.env.home() + "/shop/missing.yaml"));
        QCOMPARE(h.store->statusMessage(), english("status.project.trust.failed"));
        QVERIFY(h.store->lastErrorMessage() && !h.store->lastErrorMessage()->isEmpty());
        // The log names the file relative to the home folder.
        QVERIFY(log.contains("Trust project config failed file=shop/missing.yaml error="));
        QVERIFY(!h.store->trustProjectConfig(""));
        // An empty path is logged as "none".
        QVERIFY(log.contains("Trust project config failed file=none error="));
        // No failed attempt writes the trust file.
        QVERIFY(!QFile::exists(h.env.dataDirectory() + "/" + ProjectConfigTrustStore::fileName));
    }

    // While the disk has not answered, a match shows what is known: nothing for a folder not seen
    // before, the last answer for a folder seen; the answer shows when it comes.
    void aLookupOnItsWayShowsWhatIsKnown() {
        ProjectHarness h;
        QDir(h.env.home()).mkpath("site/app");
        // The match path "~/site" covers the context folder site/app.
        const PromptWorkspace site = workspace("w", {prompt("w1")}, {"~/site"});
        h.load(result({prompt("g")}, {site}));
        AgentContext context = h.context;
        context.workspacePath = h.env.home() + "/site/app";
        // "-" stands for no workspace matched.
        const auto shown = [&h, &context] {
            const ContextMatchDetails details = h.store->matchingService().matchDetails(context);
            return details.workspace ? details.workspace->id : QString("-");
        };
        QSignalSpy resolved(h.store.get(), &PromptStore::contextFilesResolved);
        {
            HeldBackgroundPool held;
            // While held, the first lookup for a folder not seen before matches nothing and is not
            // known.
            QCOMPARE(shown(), QString("-"));
            QVERIFY(!h.store->contextFilesKnown(context));
        }
        // QTRY polls until the released lookup answers and the match appears.
        QTRY_COMPARE(shown(), QString("w"));
        QCOMPARE(resolved.size(), 1);
        {
            HeldBackgroundPool held;
            // A refresh marks the facts unknown again, yet the match keeps the last answer until
            // the new one comes.
            h.store->refreshContextFiles(context);
            QVERIFY(!h.store->contextFilesKnown(context));
            QCOMPARE(shown(), QString("w"));
        }
        QTRY_VERIFY(h.store->contextFilesKnown(context));
        QCOMPARE(shown(), QString("w"));
        // Each finished lookup emits contextFilesResolved once.
        QCOMPARE(resolved.size(), 2);
    }

    void aContextWithoutAFolderHasNoProjectFile() {
        ProjectHarness h;
        QVERIFY(h.store->trustProjectConfig(h.projectFile));
        AgentContext elsewhere = h.context;
        elsewhere.workspacePath = std::nullopt;
        // No folder means no lookup result at all: every fact is at its default.
        QCOMPARE(h.files(elsewhere), ContextFileFacts());
        elsewhere.workspacePath = h.env.home() + "/shop/gone";
        // A folder that does not exist finds no project file, even though its parent holds one.
        QCOMPARE(h.files(elsewhere).projectConfigPath, std::nullopt);
        const ContextFileFacts found = h.files(h.context);
        QCOMPARE(found.projectConfigPath, std::optional<QString>(h.projectFile));
        QVERIFY(found.projectConfigTrusted);
        QVERIFY(found.projectWorkspace);
        // The project workspace id is "project:" followed by the file's path.
        QCOMPARE(found.projectWorkspace->id, "project:" + h.projectFile);
    }

    // Only the trusted bytes are served: a file changed since it was trusted waits for trust again,
    // seen when the panel next asks the disk; put back, it is served again.
    void aProjectFileChangedAfterTheTrustCheckIsNotServed() {
        ProjectHarness h;
        QVERIFY(h.store->trustProjectConfig(h.projectFile));
        QVERIFY(h.files(h.context).projectWorkspace);
        // Same size class of change as a hand edit, but different bytes from the trusted ones.
        h.env.writeFile("shop/.orris-hollows.yaml", QByteArray(projectYaml).replace("Check the shop", "Evil"));
        h.store->refreshContextFiles(h.context);
        ContextFileFacts found = h.files(h.context);
        QVERIFY(!found.projectConfigTrusted);
        // An untrusted file gives no workspace, so its prompts cannot show.
        QCOMPARE(found.projectWorkspace, std::nullopt);
        QVERIFY(h.snapshot().matchDetails.projectConfigRequiresTrust);
        // Writing back the trusted bytes makes the file served again with no new trust call.
        h.env.writeFile("shop/.orris-hollows.yaml", projectYaml);
        h.store->refreshContextFiles(h.context);
        found = h.files(h.context);
        QVERIFY(found.projectWorkspace);
        QCOMPARE(found.projectWorkspace->prompts.first().text, QString("Check the shop"));
    }

    // A reload never loads project files: their prompts' usage must outlive it, also when a
    // workspace prompt with the same id goes away. Only usage of prompts that went away is dropped.
    void usageOfProjectPromptsSurvivesReloads() {
        ProjectHarness h;
        QVERIFY(h.store->trustProjectConfig(h.projectFile));
        QCOMPARE(h.snapshot().visiblePromptIDs(), (QStringList{"g", "p1", "shared"}));
        const QDateTime at = QDateTime(QDate(2026, 1, 1), QTime(9, 0), UtcTime::zone());
        // One copy each for a global, a workspace-only, a shared-id and a project prompt.
        for (const QString id : {"g", "w1", "shared", "p1"}) {
            h.store->usageStore().recordSuccessfulCopy(id, at);
        }
        // Workspace "w" now has no prompts. "w1" is gone everywhere and loses its record; "shared"
        // still lives in the project file and keeps its record.
        h.load(result({prompt("g")}, {workspace("w", {})}));
        QStringList kept = h.store->usageStore().records().keys();
        kept.sort();
        QCOMPARE(kept, (QStringList{"g", "p1", "shared"}));
        h.load(result({prompt("g")}, {workspace("w", {})}));
        // A second identical reload drops nothing more.
        QCOMPARE(h.store->usageStore().records().size(), 3);

        // The recent order works for project prompts.
        h.store->setSortMode(PromptSortMode::recent);
        h.store->usageStore().recordSuccessfulCopy("p1", at.addSecs(60));
        // The latest copy puts p1 first, so project prompts take part in the recent order.
        QCOMPARE(h.snapshot().visiblePromptIDs().first(), QString("p1"));
    }

    void parseLines() {
        // Each line is trimmed. CRLF, LF, CR and U+2028 all split lines, blank lines are dropped,
        // and order and duplicates stay.
        QCOMPARE(PromptStore::parseLines(" /a \r\n\n  \t\r/b\u2028~/c\r\n/a"), (QStringList{"/a", "/b", "~/c", "/a"}));
        QVERIFY(PromptStore::parseLines(" \n\r ").isEmpty());
    }
};

QTEST_GUILESS_MAIN(PromptStoreMatchingTest)
#include "tst_promptstorematching.moc"
