// The editing sheets as widgets, offscreen, over a store of real files: what the buttons do, what
// a failure shows, and screenshots in English and Simplified Chinese.
#include "PromptStoreFileHarness.h"

#include "context/ContextBindingStore.h"
#include "model/environment/AppLanguageStore.h"
#include "panel/OverlaySheetHost.h"
#include "services/Confirmer.h"
#include "sheets/PromptEditorSheet.h"
#include "sheets/WorkspaceEditorSheet.h"
#include "sheets/WorkspaceEditSheet.h"
#include "widgets/ConfirmationSheet.h"
#include "widgets/DialogSheetHost.h"
#include "widgets/InterfaceEnvironment.h"
#include "widgets/SheetConfirmer.h"
#include "widgets/ShortcutRecorderButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>

namespace {

// The language every looked-up text comes in. initTestCase points the L10n provider at this
// variable, init puts it back to English before each test and each data row, and the language
// tests set it before building their harness, so the sheets and the expected texts agree.
AppLanguage g_language = AppLanguage::english;

// Looks a key up in the language the test is set to, so an expected message is compared with the
// exact wording the sheet itself shows in that language.
QString text(const QString& key) {
    return L10n::string(key, g_language);
}

// Finds a sheet's child by object name and type. A missing or wrongly typed child stops the whole
// run through qFatal with the name printed, instead of handing a null pointer to the test, so
// renaming an object in a sheet shows up at once.
template <typename T> T* child(QWidget* sheet, const char* name) {
    T* found = sheet->findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) {
        qFatal("no child %s", name);
    }
    return found;
}

// Saves a picture only when the screenshot folder variable is set; otherwise it returns at once
// and ordinary runs write nothing. The name gets "-zh" for Simplified Chinese and "-en" for any
// other language, e.g. "workspace-edit-held" in Chinese becomes "workspace-edit-held-zh.png".
void saveShot(QWidget* widget, const QString& name) {
    QString folder = qEnvironmentVariable("ORRIS_SCREENSHOT_DIR");
    if (folder.isEmpty()) {
        return;
    }
    // mkpath also creates missing parent folders and does nothing if the folder is already there.
    QDir().mkpath(folder);
    const QString suffix = g_language == AppLanguage::zhHans ? "-zh" : "-en";
    widget->grab().save(QDir(folder).filePath(name + suffix + ".png"));
}

// A panel-sized host with an overlay sheet host over a store of real files.
struct SheetHarness : PromptStoreFileHarness {
    // The top-level widget the overlay host draws its sheets over. It is declared before host
    // because members are built in declaration order and host takes its address.
    QWidget panel;
    OverlaySheetHost host{&panel};
    // A language store over the environment's defaults, whose lambda reports a list holding only
    // "en".
    AppLanguageStore languages{env.defaults(), [] { return QStringList{"en"}; }};

    // Every test starts from this state: a "web" workspace with prompts a and b and one match
    // path, loaded into the store, with a 600 by 640 panel shown. Counts such as three prompts
    // after one save rest on these two prompts.
    SheetHarness() {
        panel.setObjectName("panel");
        panel.resize(600, 640);
        writeWorkspaceFile("web", "Web", {"a", "b"}, {"/home/dev/web"});
        loadHome();
        panel.show();
    }
    // Hands the sheet to the overlay host and returns it with its own type, so a test can present
    // a sheet and keep a typed pointer in one expression.
    template <typename Sheet> Sheet* present(Sheet* sheet) {
        host.present(sheet);
        return sheet;
    }
    // Runs pending deferred deletions first, because a closed sheet is deleted through that queue
    // and the QPointer only turns null after it. True only when the sheet is gone and the host
    // presents nothing, so a sheet that stayed open gives false.
    bool dismissed(QPointer<QWidget> sheet) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return sheet.isNull() && !host.isPresenting();
    }
};

} // namespace

