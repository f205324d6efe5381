/*
 * Tests PanelRenderSnapshotBuilder::make, which takes the store, an agent context, a search text,
 * a flag and optionally a match function, and returns a snapshot. The snapshot holds the visible
 * prompts, their sections, the shortcut numbers, the editable ids, the active workspace and the
 * empty state. Most tests pass `matched` to fix the workspace, while others leave the match
 * function out so the store's own bindings choose it. The checks cover numbering by display order,
 * what counts as a search, editability by workspace source and the empty states per agent. They
 * also check that sections agree with promptSections, that a snapshot does not change after later
 * store changes, and that a repeated id keeps its first number.
 */
#include "model/UtcTime.h"
#include "PromptFixtures.h"
#include "PromptStoreHarness.h"

#include "context/ContextBindingStore.h"
#include "store/PanelRenderSnapshotBuilder.h"
#include "store/PromptUsageStore.h"

#include <QTest>

using namespace PromptFixtures;
using Kind = PanelEmptyStateReason::Kind;

namespace {

// Only the agent and its default app name are set; every other field of the context keeps its
// default.
AgentContext contextOf(AgentType agent) {
    AgentContext context;
    context.agent = agent;
    context.frontmostAppName = AgentTypes::defaultAppName(agent);
    return context;
}

// Matching that always answers with the given workspace.
PanelRenderSnapshotBuilder::MatchDetailsFunction matched(const std::optional<PromptWorkspace>& workspace) {
    // The workspace is captured by value and the context is ignored; every other field of the
    // details keeps its default.
    return [workspace](const AgentContext&) {
        ContextMatchDetails details;
        details.workspace = workspace;
        return details;
    };
}

// Gives the prompts prefix1 to prefixcount in that order; a count of 0 gives an empty list.
QList<PromptItem> numbered(const QString& prefix, int count) {
    QList<PromptItem> prompts;
    for (int i = 1; i <= count; ++i) {
        prompts.append(prompt(prefix + QString::number(i)));
    }
    return prompts;
}

} // namespace

