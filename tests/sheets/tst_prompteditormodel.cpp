/*
 * Tests the form model behind the prompt editor, over a store that reads and writes real workspace
 * files. The tests cover when Save is enabled, how a new prompt is trimmed before it is stored,
 * and which fields an edit keeps. They also cover how the store's refusals reach the form, and the
 * Reload from Disk flow while a workspace file cannot be parsed. Each test builds a harness, makes
 * a PromptEditorModel over its store, drives the setters and then save(), and checks both the
 * model and what the store reads back from disk. A reload needs reloadDiskVersion(), then
 * finishLatestFromHome() to complete the pending load, then a QTRY wait on isReloading() while the
 * result arrives through the event loop.
 */
#include "PromptStoreFileHarness.h"

#include "sheets/PromptEditorModel.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

// Resolves a key in English explicitly, so expected texts match the messages the model produces
// once initTestCase pins English.
QString english(const QString& key) {
    return L10n::string(key, AppLanguage::english);
}

// A store over real files: one user workspace "web" with groups, loaded.
struct EditorHarness : PromptStoreFileHarness {
    // The groups are chosen so that " Review " and "Review" trim to the same name, "   " is blank,
    // and "Docs" stands apart. Prompt "d", at index 3, is the only one with tags and a pin, which
    // the edit test relies on.
    EditorHarness() {
        env.writeFile(QStringLiteral(".orris-hollows/workspaces/web.yaml"), R"(workspace:
  name: "Web"
  match_paths: []

prompts:
  - id: "a"
    title: "Alpha"
    group: " Review "
    text: "Text A"
  - id: "b"
    title: "Beta"
    group: "   "
    text: "Text B"
  - id: "c"
    title: "Gamma"
    group: "Review"
    text: "Text C"
  - id: "d"
    title: "Delta"
    group: "Docs"
    pinned: true
    tags:
      - "x"
      - "y"
    text: "Text D"
)");
        // Loads the file just written, so the store holds "web" before any model is built over it.
        loadHome();
    }
    // Reloads from disk before searching, so the result reflects the file rather than the store's
    // memory. It returns a default PromptItem when no prompt has that id.
    PromptItem storedPrompt(const QString& workspaceID, const QString& promptID) {
        loadHome();
        for (const PromptItem& prompt : workspace(workspaceID)->prompts) {
            if (prompt.id == promptID) {
                return prompt;
            }
        }
        return {};
    }
};

} // namespace

class PromptEditorModelTest : public QObject {
    Q_OBJECT

private slots:
    // Pins the current language so that messages built without an explicit language compare equal
    // to english().
    void initTestCase() {
        L10n::setCurrentLanguageProvider([] { return AppLanguage::english; });
    }

