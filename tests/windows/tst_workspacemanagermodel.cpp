/*
 * Unit tests for WorkspaceManagerModel, the widget-free state behind the workspace manager window.
 * It covers the workspace search, row texts, deletion ticks and batch deletion, empty-state
 * resolution, the detail pane's prompt list and facts, and naming and importing packs. Each test
 * builds a fresh WorkspaceManagerHome fixture and wraps its store in a model, sometimes with an
 * initial selected id. In this fixture the store lists the global workspace, the alpha and beta
 * user workspaces and a project file, in that order. The model reads the store on each call, so
 * tests change the store (binding agents, removing files, reloading) and read the model again
 * without rebuilding it.
 */
#include "model/UtcTime.h"
#include "PromptFixtures.h"
#include "WorkspaceManagerHome.h"

#include "context/ContextBindingStore.h"
#include "store/PromptStore.h"
#include "windows/manager/WorkspaceManagerModel.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

namespace {

using EmptyState = WorkspaceManagerEmptyState;
using Input = WorkspaceManagerEmptyStateInput;
using Selection = WorkspaceManagerEmptyStateInput::Selection;

// Workspace ids through the shared fixture helper, so results compare as plain string lists in
// list order.
QStringList ids(const QList<PromptWorkspace>& workspaces) {
    return PromptFixtures::ids(workspaces);
}

// The project workspace's id is "project:" followed by the fixture's project file path. That path
// differs for each temporary home, so tests derive the id instead of spelling it out.
QString projectID(const WorkspaceManagerHome& home) {
    return QStringLiteral("project:") + home.projectFile;
}

// Builds a prompt from only the fields these tests vary. The text parameter comes last here but
// third in PromptItem, after the title. The two optional fields are nullopt and the trailing flag
// is false.
PromptItem promptWith(const QString& id, const QString& title, const QString& group, const QStringList& tags,
                      const QString& text) {
    return PromptItem{id, title, text, group, tags, std::nullopt, std::nullopt, false};
}

} // namespace

// Registers the optional empty state with the meta-type system so QFETCH can carry it in the
// emptyStateResolution table, where an empty optional means no empty state.
Q_DECLARE_METATYPE(std::optional<WorkspaceManagerEmptyState>)

class WorkspaceManagerModelTest : public QObject {
    Q_OBJECT

private slots:
    // Forces the process time zone to UTC before any test runs. File modification times the model
    // formats then do not depend on the machine's local zone.
    void initTestCase() {
        qputenv("TZ", "UTC");
        tzset();
    }

    // ---- search ----

    void filter_data() {
        // Each row gives a query and the ids expected back, in store order. The <home> marker is
        // replaced at run time because each fixture lives in its own temporary folder.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // The global id is taken from the store's constant, so the expected lists hold whatever
        // that constant is.
        const QString global = PromptStore::globalWorkspaceID;
        QTest::newRow("empty: the whole list in store order") << "" << QStringList{global, "alpha", "beta", "project"};
        QTest::newRow("blanks are no search") << " \t\n " << QStringList{global, "alpha", "beta", "project"};
        QTest::newRow("name, any case") << "ALPHA team" << QStringList{"alpha"};
        QTest::newRow("a path fragment") << "workspaces/be" << QStringList{"beta"};
        QTest::newRow("the localised source label") << "proj" << QStringList{"project"};
        // This row and the next two show what the search does not look at: the id, the match paths
        // and the tilde-shortened path.
        QTest::newRow("an id alone finds nothing") << "__orris_hollows" << QStringList{};
        QTest::newRow("a match path finds nothing") << "alpha-match" << QStringList{};
        // The search compares against the full file path, not the tilde form the rows display. So
        // "~/..." matches nothing, while the absolute home folder in the next row matches all four
        // workspaces, each of which has a file under it.
        QTest::newRow("the tilde form finds nothing") << "~/.orris-hollows" << QStringList{};
        QTest::newRow("the home folder finds every file")
            << "<home>/" << QStringList{global, "alpha", "beta", "project"};
    }