class PanelRenderSnapshotTest : public QObject {
    Q_OBJECT

private slots:
    // Prompts p1 to p12 under recent sort. Only p11 and p12 are ever copied, so they lead and the
    // rest follow in file order. Only the first nine positions get numbers, which are p11, p12 and
    // p1 to p7; p8, p9 and p10 get none.
    void numbersFollowTheDisplayOrder() {
        PromptStoreHarness h;
        const PromptWorkspace w = workspace("w", numbered("p", 12));
        h.load(result({}, {w}));
        h.store->setSortMode(PromptSortMode::recent);
        const QDateTime at = QDateTime(QDate(2026, 1, 1), QTime(9, 0), UtcTime::zone());
        h.store->usageStore().recordSuccessfulCopy("p12", at);
        // p11 is copied 60 seconds after p12, so it comes first.
        h.store->usageStore().recordSuccessfulCopy("p11", at.addSecs(60));

        PanelRenderSnapshot snapshot =
            PanelRenderSnapshotBuilder::make(*h.store, contextOf(AgentType::cursor), "", false, matched(w));
        QCOMPARE(snapshot.visiblePromptIDs(),
                 (QStringList{"p11", "p12", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9", "p10"}));
        QCOMPARE(snapshot.shortcutNumbers.size(), 9);
        for (int i = 0; i < 9; ++i) {
            QCOMPARE(snapshot.shortcutNumbers.value(snapshot.visiblePrompts[i].id), i + 1);
        }
        QVERIFY(!snapshot.shortcutNumbers.contains("p9"));
        QCOMPARE(snapshot.sections.size(), 1);
        // Under recent sort everything falls into the single section "recent".
        QCOMPARE(snapshot.sections[0].id, QString("recent"));

        // A search renumbers what is left.
        snapshot =
            PanelRenderSnapshotBuilder::make(*h.store, contextOf(AgentType::cursor), "title p1", false, matched(w));
        QCOMPARE(snapshot.visiblePromptIDs(), (QStringList{"p11", "p12", "p1", "p10"}));
        QCOMPARE(snapshot.shortcutNumbers.value("p10"), 4);
        // With a search active, ordering is off. The noSearchResults reason and its two actions
        // are set here even though four prompts are visible.
        QVERIFY(!snapshot.allowsPromptOrdering);
        QCOMPARE(snapshot.emptyReason, PanelEmptyStateReason::of(Kind::noSearchResults));
        QCOMPARE(snapshot.emptyActions,
                 (QList<EmptyPromptAction>{EmptyPromptAction::clearSearch, EmptyPromptAction::createPrompt}));
    }

    void blankSearchIsNoSearch() {
        PromptStoreHarness h;
        const PromptWorkspace w = workspace("w");
        h.load(result({}, {w}));
        const PanelRenderSnapshot snapshot =
            PanelRenderSnapshotBuilder::make(*h.store, contextOf(AgentType::cursor), " \n\t\u2028 ", false, matched(w));
        QVERIFY(snapshot.allowsPromptOrdering);
        QVERIFY(snapshot.visiblePrompts.isEmpty());
        QVERIFY(snapshot.sections.isEmpty());
        QVERIFY(snapshot.shortcutNumbers.isEmpty());
        QCOMPARE(snapshot.emptyReason, PanelEmptyStateReason::of(Kind::editableWorkspaceEmpty));
    }

    // Each source is paired with whether the workspace's prompts may be edited; only userWorkspace
    // allows it.
    void onlyUserWorkspacesAreEditable_data() {
        QTest::addColumn<PromptWorkspaceSource>("source");
        QTest::addColumn<bool>("editable");
        QTest::newRow("user") << PromptWorkspaceSource::userWorkspace << true;
        QTest::newRow("project") << PromptWorkspaceSource::projectConfig << false;
        QTest::newRow("sample") << PromptWorkspaceSource::transientSample << false;
        QTest::newRow("global") << PromptWorkspaceSource::global << false;
    }

    void onlyUserWorkspacesAreEditable() {
        QFETCH(PromptWorkspaceSource, source);
        QFETCH(bool, editable);
        PromptStoreHarness h;
        const PromptWorkspace w = workspace("w", {prompt("a"), prompt("b")}, {}, source);
        h.load(result({prompt("g")}, {w}));
        const PanelRenderSnapshot snapshot =
            PanelRenderSnapshotBuilder::make(*h.store, contextOf(AgentType::cursor), "", false, matched(w));
        // The global prompt g comes before the workspace's prompts, and it is never among the
        // editable ids.
        QCOMPARE(snapshot.visiblePromptIDs(), (QStringList{"g", "a", "b"}));
        QCOMPARE(snapshot.editablePromptIDs, (editable ? QSet<QString>{"a", "b"} : QSet<QString>{}));
        QCOMPARE(snapshot.activeWorkspace, std::optional<PromptWorkspace>(w));
        // Without a workspace there is nothing to edit.
        QVERIFY(PanelRenderSnapshotBuilder::editablePromptIDs(std::nullopt).isEmpty());
    }

    void theEmptyStateKnowsTheAgent() {
        PromptStoreHarness h;
        h.load(result({prompt("g")}, {workspace("w")}));
        PanelRenderSnapshot snapshot =
            PanelRenderSnapshotBuilder::make(*h.store, contextOf(AgentType::cursor), "", true, matched(std::nullopt));
        QCOMPARE(snapshot.emptyReason,
                 PanelEmptyStateReason::recognizedUnbound(AgentTypes::displayName(AgentType::cursor)));
        QCOMPARE(snapshot.emptyActions, QList<EmptyPromptAction>{EmptyPromptAction::bindWorkspace});
        QCOMPARE(snapshot.visiblePromptIDs(), QStringList{"g"});

        // An unknown context gives the reason "unavailable" instead.
        snapshot = PanelRenderSnapshotBuilder::make(*h.store, AgentContext::unknown(), "", true, matched(std::nullopt));
        QCOMPARE(snapshot.emptyReason, PanelEmptyStateReason::of(Kind::unavailable));
    }

    // The store's own matching: an agent binding picks the workspace.
    void defaultMatchingAsksTheStore() {
        PromptStoreHarness h;
        const PromptWorkspace a = workspace("a", {prompt("a1")});
        const PromptWorkspace b = workspace("b", {prompt("b1")});
        h.load(result({}, {a, b}));
        // Binds Zed to "b", so the store's own matching, used when no match function is passed,
        // chooses b through the manual binding.
        QVERIFY(h.store->bindingStore().addAgentWorkspaceBinding(AgentType::zed, "Zed", std::nullopt, "b", true));
        const PanelRenderSnapshot snapshot =
            PanelRenderSnapshotBuilder::make(*h.store, contextOf(AgentType::zed), "", false);
        QCOMPARE(snapshot.matchDetails.detectionSource, ContextDetectionSource::manualBinding);
        QCOMPARE(snapshot.activeWorkspace, std::optional<PromptWorkspace>(b));
        QCOMPARE(snapshot.visiblePromptIDs(), QStringList{"b1"});

        // A snapshot is a copy: a later reload does not reach it.
        h.load(result({}, {a}));
        QCOMPARE(snapshot.visiblePromptIDs(), QStringList{"b1"});
        // The binding still names "b", but b is no longer loaded, so a new snapshot has no active
        // workspace.
        QVERIFY(!PanelRenderSnapshotBuilder::make(*h.store, contextOf(AgentType::zed), "", false).activeWorkspace);
    }

    // Sections are slices of the visible prompts; they must be the groups promptSections makes
    // of the same list, also after a search and with pinned prompts of both lists.
    void sectionsFollowTheGroupsOfTheVisiblePrompts_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("sectionIDs");
        QTest::addColumn<QList<QStringList>>("sectionPrompts");
        // Each row lists the expected section ids in order and the prompt ids within each section.
        // In B, the pinned gB2 and wB1 come before the unpinned gB1 and wB2.
        QTest::newRow("all") << "" << QStringList{"A", "B", "C"}
                             << QList<QStringList>{{"wA1", "gA1"}, {"gB2", "wB1", "gB1", "wB2"}, {"wC1"}};
        // The search keeps only the three prompts that the fixtures give "keep": gA1, wB1 and wB2.
        // Section C drops out.
        QTest::newRow("search") << "keep" << QStringList{"A", "B"} << QList<QStringList>{{"gA1"}, {"wB1", "wB2"}};
        // A search that finds nothing gives no sections at all.
        QTest::newRow("nothing found") << "none of them" << QStringList{} << QList<QStringList>{};
    }

    void sectionsFollowTheGroupsOfTheVisiblePrompts() {
        QFETCH(QString, search);
        QFETCH(QStringList, sectionIDs);
        QFETCH(QList<QStringList>, sectionPrompts);
        PromptStoreHarness h;
        const PromptWorkspace w = workspace("w", {prompt("wC1", "C"), prompt("wB1", "B", true, "", "keep"),
                                                  prompt("wB2", "B", false, "keep"), prompt("wA1", "A", true)});
        h.load(result({prompt("gA1", "A", false, "keep"), prompt("gB1", "B"), prompt("gB2", "B", true)}, {w}));
        const PanelRenderSnapshot snapshot =
            PanelRenderSnapshotBuilder::make(*h.store, contextOf(AgentType::cursor), search, false, matched(w));
        QStringList ids;
        QList<QStringList> prompts;
        for (const PromptSection& section : snapshot.sections) {
            // In manual sort each section is one group, and its title is the group name itself.
            QCOMPARE(section.title, section.id);
            ids.append(section.id);
            prompts.append(section.prompts.ids());
        }
        QCOMPARE(ids, sectionIDs);
        QCOMPARE(prompts, sectionPrompts);
        // promptSections run over the snapshot's own visible list has to give the same slices,
        // section by section.
        const QList<PromptSection> fromList = h.store->promptSections(snapshot.visiblePrompts.toList());
        QCOMPARE(fromList.size(), snapshot.sections.size());
        for (qsizetype i = 0; i < fromList.size(); ++i) {
            QCOMPARE(fromList[i].prompts, snapshot.sections[i].prompts);
        }
    }

    // The store keeps order and search form between key presses; every change it publishes must
    // show in the next snapshot.
    void aSnapshotSeesEveryChangeOfTheStore() {
        PromptStoreHarness h;
        // The sort mode goes into the defaults before make() rebuilds the store, so the new store
        // reads "recent" at its construction.
        h.env.defaults()->setString(PromptStore::sortModeKey, "recent");
        h.make();
        const PromptWorkspace w = workspace("w", numbered("p", 3));
        h.load(result({}, {w}));
        // No match function is passed, so every snapshot here uses the Zed binding to "w" made
        // just below.
        const auto make = [&h](const QString& search) {
            return PanelRenderSnapshotBuilder::make(*h.store, contextOf(AgentType::zed), search, false);
        };
        QVERIFY(h.store->bindingStore().addAgentWorkspaceBinding(AgentType::zed, "Zed", std::nullopt, "w", true));
        QCOMPARE(make("").visiblePromptIDs(), (QStringList{"p1", "p2", "p3"}));
        QCOMPARE(make("p").editablePromptIDs, (QSet<QString>{"p1", "p2", "p3"}));
        QVERIFY(make("renamed").visiblePrompts.isEmpty());

        // A copy changes the recent order.
        h.store->usageStore().recordSuccessfulCopy("p3", QDateTime::currentDateTimeUtc());
        QCOMPARE(make("").visiblePromptIDs(), (QStringList{"p3", "p1", "p2"}));

        // An edit changes what a search finds and the editable ids.
        PromptWorkspace edited = h.store->workspaces().first();
        edited.prompts[1].title = u"Renamed";
        edited.prompts.append(prompt("p4"));
        // Publishing the edited workspace makes p2 findable as "Renamed", in any case, and adds p4
        // to the editable ids in the next snapshot.
        h.store->publishPersistedWorkspace(edited);
        QCOMPARE(make("RENAMED").visiblePromptIDs(), QStringList{"p2"});
        QCOMPARE(make("").editablePromptIDs, (QSet<QString>{"p1", "p2", "p3", "p4"}));

        // A snapshot already made keeps what it showed, a reload replaces the rest.
        const PanelRenderSnapshot before = make("renamed");
        // The reload replaces w with a single prompt q1. The snapshot taken before it still holds
        // p2 and p2's new title.
        h.load(result({}, {workspace("w", {prompt("q1", "General", false, "Renamed")})}));
        QCOMPARE(before.visiblePromptIDs(), QStringList{"p2"});
        QCOMPARE(before.visiblePrompts.first().title, QString("Renamed"));
        QCOMPARE(make("renamed").visiblePromptIDs(), QStringList{"q1"});
        QCOMPARE(make("").editablePromptIDs, QSet<QString>{"q1"});
    }

    // A prompt of a project workspace may carry the id of a global prompt: the first keeps its number.
    void aRepeatedIdKeepsItsFirstNumber() {
        PromptStoreHarness h;
        // The project workspace repeats the global id "same". The visible list holds both, global
        // first, but the numbers are keyed by id: the first "same" keeps 1, "other" gets 2, and
        // the second "same" adds no entry.
        const PromptWorkspace project = workspace("project:/p/.orris-hollows.yaml", {prompt("same", "General")}, {},
                                                  PromptWorkspaceSource::projectConfig);
        h.load(result({prompt("same", "General"), prompt("other", "General")}));
        const PanelRenderSnapshot snapshot =
            PanelRenderSnapshotBuilder::make(*h.store, contextOf(AgentType::zed), "", false, matched(project));
        QCOMPARE(snapshot.visiblePromptIDs(), (QStringList{"same", "other", "same"}));
        QCOMPARE(snapshot.shortcutNumbers, (QHash<QString, int>{{"same", 1}, {"other", 2}}));
    }
};

QTEST_GUILESS_MAIN(PanelRenderSnapshotTest)
#include "tst_panelrendersnapshot.moc"