    // "Blank" here means whitespace only, including newlines and tabs. Each row varies one input
    // from the valid "everything" row.
    void saveNeedsAWorkspaceATitleAndABody_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("canSave");
        QTest::newRow("everything") << "web"
                                    << "T"
                                    << "B" << true;
        QTest::newRow("no workspace picked") << ""
                                             << "T"
                                             << "B" << false;
        QTest::newRow("blank title") << "web"
                                     << " \n\t"
                                     << "B" << false;
        QTest::newRow("blank body") << "web"
                                    << "T"
                                    << "\n \n"
                                    << false;
        // The store, not the form, decides whether the workspace can be written.
        QTest::newRow("an unlisted workspace") << "project-x"
                                               << "T"
                                               << "B" << true;
    }
    // canSave() looks only at the form. The "project-x" row expects true even though the store has
    // no such workspace.
    void saveNeedsAWorkspaceATitleAndABody() {
        QFETCH(QString, target);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(bool, canSave);
        EditorHarness h;
        PromptEditorModel model(*h.store, {}, target, std::nullopt);
        model.setTitle(title);
        model.setText(body);
        QCOMPARE(model.canSave(), canSave);
    }

    // With no target given, the single user workspace is the only choice. Selecting its id is what
    // turns canSave() on.
    void pickingAWorkspaceEnablesSave() {
        EditorHarness h;
        PromptEditorModel model(*h.store, {}, QString(), std::nullopt);
        model.setTitle("T");
        model.setText("B");
        QVERIFY(!model.canSave());
        QCOMPARE(model.workspaceChoices().size(), 1);
        model.setSelectedTargetWorkspaceID(model.workspaceChoices().first().id);
        QVERIFY(model.canSave());
    }

    // Trace: "  Ship it \n" becomes "Ship it", and a blank group becomes the localized default
    // group. For the text, only the outer whitespace goes, giving "line one\n  line two", so inner
    // indentation stays. The agent stays unset even though the context names one.
    void aNewPromptIsStoredTrimmedWithTheDefaultGroup() {
        EditorHarness h;
        AgentContext context = PromptStoreFileHarness::contextFor(AgentType::cursor, "Cursor");
        PromptEditorModel model(*h.store, context, "web", std::nullopt);
        QCOMPARE(model.selectedAgent(), AgentType::unknown); // never taken from the context
        model.setTitle("  Ship it \n");
        model.setGroup("   ");
        model.setText("\n  line one\n  line two  \n\n");
        model.setShortcut(PromptKeyboardShortcut{40, ModifierFlags::command | ModifierFlags::option});
        QVERIFY(model.save());
        QCOMPARE(model.errorMessage(), std::nullopt);

        const PromptItem saved = h.workspace("web")->prompts.last();
        // The new id must look like an uppercase hex UUID in 8-4-4-4-12 form.
        QVERIFY(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(saved.id)
                    .hasMatch());
        QCOMPARE(saved.title, "Ship it");
        QCOMPARE(saved.group, english("prompt.default.group"));
        QCOMPARE(saved.text, "line one\n  line two");
        QCOMPARE(saved.agent, std::nullopt);
        QCOMPARE(saved.tags, QStringList());
        QVERIFY(!saved.isPinned);
        QCOMPARE(saved.shortcut, (PromptKeyboardShortcut{40, ModifierFlags::command | ModifierFlags::option}));
        // What reached the file reads back the same.
        QCOMPARE(h.storedPrompt("web", saved.id), saved);
    }

    // The edit starts from prompt "d". Setting another target is ignored while editing, so the
    // save goes back to "web".
    void editingKeepsIdTagsAndPinnedAndTheWorkspace() {
        EditorHarness h;
        const PromptItem original = h.workspace("web")->prompts.at(3);
        PromptEditorModel model(*h.store, {}, "web", original);
        QVERIFY(model.isEditing());
        QCOMPARE(model.title(), "Delta");
        QCOMPARE(model.group(), "Docs");
        model.setSelectedTargetWorkspaceID("elsewhere"); // the picker is disabled when editing
        QCOMPARE(model.selectedTargetWorkspaceID(), "web");
        model.setTitle(" Delta 2 ");
        model.setSelectedAgent(AgentType::zed);
        QVERIFY(model.save());

        const PromptItem stored = h.storedPrompt("web", "d");
        QCOMPARE(stored.title, "Delta 2");
        QCOMPARE(stored.tags, (QStringList{"x", "y"}));
        QVERIFY(stored.isPinned);
        QCOMPARE(stored.agent, AgentType::zed);
        // The edited prompt replaces "d" by id rather than being appended, so the count stays at
        // 4.
        QCOMPARE(h.workspace("web")->prompts.size(), 4);
    }

    void aRefusedSaveKeepsTheInputAndShowsTheStoresMessage_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        QTest::newRow("a workspace the store does not hold") << "project-x" << english("error.workspace.not.found");
    }
    // The form keeps " T " untrimmed after the refusal, so trimming applies only to the copy
    // handed to the store. canSave() stays true, so the user can retry.
    void aRefusedSaveKeepsTheInputAndShowsTheStoresMessage() {
        QFETCH(QString, target);
        QFETCH(QString, message);
        EditorHarness h;
        PromptEditorModel model(*h.store, {}, target, std::nullopt);
        model.setTitle(" T ");
        model.setText("B");
        QVERIFY(model.canSave());
        QVERIFY(!model.save());
        QCOMPARE(model.errorMessage(), message);
        QCOMPARE(model.title(), " T ");
        QCOMPARE(model.text(), "B");
        QVERIFY(model.canSave());
    }

    // A harness with no files shows the store's transient samples. A sample is not offered as a
    // choice, yet canSave() is true because it checks only the fields. The save is refused with
    // the store's read-only reason for that sample.
    void aSampleWorkspaceIsRefusedWithItsReadOnlyReason() {
        PromptStoreFileHarness h;
        h.loadHome(); // no files: the samples are shown
        const auto sample =
            std::find_if(h.store->workspaces().cbegin(), h.store->workspaces().cend(),
                         [](const PromptWorkspace& w) { return w.source == PromptWorkspaceSource::transientSample; });
        QVERIFY(sample != h.store->workspaces().cend());
        PromptEditorModel model(*h.store, {}, sample->id, std::nullopt);
        QVERIFY(model.workspaceChoices().isEmpty()); // not offered, yet Save is possible
        model.setTitle("T");
        model.setText("B");
        QVERIFY(model.canSave());
        QVERIFY(!model.save());
        QCOMPARE(model.errorMessage(), h.store->readOnlyReason(*sample));
        QCOMPARE(model.title(), "T");
    }

    // makePrompt() gives an id before the failed write. The retried save stores a different id.
    // The counts of 4 after the failure and 5 after the retry show that the failed write added
    // nothing.
    void aRetryAfterAFailedWriteStoresANewID() {
        EditorHarness h;
        PromptEditorModel model(*h.store, {}, "web", std::nullopt);
        model.setTitle("T");
        model.setText("B");
        const QString first = model.makePrompt().id;
        {
            // Writes fail only while the fault object lives, so the retry below runs with writes
            // working again.
            ScopedWriteFault fault(h.env);
            QVERIFY(!model.save());
        }
        QVERIFY(model.errorMessage().has_value());
        QVERIFY(!model.errorMessage()->isEmpty());
        QCOMPARE(h.workspace("web")->prompts.size(), 4);
        QVERIFY(model.save());
        QCOMPARE(model.errorMessage(), std::nullopt);
        const QString stored = h.workspace("web")->prompts.last().id;
        QVERIFY(stored != first);
        QCOMPARE(h.workspace("web")->prompts.size(), 5);
    }

    // While a file that cannot be read keeps the library at its last good state, a change of the
    // workspace's file on disk cannot be taken in: Reload from Disk says so, naming that file and
    // its problem, instead of promising that Save now works, and keeps the ways out; Save is
    // refused naming it too. Save as New Workspace keeps the prompt; once the file is fixed, a
    // reload takes the change in and Save writes the prompt beside it.
    void aFileThatCannotBeReadIsNamedUntilItIsFixed_data() {
        // Rows: web.yaml is hand-edited while "other" is broken; web.yaml is deleted while "other"
        // is broken; or web.yaml itself is broken. The deleted row expects the "held.deleted"
        // refusal, and the other two expect "held.conflict".
        QTest::addColumn<QString>("diskChange");
        QTest::addColumn<QString>("broken");
        QTest::addColumn<QString>("refusalKey");
        QTest::newRow("own file edited, another broken") << "edited"
                                                         << "other" << L10N("error.workspace.save.held.conflict");
        QTest::newRow("own file deleted, another broken") << "deleted"
                                                          << "other" << L10N("error.workspace.save.held.deleted");
        QTest::newRow("own file broken") << "broken"
                                         << "web" << L10N("error.workspace.save.held.conflict");
    }
    void aFileThatCannotBeReadIsNamedUntilItIsFixed() {
        QFETCH(QString, diskChange);
        QFETCH(QString, broken);
        QFETCH(QString, refusalKey);
        EditorHarness h;
        h.writeWorkspaceFile("other", "Other", {"o1"});
        h.loadHome();
        const QString webFile = h.workspaceFile("web");
        // Reads the original bytes and renames Alpha in memory; the copy is written only in the
        // "edited" row.
        const QByteArray handEdited = h.env.readFile(".orris-hollows/workspaces/web.yaml")
                                          .replace("title: \"Alpha\"", "title: \"Alpha by hand\"");
        if (diskChange == "edited") {
            h.env.writeFile(".orris-hollows/workspaces/web.yaml", handEdited);
        } else if (diskChange == "deleted") {
            QVERIFY(QFile::remove(webFile));
        }
        // Writes YAML that cannot be parsed. unreadFile is the expected sub-message naming that
        // file and the invalid-format issue.
        h.env.writeFile(".orris-hollows/workspaces/" + broken + ".yaml", "workspace: [unclosed\n  - :\n");
        const QString unreadFile = L10n::string(L10N("error.workspace.unread.file"), AppLanguage::english,
                                                h.workspaceFile(broken), english("config.issue.invalid.format"));

        PromptEditorModel model(*h.store, {}, "web", std::nullopt);
        model.setTitle("Late");
        model.setText("Late body");
        // In all three rows the first save is refused and the conflict actions appear.
        QVERIFY(!model.save());
        QVERIFY(model.showsConflictActions());

        // Runs the reload twice to show that a repeated reload gives the same held message, sets
        // no notice, and leaves the conflict actions and the typed title in place.
        for (int reload = 0; reload < 2; ++reload) {
            model.reloadDiskVersion();
            h.finishLatestFromHome();
            QTRY_VERIFY(!model.isReloading());
            QCOMPARE(model.errorMessage(),
                     L10n::string(L10N("error.workspace.reload.held"), AppLanguage::english, webFile, unreadFile));
            QCOMPARE(model.noticeMessage(), std::nullopt);
            QVERIFY(model.showsConflictActions());
            QVERIFY(!model.save());
            QCOMPARE(model.errorMessage(), L10n::string(refusalKey, AppLanguage::english, webFile, unreadFile));
            QVERIFY(model.showsConflictActions());
            QCOMPARE(model.title(), "Late");
        }

        // Only the "edited" row can recover in place. Removing the broken file lets the reload
        // succeed with the "keeps edit" notice, and the saved file then holds both the hand edit
        // and "Late".
        if (diskChange == "edited") {
            // Fixed: the reload takes the hand edit in, and Save writes the prompt beside it.
            QVERIFY(QFile::remove(h.workspaceFile(broken)));
            model.reloadDiskVersion();
            h.finishLatestFromHome();
            QTRY_VERIFY(!model.isReloading());
            QCOMPARE(model.errorMessage(), std::nullopt);
            QCOMPARE(model.noticeMessage(), english("prompt.editor.reloaded.keeps.edit"));
            QVERIFY(model.save());
            const QByteArray saved = h.env.readFile(".orris-hollows/workspaces/web.yaml");
            QVERIFY2(saved.contains("title: \"Alpha by hand\"") && saved.contains("title: \"Late\""), saved);
            return;
        }
        // In the other rows Save as New Workspace ends the conflict. Some workspace on disk named
        // "Web" must then end with the prompt "Late".
        QVERIFY(model.saveAsNewWorkspace());
        QVERIFY(!model.showsConflictActions());
        // Only the new file can hold the prompt (a deleted file's name is free for it again).
        const QList<PromptWorkspace> onDisk = h.readHome().workspaces;
        QVERIFY(std::any_of(onDisk.cbegin(), onDisk.cend(), [](const PromptWorkspace& w) {
            return w.name == "Web" && !w.prompts.isEmpty() && w.prompts.last().title == "Late";
        }));
    }

    // Expected order, traced over the fixture: " Review " gives "Review", the blank group is
    // skipped, the second "Review" is a duplicate, then "Docs". An unknown target yields no
    // groups.
    void groupsAreTrimmedDistinctInFirstOrder() {
        EditorHarness h;
        PromptEditorModel model(*h.store, {}, "web", std::nullopt);
        QCOMPARE(model.availableGroups(), (QStringList{"Review", "Docs"}));
        model.setSelectedTargetWorkspaceID("nowhere");
        QCOMPARE(model.availableGroups(), QStringList());
    }

    // canCreatePrompt is true only when the list holds a user workspace. An empty list and a
    // project-only list both give false.
    void onlyUserWorkspacesAllowCreating() {
        PromptWorkspace user{"u", "U", {}, {}, std::nullopt, PromptWorkspaceSource::userWorkspace, std::nullopt};
        PromptWorkspace project = user;
        project.source = PromptWorkspaceSource::projectConfig;
        QVERIFY(!PromptEditorModel::canCreatePrompt({}));
        QVERIFY(!PromptEditorModel::canCreatePrompt({project}));
        QVERIFY(PromptEditorModel::canCreatePrompt({project, user}));
    }
};

QTEST_GUILESS_MAIN(PromptEditorModelTest)
#include "tst_prompteditormodel.moc"