    void filter() {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        WorkspaceManagerHome home;
        WorkspaceManagerModel model(*home.store, std::nullopt);
        // Substitutes the fixture's real home folder for the <home> marker before the search is
        // set.
        model.setWorkspaceSearch(QString(query).replace("<home>", home.env.home()));
        QStringList found = ids(model.filteredWorkspaces());
        // The project id carries the per-run file path, so it is mapped to the fixed name the data
        // table uses.
        found.replaceInStrings(projectID(home), "project");
        QCOMPARE(found, expected);
    }

    void filterUsesTheInterfaceLanguageAndTheNotSavedText() {
        WorkspaceManagerHome chinese(WorkspaceManagerHome::Content::files, AppLanguage::zhHans);
        WorkspaceManagerModel model(*chinese.store, std::nullopt);
        // The project's source label is matched in the store's interface language. The localised
        // label finds the project, and the English word then finds nothing in this home.
        model.setWorkspaceSearch(QStringLiteral("项目"));
        QCOMPARE(ids(model.filteredWorkspaces()), QStringList{projectID(chinese)});
        model.setWorkspaceSearch(QStringLiteral("project"));
        QCOMPARE(model.filteredWorkspaces().size(), 0);

        // The samples have no file: they match a part of the "not saved" text.
        WorkspaceManagerHome samples(WorkspaceManagerHome::Content::samples);
        WorkspaceManagerModel sampleModel(*samples.store, std::nullopt);
        // With sample content no workspace has a file. Every sample's path text is the not-saved
        // string, so that text is what a path search meets.
        const int all = int(sampleModel.managerWorkspaces().size());
        QVERIFY(all >= 2);
        // A fragment in different case still matches every sample. This shows the not-saved text
        // is searched like a path and compared without case.
        sampleModel.setWorkspaceSearch(QStringLiteral("NOT sav"));
        QCOMPARE(int(sampleModel.filteredWorkspaces().size()), all);
        QCOMPARE(sampleModel.rows().first().pathText, QStringLiteral("Not saved"));
    }

