/*
 * Tests the form model that renames a workspace and changes its agent bindings, including
 * conflicts with the workspace file on disk. The model starts from a workspace value and the
 * store's current bindings. save() writes the name and applies the binding differences. When the
 * file changed underneath, save() shows conflict actions, whose ways out are reloadDiskVersion()
 * and saveAsNewWorkspace(). A reload completes only when the latest pending load of the store
 * finishes. reloadFinished fires then, and the form takes the disk version.
 */
#include "PromptStoreFileHarness.h"

#include "context/ContextBindingStore.h"
#include "sheets/WorkspaceEditModel.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

// Resolves a key in English explicitly, matching the language pinned in initTestCase.
QString english(const QString& key) {
    return L10n::string(key, AppLanguage::english);
}

// Passed to ScopedWriteFault so that only writes to the agent bindings file fail.
bool isBindingsFile(const QString& path) {
    return path.endsWith(ContextBindingStore::agentBindingsFileName);
}

// A store over real files with one user workspace "web", bound to Cursor.
struct EditHarness : PromptStoreFileHarness {
    // Every test expects "web" to start with one bound agent. qFatal stops the whole run if that
    // binding cannot be made.
    EditHarness() {
        writeWorkspaceFile("web", "Web", {"a", "b"}, {"/home/dev/web"});
        loadHome();
        if (!store->bindAgent(AgentType::cursor, "web", false)) {
            qFatal("binding failed");
        }
    }
    // Dereferences the store's current copy, so it is valid only while the store holds "web".
    PromptWorkspace web() const { return *workspace("web"); }
    // Another program rewrites the file.
    void editOnDisk(const QString& name) { writeWorkspaceFile("web", name, {"a", "b", "c"}, {"/home/dev/other"}); }
    // Returns an empty array when the file cannot be opened, which makes later contains() checks
    // fail.
    QByteArray fileBytes() const {
        QFile file(workspaceFile("web"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

class WorkspaceEditModelTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        L10n::setCurrentLanguageProvider([] { return AppLanguage::english; });
    }

    // filePathText() shows the file path, or the localized "not saved" text when the workspace has
    // no fileURL.
    void startsFromTheWorkspaceAndItsBindings() {
        EditHarness h;
        WorkspaceEditModel model(*h.store, h.web());
        QCOMPARE(model.name(), "Web");
        QCOMPARE(model.selectedAgents(), QSet<AgentType>{AgentType::cursor});
        QCOMPARE(model.filePathText(), h.web().fileURL.value());
        QVERIFY(!model.showsConflictActions());
        model.setName("   ");
        QVERIFY(!model.canSave());

        PromptWorkspace unsaved = h.web();
        unsaved.fileURL.reset();
        QCOMPARE(WorkspaceEditModel(*h.store, unsaved).filePathText(), english("workspace.not.saved"));
    }

    // The name is stored trimmed. Unticking a bound agent removes its binding and ticking a new
    // one adds one. Unticking an agent that was never bound changes nothing. The rename leaves the
    // match paths as they were.
    void saveRenamesAndAppliesTheBindingChanges() {
        EditHarness h;
        QVERIFY(h.store->bindAgent(AgentType::zed, "web", false));
        WorkspaceEditModel model(*h.store, h.web());
        model.setName("  Web 2 ");
        model.setAgentSelected(AgentType::zed, false);
        model.setAgentSelected(AgentType::kiro, true);
        model.setAgentSelected(AgentType::edge, false); // never bound: nothing happens
        QVERIFY(model.save());
        QCOMPARE(model.errorMessage(), std::nullopt);
        h.loadHome();
        QCOMPARE(h.web().name, "Web 2");
        QCOMPARE(h.web().matchPaths, QStringList{"/home/dev/web"});
        const ContextBindingStore& bindings = h.store->bindingStore();
        QVERIFY(bindings.agentWorkspaceBinding(AgentType::cursor, "web"));
        QVERIFY(bindings.agentWorkspaceBinding(AgentType::kiro, "web"));
        QVERIFY(!bindings.agentWorkspaceBinding(AgentType::zed, "web"));
    }

    // After an outside rewrite, save() is refused with the store's message. During the reload,
    // canSave() is false and the typed name stays until the result arrives. Afterwards the form
    // holds the disk name and paths, the conflict is cleared, and the next save keeps the third
    // prompt the other program added.
    void aChangeOnDiskShowsTheConflictAndReloadThenSaveSucceeds() {
        EditHarness h;
        WorkspaceEditModel model(*h.store, h.web());
        h.editOnDisk("Edited elsewhere");
        model.setName("Mine");
        QVERIFY(!model.save());
        QVERIFY(model.showsConflictActions());
        QCOMPARE(model.errorMessage(), h.store->lastErrorMessage());
        QVERIFY(!model.errorMessage()->isEmpty());

        QSignalSpy finished(&model, &WorkspaceEditModel::reloadFinished);
        model.reloadDiskVersion();
        // Nothing is copied before the reload's result is in.
        QVERIFY(model.isReloading());
        QVERIFY(!model.canSave());
        QCOMPARE(model.name(), "Mine");
        h.finishLatestFromHome();
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(!model.isReloading());
        QCOMPARE(model.name(), "Edited elsewhere");
        QCOMPARE(model.workspace().matchPaths, QStringList{"/home/dev/other"});
        QVERIFY(!model.showsConflictActions());
        QCOMPARE(model.errorMessage(), std::nullopt);

        model.setName("Mine after all");
        QVERIFY(model.save());
        h.loadHome();
        QCOMPARE(h.web().name, "Mine after all");
        QCOMPARE(h.web().prompts.size(), 3); // the other program's prompt is kept
        QCOMPARE(h.web().matchPaths, QStringList{"/home/dev/other"});
    }

    // The reload started here is superseded by the store's own later reload. Finishing the older
    // load, even with current data, must not emit reloadFinished. The form completes only with the
    // latest load, taking "Second edit".
    void aReloadDroppedForALaterOneWaitsForThatOne() {
        EditHarness h;
        WorkspaceEditModel model(*h.store, h.web());
        h.editOnDisk("First edit");
        QVERIFY(!model.save());
        QSignalSpy finished(&model, &WorkspaceEditModel::reloadFinished);
        model.reloadDiskVersion();
        // The index of the load just started by reloadDiskVersion().
        const int ours = h.loader->loadCount() - 1;
        h.store->reload(); // someone else reloads meanwhile
        h.editOnDisk("Second edit");
        h.finish(ours, h.readHome());
        // Lets queued events run, so a wrongly emitted reloadFinished would be counted.
        QTest::qWait(20);
        QCOMPARE(finished.size(), 0);
        QVERIFY(model.isReloading());
        h.finishLatestFromHome();
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(model.name(), "Second edit");
        QVERIFY(model.save());
    }

    // With the file deleted, the reload still completes. It reports the "save.deleted" message
    // naming the path, and the conflict actions stay.
    void aDeletedFileIsReportedAndTheConflictButtonsStay() {
        EditHarness h;
        WorkspaceEditModel model(*h.store, h.web());
        const QString path = h.web().fileURL.value();
        QVERIFY(QFile::remove(path));
        QVERIFY(!model.save());
        QVERIFY(model.showsConflictActions());

        QSignalSpy finished(&model, &WorkspaceEditModel::reloadFinished);
        model.reloadDiskVersion();
        h.finishLatestFromHome();
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(model.errorMessage(), L10n::string(L10N("error.workspace.save.deleted"), AppLanguage::english, path));
        QVERIFY(model.showsConflictActions());
    }

    // While a file that cannot be read keeps the library at its last good state, Reload from Disk
    // cannot take the change of the workspace's file in: it keeps the name as typed and the ways
    // out, and says why, naming that file and its problem; Save is refused naming it too, and
    // Save as New Workspace still works.
    void aFileThatCannotBeReadKeepsTheFormAndIsNamed_data() {
        // Rows: "web" edited on disk while "other" is broken, or "web" itself broken.
        QTest::addColumn<QString>("broken");
        QTest::newRow("own file edited, another broken") << "other";
        QTest::newRow("own file broken") << "web";
    }
    // Whichever file is broken, the reload reports the held message naming web's path and the
    // unread file. The typed name stays, save() is refused with "held.conflict", and
    // saveAsNewWorkspace() writes a workspace named "Typed" under a new id.
    void aFileThatCannotBeReadKeepsTheFormAndIsNamed() {
        QFETCH(QString, broken);
        EditHarness h;
        h.writeWorkspaceFile("other", "Other", {"o1"});
        h.loadHome();
        WorkspaceEditModel model(*h.store, h.web());
        const QString path = h.web().fileURL.value();
        if (broken != "web") {
            h.editOnDisk("Edited elsewhere");
        }
        h.env.writeFile(".orris-hollows/workspaces/" + broken + ".yaml", "workspace: [unclosed\n  - :\n");
        const QString unreadFile = L10n::string(L10N("error.workspace.unread.file"), AppLanguage::english,
                                                h.workspaceFile(broken), english("config.issue.invalid.format"));
        model.setName("Typed");
        QVERIFY(!model.save());
        QVERIFY(model.showsConflictActions());

        QSignalSpy finished(&model, &WorkspaceEditModel::reloadFinished);
        model.reloadDiskVersion();
        h.finishLatestFromHome();
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(model.errorMessage(),
                 L10n::string(L10N("error.workspace.reload.held"), AppLanguage::english, path, unreadFile));
        QVERIFY(model.showsConflictActions());
        QCOMPARE(model.name(), "Typed");
        QVERIFY(!model.save());
        QCOMPARE(model.errorMessage(),
                 L10n::string(L10N("error.workspace.save.held.conflict"), AppLanguage::english, path, unreadFile));
        QVERIFY(model.showsConflictActions());
        QVERIFY(model.saveAsNewWorkspace());
        const QList<PromptWorkspace> onDisk = h.readHome().workspaces;
        QVERIFY(std::any_of(onDisk.cbegin(), onDisk.cend(),
                            [](const PromptWorkspace& w) { return w.id != "web" && w.name == "Typed"; }));
    }

    // Save as New takes the edited name, but the match path and the two prompts come from the
    // form's workspace rather than the disk version. The rewritten file itself is left as it was.
    void saveAsNewAfterAConflictCopiesTheEditedName() {
        EditHarness h;
        WorkspaceEditModel model(*h.store, h.web());
        h.editOnDisk("Edited elsewhere");
        model.setName("Rescued");
        QVERIFY(!model.save());
        QVERIFY(model.showsConflictActions());
        QVERIFY(model.saveAsNewWorkspace());
        const auto copy = std::find_if(h.store->workspaces().cbegin(), h.store->workspaces().cend(),
                                       [](const PromptWorkspace& w) { return w.name == "Rescued"; });
        QVERIFY(copy != h.store->workspaces().cend());
        QVERIFY(copy->id != "web");
        QCOMPARE(copy->matchPaths, QStringList{"/home/dev/web"});
        QCOMPARE(copy->prompts.size(), 2);
        QVERIFY(h.fileBytes().contains("Edited elsewhere")); // the other program's file is untouched
    }

    // The rename reaches the file before the binding write fails. The error shows no conflict
    // actions. The next save treats that write as the expected version, succeeds, and adds the
    // binding.
    void afterAFailedBindingTheNextSaveExpectsTheVersionJustWritten() {
        EditHarness h;
        WorkspaceEditModel model(*h.store, h.web());
        model.setName("Renamed");
        model.setAgentSelected(AgentType::zed, true);
        {
            ScopedWriteFault fault(h.env, isBindingsFile);
            QVERIFY(!model.save());
        }
        QVERIFY(model.errorMessage().has_value());
        QVERIFY(!model.showsConflictActions());
        QVERIFY(h.fileBytes().contains("Renamed")); // the rename stays done

        // The sheet's own write is no conflict.
        QVERIFY(model.save());
        QCOMPARE(model.errorMessage(), std::nullopt);
        QVERIFY(h.store->bindingStore().agentWorkspaceBinding(AgentType::zed, "web"));
    }

    // An id the store lacks gives the "not found" text and no conflict actions, since there is no
    // file to reload.
    void aMissingWorkspaceShowsTheStoresText() {
        EditHarness h;
        PromptWorkspace ghost = h.web();
        ghost.id = "ghost";
        WorkspaceEditModel model(*h.store, ghost);
        QVERIFY(!model.save());
        QCOMPARE(model.errorMessage(), english("error.workspace.not.found"));
        QVERIFY(!model.showsConflictActions());
    }
};

QTEST_GUILESS_MAIN(WorkspaceEditModelTest)
#include "tst_workspaceeditmodel.moc"
