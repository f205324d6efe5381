/*
 * Tests the form model that creates a new workspace and binds agents to it. The model starts with
 * the detected agent ticked when an optional context names a known agent. create() trims the name,
 * writes the workspace, then writes each ticked agent's binding. A failure in the binding step
 * keeps the workspace already made, so a retried create() only finishes the bindings. Each test
 * starts from a home with no workspace files and inspects the store, its binding store and
 * createdWorkspace() after create().
 */
#include "PromptStoreFileHarness.h"

#include "context/ContextBindingStore.h"
#include "sheets/WorkspaceCreateModel.h"

#include <QTest>

// Registers the optional context type so it can serve as a QTest data column.
Q_DECLARE_METATYPE(std::optional<AgentContext>)

namespace {

// Passed to ScopedWriteFault so that only writes to the agent bindings file fail.
bool isBindingsFile(const QString& path) {
    return path.endsWith(ContextBindingStore::agentBindingsFileName);
}

// Counts only user workspaces, so the samples a home without files shows are ignored.
int userWorkspaceCount(const PromptStore& store) {
    return int(std::count_if(store.workspaces().cbegin(), store.workspaces().cend(), [](const PromptWorkspace& w) {
        return w.source == PromptWorkspaceSource::userWorkspace;
    }));
}

} // namespace

class WorkspaceCreateModelTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        L10n::setCurrentLanguageProvider([] { return AppLanguage::english; });
    }

    // A name of spaces and newlines keeps both canCreate() and create() false. "  Web  " is
    // accepted and stored trimmed, as the next tests check.
    void theNameMustNotBeBlank() {
        PromptStoreFileHarness h;
        h.loadHome();
        WorkspaceCreateModel model(*h.store, std::nullopt);
        QVERIFY(!model.canCreate());
        model.setName(" \n ");
        QVERIFY(!model.canCreate());
        QVERIFY(!model.create());
        model.setName("  Web  ");
        QVERIFY(model.canCreate());
    }

    // An unknown agent and a missing context both leave nothing ticked.
    void theDetectedAgentStartsTicked_data() {
        QTest::addColumn<std::optional<AgentContext>>("context");
        QTest::addColumn<QList<AgentType>>("ticked");
        QTest::newRow("a recognised agent") << std::optional(PromptStoreFileHarness::contextFor(AgentType::cursor))
                                            << QList<AgentType>{AgentType::cursor};
        QTest::newRow("an unknown agent")
            << std::optional(PromptStoreFileHarness::contextFor(AgentType::unknown)) << QList<AgentType>{};
        QTest::newRow("no context") << std::optional<AgentContext>() << QList<AgentType>{};
    }
    // The choice list is expected to hold 23 agent types, leaving out unknown and one more type
    // checked below.
    void theDetectedAgentStartsTicked() {
        QFETCH(std::optional<AgentContext>, context);
        QFETCH(QList<AgentType>, ticked);
        PromptStoreFileHarness h;
        h.loadHome();
        WorkspaceCreateModel model(*h.store, context);
        QCOMPARE(model.selectedAgents(), QSet<AgentType>(ticked.cbegin(), ticked.cend()));
        QCOMPARE(model.agentChoices().size(), 23);
        QVERIFY(!model.agentChoices().contains(AgentType::claudeCode));
        QVERIFY(!model.agentChoices().contains(AgentType::unknown));
    }

    // Unticking the detected agent makes a workspace with the trimmed name, no match paths and no
    // bindings.
    void noTicksMakesAnUnboundWorkspace() {
        PromptStoreFileHarness h;
        h.loadHome();
        WorkspaceCreateModel model(*h.store, PromptStoreFileHarness::contextFor(AgentType::cursor));
        model.setAgentSelected(AgentType::cursor, false);
        model.setName("  Web  ");
        QVERIFY(model.create());
        QCOMPARE(userWorkspaceCount(*h.store), 1);
        const PromptWorkspace created = *model.createdWorkspace();
        QCOMPARE(created.name, "Web");
        QCOMPARE(created.matchPaths, QStringList());
        QVERIFY(h.store->bindingStore().agentWorkspaceBindings().isEmpty());
    }

    // The detected agent and one extra ticked agent give exactly two bindings. The store's bound
    // workspaces and its matching service then both resolve the context to the new workspace.
    void tickedAgentsAreBoundAndTheDetectedOneRemembered() {
        PromptStoreFileHarness h;
        h.loadHome();
        const AgentContext context = PromptStoreFileHarness::contextFor(AgentType::cursor, "Cursor");
        WorkspaceCreateModel model(*h.store, context);
        model.setAgentSelected(AgentType::zed, true);
        model.setName("Web");
        QVERIFY(model.create());
        const QString id = model.createdWorkspace()->id;
        for (const AgentType agent : {AgentType::cursor, AgentType::zed}) {
            const auto binding = h.store->bindingStore().agentWorkspaceBinding(agent, id);
            QVERIFY(binding.has_value());
        }
        QCOMPARE(h.store->bindingStore().agentWorkspaceBindings().size(), 2);
        QCOMPARE(h.store->boundWorkspaces(context).size(), 1);
        QCOMPARE(h.store->matchingService().matchDetails(context).workspace->id, id);
    }

    // When only the bindings file fails, the workspace is already written: createdWorkspace() is
    // set and one user workspace exists, with no bindings. The retry binds both agents without a
    // second workspace. Reloading from disk confirms one file.
    void aFailedBindingKeepsTheSheetAndARetryMakesNoSecondWorkspace() {
        PromptStoreFileHarness h;
        h.loadHome();
        WorkspaceCreateModel model(*h.store, PromptStoreFileHarness::contextFor(AgentType::cursor, "Cursor"));
        model.setAgentSelected(AgentType::zed, true);
        model.setName("Web");
        {
            ScopedWriteFault fault(h.env, isBindingsFile);
            QVERIFY(!model.create());
            QVERIFY(fault.hits() > 0);
        }
        QVERIFY(model.createdWorkspace().has_value());
        QVERIFY(model.errorMessage().has_value());
        QVERIFY(!model.errorMessage()->isEmpty());
        QCOMPARE(userWorkspaceCount(*h.store), 1);
        QVERIFY(h.store->bindingStore().agentWorkspaceBindings().isEmpty());

        QVERIFY(model.create());
        QCOMPARE(model.errorMessage(), std::nullopt);
        QCOMPARE(userWorkspaceCount(*h.store), 1);
        h.loadHome(); // and on disk: one workspace file
        QCOMPARE(userWorkspaceCount(*h.store), 1);
        const QString id = model.createdWorkspace()->id;
        QVERIFY(h.store->bindingStore().agentWorkspaceBinding(AgentType::cursor, id));
        QVERIFY(h.store->bindingStore().agentWorkspaceBinding(AgentType::zed, id));
    }

    // When every write fails, nothing is created, the model reports the store's
    // lastErrorMessage(), and the typed name survives for a successful retry.
    void aFailedCreationKeepsTheInput() {
        PromptStoreFileHarness h;
        h.loadHome();
        WorkspaceCreateModel model(*h.store, std::nullopt);
        model.setName("Web");
        {
            ScopedWriteFault fault(h.env);
            QVERIFY(!model.create());
        }
        QCOMPARE(model.createdWorkspace(), std::nullopt);
        QCOMPARE(model.errorMessage(), h.store->lastErrorMessage());
        QCOMPARE(model.name(), "Web");
        QVERIFY(model.create());
        QCOMPARE(userWorkspaceCount(*h.store), 1);
    }
};

QTEST_GUILESS_MAIN(WorkspaceCreateModelTest)
#include "tst_workspacecreatemodel.moc"