// Each test builds its own SheetHarness, so files on disk and the store start fresh and nothing
// carries over between tests.
class EditingSheetsTest : public QObject {
    Q_OBJECT

private slots:
    // The Fusion style and a fixed dark palette make screenshots and the pixel measure independent
    // of the desktop theme: inkHeight counts pixels brighter than gray 150, which the light text
    // (236) gives and the dark base (22) does not.
    void initTestCase() {
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(30, 30, 36));
        palette.setColor(QPalette::WindowText, QColor(236, 236, 240));
        palette.setColor(QPalette::Base, QColor(22, 22, 27));
        palette.setColor(QPalette::Text, QColor(236, 236, 240));
        palette.setColor(QPalette::Button, QColor(44, 44, 52));
        palette.setColor(QPalette::ButtonText, QColor(236, 236, 240));
        palette.setColor(QPalette::PlaceholderText, QColor(150, 150, 160));
        QApplication::setPalette(palette);
        L10n::setCurrentLanguageProvider([] { return g_language; });
    }
    // Runs before every test function and every data row, so a language set by one row never leaks
    // into the next.
    void init() { g_language = AppLanguage::english; }

    // Title and body are typed with spaces around them, and Save stays disabled until both are
    // filled. The file checks show the spaces never reach the YAML, and the read-back shows both
    // trimmed and the prompt put in the default group under its localized name.
    void aNewPromptIsSavedTrimmedAndTheSheetCloses() {
        SheetHarness h;
        QPointer<QWidget> sheet =
            h.present(new PromptEditorSheet(*h.store, h.languages, h.host, {}, "web", std::nullopt));
        auto* save = child<QPushButton>(sheet, "promptEditorSave");
        QVERIFY(!save->isEnabled());
        QTest::keyClicks(child<QLineEdit>(sheet, "promptEditorTitle"), "  Review diff  ");
        QTest::keyClicks(child<QPlainTextEdit>(sheet, "promptEditorBody"), "  Look at {{file}}  ");
        QVERIFY(save->isEnabled());
        QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY(h.dismissed(sheet));

        const QByteArray yaml = h.env.readFile(".orris-hollows/workspaces/web.yaml");
        QVERIFY(!yaml.contains("  Review diff  "));
        QVERIFY(!yaml.contains("{{file}}  "));
        // What the file holds, read back as the app reads it.
        h.loadHome();
        // last() because a new prompt is appended after a and b.
        const PromptItem saved = h.workspace("web")->prompts.last();
        QCOMPARE(saved.title, "Review diff");
        QCOMPARE(saved.text, "Look at {{file}}");
        QCOMPARE(h.workspace("web")->prompts.last().group, text("prompt.default.group"));
    }

    // Both hosts implement SheetHost, so one body runs the same keys against the overlay in the
    // panel and against a dialog over it.
    void returnSavesOnceInEitherHost_data() {
        QTest::addColumn<bool>("dialog");
        QTest::newRow("overlay in the panel") << false;
        QTest::newRow("dialog over a window") << true;
    }
    void returnSavesOnceInEitherHost() {
        QFETCH(bool, dialog);
        SheetHarness h;
        DialogSheetHost dialogHost(&h.panel);
        // The host is picked by reference to the base type, so everything after this line is the
        // same for both rows.
        SheetHost& host = dialog ? static_cast<SheetHost&>(dialogHost) : h.host;
        auto* sheet = new PromptEditorSheet(*h.store, h.languages, host, {}, "web", std::nullopt);
        QPointer<QWidget> guard = sheet;
        host.present(sheet);
        auto* title = child<QLineEdit>(sheet, "promptEditorTitle");
        QTest::keyClicks(child<QPlainTextEdit>(sheet, "promptEditorBody"), "Body");
        QTest::keyClicks(title, "Title");
        QTest::keyClick(title, Qt::Key_Return);
        QTest::keyClick(title, Qt::Key_Return); // before the deferred deletion
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard.isNull());
        QVERIFY(!host.isPresenting());
        // Two prompts from the harness plus exactly one: the second Return, pressed while the
        // sheet still existed, did not add a second prompt.
        QCOMPARE(h.workspace("web")->prompts.size(), 3);
    }

    // "project-x" is no workspace in the store. The picker still starts at index 0, Save is
    // refused with the store's workspace-not-found message, the sheet stays open with the typed
    // title kept, and Escape still closes it.
    void aRefusedSaveStaysOpenWithTheStoresMessage() {
        SheetHarness h;
        QPointer<QWidget> sheet =
            h.present(new PromptEditorSheet(*h.store, h.languages, h.host, {}, "project-x", std::nullopt));
        QCOMPARE(child<QComboBox>(sheet, "promptEditorWorkspacePicker")->currentIndex(), 0);
        QTest::keyClicks(child<QLineEdit>(sheet, "promptEditorTitle"), "T");
        QTest::keyClicks(child<QPlainTextEdit>(sheet, "promptEditorBody"), "B");
        QTest::mouseClick(child<QPushButton>(sheet, "promptEditorSave"), Qt::LeftButton);
        QVERIFY(!h.dismissed(sheet));
        auto* error = child<QLabel>(sheet, "promptEditorError");
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), text("error.workspace.not.found"));
        QCOMPARE(child<QLineEdit>(sheet, "promptEditorTitle")->text(), "T");

        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(h.dismissed(sheet));
    }

    // Editing an existing prompt locks the picker to its workspace, "web". The panel is activated
    // and awaited before the record button is clicked, then Ctrl+Alt+K is pressed on that button.
    void theEditorRecordsAShortcutAndEditingLocksTheWorkspace() {
        SheetHarness h;
        const PromptItem edited = h.workspace("web")->prompts.first();
        auto* sheet = h.present(new PromptEditorSheet(*h.store, h.languages, h.host, {}, "web", edited));
        QVERIFY(!child<QComboBox>(sheet, "promptEditorWorkspacePicker")->isEnabled());
        QCOMPARE(child<QComboBox>(sheet, "promptEditorWorkspacePicker")->currentData().toString(), "web");
        h.panel.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&h.panel));
        auto* record = child<QPushButton>(sheet, "shortcutRecordButton");
        QTest::mouseClick(record, Qt::LeftButton);
        QTest::keyClick(record, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        // Ctrl is stored as ModifierFlags::command and Alt as option, while the button text shows
        // the Ctrl+Alt+K form.
        QCOMPARE(sheet->model().shortcut(),
                 (PromptKeyboardShortcut{40, ModifierFlags::command | ModifierFlags::option}));
        QCOMPARE(record->text(), "Ctrl+Alt+K");
    }

    // A context for the cursor agent starts with that agent's box checked. Create stays disabled
    // until a name is typed. The first click fails while the bindings file cannot be written: the
    // sheet stays open with an error and a read-only name, and the second click, with the fault
    // gone, creates the workspace.
    void aFailedBindingKeepsTheQuickEditorOpenAndCreateRetries() {
        SheetHarness h;
        const AgentContext context = PromptStoreFileHarness::contextFor(AgentType::cursor, "Cursor");
        QPointer<QWidget> sheet = h.present(new WorkspaceEditorSheet(*h.store, h.host, context));
        QVERIFY(child<QCheckBox>(sheet, "workspaceEditorAgent_cursor")->isChecked());
        auto* create = child<QPushButton>(sheet, "workspaceEditorCreate");
        QVERIFY(!create->isEnabled());
        QTest::keyClicks(child<QLineEdit>(sheet, "workspaceEditorName"), "Docs");
        {
            // The fault fails only writes whose path ends with the agent bindings file name, and
            // only until the end of this block, so the retry below writes normally.
            ScopedWriteFault fault(
                h.env, [](const QString& path) { return path.endsWith(ContextBindingStore::agentBindingsFileName); });
            QTest::mouseClick(create, Qt::LeftButton);
        }
        QVERIFY(!h.dismissed(sheet));
        QVERIFY(child<QLabel>(sheet, "workspaceEditorError")->isVisible());
        QVERIFY(child<QLineEdit>(sheet, "workspaceEditorName")->isReadOnly());
        QTest::mouseClick(create, Qt::LeftButton);
        QVERIFY(h.dismissed(sheet));
        // "web" and the new "Docs".
        QCOMPARE(h.store->workspaces().size(), 2);
    }

    // The file is rewritten behind the sheet before Save, so Save is refused and the conflict
    // actions and error show. Reload disables Save until the reload is finished by
    // finishLatestFromHome; then the name shows the disk's "Changed elsewhere", the actions hide,
    // and Save closes the sheet.
    void theEditSheetShowsTheConflictAndReloadLetsSaveSucceed() {
        SheetHarness h;
        // A QPointer goes null when the sheet is deleted; sheet.data() hands the raw pointer to
        // dismissed, which wraps it in its own QPointer.
        QPointer<WorkspaceEditSheet> sheet = h.present(new WorkspaceEditSheet(*h.store, h.host, *h.workspace("web")));
        auto* actions = child<QWidget>(sheet, "workspaceEditConflictActions");
        QVERIFY(!actions->isVisible());
        h.writeWorkspaceFile("web", "Changed elsewhere", {"a", "b", "c"});
        QTest::mouseClick(child<QPushButton>(sheet, "workspaceEditSave"), Qt::LeftButton);
        QVERIFY(!h.dismissed(sheet.data()));
        QVERIFY(actions->isVisible());
        QVERIFY(child<QLabel>(sheet, "workspaceEditError")->isVisible());

        QTest::mouseClick(child<QPushButton>(sheet, "workspaceEditReload"), Qt::LeftButton);
        QVERIFY(!child<QPushButton>(sheet, "workspaceEditSave")->isEnabled());
        h.finishLatestFromHome();
        // QTRY_VERIFY keeps processing events until the condition holds or it times out, so a
        // reload finishing later is waited for.
        QTRY_VERIFY(!sheet->model().isReloading());
        QCOMPARE(child<QLineEdit>(sheet, "workspaceEditName")->text(), "Changed elsewhere");
        QVERIFY(!actions->isVisible());
        QTest::mouseClick(child<QPushButton>(sheet, "workspaceEditSave"), Qt::LeftButton);
        QVERIFY(h.dismissed(sheet.data()));
    }

    // While a file that cannot be read keeps the library as it was, the sheet shows why Reload from
    // Disk did not take the change in and why Save is refused again, naming that file, and keeps the
    // name as typed and the ways out.
    void theEditSheetNamesTheFileThatHoldsTheReloadBack_data() {
        // The same steps run once per language, since the error text is built from localized
        // strings and the path.
        QTest::addColumn<AppLanguage>("language");
        QTest::newRow("english") << AppLanguage::english;
        QTest::newRow("chinese") << AppLanguage::zhHans;
    }
    // The language is set before the harness is built, and on the harness too. With an unparsable
    // second file on disk, Reload cannot take the change in: the error must name that file, the
    // typed name must survive, Save must be refused again, and the label must get the height its
    // wrapped text needs.
    void theEditSheetNamesTheFileThatHoldsTheReloadBack() {
        QFETCH(AppLanguage, language);
        g_language = language;
        SheetHarness h;
        h.language = language;
        QPointer<WorkspaceEditSheet> sheet = h.present(new WorkspaceEditSheet(*h.store, h.host, *h.workspace("web")));
        auto* actions = child<QWidget>(sheet, "workspaceEditConflictActions");
        auto* error = child<QLabel>(sheet, "workspaceEditError");
        h.writeWorkspaceFile("web", "Changed elsewhere", {"a", "b", "c"});
        // The unclosed bracket makes this file unparsable, which keeps the library as it was
        // during the reload.
        h.env.writeFile(".orris-hollows/workspaces/broken.yaml", "workspace: [unclosed\n  - :\n");
        // keyClicks appends to the name already in the field, hence "Web typed" below.
        QTest::keyClicks(child<QLineEdit>(sheet, "workspaceEditName"), " typed");
        QTest::mouseClick(child<QPushButton>(sheet, "workspaceEditSave"), Qt::LeftButton);
        QVERIFY(actions->isVisible());

        QTest::mouseClick(child<QPushButton>(sheet, "workspaceEditReload"), Qt::LeftButton);
        h.finishLatestFromHome();
        QTRY_VERIFY(!sheet->model().isReloading());
        QVERIFY(error->isVisible());
        QVERIFY2(error->text().contains(h.workspaceFile("broken")), qPrintable(error->text()));
        // The label shows exactly the model's message; value_or gives an empty string when the
        // model has none, so the compare fails rather than dereferencing nothing.
        QCOMPARE(error->text(), sheet->model().errorMessage().value_or(QString()));
        QCOMPARE(child<QLineEdit>(sheet, "workspaceEditName")->text(), "Web typed");
        QVERIFY(actions->isVisible());

        QTest::mouseClick(child<QPushButton>(sheet, "workspaceEditSave"), Qt::LeftButton);
        QVERIFY(!h.dismissed(sheet.data()));
        QVERIFY2(error->text().contains(h.workspaceFile("broken")), qPrintable(error->text()));
        QVERIFY(actions->isVisible());
        // The long text is shown whole, the form above giving up the room.
        QTRY_VERIFY2(error->height() >= error->heightForWidth(error->width()),
                     qPrintable(QString("%1 < %2").arg(error->height()).arg(error->heightForWidth(error->width()))));
        // Saved after the height check passed, so the picture shows the whole error text.
        saveShot(&h.panel, "workspace-edit-held");
    }

    // A sheet takes the keyboard in its first text field as it shows, in either host: what is typed
    // at once lands there, with no click first. In the prompt editor that is the title, after the
    // two pickers.
    void theFirstFieldTakesTheKeyboard_data() {
        QTest::addColumn<QString>("sheetKind");
        QTest::addColumn<bool>("dialog");
        QTest::addColumn<QString>("field");
        // Four sheet kinds in each of the two hosts make eight rows.
        for (const bool dialog : {false, true}) {
            const QByteArray host = dialog ? " in a dialog" : " over the panel";
            QTest::newRow("New Prompt" + host) << "newPrompt" << dialog << "promptEditorTitle";
            QTest::newRow("Edit Prompt" + host) << "editPrompt" << dialog << "promptEditorTitle";
            QTest::newRow("New Workspace" + host) << "newWorkspace" << dialog << "workspaceEditorName";
            QTest::newRow("Edit Workspace" + host) << "editWorkspace" << dialog << "workspaceEditName";
        }
    }
    // The panel is made active first. The sheet's top-level window, the panel for the overlay and
    // the dialog otherwise, must then become active and focus must reach the expected field,
    // polled since focus can arrive after showing. Typing into the focus widget must append to
    // what the field held; the edit sheets start filled.
    void theFirstFieldTakesTheKeyboard() {
        QFETCH(QString, sheetKind);
        QFETCH(bool, dialog);
        QFETCH(QString, field);
        SheetHarness h;
        h.panel.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&h.panel));
        DialogSheetHost dialogHost(&h.panel);
        SheetHost& host = dialog ? static_cast<SheetHost&>(dialogHost) : h.host;
        QWidget* sheet = nullptr;
        if (sheetKind == "newPrompt") {
            sheet = new PromptEditorSheet(*h.store, h.languages, host, {}, "web", std::nullopt);
        } else if (sheetKind == "editPrompt") {
            sheet = new PromptEditorSheet(*h.store, h.languages, host, {}, "web", h.workspace("web")->prompts.first());
        } else if (sheetKind == "newWorkspace") {
            sheet = new WorkspaceEditorSheet(*h.store, host, PromptStoreFileHarness::contextFor(AgentType::cursor));
        } else {
            sheet = new WorkspaceEditSheet(*h.store, host, *h.workspace("web"));
        }
        host.present(sheet);
        QVERIFY(QTest::qWaitForWindowActive(sheet->window()));
        auto* expected = child<QLineEdit>(sheet, field.toLatin1().constData());
        QTRY_COMPARE(QApplication::focusWidget(), expected);
        const QString before = expected->text();
        QTest::keyClicks(QApplication::focusWidget(), "Typed");
        QCOMPARE(expected->text(), before + "Typed");
        // Closes the sheet in whichever host showed it.
        host.dismiss(sheet);
    }

    // An edit refused because the file changed on disk keeps the form: Reload from Disk takes the
    // library as the disk has it and leaves the edit in place, and Save then writes the edit into
    // the file as it is now, keeping the other writer's change.
    void reloadFromDiskKeepsThePromptEdit() {
        // A rewrite adding prompt c makes the edit's Save a conflict. Reload takes the disk's
        // library but keeps the typed title and shows the keeps-the-edit notice instead of the
        // error; Save then writes a file with three prompts, the first with the new title and c
        // still last.
        SheetHarness h;
        QPointer<PromptEditorSheet> sheet = h.present(
            new PromptEditorSheet(*h.store, h.languages, h.host, {}, "web", h.workspace("web")->prompts.first()));
        auto* actions = child<QWidget>(sheet, "promptEditorConflictActions");
        QVERIFY(!actions->isVisible());
        auto* title = child<QLineEdit>(sheet, "promptEditorTitle");
        // selectAll makes the typing replace the title instead of appending to it.
        title->selectAll();
        QTest::keyClicks(title, "Edited title");
        h.writeWorkspaceFile("web", "Web", {"a", "b", "c"}, {"/home/dev/web"});
        QTest::mouseClick(child<QPushButton>(sheet, "promptEditorSave"), Qt::LeftButton);
        QVERIFY(!h.dismissed(sheet.data()));
        QVERIFY(actions->isVisible());
        QVERIFY(child<QLabel>(sheet, "promptEditorError")->isVisible());

        QTest::mouseClick(child<QPushButton>(sheet, "promptEditorReload"), Qt::LeftButton);
        QVERIFY(!child<QPushButton>(sheet, "promptEditorSave")->isEnabled());
        h.finishLatestFromHome();
        QTRY_VERIFY(!sheet->model().isReloading());
        QCOMPARE(title->text(), "Edited title");
        QVERIFY(!actions->isVisible());
        QVERIFY(!child<QLabel>(sheet, "promptEditorError")->isVisible());
        QCOMPARE(child<QLabel>(sheet, "promptEditorNotice")->text(), text("prompt.editor.reloaded.keeps.edit"));
        QTest::mouseClick(child<QPushButton>(sheet, "promptEditorSave"), Qt::LeftButton);
        QVERIFY(h.dismissed(sheet.data()));

        h.loadHome();
        const PromptWorkspace* web = h.workspace("web");
        QCOMPARE(web->prompts.size(), 3);
        QCOMPARE(web->prompts.first().title, "Edited title");
        QCOMPARE(web->prompts.last().id, "c");
    }

    // Save as New Workspace keeps the edit in a copy of the workspace as the sheet last saw it (the
    // edited prompt in its place, a new or vanished one at the end) and leaves the changed file
    // alone; also when a reload found the file gone, or found it without the edited prompt.
    void saveAsNewWorkspaceKeepsThePromptEdit_data() {
        // Expected copies: editing a and the file changed gives the edit in a's place then b,
        // without the x added on disk; a new prompt goes at the end; a deleted file keeps the last
        // seen list; when the reload finds only b, the vanished edited prompt goes after it.
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("diskChange");
        QTest::addColumn<QString>("reloadError");
        QTest::addColumn<QStringList>("copiedTitles");
        QTest::newRow("edit, file changed") << true << "changed"
                                            << "" << QStringList{"Kept edit", "Title b"};
        QTest::newRow("new prompt, file changed") << false << "changed"
                                                  << "" << QStringList{"Title a", "Title b", "Kept edit"};
        QTest::newRow("edit, file deleted, reloaded")
            << true << "deleted"
            << "error.workspace.save.deleted" << QStringList{"Kept edit", "Title b"};
        QTest::newRow("edit, prompt gone, reloaded")
            << true << "promptGone"
            << "prompt.editor.reloaded.prompt.gone" << QStringList{"Title b", "Kept edit"};
    }
    // reloadError names the key of the message a reload must show; an empty value means no reload
    // is done before Save as New Workspace.
    void saveAsNewWorkspaceKeepsThePromptEdit() {
        QFETCH(bool, editing);
        QFETCH(QString, diskChange);
        QFETCH(QString, reloadError);
        QFETCH(QStringList, copiedTitles);
        SheetHarness h;
        const std::optional<PromptItem> edited =
            editing ? std::optional<PromptItem>(h.workspace("web")->prompts.first()) : std::nullopt;
        QPointer<PromptEditorSheet> sheet =
            h.present(new PromptEditorSheet(*h.store, h.languages, h.host, {}, "web", edited));
        auto* title = child<QLineEdit>(sheet, "promptEditorTitle");
        title->selectAll();
        QTest::keyClicks(title, "Kept edit");
        if (!editing) {
            QTest::keyClicks(child<QPlainTextEdit>(sheet, "promptEditorBody"), "Kept body");
        }
        // Either the file is removed, or it is rewritten with only b ("promptGone") or with a, b
        // and a new x.
        if (diskChange == "deleted") {
            QVERIFY(QFile::remove(h.workspaceFile("web")));
        } else {
            h.writeWorkspaceFile("web", "Web",
                                 diskChange == "promptGone" ? QStringList{"b"} : QStringList{"a", "b", "x"},
                                 {"/home/dev/web"});
        }
        // The disk file as it is before saving, compared at the end to show Save as New Workspace
        // left it untouched.
        const QByteArray onDisk = h.env.readFile(".orris-hollows/workspaces/web.yaml");
        QTest::mouseClick(child<QPushButton>(sheet, "promptEditorSave"), Qt::LeftButton);
        auto* actions = child<QWidget>(sheet, "promptEditorConflictActions");
        QVERIFY(actions->isVisible());
        if (!reloadError.isEmpty()) {
            QTest::mouseClick(child<QPushButton>(sheet, "promptEditorReload"), Qt::LeftButton);
            h.finishLatestFromHome();
            QTRY_VERIFY(!sheet->model().isReloading());
            // Only the localized text before its first "%@" is compared, as what follows is filled
            // in when shown; with no "%@", section returns the whole text.
            QVERIFY2(
                child<QLabel>(sheet, "promptEditorError")->text().startsWith(text(reloadError).section("%@", 0, 0)),
                qPrintable(child<QLabel>(sheet, "promptEditorError")->text()));
            QCOMPARE(title->text(), "Kept edit");
            // A Save the file still cannot take keeps the ways out.
            QTest::mouseClick(child<QPushButton>(sheet, "promptEditorSave"), Qt::LeftButton);
            QVERIFY(!h.dismissed(sheet.data()));
            QVERIFY(actions->isVisible());
        }

        QTest::mouseClick(child<QPushButton>(sheet, "promptEditorSaveAsNew"), Qt::LeftButton);
        QVERIFY(h.dismissed(sheet.data()));
        h.loadHome();
        // A deleted file's name is free again: the copy may take it.
        const QString copyID = diskChange == "deleted" ? "web" : "web-2";
        if (diskChange != "deleted") {
            QCOMPARE(h.env.readFile(".orris-hollows/workspaces/web.yaml"), onDisk);
        }
        // A deleted file leaves only the copy in the store; otherwise the original and the copy.
        QCOMPARE(h.store->workspaces().size(), diskChange == "deleted" ? 1 : 2);
        const PromptWorkspace* copy = h.workspace(copyID);
        // On failure the message shows the id of the store's last workspace.
        QVERIFY2(copy != nullptr, qPrintable(h.store->workspaces().last().id));
        QCOMPARE(copy->name, "Web");
        QCOMPARE(copy->matchPaths, QStringList{"/home/dev/web"});
        QStringList titles;
        for (const PromptItem& prompt : copy->prompts) {
            titles << prompt.title.toString();
        }
        // The workspace as the sheet last saw it, with the edit in it.
        QCOMPARE(titles, copiedTitles);
    }

    // What a sheet's field draws: the height of the ink of its text, in pixels.
    static int inkHeight(QWidget* field) {
        const QImage image = field->grab().toImage();
        int top = -1;
        int bottom = -1;
        for (int y = 3; y < image.height() - 3; ++y) {
            for (int x = 6; x < image.width() - 30; ++x) {
                if (qGray(image.pixel(x, y)) > 150) {
                    // Only the first ink row sets top, each later one moves bottom down, and the
                    // break stops the row after its first bright pixel, since one is enough.
                    top = top < 0 ? y : top;
                    bottom = y;
                    break;
                }
            }
        }
        return top < 0 ? 0 : bottom - top + 1;
    }

    void everyTextFollowsTheTextSize_data() {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<bool>("dialog");
        QTest::newRow("new prompt, overlay") << "promptEditor" << false;
        QTest::newRow("new prompt, dialog") << "promptEditor" << true;
        QTest::newRow("edit workspace, dialog") << "workspaceEdit" << true;
        QTest::newRow("new workspace, overlay") << "workspaceEditor" << false;
    }
    // At Large a line of text in a field, a picker and the buttons of a sheet is taller than at
    // System, whichever way the sheet is shown.
    void everyTextFollowsTheTextSize() {
        QFETCH(QString, sheet);
        QFETCH(bool, dialog);
        struct Measure {
            QHash<QString, int> fonts;
            int ink = 0;
            QStringList squeezed;
        };
        // Stores the size under the panel text size key and applies it to the panel before the
        // sheet is built, so the sheet picks it up whichever host shows it.
        const auto measure = [&](PromptPanelTextSize size) {
            SheetHarness h;
            h.env.defaults()->setString(QStringLiteral("OrrisHollows.panelTextSize.v1"),
                                        PromptPanelTextSizes::rawValue(size));
            applyInterfaceTextSize(&h.panel, size);
            DialogSheetHost dialogHost(&h.panel, &h.panel);
            SheetHost& host = dialog ? static_cast<SheetHost&>(dialogHost) : h.host;
            QWidget* made = nullptr;
            QStringList names;
            QString field;
            if (sheet == "promptEditor") {
                made = new PromptEditorSheet(*h.store, h.languages, host, {}, "web", std::nullopt);
                names = {"promptEditorTitle",         "promptEditorWorkspacePicker", "promptEditorAgentPicker",
                         "promptEditorBody",          "promptEditorCancel",          "promptEditorSave",
                         "shortcutRecordButton",      "shortcutRecorderMessage",     "promptEditorHeading",
                         "promptEditorTitleFieldHelp"};
                field = "promptEditorTitle";
            } else if (sheet == "workspaceEdit") {
                made = new WorkspaceEditSheet(*h.store, host, *h.workspace("web"));
                names = {"workspaceEditName",        "workspaceEditNameLabel", "workspaceEditFilePath",
                         "workspaceEditCancel",      "workspaceEditSave",      "workspaceEditHeading",
                         "workspaceEditAgent_cursor"};
                field = "workspaceEditName";
            } else {
                made = new WorkspaceEditorSheet(*h.store, host, PromptStoreFileHarness::contextFor(AgentType::cursor));
                names = {"workspaceEditorName", "workspaceEditorCreate", "workspaceEditorAgent_cursor"};
                field = "workspaceEditorName";
            }
            host.present(made);
            auto* line = child<QLineEdit>(made, qPrintable(field));
            // The same text at both sizes, so the two ink heights come from the same characters.
            line->setText(QStringLiteral("Shop"));
            Measure m;
            for (const QString& name : names) {
                m.fonts.insert(name, QFontInfo(child<QWidget>(made, qPrintable(name))->font()).pixelSize());
            }
            m.ink = inkHeight(line);
            // No row of the form is squeezed below its line of text.
            QApplication::processEvents();
            // processEvents above lets the layout run first, so each box's height is its laid-out
            // height and not its initial one.
            for (QCheckBox* box : made->findChildren<QCheckBox*>()) {
                if (box->height() < QFontMetrics(box->font()).height()) {
                    m.squeezed << box->objectName();
                }
            }
            // The sheet is closed before the harness and the dialog host go out of scope.
            host.dismiss(made);
            return m;
        };
        const Measure system = measure(PromptPanelTextSize::system);
        const Measure large = measure(PromptPanelTextSize::large);
        // Every named widget must be strictly larger at Large; the message names the widget with
        // both sizes, e.g. "promptEditorSave: 13 px at System, 16 at Large".
        for (auto font = system.fonts.cbegin(); font != system.fonts.cend(); ++font) {
            QVERIFY2(large.fonts.value(font.key()) > font.value(),
                     qPrintable(QStringLiteral("%1: %2 px at System, %3 at Large")
                                    .arg(font.key())
                                    .arg(font.value())
                                    .arg(large.fonts.value(font.key()))));
        }
        QVERIFY2(system.squeezed.isEmpty() && large.squeezed.isEmpty(),
                 qPrintable((system.squeezed + large.squeezed).join(", ")));
        // The field's drawn text must also be taller, not only its font size.
        QVERIFY2(large.ink > system.ink,
                 qPrintable(QStringLiteral("the field's text is %1 px high at System, %2 at Large")
                                .arg(system.ink)
                                .arg(large.ink)));
    }

    // The questions before a delete or clearing the usage records: the window's dialog and the
    // panel's own sheet take the text size of the view that asks.
    void confirmationsFollowTheTextSize() {
        // confirm blocks in a modal loop, during which the zero-delay timer fires: it checks that
        // the active modal widget is the confirmation dialog, records its font sizes and clicks
        // Cancel, so confirm returns false and "cancelled" is 1. The panel's own ConfirmationSheet
        // is then measured in an overlay host over a second panel at the same size.
        const auto measure = [](PromptPanelTextSize size) {
            QWidget window;
            auto* view = new QWidget(&window);
            applyInterfaceTextSize(view, size);
            window.show();
            QHash<QString, int> pixels;
            QTimer::singleShot(0, [&] {
                QWidget* box = QApplication::activeModalWidget();
                QVERIFY(box != nullptr && box->objectName() == QStringLiteral("confirmationDialog"));
                pixels.insert("dialog text",
                              QFontInfo(box->findChild<QLabel*>("confirmationMessage")->font()).pixelSize());
                QPushButton* cancel = box->findChild<QPushButton*>("confirmationCancel");
                pixels.insert("dialog button", QFontInfo(cancel->font()).pixelSize());
                cancel->click();
            });
            SheetConfirmer confirmer;
            const bool confirmed = confirmer.confirm(view, "Delete this prompt?", "Review", "Delete", "Cancel", true);
            pixels.insert("cancelled", confirmed ? 0 : 1);

            QWidget panel;
            panel.resize(600, 640);
            applyInterfaceTextSize(&panel, size);
            OverlaySheetHost host(&panel);
            auto* sheet = new ConfirmationSheet("Delete this prompt?", "Review", "Delete", "Cancel", {}, {});
            host.present(sheet);
            pixels.insert("sheet title", QFontInfo(child<QLabel>(sheet, "confirmationTitle")->font()).pixelSize());
            pixels.insert("sheet text", QFontInfo(child<QLabel>(sheet, "confirmationMessage")->font()).pixelSize());
            pixels.insert("sheet button",
                          QFontInfo(child<QPushButton>(sheet, "confirmationCancel")->font()).pixelSize());
            host.dismiss(sheet);
            return pixels;
        };
        const QHash<QString, int> system = measure(PromptPanelTextSize::system);
        const QHash<QString, int> large = measure(PromptPanelTextSize::large);
        // Both runs must have ended through the Cancel click, so the dialog sizes were really
        // taken.
        QCOMPARE(system.value("cancelled"), 1);
        QCOMPARE(large.value("cancelled"), 1);
        for (const char* key : {"dialog text", "dialog button", "sheet title", "sheet text", "sheet button"}) {
            QVERIFY2(large.value(key) > system.value(key), qPrintable(QStringLiteral("%1: %2 px at System, %3 at Large")
                                                                          .arg(key)
                                                                          .arg(system.value(key))
                                                                          .arg(large.value(key))));
        }
    }

    void screenshots_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::newRow("english") << AppLanguage::english;
        QTest::newRow("chinese") << AppLanguage::zhHans;
    }
    // Skipped unless the screenshot folder is set, since it only makes pictures. Each block builds
    // one sheet in a chosen state, saves it and closes it before the next.
    void screenshots() {
        QFETCH(AppLanguage, language);
        if (qEnvironmentVariableIsEmpty("ORRIS_SCREENSHOT_DIR")) {
            QSKIP("ORRIS_SCREENSHOT_DIR is not set");
        }
        g_language = language;
        SheetHarness h;
        // A workspace with a long name and one prompt, to show how long text fits in the pickers.
        h.writeWorkspaceFile("long", "A workspace with a rather long name that keeps going on and on", {"x"});
        h.loadHome();
        {
            auto* sheet = h.present(new PromptEditorSheet(*h.store, h.languages, h.host, {}, "long", std::nullopt));
            QTest::keyClicks(child<QLineEdit>(sheet, "promptEditorTitle"),
                             "A very long prompt title to see how it fits");
            child<QPlainTextEdit>(sheet, "promptEditorBody")->setPlainText("Line one\nLine two {{ name | default }}");
            saveShot(&h.panel, "prompt-editor-new");
            // Saving through the model leaves the sheet open, so the host closes it on the next
            // line.
            QVERIFY(sheet->model().save());
            h.host.dismiss(sheet);
        }
        {
            auto* sheet =
                h.present(new PromptEditorSheet(*h.store, h.languages, h.host, {}, "project-x", std::nullopt));
            QTest::keyClicks(child<QLineEdit>(sheet, "promptEditorTitle"), "Title");
            QTest::keyClicks(child<QPlainTextEdit>(sheet, "promptEditorBody"), "Body");
            // submit on a missing workspace leaves the sheet with its error, which the shot shows.
            sheet->submit();
            saveShot(&h.panel, "prompt-editor-error");
            h.host.dismiss(sheet);
        }
        {
            const PromptItem edited = h.workspace("web")->prompts.first();
            auto* sheet = h.present(new PromptEditorSheet(*h.store, h.languages, h.host, {}, "web", edited));
            // The shortcut is set on the model directly, so the shot shows a recorded shortcut
            // without a key press.
            sheet->model().setShortcut(PromptKeyboardShortcut{40, ModifierFlags::command | ModifierFlags::option});
            saveShot(&h.panel, "prompt-editor-edit");
            h.host.dismiss(sheet);
        }
        {
            auto* sheet = h.present(
                new WorkspaceEditorSheet(*h.store, h.host, PromptStoreFileHarness::contextFor(AgentType::cursor)));
            QTest::keyClicks(child<QLineEdit>(sheet, "workspaceEditorName"), "Docs");
            saveShot(&h.panel, "workspace-editor");
            h.host.dismiss(sheet);
        }
        {
            auto* sheet = h.present(new WorkspaceEditSheet(*h.store, h.host, *h.workspace("long")));
            // Rewriting the file after the sheet opened makes the submit below a conflict.
            h.writeWorkspaceFile("long", "Changed", {"x", "y"});
            sheet->submit();
            saveShot(&h.panel, "workspace-edit-conflict");
            h.host.dismiss(sheet);
        }
        // An edit the disk refused, with its ways out, and the same edit kept over a reload: at the
        // system text size and at Large, where the form has the least room.
        for (const PromptPanelTextSize size : {PromptPanelTextSize::system, PromptPanelTextSize::large}) {
            // A fresh harness for each size, so both shots start from the same files.
            SheetHarness c;
            c.env.defaults()->setString(QStringLiteral("OrrisHollows.panelTextSize.v1"),
                                        PromptPanelTextSizes::rawValue(size));
            applyInterfaceTextSize(&c.panel, size);
            auto* sheet = c.present(
                new PromptEditorSheet(*c.store, c.languages, c.host, {}, "web", c.workspace("web")->prompts.first()));
            child<QLineEdit>(sheet, "promptEditorTitle")->setText("Edited title");
            // The title is set on the model as well as in the field before the conflict is made.
            sheet->model().setTitle("Edited title");
            c.writeWorkspaceFile("web", "Web", {"a", "b", "c"});
            sheet->submit();
            const QString suffix = size == PromptPanelTextSize::large ? "-large" : "";
            saveShot(&c.panel, "prompt-editor-conflict" + suffix);
            // The reload is started on the model directly and then finished with
            // finishLatestFromHome.
            sheet->model().reloadDiskVersion();
            c.finishLatestFromHome();
            QTRY_VERIFY(!sheet->model().isReloading());
            QTest::qWait(30); // the form takes back the room of the ways out
            saveShot(&c.panel, "prompt-editor-reloaded" + suffix);
            c.host.dismiss(sheet);
        }
    }
};

// QTEST_MAIN creates the QApplication and runs each private slot; the moc include supplies the
// Q_OBJECT code for a class defined in a .cpp file.
QTEST_MAIN(EditingSheetsTest)
#include "tst_editingsheets.moc"
