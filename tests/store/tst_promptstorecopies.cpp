/*
 * Tests how the prompt store turns transient sample content into real workspaces, makes copies of
 * workspaces, and builds the list shown by the workspace manager. It also tests which workspace
 * selections get remembered for an agent. Each test uses a PromptStoreFileHarness whose loader
 * records reload requests, so a test can check that a call triggered a reload and then finish it
 * from the files on disk. Sample dismissal is stored as a flag in the harness defaults, read by
 * dismissed(). Failed writes are caused with ScopedWriteFault, and the checks show that the prior
 * state and save issues survive them.
 */
#include "PromptFixtures.h"
#include "PromptStoreFileHarness.h"

#include "config/PromptConfigLoader.h"
#include "context/ContextBindingStore.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using PromptFixtures::ids;

namespace {

QString english(const QString& key) {
    return L10n::string(key, AppLanguage::english);
}

QString created(const QString& name) {
    return L10n::string(L10N("status.created.workspace"), AppLanguage::english, name);
}

// A missing flag counts as not dismissed, so a freshly built harness starts with the samples
// shown.
bool dismissed(const PromptStoreFileHarness& h) {
    return h.env.defaults()->boolValue(PromptConfigLoader::transientSamplesDismissedKey).value_or(false);
}

// Returns the first workspace whose source is transientSample. If none exists, qFatal ends the
// run, so callers can rely on getting a reference.
const PromptWorkspace& sampleWorkspace(const PromptStore& store) {
    for (const PromptWorkspace& workspace : store.workspaces()) {
        if (workspace.source == PromptWorkspaceSource::transientSample) {
            return workspace;
        }
    }
    qFatal("no sample workspace");
}

} // namespace

class PromptStoreCopiesTest : public QObject {
    Q_OBJECT

private slots:
    void savingTheSampleMakesAWorkspaceAndEndsTheSamples() {
        PromptStoreFileHarness h;
        h.loadHome();
        QVERIFY(h.store->showsTransientSamples());
        QVERIFY(!h.store->globalPrompts().isEmpty());
        const PromptWorkspace sample = sampleWorkspace(*h.store);
        const int loadsBefore = h.loader->loadCount();

        // A name that is only whitespace falls back to the sample's own name, as the next
        // comparison shows. The saved workspace has no match paths and is written to a file.
        const std::optional<PromptWorkspace> saved = h.store->saveTransientSampleAsWorkspace(sample, " \t\n");
        QVERIFY(saved);
        QCOMPARE(saved->name, sample.name);
        QCOMPARE(saved->source, PromptWorkspaceSource::userWorkspace);
        QVERIFY(saved->matchPaths.isEmpty());
        QCOMPARE(saved->prompts, sample.prompts);
        QVERIFY(QFile::exists(*saved->fileURL));
        QVERIFY(dismissed(h));
        // At once: no sample left, no sample global prompts, the new workspace selected.
        QCOMPARE(h.store->workspaces(), QList<PromptWorkspace>{*saved});
        QVERIFY(h.store->globalPrompts().isEmpty());
        QVERIFY(!h.store->showsTransientSamples());
        QCOMPARE(h.store->lastEditedWorkspaceID(), std::optional<QString>(saved->id));
        QCOMPARE(h.store->statusMessage(), created(sample.name));
        QCOMPARE(h.store->lastErrorMessage(), std::nullopt);

        // The reload reads the new file and keeps the status.
        QCOMPARE(h.loader->loadCount(), loadsBefore + 1);
        h.finishLatestFromHome();
        QCOMPARE(ids(h.store->workspaces()), QStringList{saved->id});
        QCOMPARE(h.store->workspaces().first().source, PromptWorkspaceSource::userWorkspace);
        QVERIFY(h.store->globalPrompts().isEmpty());
        QVERIFY(!h.store->showsTransientSamples());
        QCOMPARE(h.store->statusMessage(), created(sample.name));
        QCOMPARE(h.store->lastEditedWorkspaceID(), std::optional<QString>(saved->id));

        // Later, with the file gone again, the samples stay away.
        QVERIFY(QFile::remove(*saved->fileURL));
        h.loadHome();
        QVERIFY(h.store->workspaces().isEmpty());
        QVERIFY(h.store->globalPrompts().isEmpty());
        QCOMPARE(h.store->statusMessage(), english("status.config.samples.hidden"));
    }