    void rowsShowSourceBindingsAndTheTildePath() {
        WorkspaceManagerHome home;
        QVERIFY(home.store->bindAgent(AgentType::zed, "alpha", false));
        // beta is the initial selection. With rows in store order (global, alpha, beta, project),
        // index 2 is the only selected row.
        WorkspaceManagerModel model(*home.store, QString("beta"));
        const QList<WorkspaceManagerModel::Row> rows = model.rows();
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.at(0).detailLine, QString("Global · 0 bindings"));
        QCOMPARE(rows.at(0).pathText, QString("~/.orris-hollows/global.yaml"));
        // The global and project rows are read-only and cannot be ticked. Their reason text must
        // equal what the store reports for the same workspace.
        QVERIFY(!rows.at(0).isTickable);
        QCOMPARE(rows.at(0).readOnlyReason, home.store->readOnlyReason(home.store->workspaceManagerWorkspaces().at(0)));
        QCOMPARE(rows.at(1).name, QString("Alpha Team"));
        // The prompt count is given as text, here the fixture's two prompts in alpha.
        QCOMPARE(rows.at(1).promptCountText, QString("2"));
        QCOMPARE(rows.at(1).detailLine, QString("Workspace · 1 binding"));
        QCOMPARE(rows.at(1).pathText, QString("~/.orris-hollows/workspaces/alpha.yaml"));
        QVERIFY(rows.at(1).isTickable);
        QVERIFY(rows.at(1).readOnlyReason.isEmpty());
        QVERIFY(!rows.at(1).isSelected);
        QVERIFY(rows.at(2).isSelected);
        QCOMPARE(rows.at(3).pathText, QString("~/shop/.orris-hollows.yaml"));
        QCOMPARE(rows.at(3).detailLine, QString("Project · 0 bindings"));
        QVERIFY(!rows.at(3).isTickable);
        // The model is not rebuilt. rows() is worked out from the store on each call, so the
        // second binding turns the singular detail line into the plural at once.
        QVERIFY(home.store->bindAgent(AgentType::cursor, "alpha", false));
        QCOMPARE(model.rows().at(1).detailLine, QString("Workspace · 2 bindings"));
        // Chinese has one form for every count.
        WorkspaceManagerHome chinese(WorkspaceManagerHome::Content::files, AppLanguage::zhHans);
        QVERIFY(chinese.store->bindAgent(AgentType::zed, "alpha", false));
        // The check looks only at the line's end. The failure message builds the model again to
        // print the whole detail line.
        QVERIFY2(WorkspaceManagerModel(*chinese.store, std::nullopt).rows().at(1).detailLine.endsWith("1 个绑定"),
                 qPrintable(WorkspaceManagerModel(*chinese.store, std::nullopt).rows().at(1).detailLine));
    }

    // ---- ticks and deletion ----

    void readOnlyRowsCannotBeTickedAndHiddenTicksStillCount() {
        WorkspaceManagerHome home;
        WorkspaceManagerModel model(*home.store, std::nullopt);
        QSignalSpy listChanged(&model, &WorkspaceManagerModel::listChanged);
        // Ticks on the read-only global and project rows and on an unknown id are all dropped.
        // None of them emits listChanged, so the spy stays at zero.
        model.setTicked(PromptStore::globalWorkspaceID, true);
        model.setTicked(projectID(home), true);
        model.setTicked("nobody", true);
        QVERIFY(model.selectedForDeletion().isEmpty());
        QCOMPARE(listChanged.count(), 0);
        // With nothing ticked, neither deleting nor clearing the selection is offered.
        QVERIFY(!model.canDeleteSelection());
        QVERIFY(!model.canClearSelection());

        model.setTicked("beta", true);
        // selectFiltered ticks each tickable workspace the current search shows, here only alpha.
        // It adds to the ticks already held rather than replacing them, so beta stays.
        model.setWorkspaceSearch("alpha");
        model.selectFiltered();
        QCOMPARE(model.selectedForDeletion(), (QSet<QString>{"alpha", "beta"}));
        // beta is hidden by the search and still counts.
        QCOMPARE(model.deletableSelection(), (QSet<QString>{"alpha", "beta"}));
        QVERIFY(model.canDeleteSelection());

        // A search that shows only read-only workspaces offers nothing to tick.
        model.setWorkspaceSearch("proj");
        QVERIFY(!model.canSelectFiltered());
        model.setWorkspaceSearch("");
        QVERIFY(model.canSelectFiltered());
        // With an empty search, selecting the filtered rows ticks every user workspace again. The
        // read-only rows are skipped, so the set is still alpha and beta.
        model.selectFiltered();
        QCOMPARE(model.selectedForDeletion(), (QSet<QString>{"alpha", "beta"}));

        // clearSelection drops every tick, hidden ones included, and deletion is no longer
        // offered.
        model.clearSelection();
        QVERIFY(model.selectedForDeletion().isEmpty());
        QVERIFY(!model.canDeleteSelection());
    }

    void theConfirmationCountsDeletableIdsAndSortsNamesByCodePoint() {
        WorkspaceManagerHome home;
        // Two more user workspaces are written and the home reloaded so the store lists them. One
        // name begins with an accented capital letter.
        home.writeWorkspaceFile("umlaut", "Ärger", {"u1"});
        home.writeWorkspaceFile("zulu", "Zulu", {"z1"});
        home.reloadHome();
        WorkspaceManagerModel model(*home.store, std::nullopt);
        // The ids are ticked out of name order so the message cannot pass by keeping the tick
        // order.
        for (const QString id : {"zulu", "umlaut", "beta", "alpha"}) {
            model.setTicked(id, true);
        }
        // Names are sorted by code point, not by locale. The accented capital is U+00C4, above 'Z'
        // (U+005A), so it comes after Zulu. The number closing the first line is the count of
        // deletable ticks.
        QCOMPARE(model.deleteWorkspaceMessage(), QString("Workspaces to delete permanently, with their files: 4\n"
                                                         "Alpha Team\nBeta Notes\nZulu\nÄrger"));

        // A ticked workspace that left the list no longer counts, though it stays ticked.
        QVERIFY(QFile::remove(home.workspaceFile("zulu")));
        home.reloadHome();
        // The tick set still holds all four ids. deletableSelection keeps only ticks whose
        // workspace is still listed, so it has three, and the message counts and names those
        // three.
        QCOMPARE(model.selectedForDeletion().size(), 4);
        QCOMPARE(model.deletableSelection().size(), 3);
        QVERIFY(model.deleteWorkspaceMessage().startsWith("Workspaces to delete permanently, with their files: 3\n"));
        QVERIFY(!model.deleteWorkspaceMessage().contains("Zulu"));
    }

    void failuresStayTickedAndTheResultLineNamesThem() {
        WorkspaceManagerHome home;
        WorkspaceManagerModel model(*home.store, QString("beta"));
        model.setTicked("alpha", true);
        model.setTicked("beta", true);
        // Someone edits alpha.yaml after it was loaded: it is kept.
        const QString alphaFile = ".orris-hollows/workspaces/alpha.yaml";
        // The appended lines are one more prompt entry in the file's own YAML form. The file stays
        // readable and differs from the loaded copy only in content.
        home.env.writeFile(alphaFile, home.env.readFile(alphaFile) + "  - id: \"theirs\"\n    title: \"T\"\n"
                                                                     "    text: \"Kept\"\n");
        // Deletion goes workspace by workspace: beta is removed while alpha fails, and only the
        // failed id stays ticked.
        model.deleteSelectedWorkspaces();

        QCOMPARE(model.selectedForDeletion(), QSet<QString>{"alpha"});
        QVERIFY(QFile::exists(home.workspaceFile("alpha")));
        QVERIFY(!QFile::exists(home.workspaceFile("beta")));
        // The result is the count summary, then one line per failure: the workspace name, a colon,
        // and the store's reason.
        QCOMPARE(*model.resultMessage(),
                 QString("1 deleted, 1 failed\nAlpha Team: The file alpha.yaml changed on disk since it was loaded, "
                         "so the workspace was kept. Reload and try again."));
        // The shown workspace was deleted: the pane falls back to the placeholder.
        QCOMPARE(model.selectedWorkspaceID(), std::nullopt);
        QCOMPARE(model.detailMode(), WorkspaceManagerModel::DetailMode::placeholder);
    }

    void aSuccessfulBatchLeavesTheSummaryAlone() {
        WorkspaceManagerHome home;
        WorkspaceManagerModel model(*home.store, QString("alpha"));
        model.setTicked("beta", true);
        // When nothing fails, the result is the bare count line and every tick is cleared. The
        // selection on alpha, which was not deleted, is kept.
        model.deleteSelectedWorkspaces();
        QCOMPARE(*model.resultMessage(), QString("1 deleted, 0 failed"));
        QVERIFY(model.selectedForDeletion().isEmpty());
        QCOMPARE(model.selectedWorkspaceID(), std::optional<QString>("alpha"));
    }

    // The summary is told again in a new interface language; a failure's reason keeps the language
    // it was written in, and a later message of the store's replaces the line as before.
    void theDeletionSummaryFollowsTheLanguage() {
        WorkspaceManagerHome home;
        WorkspaceManagerModel model(*home.store, std::nullopt);
        model.setTicked("alpha", true);
        model.setTicked("beta", true);
        const QString alphaFile = ".orris-hollows/workspaces/alpha.yaml";
        home.env.writeFile(alphaFile, home.env.readFile(alphaFile) + "  - id: \"theirs\"\n    title: \"T\"\n"
                                                                     "    text: \"Kept\"\n");
        // One success and one failure, as in the test above, so the summary line and the reason
        // line can be told apart.
        model.deleteSelectedWorkspaces();
        const QString reason = QStringLiteral("Alpha Team: The file alpha.yaml changed on disk since it was loaded, "
                                              "so the workspace was kept. Reload and try again.");
        QCOMPARE(*model.resultMessage(), QStringLiteral("1 deleted, 1 failed\n") + reason);

        // Counts how often the result line is sent again on a language change.
        QSignalSpy changed(&model, &WorkspaceManagerModel::resultMessageChanged);
        home.language = AppLanguage::zhHans;
        // After the fixture's language is switched, retranslate() rewrites only the summary line.
        // The reason keeps its English text, and exactly one change signal is emitted.
        model.retranslate();
        QCOMPARE(*model.resultMessage(), QStringLiteral("已删除 1 个，失败 1 个\n") + reason);
        QCOMPARE(changed.count(), 1);
        home.language = AppLanguage::english;
        // Switching back gives the original English summary again.
        model.retranslate();
        QCOMPARE(*model.resultMessage(), QStringLiteral("1 deleted, 1 failed\n") + reason);

        // Another outcome takes the line; a language change then leaves it alone.
        model.importPromptPack(home.env.home() + QStringLiteral("/no-such-pack.yaml"));
        const std::optional<QString> failedImport = model.resultMessage();
        QVERIFY(failedImport && !failedImport->contains(QStringLiteral("deleted")));
        home.language = AppLanguage::zhHans;
        model.retranslate();
        QCOMPARE(model.resultMessage(), failedImport);
    }

    // ---- selection and empty states ----

    void emptyStateResolution_data() {
        // Each row feeds resolve() six values: the total workspace count, how many the search
        // leaves, whether a non-blank search is active, the kind of selection and its prompt
        // count, and the expected empty state, or none.
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("filtered");
        QTest::addColumn<bool>("searching");
        QTest::addColumn<int>("selectionKind"); // 0 none, 1 editable, 2 read-only
        QTest::addColumn<int>("promptCount");
        QTest::addColumn<std::optional<EmptyState>>("expected");
        // The rows show the priority, highest first: no data at all, then a search that hides
        // every workspace, then the selected workspace's own state.
        QTest::newRow("no data wins over a search") << 0 << 0 << true << 1 << 0 << std::optional(EmptyState::noData());
        QTest::newRow("no data wins over a selection")
            << 0 << 0 << false << 2 << 0 << std::optional(EmptyState::noData());
        QTest::newRow("a search that hides all wins over a selection")
            << 3 << 0 << true << 1 << 5 << std::optional(EmptyState::filteredToEmpty());
        // Without an active search, zero filtered rows is not the filtered-to-empty state. With no
        // selection either, no empty state is given.
        QTest::newRow("blank search is no search") << 3 << 0 << false << 0 << 0 << std::optional<EmptyState>();
        QTest::newRow("a search that finds one") << 3 << 1 << true << 0 << 0 << std::optional<EmptyState>();
        // A read-only selection gives the read-only state even though it holds four prompts.
        QTest::newRow("read-only whatever its prompts")
            << 3 << 3 << false << 2 << 4 << std::optional(EmptyState::readOnly(false));
        // An editable workspace with prompts needs no empty state; the next row, with none, gets
        // the editable-empty state.
        QTest::newRow("editable with prompts") << 3 << 3 << false << 1 << 2 << std::optional<EmptyState>();
        QTest::newRow("editable without prompts")
            << 3 << 3 << false << 1 << 0 << std::optional(EmptyState::editableEmpty());
    }

    void emptyStateResolution() {
        QFETCH(int, count);
        QFETCH(int, filtered);
        QFETCH(bool, searching);
        QFETCH(int, selectionKind);
        QFETCH(int, promptCount);
        QFETCH(std::optional<EmptyState>, expected);
        // Kind 1 builds an editable selection whose second argument follows the prompt count's
        // parity, so both values occur: 2 and 0 give true, 5 gives false. Kind 2 is read-only
        // without export.
        Input input{count, filtered, searching,
                    selectionKind == 0   ? Selection::none()
                    : selectionKind == 1 ? Selection::editable(promptCount, promptCount % 2 == 0)
                                         : Selection::readOnly(false)};
        QCOMPARE(EmptyState::resolve(input), expected);
    }

    void emptyStateActionsKeepTheirButtonOrder() {
        using Action = WorkspaceManagerEmptyAction;
        // Actions are compared as ordered lists, so the button order is part of each state's
        // result.
        QCOMPARE(EmptyState::noData().orderedActions(),
                 (QList<Action>{Action::createWorkspace, Action::importPromptPack}));
        QCOMPARE(EmptyState::editableEmpty().orderedActions(),
                 (QList<Action>{Action::createPrompt, Action::importPromptPack}));
        QCOMPARE(EmptyState::filteredToEmpty().orderedActions(), QList<Action>{Action::clearWorkspaceFilter});
        // The read-only state's flag decides whether export is offered. The flag also takes part
        // in equality, so read-only states with different flags compare unequal.
        QCOMPARE(EmptyState::readOnly(true).orderedActions(), QList<Action>{Action::exportPromptPack});
        QVERIFY(EmptyState::readOnly(false).orderedActions().isEmpty());
        QVERIFY(EmptyState::readOnly(true) != EmptyState::readOnly(false));
    }

    void theManagerResolvesItsEmptyStateAndDetailMode() {
        WorkspaceManagerHome home;
        // An unknown initial id selects nothing.
        WorkspaceManagerModel model(*home.store, QString("gone"));
        QCOMPARE(model.selectedWorkspace(), std::nullopt);
        const auto rows = model.rows(); // one list: rows() returns a fresh copy on every call
        QVERIFY(std::none_of(rows.cbegin(), rows.cend(), [](const auto& row) { return row.isSelected; }));
        QCOMPARE(model.detailMode(), WorkspaceManagerModel::DetailMode::placeholder);

        // A search matching nothing, with no selection, gives the filtered-to-empty state. The
        // detail pane shows it in emptyState mode and the list shows it too.
        model.setWorkspaceSearch("nothing like this");
        QCOMPARE(model.managerEmptyState(), std::optional(EmptyState::filteredToEmpty()));
        QCOMPARE(model.detailMode(), WorkspaceManagerModel::DetailMode::emptyState);
        QCOMPARE(model.listEmptyState(), EmptyState::filteredToEmpty());

        // Read-only selections are never offered the export: the store exports user workspaces.
        model.setWorkspaceSearch("");
        // Selecting the read-only project shows the workspace detail. The empty state resolved
        // alongside is the read-only one without export.
        model.selectWorkspace(projectID(home));
        QCOMPARE(model.managerEmptyState(), std::optional(EmptyState::readOnly(false)));
        QCOMPARE(model.detailMode(), WorkspaceManagerModel::DetailMode::workspace);

        WorkspaceManagerHome empty(WorkspaceManagerHome::Content::samples);
        // Dismissing the samples and finishing the reload this starts leaves a store with no
        // workspaces to manage. The list and the detail then both show the no-data state.
        empty.store->dismissTransientSamples();
        empty.finishLatestFromHome();
        WorkspaceManagerModel emptyModel(*empty.store, QString("gone"));
        QVERIFY(emptyModel.managerWorkspaces().isEmpty());
        QCOMPARE(emptyModel.managerEmptyState(), std::optional(EmptyState::noData()));
        QCOMPARE(emptyModel.detailMode(), WorkspaceManagerModel::DetailMode::emptyState);
        QCOMPARE(emptyModel.listEmptyState(), EmptyState::noData());
    }

    // ---- detail pane ----

    void promptSearchAndListModes() {
        WorkspaceManagerHome home;
        // A copy of alpha whose prompts are replaced. The store is not changed, which shows
        // filteredPrompts works on whatever workspace value it is given.
        PromptWorkspace workspace = *home.workspace("alpha");
        workspace.prompts = {promptWith("r", "Code Review", "Checks", {}, "Look"),
                             promptWith("t", "Tagged", "", {"ui", "web"}, "x"),
                             promptWith("x", "Other", "", {}, "plain")};
        WorkspaceManagerModel model(*home.store, std::nullopt);
        // A search of blanks only is no search, and all three prompts stay.
        model.setPromptSearch("   ");
        QCOMPARE(model.filteredPrompts(workspace).size(), 3);
        // Surrounding blanks are trimmed and case is ignored, so "review" finds the title "Code
        // Review".
        model.setPromptSearch(" review ");
        QCOMPARE(PromptFixtures::ids(model.filteredPrompts(workspace)), QStringList{"r"});
        // The capitals still find the prompt through its lowercase tag ui.
        model.setPromptSearch("UI");
        QCOMPARE(PromptFixtures::ids(model.filteredPrompts(workspace)), QStringList{"t"});
        model.setPromptSearch("zzz");
        // A search that leaves nothing in a workspace that has prompts gives noSearchResults.
        QCOMPARE(model.promptListMode(workspace), WorkspaceManagerModel::PromptListMode::noSearchResults);
        workspace.prompts.clear();
        // An empty user workspace shows its empty state, also while a search is typed.
        QCOMPARE(model.promptListMode(workspace), WorkspaceManagerModel::PromptListMode::editableEmpty);
        // The same empty list in a project-config workspace, which is read-only, gives noPrompts
        // rather than the editable empty state.
        workspace.source = PromptWorkspaceSource::projectConfig;
        QCOMPARE(model.promptListMode(workspace), WorkspaceManagerModel::PromptListMode::noPrompts);
    }

    void promptRowTexts() {
        WorkspaceManagerHome home;
        WorkspaceManagerModel model(*home.store, std::nullopt);
        const PromptWorkspace alpha = *home.workspace("alpha");
        // The meta line joins the group and the tags with a middle dot, and the tags with commas.
        // A blank group is dropped, and with neither the line is empty.
        QCOMPARE(model.promptMetaLine(promptWith("a", "A", "", {}, "")), QString());
        QCOMPARE(model.promptMetaLine(promptWith("a", "A", "Review", {"ui", "web"}, "")), QString("Review · ui, web"));
        QCOMPARE(model.promptMetaLine(promptWith("a", "A", "", {"ui", "web"}, "")), QString("ui, web"));
        const WorkspaceManagerModel::PromptRow row =
            model.promptRow(promptWith("a", "A", "G", {}, "one\ntwo\nthree"), alpha);
        // Newlines in the prompt text become single spaces so the row's preview stays on one line.
        QCOMPARE(row.text, QString("one two three"));
        QVERIFY(row.isEditable);
        // The same kind of prompt under the first listed workspace, the read-only global one, is
        // not editable. Editability comes from the workspace passed in.
        QVERIFY(!model.promptRow(promptWith("a", "A", "G", {}, ""), home.store->workspaceManagerWorkspaces().first())
                     .isEditable);
    }

    void factsAndModifiedTime() {
        WorkspaceManagerHome home;
        WorkspaceManagerModel model(*home.store, std::nullopt);
        PromptWorkspace alpha = *home.workspace("alpha");
        // The store's metadata holds the file's modification time from the load. The model must
        // format that same value, in English here.
        const std::optional<QDateTime> loaded = home.store->workspaceMetadata().value("alpha").modificationDate;
        QVERIFY(loaded.has_value());
        QCOMPARE(model.modifiedTime(alpha), WorkspaceManagerModel::formatModifiedTime(*loaded, AppLanguage::english));
        const QList<WorkspaceManagerModel::Fact> facts = model.facts(alpha);
        // Four facts for alpha: index 0 holds its prompt count, 2, and index 2 its tilde path.
        QCOMPARE(facts.size(), 4);
        QCOMPARE(facts.at(0).value, QString("2"));
        QCOMPARE(facts.at(2).value, QString("~/.orris-hollows/workspaces/alpha.yaml"));
        // An id with no metadata entry gives the None text instead of a time.
        alpha.id = "not-loaded";
        QCOMPARE(model.modifiedTime(alpha), QString("None"));

        // The UTC zone is given explicitly, so 17:05 becomes 5:05 PM in the English format and
        // stays a 24-hour time in the Chinese one.
        const QDateTime date(QDate(2026, 3, 4), QTime(17, 5), UtcTime::zone());
        QCOMPARE(WorkspaceManagerModel::formatModifiedTime(date, AppLanguage::english),
                 QString("Mar 4, 2026, 5:05 PM"));
        QCOMPARE(WorkspaceManagerModel::formatModifiedTime(date, AppLanguage::zhHans), QString("2026年3月4日 17:05"));
    }

    // ---- packs ----

    void exportNamesAndTargets() {
        // The proposed name is the workspace id followed by the pack suffix and .yaml.
        QCOMPARE(WorkspaceManagerModel::proposedExportFileName("team-notes"),
                 QString("team-notes.orris-hollows-pack.yaml"));
        // exportDestination appends .yaml to a path without a YAML extension, even one ending in
        // the pack suffix. A .yaml or .yml ending, in any case, is kept as chosen.
        QCOMPARE(WorkspaceManagerModel::exportDestination("/t/team.orris-hollows-pack"),
                 QString("/t/team.orris-hollows-pack.yaml"));
        QCOMPARE(WorkspaceManagerModel::exportDestination("/t/team"), QString("/t/team.yaml"));
        QCOMPARE(WorkspaceManagerModel::exportDestination("/t/team.yaml"), QString("/t/team.yaml"));
        QCOMPARE(WorkspaceManagerModel::exportDestination("/t/team.YML"), QString("/t/team.YML"));

        WorkspaceManagerHome home;
        const QList<PromptWorkspace> listed = home.store->workspaceManagerWorkspaces();
        QCOMPARE(ids(listed).size(), 4);
        // Only user workspaces with a file can be exported. Global and project are refused, and
        // alpha is refused once its fileURL is cleared.
        QVERIFY(!WorkspaceManagerModel::canExport(listed.at(0))); // global
        QVERIFY(WorkspaceManagerModel::canExport(listed.at(1)));
        QVERIFY(!WorkspaceManagerModel::canExport(listed.at(3))); // project
        PromptWorkspace unsaved = listed.at(1);
        unsaved.fileURL.reset();
        QVERIFY(!WorkspaceManagerModel::canExport(unsaved));
    }

    void aFailedImportKeepsTheSelectionAndShowsTheError() {
        WorkspaceManagerHome home;
        WorkspaceManagerModel model(*home.store, QString("beta"));
        model.setWorkspaceSearch("be");
        // writeFile returns the written file's path. The content is an unclosed YAML list, so
        // parsing fails.
        const QString bad = home.env.writeFile("bad.yaml", "prompts: [");
        model.importPromptPack(bad);
        // The failed import sets a non-empty message. The selection, the workspace search and the
        // store's two workspaces all stay as they were.
        QVERIFY(model.resultMessage().has_value());
        QVERIFY(!model.resultMessage()->isEmpty());
        QCOMPARE(model.selectedWorkspaceID(), std::optional<QString>("beta"));
        QCOMPARE(model.workspaceSearch(), QString("be"));
        QCOMPARE(home.store->workspaces().size(), 2);
    }
};

// QTEST_GUILESS_MAIN creates only a core application, which is all the model tests need.
QTEST_GUILESS_MAIN(WorkspaceManagerModelTest)
#include "tst_workspacemanagermodel.moc"