    void dismissingTheSamplesEmptiesTheStoreForGood() {
        PromptStoreFileHarness h;
        h.loadHome();
        QVERIFY(h.store->showsTransientSamples());
        // Dismissal clears the store at once and writes only the defaults flag. The final check
        // confirms no config directory is created in the home.
        h.store->dismissTransientSamples();
        QVERIFY(dismissed(h));
        QVERIFY(h.store->workspaces().isEmpty());
        QVERIFY(h.store->globalPrompts().isEmpty());
        QVERIFY(!h.store->showsTransientSamples());
        h.finishLatestFromHome();
        QVERIFY(h.store->workspaces().isEmpty());
        QCOMPARE(h.store->statusMessage(), english("status.config.samples.hidden"));
        QVERIFY(!QFile::exists(QDir(h.env.home()).filePath(".orris-hollows")));
    }

    void aSampleThatCannotBeSavedStays() {
        PromptStoreFileHarness h;
        h.loadHome();
        const PromptWorkspace sample = sampleWorkspace(*h.store);
        const QList<PromptWorkspace> before = h.store->workspaces();
        {
            ScopedWriteFault fault(h.env);
            QCOMPARE(h.store->saveTransientSampleAsWorkspace(sample, "Mine"), std::nullopt);
        }
        QCOMPARE(h.store->statusMessage(), english("status.create.workspace.failed"));
        QVERIFY(h.store->lastErrorMessage() && !h.store->lastErrorMessage()->isEmpty());
        QVERIFY(!dismissed(h));
        QCOMPARE(h.store->workspaces(), before);
        QVERIFY(h.store->showsTransientSamples());

        // Only samples can be saved this way; a user workspace has no read-only reason.
        PromptWorkspace user = sample;
        user.source = PromptWorkspaceSource::userWorkspace;
        QCOMPARE(h.store->saveTransientSampleAsWorkspace(user, "Mine"), std::nullopt);
        QCOMPARE(h.store->lastErrorMessage(), std::optional<QString>(QString()));
        PromptWorkspace project = sample;
        project.source = PromptWorkspaceSource::projectConfig;
        QCOMPARE(h.store->saveTransientSampleAsWorkspace(project, "Mine"), std::nullopt);
        QCOMPARE(h.store->lastErrorMessage(), std::optional<QString>(english("workspace.manager.readonly.project")));
        QVERIFY(!dismissed(h));
    }

    void aCopyReusesAFreedFileNameAndClearsTheSaveIssue() {
        PromptStoreFileHarness h;
        h.writeWorkspaceFile("web", "Web", {"a", "b"}, {"/srv/web"});
        h.loadHome();
        const PromptWorkspace original = *h.workspace("web");
        // The file vanishes behind the store's back: the next edit fails as deleted.
        QVERIFY(QFile::remove(h.workspaceFile("web")));
        QVERIFY(!h.store->addPrompt(PromptFixtures::prompt("c"), "web"));
        QVERIFY(h.store->lastWorkspaceSaveIssue());
        QCOMPARE(h.store->lastWorkspaceSaveIssue()->kind, WorkspaceSaveError::Kind::deleted);

        // A blank name keeps "Web". The match-path text is split on line breaks, trimmed, and
        // blank lines are dropped: "/x\r\n\n  /y  " becomes {"/x", "/y"}. Because web.yaml no
        // longer exists, the copy takes back the id "web" and that file name.
        const std::optional<PromptWorkspace> copy = h.store->saveWorkspaceAsNewCopy("web", "  ", "/x\r\n\n  /y  ");
        QVERIFY(copy);
        QCOMPARE(copy->id, QString("web"));
        QCOMPARE(copy->name, QString("Web"));
        QCOMPARE(copy->matchPaths, (QStringList{"/x", "/y"}));
        QCOMPARE(copy->prompts, original.prompts);
        QCOMPARE(*copy->fileURL, h.workspaceFile("web"));
        QCOMPARE(h.store->workspaces(), QList<PromptWorkspace>{*copy});
        QCOMPARE(h.store->lastWorkspaceSaveIssue(), std::nullopt);
        QCOMPARE(h.store->lastEditedWorkspaceID(), std::optional<QString>("web"));
        QCOMPARE(h.store->statusMessage(), created("Web"));
        h.finishLatestFromHome();
        QCOMPARE(h.workspace("web")->prompts, original.prompts);
        QCOMPARE(h.store->statusMessage(), created("Web"));
    }

    void aCopyNeverOverwritesAFile() {
        PromptStoreFileHarness h;
        h.writeWorkspaceFile("web", "Web", {"a"});
        h.loadHome();
        const QByteArray webFile = h.env.readFile(".orris-hollows/workspaces/web.yaml");
        // web.yaml still exists, so the copy gets the next free id, "web-2", and the original
        // file's bytes are unchanged.
        const std::optional<PromptWorkspace> copy = h.store->saveWorkspaceAsNewCopy("web", "Web", "");
        QVERIFY(copy);
        QCOMPARE(copy->id, QString("web-2"));
        QCOMPARE(ids(h.store->workspaces()), (QStringList{"web", "web-2"}));
        QCOMPARE(h.env.readFile(".orris-hollows/workspaces/web.yaml"), webFile);
    }

    void aFailedCopyKeepsTheWayOut() {
        PromptStoreFileHarness h;
        h.writeWorkspaceFile("web", "Web", {"a"});
        h.loadHome();
        // Changing the file behind the store makes the next save a conflict. The issue must
        // survive a failed copy so the user can still resolve it by copying later.
        h.env.writeFile(".orris-hollows/workspaces/web.yaml", "workspace:\n  name: \"Changed elsewhere\"\n");
        QVERIFY(!h.store->addPrompt(PromptFixtures::prompt("c"), "web"));
        QCOMPARE(h.store->lastWorkspaceSaveIssue()->kind, WorkspaceSaveError::Kind::conflict);
        {
            ScopedWriteFault fault(h.env);
            QCOMPARE(h.store->saveWorkspaceAsNewCopy("web", "Copy", ""), std::nullopt);
        }
        QCOMPARE(h.store->statusMessage(), english("status.create.workspace.failed"));
        QCOMPARE(h.store->lastWorkspaceSaveIssue()->kind, WorkspaceSaveError::Kind::conflict);
        QCOMPARE(ids(h.store->workspaces()), QStringList{"web"});

        // The global pseudo-workspace cannot be copied: this fails with "not found" and leaves the
        // conflict issue as it was.
        QCOMPARE(h.store->saveWorkspaceAsNewCopy(PromptStore::globalWorkspaceID, "Copy", ""), std::nullopt);
        QCOMPARE(h.store->lastErrorMessage(), std::optional<QString>(english("error.workspace.not.found")));
        QCOMPARE(h.store->lastWorkspaceSaveIssue()->kind, WorkspaceSaveError::Kind::conflict);
    }

    void theManagerListsGlobalWorkspacesAndExtrasOnce() {
        PromptStoreFileHarness h;
        h.env.writeFile(".orris-hollows/global.yaml", "prompts:\n  - id: \"g1\"\n    title: \"G\"\n    text: \"T\"\n");
        h.writeWorkspaceFile("a", "A", {"a1"});
        h.writeWorkspaceFile("b", "B", {"b1"});
        h.loadHome();
        // The extra "a" has the same id as a loaded workspace and is dropped, so the listed "a"
        // equals the store's own. The extra "x", passed twice, appears once, after the store's
        // workspaces.
        PromptWorkspace shadow = PromptFixtures::workspace("a");
        PromptWorkspace extra = PromptFixtures::workspace("x", {}, {}, PromptWorkspaceSource::projectConfig);
        QList<PromptWorkspace> listed = h.store->workspaceManagerWorkspaces({shadow, extra, extra});
        QCOMPARE(ids(listed), (QStringList{PromptStore::globalWorkspaceID, "a", "b", "x"}));
        // When global prompts exist, they come first as a global pseudo-workspace with a localized
        // name and a file URL pointing at global.yaml.
        const PromptWorkspace& global = listed.first();
        QCOMPARE(global.name, english("sample.global.prompts"));
        QCOMPARE(global.source, PromptWorkspaceSource::global);
        QCOMPARE(global.fileURL, std::optional<QString>(QDir(h.env.home()).filePath(".orris-hollows/global.yaml")));
        QCOMPARE(ids(global.prompts), QStringList{"g1"});
        QCOMPARE(listed.at(1), *h.workspace("a"));

        // Without global prompts the list starts with the first workspace.
        QVERIFY(QFile::remove(QDir(h.env.home()).filePath(".orris-hollows/global.yaml")));
        h.loadHome();
        QCOMPARE(ids(h.store->workspaceManagerWorkspaces()), (QStringList{"a", "b"}));

        // The sample global prompts are a sample pseudo-workspace without a file.
        PromptStoreFileHarness samples;
        samples.loadHome();
        listed = samples.store->workspaceManagerWorkspaces();
        QCOMPARE(listed.first().source, PromptWorkspaceSource::transientSample);
        QCOMPARE(listed.first().fileURL, std::nullopt);
    }

    void onlyABoundWorkspaceIsRemembered() {
        PromptStoreFileHarness h;
        h.writeWorkspaceFile("a", "A", {"a1"});
        h.writeWorkspaceFile("b", "B", {"b1"});
        h.writeWorkspaceFile("c", "C", {"c1"});
        h.loadHome();
        // Bindings are kept in the order they were made, to the second.
        for (const auto& [workspaceID, isDefault] : {std::pair{"b", false}, {"gone", false}, {"a", true}}) {
            QVERIFY(h.store->bindAgent(AgentType::cursor, workspaceID, isDefault));
            h.env.clock().advance(std::chrono::seconds(1));
        }
        QVERIFY(h.store->bindAgent(AgentType::windsurf, "c", false));
        const AgentContext cursor = PromptStoreFileHarness::contextFor(AgentType::cursor, "Cursor");
        // Bindings to workspaces that are not loaded, such as "gone", are left out of
        // boundWorkspaces. The rest keep creation order, not default-first order.
        QCOMPARE(ids(h.store->boundWorkspaces(cursor)), (QStringList{"b", "a"}));

        QSignalSpy changed(h.store.get(), &PromptStore::bindingsChanged);
        const QByteArray bindingsFile = h.env.readFile(".orris-hollows/agent-workspace-bindings.json");
        // Selecting a workspace the agent is not bound to ("c"), or one that is not loaded
        // ("gone"), emits no signal and leaves the file bytes unchanged.
        h.store->selectWorkspace("c", cursor);
        h.store->selectWorkspace("gone", cursor);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(h.env.readFile(".orris-hollows/agent-workspace-bindings.json"), bindingsFile);

        h.store->selectWorkspace("b", cursor);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(h.store->bindingStore().lastSelectedWorkspaceID(cursor), std::optional<QString>("b"));
        // The selection is both held in memory and saved, as a separate ContextBindingStore
        // reading the file shows.
        QCOMPARE(ContextBindingStore(h.env.environment()).lastSelectedWorkspaceID(cursor), std::optional<QString>("b"));

        // A failed save is only logged; the panel is still told to look again.
        const QString status = h.store->statusMessage();
        LogCapture log;
        {
            ScopedWriteFault fault(h.env);
            // The save fails under the fault, so the held selection stays "b" and the status is
            // unchanged. bindingsChanged is still emitted, and the failure only appears in the
            // log.
            h.store->selectWorkspace("a", cursor);
        }
        QCOMPARE(changed.count(), 2);
        QCOMPARE(h.store->bindingStore().lastSelectedWorkspaceID(cursor), std::optional<QString>("b"));
        QCOMPARE(h.store->statusMessage(), status);
        QVERIFY(log.contains("Save last selected workspace failed agent=cursor workspaceID=a error="));
    }
};

QTEST_GUILESS_MAIN(PromptStoreCopiesTest)
#include "tst_promptstorecopies.moc"
