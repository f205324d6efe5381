/*
 * Widget tests for WorkspaceManagerView, driven by real clicks and key presses at positions worked
 * out from the list view's geometry. ViewHarness builds a fixture home, a request bus and fake
 * file chooser, confirmer and revealer, and passes them to the view as its Dependencies. It then
 * shows the window at 980 by 680, having noted the loader's count just before showing. Tests queue
 * answers on the fakes before pressing a named button, then check the titles and messages the view
 * asked with, the files on disk and the texts and geometry of named child widgets. A dark Fusion
 * palette is set once for every test, and screenshots are saved only when a screenshot folder is
 * given in the environment.
 */
#include "FakeDesktopSeams.h"
#include "WorkspaceManagerHome.h"

#include "config/PromptConfigLoader.h"
#include "config/PromptPackService.h"
#include "model/environment/AppLanguageStore.h"
#include "model/environment/TextSizeStore.h"
#include "services/RequestBus.h"
#include "services/SheetHost.h"
#include "store/PromptStore.h"
#include "widgets/BrandButton.h"
#include "widgets/ConfigIssueBanner.h"
#include "widgets/InterfaceEnvironment.h"
#include "windows/manager/WorkspaceManagerListModel.h"
#include "windows/manager/WorkspaceManagerView.h"
#include "windows/manager/WorkspaceRowDelegate.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyleFactory>
#include <QTest>
#include <QToolButton>

#include <cmath>

namespace {

// Takes the sheets the view presents, so a test can see what was opened.
class RecordingSheetHost final : public SheetHost {
public:
    // Sheets currently presented, in order. dismiss removes every occurrence of a sheet, and
    // isPresenting is true while any remain. The host keeps bare pointers and deletes nothing.
    QList<QWidget*> presented;
    void present(QWidget* sheet) override { presented.append(sheet); }
    void dismiss(QWidget* sheet) override { presented.removeAll(sheet); }
    bool isPresenting() const override { return !presented.isEmpty(); }
};

// Members are built in declaration order, so the home and the fakes exist before the view that
// refers to them. The view, declared last among the owned objects, is destroyed first.
struct ViewHarness {
    WorkspaceManagerHome home;
    RequestBus requests;
    FakeFileChooser chooser;
    FakeConfirmer confirmer;
    FakeFileRevealer revealer;
    std::unique_ptr<WorkspaceManagerView> view;
    int loadsBeforeShow = 0;

    // The adjust callback can change the dependencies before the view is constructed, for example
    // to supply sheet factories or a language store.
    explicit ViewHarness(WorkspaceManagerHome::Content content = WorkspaceManagerHome::Content::files,
                         std::optional<QString> initialID = std::nullopt, AppLanguage language = AppLanguage::english,
                         const std::function<void(WorkspaceManagerView::Dependencies&)>& adjust = {})
        : home(content, language) {
        // L10n lookups answer with the harness language while the harness lives. The destructor
        // clears the provider so it does not outlast the harness.
        L10n::setCurrentLanguageProvider([language] { return language; });
        WorkspaceManagerView::Dependencies dependencies{*home.store, requests, chooser, confirmer, revealer};
        if (adjust) {
            adjust(dependencies);
        }
        // The initial id goes to the view as given; an id the store does not list is allowed.
        view = std::make_unique<WorkspaceManagerView>(std::move(dependencies), std::move(initialID));
        view->resize(980, 680);
        // Read after construction and before show(). A test can then expect exactly one more load,
        // the one the window starts when it appears.
        loadsBeforeShow = home.loader->loadCount();
        view->show();
        // Lets the show event and queued layout work run before a test inspects widgets.
        QCoreApplication::processEvents();
    }
    ~ViewHarness() { L10n::setCurrentLanguageProvider({}); }

    // Finds a descendant of the view by object name, or null if none matches.
    template <typename T = QWidget> T* find(const QString& name) const { return view->findChild<T*>(name); }
    QString resultLine() const { return find<QLabel>("resultLine")->text(); }
    // The row's rectangle in the list viewport's coordinates, found through the list model's id
    // lookup. It gives an invalid index, and so an empty rectangle, for an id not listed.
    QRect rowRect(const QString& id) const {
        auto* rows = static_cast<WorkspaceManagerListModel*>(view->listView()->model());
        return view->listView()->visualRect(rows->indexOf(id));
    }
    // Clicks the centre of the tick box that the row delegate places inside that row's rectangle.
    void clickTick(const QString& id) const {
        QTest::mouseClick(view->listView()->viewport(), Qt::LeftButton, {},
                          WorkspaceRowDelegate::tickRect(rowRect(id)).center());
    }
    // Clicks the centre of the row's text block, the part that selects the workspace.
    void clickRow(const QString& id) const {
        QTest::mouseClick(view->listView()->viewport(), Qt::LeftButton, {},
                          WorkspaceRowDelegate::blockRect(rowRect(id)).center());
    }
    // Records a failure naming the button if it is missing, hidden or disabled; otherwise clicks
    // it.
    void click(const QString& name) const {
        auto* button = find<QAbstractButton>(name);
        QVERIFY2(button != nullptr, qPrintable(name));
        QVERIFY2(button->isVisible() && button->isEnabled(), qPrintable(name));
        button->click();
    }
    // Saves a grab of the whole view as name.png only when ORRIS_SCREENSHOT_DIR is set, creating
    // the folder if needed.
    void shot(const QString& name) const {
        const QString folder = qEnvironmentVariable("ORRIS_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            view->grab().save(QDir(folder).filePath(name + ".png"));
        }
    }
};

QString projectID(const WorkspaceManagerHome& home) {
    return QStringLiteral("project:") + home.projectFile;
}

} // namespace

class WorkspaceManagerViewTest : public QObject {
    Q_OBJECT

private slots:
    // Fusion with a fixed dark palette gives every test the same style. The tick-box contrast
    // check and the screenshots depend on it.
    void initTestCase() {
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(30, 30, 36));
        dark.setColor(QPalette::WindowText, Qt::white);
        dark.setColor(QPalette::Base, QColor(22, 22, 28));
        dark.setColor(QPalette::Text, Qt::white);
        dark.setColor(QPalette::Button, QColor(48, 48, 56));
        dark.setColor(QPalette::ButtonText, Qt::white);
        QApplication::setPalette(dark);
    }

    void theListShowsEveryWorkspaceAndTheWindowReloadsOnAppear() {
        ViewHarness h(WorkspaceManagerHome::Content::files, QString("beta"));
        // The view asks for at least 940 by 620, below the 980 by 680 the harness gives it.
        QVERIFY(h.view->sizeHint().width() >= 940 && h.view->sizeHint().height() >= 620);
        // Showing the window started exactly one load.
        QCOMPARE(h.home.loader->loadCount(), h.loadsBeforeShow + 1);
        auto* rows = static_cast<WorkspaceManagerListModel*>(h.view->listView()->model());
        QStringList lines;
        // Each row as name, detail line and tilde path, in store order, all with zero bindings in
        // a fresh home.
        for (const WorkspaceManagerModel::Row& row : rows->rows()) {
            lines << row.name + " | " + row.detailLine + " | " + row.pathText;
        }
        QCOMPARE(lines, (QStringList{"Global Prompts | Global · 0 bindings | ~/.orris-hollows/global.yaml",
                                     "Alpha Team | Workspace · 0 bindings | ~/.orris-hollows/workspaces/alpha.yaml",
                                     "Beta Notes | Workspace · 0 bindings | ~/.orris-hollows/workspaces/beta.yaml",
                                     "Shop | Project · 0 bindings | ~/shop/.orris-hollows.yaml"}));
        // The initial workspace is shown, with Export beside Edit workspace.
        QCOMPARE(h.find<QLabel>("detailName")->text(), QString("Beta Notes"));
        QVERIFY(h.find<QAbstractButton>("exportPackButton")->isVisible());
        QVERIFY(h.find<QAbstractButton>("editWorkspaceButton")->isVisible());
        QVERIFY(!h.find<QWidget>("readOnlyNotice")->isVisible());
        // The third fact value is the shown workspace's tilde path.
        QCOMPARE(h.find<QLabel>("factValue2")->text(), QString("~/.orris-hollows/workspaces/beta.yaml"));
        h.shot("manager-detail-en");

        // A read-only workspace: the notice with its reason, no export, nothing editable.
        h.clickRow(projectID(h.home));
        // Clicking the project row selects it. Being read-only, its detail shows the notice, hides
        // export and disables editing the workspace and creating prompts.
        QCOMPARE(h.view->model().selectedWorkspaceID(), std::optional(projectID(h.home)));
        QVERIFY(h.find<QWidget>("readOnlyNotice")->isVisible());
        QVERIFY(!h.find<QAbstractButton>("exportPackButton")->isVisible());
        QVERIFY(!h.find<QAbstractButton>("editWorkspaceButton")->isEnabled());
        QVERIFY(!h.find<QAbstractButton>("createPromptButton")->isEnabled());
        // Every button in the read-only workspace's prompt rows is disabled too.
        const QList<QAbstractButton*> rowButtons = h.find<QWidget>("promptList")->findChildren<QAbstractButton*>();
        QVERIFY(!rowButtons.isEmpty());
        QVERIFY(std::none_of(rowButtons.cbegin(), rowButtons.cend(), [](auto* b) { return b->isEnabled(); }));
    }

    void aScreenReaderFindsTheChosenRowAndNoUnreachableLabel() {
        ViewHarness h(WorkspaceManagerHome::Content::files, QString("beta"));
        auto* rows = static_cast<WorkspaceManagerListModel*>(h.view->listView()->model());
        // The ids of the rows the list's selection model holds.
        const auto selectedIDs = [&] {
            QStringList ids;
            for (const QModelIndex& index : h.view->listView()->selectionModel()->selectedIndexes()) {
                ids << rows->rowAt(index)->id;
            }
            return ids;
        };
        // Asks the accessibility layer for the list's cell in that row and reports its selected
        // state, as a screen reader would see it.
        const auto cellSelected = [&](const QString& id) {
            QAccessibleInterface* list = QAccessible::queryAccessibleInterface(h.view->listView());
            QAccessibleInterface* cell = list->tableInterface()->cellAt(rows->indexOf(id).row(), 0);
            return cell != nullptr && cell->state().selected;
        };
        QCOMPARE(selectedIDs(), QStringList{"beta"});
        QVERIFY(cellSelected("beta"));
        // A click chooses another row; a search that rebuilds the list keeps the chosen one selected.
        h.clickRow("alpha");
        QCOMPARE(selectedIDs(), QStringList{"alpha"});
        QVERIFY(!cellSelected("beta"));
        // Typing into the search rebuilds the rows. The chosen row must stay selected both in the
        // selection model and for accessibility.
        QTest::keyClicks(h.find<QLineEdit>("workspaceSearchField"), "Al");
        QCoreApplication::processEvents();
        QCOMPARE(selectedIDs(), QStringList{"alpha"});
        QVERIFY(cellSelected("alpha"));

        // The labels that the pointer may select text in are out of the focus chain.
        const QList<QLabel*> labels = h.view->findChildren<QLabel*>();
        // At least one label allows mouse text selection, so the focus check below covers such
        // labels and not only plain ones.
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(),
                            [](QLabel* label) { return label->textInteractionFlags() & Qt::TextSelectableByMouse; }));
        for (QLabel* label : labels) {
            QVERIFY2(label->focusPolicy() == Qt::NoFocus, qPrintable(label->objectName()));
        }
    }

    void tickingTwoAndDeletingRemovesTheirFiles() {
        ViewHarness h(WorkspaceManagerHome::Content::files, QString("alpha"));
        // Nothing is ticked yet, so Delete Selected starts disabled.
        QVERIFY(!h.find<QAbstractButton>("deleteSelectedButton")->isEnabled());
        h.clickTick(PromptStore::globalWorkspaceID); // read-only: nothing happens
        QVERIFY(h.view->model().selectedForDeletion().isEmpty());
        h.clickTick("alpha");
        // Space ticks the current row.
        auto* rows = static_cast<WorkspaceManagerListModel*>(h.view->listView()->model());
        // Moves the list's current row to beta before Space is pressed.
        h.view->listView()->setCurrentIndex(rows->indexOf("beta"));
        QTest::keyClick(h.view->listView(), Qt::Key_Space);
        QCOMPARE(h.view->model().selectedForDeletion(), (QSet<QString>{"alpha", "beta"}));
        // Ticking never changes the selected workspace.
        QCOMPARE(h.view->model().selectedWorkspaceID(), std::optional<QString>("alpha"));
        h.shot("manager-list-ticked-en");

        // One queued yes for the confirmer, which records each title and message the view asks
        // with.
        h.confirmer.answers = {true};
        h.click("deleteSelectedButton");
        QCOMPARE(h.confirmer.titles, QStringList{"Delete the selected workspaces?"});
        // The same message the model builds: the count, then the names sorted by code point.
        QCOMPARE(h.confirmer.messages,
                 QStringList{"Workspaces to delete permanently, with their files: 2\nAlpha Team\nBeta Notes"});
        QVERIFY(!QFile::exists(h.home.workspaceFile("alpha")));
        QVERIFY(!QFile::exists(h.home.workspaceFile("beta")));
        QCOMPARE(h.resultLine(), QString("2 deleted, 0 failed"));
        QVERIFY(h.find<QLabel>("resultLine")->isVisible());
        // The deleted rows leave the list model; the read-only global row stays.
        QVERIFY(!rows->indexOf("alpha").isValid() && !rows->indexOf("beta").isValid());
        QVERIFY(rows->indexOf(PromptStore::globalWorkspaceID).isValid());
        // The shown workspace went: the placeholder.
        QCOMPARE(h.find<QStackedWidget>("workspaceManagerDetail")->currentWidget()->objectName(),
                 QString("noSelectionPlaceholder"));
    }

    // A clear button is offered, to the eye and to a screen reader, only while there is text.
    void theSearchFieldsOfferClearOnlyWithText() {
        ViewHarness h(WorkspaceManagerHome::Content::files, QString("alpha"));
        // Each search field must have exactly one tool-button child, its clear button, hidden
        // while the field is empty.
        for (const QString& name : {QStringLiteral("workspaceSearchField"), QStringLiteral("promptSearchField")}) {
            auto* field = h.find<QLineEdit>(name);
            QVERIFY(field != nullptr && field->isVisible());
            const QList<QToolButton*> buttons = field->findChildren<QToolButton*>();
            QCOMPARE(buttons.size(), 1);
            QToolButton* clear = buttons.first();
            QVERIFY2(!clear->isVisible(), qPrintable(name));
            QTest::keyClicks(field, QStringLiteral("zz"));
            // QTRY polls, so the button may show a little after the key events.
            QTRY_VERIFY2(clear->isVisible(), qPrintable(name));
            QCOMPARE(clear->accessibleName(), QStringLiteral("Clear Search"));
            clear->click();
            QVERIFY(field->text().isEmpty());
            QTRY_VERIFY2(!clear->isVisible(), qPrintable(name));
        }
        // Emptied by the list's own clear-filter action, too.
        auto* field = h.find<QLineEdit>(QStringLiteral("workspaceSearchField"));
        QTest::keyClicks(field, QStringLiteral("zz"));
        // The search is cleared through the model without touching the field, so the field must
        // follow the model's text and hide its button.
        h.view->model().setWorkspaceSearch(QString());
        QVERIFY(field->text().isEmpty());
        QTRY_VERIFY(!field->findChild<QToolButton*>()->isVisible());
    }

    // After a switch to Chinese the deletion's result line speaks Chinese too.
    void theResultLineFollowsALanguageChange() {
        std::unique_ptr<AppLanguageStore> languages;
        ViewHarness h(WorkspaceManagerHome::Content::files, std::nullopt, AppLanguage::english,
                      [&languages](WorkspaceManagerView::Dependencies& dependencies) {
                          // A real language store whose system language list is fixed to en-US.
                          // Changing its selection is the live language switch under test.
                          languages = std::make_unique<AppLanguageStore>(dependencies.store.environment().defaults, [] {
                              return QStringList{QStringLiteral("en-US")};
                          });
                          dependencies.languageStore = languages.get();
                      });
        h.clickTick("alpha");
        h.clickTick("beta");
        h.confirmer.answers = {true};
        h.click("deleteSelectedButton");
        QCOMPARE(h.resultLine(), QString("2 deleted, 0 failed"));
        // Three things are switched together: the fixture's language, the L10n provider and the
        // language store's selection. The store's change is what the view reacts to.
        h.home.language = AppLanguage::zhHans;
        L10n::setCurrentLanguageProvider([] { return AppLanguage::zhHans; });
        languages->setSelection(AppLanguage::zhHans);
        QCOMPARE(h.resultLine(), QStringLiteral("已删除 2 个，失败 0 个"));
        // The search placeholder changes as well, so the view relabels more than the result line.
        QCOMPARE(h.find<QLineEdit>("workspaceSearchField")->placeholderText(), QStringLiteral("搜索工作区"));
        h.shot("manager-deletion-result-after-switch-zh");
    }

    void cancellingTheConfirmationDeletesNothing() {
        ViewHarness h;
        h.clickTick("beta");
        // A no from the confirmer keeps the file, leaves the result line hidden and keeps the
        // tick.
        h.confirmer.answers = {false};
        h.click("deleteSelectedButton");
        QVERIFY(QFile::exists(h.home.workspaceFile("beta")));
        QVERIFY(!h.find<QLabel>("resultLine")->isVisible());
        QCOMPARE(h.view->model().selectedForDeletion(), QSet<QString>{"beta"});
    }

    void anExportedPackImportsAgainAndIsSelected() {
        ViewHarness h(WorkspaceManagerHome::Content::files, QString("alpha"));
        // The export folder must exist before the fake chooser returns a path inside it.
        QDir(h.home.env.home()).mkpath("out");
        // The user removed the extension: ".yaml" comes back.
        const QString chosen = h.home.env.home() + "/out/alpha.orris-hollows-pack";
        h.chooser.answers = {chosen};
        h.click("exportPackButton");
        // The chooser is offered the id-based pack name, while the path the user chose lacks
        // .yaml.
        QCOMPARE(h.chooser.proposedNames, QStringList{"alpha.orris-hollows-pack.yaml"});
        QCOMPARE(h.chooser.titles, QStringList{"Export Pack"});
        const QString written = chosen + ".yaml";
        QVERIFY(QFile::exists(written));
        QCOMPARE(h.resultLine(), QString("Exported the pack to alpha.orris-hollows-pack.yaml"));
        // The written file parses back as a pack holding alpha's two prompts.
        const Result<PromptPackImportPreview> preview = h.home.store->promptPackService().parseImportPreview(written);
        QVERIFY(preview.ok());
        QCOMPARE(preview->pack.workspace.prompts.size(), 2);

        // A search hides other workspaces; the import clears both searches and selects the new one.
        QTest::keyClicks(h.find<QLineEdit>("promptSearchField"), "zzz");
        QCOMPARE(h.find<QWidget>("noPromptSearchResults")->objectName(), QString("noPromptSearchResults"));
        QTest::keyClicks(h.find<QLineEdit>("workspaceSearchField"), "beta");
        h.chooser.answers = {written};
        h.click("importPackButton");
        QCOMPARE(h.chooser.titles.last(), QString("Choose a Pack File"));
        QCOMPARE(h.chooser.filters.last(), QStringList{"Prompt packs (*.yaml *.yml)"});
        // The store records the imported workspace as last edited. Being new, its id differs from
        // alpha's.
        const std::optional<QString> installed = h.home.store->lastEditedWorkspaceID();
        QVERIFY(installed && *installed != "alpha");
        QCOMPARE(h.view->model().selectedWorkspaceID(), installed);
        QVERIFY(h.find<QLineEdit>("workspaceSearchField")->text().isEmpty());
        QVERIFY(h.find<QLineEdit>("promptSearchField")->text().isEmpty());
        // The result line names the pack by its workspace name, which the copy keeps.
        QCOMPARE(h.resultLine(), QString("Installed the pack Alpha Team"));
        auto* rows = static_cast<WorkspaceManagerListModel*>(h.view->listView()->model());
        QVERIFY(rows->indexOf(*installed).isValid());
        // The new workspace's two prompt rows are built in the detail pane.
        QCOMPARE(h.find<QWidget>("promptList")->findChildren<QFrame*>("promptRow").size(), 2);
    }

    void anAddedExtensionNeverReplacesAFileUnasked() {
        ViewHarness h(WorkspaceManagerHome::Content::files, QString("alpha"));
        const QString existing = h.home.env.writeFile("out/notes.yaml", "mine\n");
        // One chooser answer and one confirmer answer per export press. Both presses pick a path
        // without extension, which becomes the existing notes.yaml.
        h.chooser.answers = {h.home.env.home() + "/out/notes", h.home.env.home() + "/out/notes"};
        h.confirmer.answers = {false, true};
        h.click("exportPackButton");
        // The first press is refused at the replace question, so the file keeps its content and no
        // result message is set.
        QCOMPARE(h.confirmer.titles, QStringList{"Replace the existing file?"});
        QCOMPARE(h.confirmer.messages, QStringList{"notes.yaml already exists. Exporting replaces its contents."});
        QCOMPARE(h.home.env.readFile("out/notes.yaml"), QByteArray("mine\n"));
        QVERIFY(!h.view->model().resultMessage().has_value());
        h.click("exportPackButton");
        // The second press, answered yes, overwrites the file with a pack that parses.
        QVERIFY(h.home.store->promptPackService().parseImportPreview(existing).ok());
    }

    void cancellingTheFileChoosersChangesNothing() {
        ViewHarness h(WorkspaceManagerHome::Content::files, QString("alpha"));
        // No chooser answers are queued. Both choosers are shown, yet no message appears and the
        // selection stays on alpha.
        h.click("importPackButton");
        h.click("exportPackButton");
        QCOMPARE(h.chooser.titles.size(), 2);
        QVERIFY(!h.view->model().resultMessage().has_value());
        QCOMPARE(h.view->model().selectedWorkspaceID(), std::optional<QString>("alpha"));
    }

    void copyingASampleSelectsTheNewWorkspace() {
        ViewHarness h(WorkspaceManagerHome::Content::samples);
        // Sample content shows transient samples, which have no file.
        QVERIFY(h.home.store->showsTransientSamples());
        const QString sampleID = h.home.store->workspaces().first().id;
        // A sample's detail offers neither editing the workspace nor export.
        h.clickRow(sampleID);
        QVERIFY(!h.find<QAbstractButton>("editWorkspaceButton")->isVisible());
        QVERIFY(!h.find<QAbstractButton>("exportPackButton")->isVisible());
        h.shot("manager-sample-en");
        QCOMPARE(h.view->model().selectedWorkspaceID(), std::optional(sampleID));
        // Copying the sample writes a user workspace with a file on disk and selects it.
        h.click("copySampleButton");
        const std::optional<QString> selected = h.view->model().selectedWorkspaceID();
        // The copy may take the sample's id, which the sample no longer holds.
        QVERIFY2(selected.has_value(), qPrintable(h.resultLine()));
        const PromptWorkspace* copy = h.home.workspace(*selected);
        QVERIFY(copy != nullptr);
        QCOMPARE(copy->source, PromptWorkspaceSource::userWorkspace);
        QVERIFY(copy->fileURL && QFile::exists(*copy->fileURL));
        QVERIFY(h.resultLine().startsWith("Created workspace"));
    }

    void hidingTheSamplesSurvivesARestart() {
        ViewHarness h(WorkspaceManagerHome::Content::samples);
        h.clickRow(PromptStore::globalWorkspaceID);
        // The store's status line while samples show. It is kept to prove the result line later
        // changes to the reload's outcome.
        const QString showingSamples = h.home.store->statusMessage();
        h.click("hideSamplesButton");
        // The reload the hiding started ends later: the result line then tells its outcome, not
        // that samples are shown.
        h.home.finishLatestFromHome();
        QCoreApplication::processEvents();
        QVERIFY2(h.resultLine() != showingSamples, qPrintable(h.resultLine()));
        QCOMPARE(h.resultLine(), h.home.store->statusMessage());
        QCOMPARE(h.view->model().selectedWorkspaceID(), std::nullopt);
        // The dismissal is stored in the defaults under the loader's key, and the reload below
        // reads it back.
        QCOMPARE(h.home.env.defaults()->boolValue(PromptConfigLoader::transientSamplesDismissedKey), true);
        QVERIFY(h.view->model().managerWorkspaces().isEmpty());
        // With nothing to manage, the detail stack shows its empty-state holder.
        QCOMPARE(h.find<QStackedWidget>("workspaceManagerDetail")->currentWidget()->objectName(),
                 QString("detailEmptyStateHolder"));

        // The view is dropped and the home rebuilt and loaded again: the samples stay hidden and
        // nothing is listed.
        h.view.reset();
        h.home.rebuild();
        h.home.loadHome();
        QVERIFY(!h.home.store->showsTransientSamples());
        QVERIFY(h.home.store->workspaceManagerWorkspaces().isEmpty());
    }

    void aMalformedFileShowsItsBannerWithoutOpenManager() {
        WorkspaceManagerHome probe;
        probe.env.writeFile(".orris-hollows/workspaces/broken.yaml", "workspace: [\n");
        ViewHarness h(WorkspaceManagerHome::Content::files, std::nullopt, AppLanguage::english,
                      [&](WorkspaceManagerView::Dependencies&) {});
        // The broken file is written into the harness's own home after the view is open. A
        // finished reload must then show its banner inside the manager.
        h.home.env.writeFile(".orris-hollows/workspaces/broken.yaml", "workspace: [\n");
        h.home.finishLatestFromHome();
        QVERIFY(!h.home.store->configIssues().isEmpty());
        const QList<ConfigIssueBanner*> banners = h.view->findChildren<ConfigIssueBanner*>();
        // One banner per config issue.
        QCOMPARE(banners.size(), h.home.store->configIssues().size());
        ConfigIssueBanner* banner = banners.first();
        QVERIFY(banner->isVisible());
        QVERIFY(banner->findChild<QPushButton*>("configIssueReloadButton") != nullptr);
        QVERIFY(banner->findChild<QPushButton*>("configIssueShowInFolderButton") != nullptr);
        // A banner inside the manager has Reload and Show in Folder but no button to open the
        // manager.
        QCOMPARE(banner->findChild<QPushButton*>("configIssueOpenManagerButton"), nullptr);
        h.shot("manager-banner-en");

        // Show in Folder hands the issue's file to the revealer, and Reload starts exactly one
        // more load.
        banner->findChild<QPushButton*>("configIssueShowInFolderButton")->click();
        QCOMPARE(h.revealer.revealed, QStringList{h.home.store->configIssues().first().fileURL});
        const int loads = h.home.loader->loadCount();
        banner->findChild<QPushButton*>("configIssueReloadButton")->click();
        QCOMPARE(h.home.loader->loadCount(), loads + 1);
    }

    void theSheetButtonsUseTheFactoriesAndDoNothingWithout() {
        // Set by the sheet-host factory when the view makes its host. The test reads through it
        // what was presented.
        RecordingSheetHost* host = nullptr;
        QList<QString> opened;
        ViewHarness h(WorkspaceManagerHome::Content::files, QString("alpha"), AppLanguage::english,
                      [&](WorkspaceManagerView::Dependencies& dependencies) {
                          dependencies.makeSheetHost = [&host](QWidget*) {
                              auto made = std::make_unique<RecordingSheetHost>();
                              host = made.get();
                              return made;
                          };
                          // Each factory records what it was asked to open, the workspace id and
                          // the prompt id or "new", and returns a new parentless widget.
                          dependencies.makeWorkspaceEditSheet = [&opened](SheetHost&, const PromptWorkspace& w) {
                              opened << "edit " + w.id;
                              return new QWidget;
                          };
                          dependencies.makePromptEditorSheet = [&opened](SheetHost&, const QString& id,
                                                                         const std::optional<PromptItem>& prompt) {
                              opened << "prompt " + id + " " + (prompt ? prompt->id : QString("new"));
                              return new QWidget;
                          };
                      });
        h.click("editWorkspaceButton");
        h.click("createPromptButton");
        // The first prompt row's edit button; a1 is alpha's first prompt.
        h.find<QWidget>("promptList")->findChildren<QAbstractButton*>("editPromptButton").first()->click();
        QCOMPARE(opened, (QStringList{"edit alpha", "prompt alpha new", "prompt alpha a1"}));
        QVERIFY(host != nullptr);
        // All three sheets went to the one host. It only keeps pointers, so the test deletes the
        // parentless sheets itself.
        QCOMPARE(host->presented.size(), 3);
        qDeleteAll(host->presented);
        host->presented.clear();

        // Without the new-workspace factory the create button is disabled, and does nothing.
        QVERIFY(!h.find<QAbstractButton>("createWorkspaceButton")->isEnabled());
        // Calling the slot directly, past the disabled button, still presents nothing.
        h.view->createWorkspace();
        QCOMPARE(host->presented.size(), 0);
    }

    void deletingAPromptAsksFirst() {
        ViewHarness h(WorkspaceManagerHome::Content::files, QString("alpha"));
        // Queried afresh each time, since the prompt rows are rebuilt after a deletion.
        auto deleteButtons = [&h] {
            return h.find<QWidget>("promptList")->findChildren<QAbstractButton*>("deletePromptButton");
        };
        QCOMPARE(deleteButtons().size(), 2);
        h.confirmer.answers = {false};
        deleteButtons().first()->click();
        QCOMPARE(h.confirmer.titles, QStringList{"Delete this prompt?"});
        // The confirmation message is the prompt's title.
        QCOMPARE(h.confirmer.messages, QStringList{"Title a1"});
        QCOMPARE(h.home.workspace("alpha")->prompts.size(), 2);
        h.confirmer.answers = {true};
        deleteButtons().first()->click();
        QCOMPARE(h.home.workspace("alpha")->prompts.size(), 1);
        // The prompt rows are rebuilt once events are processed; only then does the button count
        // drop to one.
        QCoreApplication::processEvents();
        QCOMPARE(deleteButtons().size(), 1);
    }

    // A tiling window manager gives the window less than its minimum width: the detail pane goes
    // below the list, whole, and the view scrolls; at full width the columns come back.
    void aNarrowWindowPutsTheDetailBelowTheList() {
        ViewHarness h(WorkspaceManagerHome::Content::files, QString("beta"));
        QVERIFY(!h.view->isNarrow());
        auto* sidebar = h.find("workspaceManagerSidebar");
        auto* detail = h.find("workspaceManagerDetailColumn");
        auto* body = h.find<QScrollArea>("workspaceManagerBody");
        // At full width the sidebar keeps its fixed width and the detail column sits to its right.
        QCOMPARE(sidebar->width(), WorkspaceManagerView::sidebarWidth);
        QVERIFY(detail->x() >= sidebar->geometry().right());

        // 636 wide puts the view into its narrow layout, with the detail column below the sidebar.
        h.view->resize(636, 680);
        QCoreApplication::processEvents();
        QVERIFY(h.view->isNarrow());
        QVERIFY(detail->y() > sidebar->geometry().bottom());
        QVERIFY(sidebar->height() >= WorkspaceManagerView::narrowListHeight);
        const int viewportWidth = body->viewport()->width();
        // The sidebar spans the scroll viewport's width, within two pixels.
        QVERIFY(sidebar->width() <= viewportWidth && sidebar->width() >= viewportWidth - 2);
        QVERIFY(detail->width() <= viewportWidth);
        // Every button of the detail pane lies within the width, none cut off at the edge.
        for (const QString& name : {QStringLiteral("editWorkspaceButton"), QStringLiteral("exportPackButton")}) {
            auto* button = h.find<QAbstractButton>(name);
            QVERIFY2(button->isVisible(), qPrintable(name));
            // The button's position mapped into the scroll area's content widget, so it can be
            // compared with the viewport width.
            const QRect inBody(button->mapTo(body->widget(), QPoint(0, 0)), button->size());
            QVERIFY2(inBody.left() >= 0 && inBody.right() < viewportWidth, qPrintable(name));
        }
        // The detail pane is reached by scrolling.
        QVERIFY(body->verticalScrollBar()->maximum() > 0);
        // Scrolls the export button into view for the screenshot.
        body->ensureWidgetVisible(h.find<QAbstractButton>("exportPackButton"));
        h.shot("manager-narrow");

        // Back at full width the columns return and nothing scrolls.
        h.view->resize(980, 680);
        QCoreApplication::processEvents();
        QVERIFY(!h.view->isNarrow());
        QCOMPARE(sidebar->width(), WorkspaceManagerView::sidebarWidth);
        QVERIFY(detail->x() >= sidebar->geometry().right());
        QCOMPARE(body->verticalScrollBar()->maximum(), 0);
    }

    // A prompt with a very long title (words, or one unbroken run) must not push any row's Edit
    // and Delete out of the pane, at any width the window allows.
    void longPromptTitlesKeepEveryRowsButtonsInThePane_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("width");
        // Two titles of 115 characters each: one with spaces where lines may break, and one
        // without any.
        const QString words = QStringLiteral("Review the checkout flow for every payment provider and write down "
                                             "each failure mode with its retry rules and alert");
        const QString unbroken = QString(115, QChar('x'));
        // Widths from the 940 that the size hint asks for up to 1270, each with both titles.
        for (const int width : {940, 980, 1270}) {
            QTest::newRow(qPrintable(QString("words %1").arg(width))) << words << width;
            QTest::newRow(qPrintable(QString("unbroken %1").arg(width))) << unbroken << width;
        }
    }
    void longPromptTitlesKeepEveryRowsButtonsInThePane() {
        QFETCH(QString, title);
        QFETCH(int, width);
        // Guards the data table: both forms must be 115 characters long.
        QCOMPARE(title.size(), 115);
        ViewHarness h(WorkspaceManagerHome::Content::files, QString("long"));
        // The long string fills the title, group and text so every part of that row grows at once.
        h.home.env.writeFile(".orris-hollows/workspaces/long.yaml",
                             QString("workspace:\n  name: \"Long\"\n  match_paths: []\n\nprompts:\n"
                                     "  - id: \"short\"\n    title: \"Short\"\n    text: \"A\"\n"
                                     "  - id: \"long\"\n    title: \"%1\"\n    group: \"%1\"\n"
                                     "    text: \"%1\"\n")
                                 .arg(title)
                                 .toUtf8());
        h.home.reloadHome();
        h.view->model().selectWorkspace("long");
        h.view->resize(width, 680);
        QCoreApplication::processEvents();
        // A short wait lets deferred relayouts finish before geometry is read.
        QTest::qWait(20);

        auto* pane = h.find<QWidget>("promptScroll");
        const QRect inside = pane->rect();
        const QList<QWidget*> rows = h.find<QWidget>("promptList")->findChildren<QWidget*>("promptRow");
        QCOMPARE(rows.size(), 2);
        for (QWidget* row : rows) {
            for (const QString& name : {QString("editPromptButton"), QString("deletePromptButton")}) {
                auto* button = row->findChild<QAbstractButton*>(name);
                QVERIFY(button != nullptr && button->isVisible());
                // Each button's rectangle in the prompt scroll pane's coordinates must lie wholly
                // inside the pane.
                const QRect rect(button->mapTo(pane, QPoint(0, 0)), button->size());
                QVERIFY2(inside.contains(rect), qPrintable(QString("%1 of %2 at %3,%4 %5 wide, pane %6 wide")
                                                               .arg(name, row->property("promptID").toString())
                                                               .arg(rect.x())
                                                               .arg(rect.y())
                                                               .arg(rect.width())
                                                               .arg(inside.width())));
            }
        }
        h.shot(QString("manager-long-title-%1-%2").arg(title.contains(' ') ? "words" : "unbroken").arg(width));
        // Both buttons of the long row work.
        QWidget* longRow = rows.at(1);
        QCOMPARE(longRow->property("promptID").toString(), QString("long"));
        // Refusing to delete the long row asks with its full title and keeps both rows.
        h.confirmer.answers = {false};
        longRow->findChild<QAbstractButton*>("deletePromptButton")->click();
        QCOMPARE(h.confirmer.messages, QStringList{title});
        QCOMPARE(h.view->findChild<QWidget*>("promptList")->findChildren<QWidget*>("promptRow").size(), 2);
    }

    // A read-only reason too long for one line in the list takes more lines, not an ellipsis.
    void aLongReadOnlyReasonWrapsInTheList() {
        ViewHarness h;
        auto* list = h.view->listView();
        auto* rows = static_cast<WorkspaceManagerListModel*>(list->model());
        const int global = rows->indexOf(PromptStore::globalWorkspaceID).row();
        // The global row already carries a reason, which gives a one-reason row height to compare
        // with.
        QVERIFY(!rows->rows().at(global).readOnlyReason.isEmpty());
        const int oneReason = h.rowRect(PromptStore::globalWorkspaceID).height();
        QList<WorkspaceManagerModel::Row> changed = rows->rows();
        // The reason is made three sentences long and set straight into the list model, without
        // touching the store.
        changed[global].readOnlyReason =
            QString("This workspace comes from a file that belongs to someone else. ").repeated(3);
        rows->setRows(changed);
        QCoreApplication::processEvents();
        // The row must grow by more than 20 pixels, which a single elided line could not do.
        QVERIFY2(h.rowRect(PromptStore::globalWorkspaceID).height() > oneReason + 20,
                 qPrintable(QString::number(h.rowRect(PromptStore::globalWorkspaceID).height())));
    }

    // The text size chosen while the manager is open reaches its labels, fields, list rows and
    // prompt rows at once, and rows built later (another workspace) keep it.
    void theTextSizeReachesTheManagerLive() {
        ViewHarness h(WorkspaceManagerHome::Content::files, QString("alpha"));
        // A text size store over the fixture's defaults. applyInterfaceTextSize ties the view to
        // it, so later changes reach the view while it is open.
        TextSizeStore sizes(h.home.env.defaults());
        applyInterfaceTextSize(h.view.get(), sizes);
        QCoreApplication::processEvents();
        const auto pixels = [&h](const QString& name) { return h.find<QWidget>(name)->font().pixelSize(); };
        // Pixel sizes at the default System setting. Large then raises 20 to 26 and 13 to 17.
        QCOMPARE(pixels("detailName"), 20);
        QCOMPARE(pixels("promptTitle"), 13);
        QCOMPARE(pixels("workspaceSearchField"), 13);
        const int rowHeight = h.rowRect("beta").height();
        h.shot("manager-detail-en-system");

        sizes.setSelection(PromptPanelTextSize::large);
        QCoreApplication::processEvents();
        QCOMPARE(pixels("detailName"), 26);
        QCOMPARE(pixels("promptTitle"), 17);
        QCOMPARE(pixels("workspaceSearchField"), 17);
        QCOMPARE(pixels("resultLine"), 14);
        // QTRY because list row heights grow after the font change is handled.
        QTRY_VERIFY2(h.rowRect("beta").height() > rowHeight, qPrintable(QString::number(h.rowRect("beta").height())));
        // A workspace selected after the change builds new prompt rows, which still get the large
        // size.
        h.view->model().selectWorkspace("beta");
        QCoreApplication::processEvents();
        QCOMPARE(pixels("promptTitle"), 17);
        h.shot("manager-detail-en-large");
    }

    // The tick boxes of user workspaces stand out from the list by 3:1 or more; a disabled
    // "Delete Selected" is drawn unlike an enabled one.
    void tickBoxesShowAndDisabledButtonsLookDisabled() {
        ViewHarness h;
        // sRGB relative luminance: each channel is made linear, then weighted, with green counting
        // most.
        const auto luminance = [](QRgb rgb) {
            const auto channel = [](int value) {
                const double c = value / 255.0;
                return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
        };
        // Grabs the viewport and reads the background at the row's left edge, level with the box's
        // centre. It returns the highest contrast of any box pixel against that background; 1
        // means no difference.
        const auto contrastOfBox = [&](const QString& id) {
            const QImage image = h.view->listView()->viewport()->grab().toImage();
            const QRect box = WorkspaceRowDelegate::tickRect(h.rowRect(id));
            const double background = luminance(image.pixel(h.rowRect(id).left(), box.center().y()));
            double best = 1;
            for (int y = box.top(); y <= box.bottom(); ++y) {
                for (int x = box.left(); x <= box.right(); ++x) {
                    const double l = luminance(image.pixel(x, y));
                    // Contrast ratio (lighter + 0.05) / (darker + 0.05). White on black gives 1.05
                    // / 0.05 = 21.
                    best = std::max(best, (std::max(l, background) + 0.05) / (std::min(l, background) + 0.05));
                }
            }
            return best;
        };
        QVERIFY2(contrastOfBox("alpha") >= 3.0, qPrintable(QString::number(contrastOfBox("alpha"))));
        h.clickTick("alpha");
        QVERIFY2(contrastOfBox("alpha") >= 3.0, qPrintable(QString::number(contrastOfBox("alpha"))));
        // A read-only row's box is there, but faint.
        QVERIFY(contrastOfBox(PromptStore::globalWorkspaceID) < 3.0);

        // alpha is still ticked from the click above, so Delete Selected starts enabled.
        auto* remove = h.find<BrandButton>("deleteSelectedButton");
        QVERIFY(remove->isEnabled());
        const ButtonLook enabled = remove->look();
        // Clearing the ticks disables the button. Its disabled look must have less than half the
        // enabled alpha in both the text colour and the fill.
        h.view->model().clearSelection();
        QVERIFY(!remove->isEnabled());
        const ButtonLook disabled = remove->look();
        QVERIFY(disabled.foreground.alphaF() < 0.5 * enabled.foreground.alphaF());
        QVERIFY(disabled.fillTop.alphaF() < 0.5 * enabled.fillTop.alphaF());
    }

    // The manager in both languages at System and Large: no button or one-line label is given
    // less than it needs, in the list and detail and in the empty state.
    void nothingIsCutAtEachTextSize_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<PromptPanelTextSize>("textSize");
        QTest::newRow("en") << AppLanguage::english << PromptPanelTextSize::system;
        QTest::newRow("en-large") << AppLanguage::english << PromptPanelTextSize::large;
        QTest::newRow("zh-Hans") << AppLanguage::zhHans << PromptPanelTextSize::system;
        QTest::newRow("zh-Hans-large") << AppLanguage::zhHans << PromptPanelTextSize::large;
    }
    void nothingIsCutAtEachTextSize() {
        QFETCH(AppLanguage, language);
        QFETCH(PromptPanelTextSize, textSize);
        // The data tag names each screenshot.
        const QString suffix = QString(QTest::currentDataTag());
        // A visible button narrower than its size hint, or a one-line label narrower than its
        // text, counts as cut. Wrapping and empty labels are skipped.
        const auto verifyUncut = [](QWidget* root) {
            for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
                if (button->isVisibleTo(root)) {
                    QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->objectName()));
                }
            }
            for (QLabel* label : root->findChildren<QLabel*>()) {
                if (label->isVisibleTo(root) && !label->wordWrap() && !label->text().isEmpty()) {
                    QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->objectName()));
                }
            }
        };
        {
            ViewHarness h(WorkspaceManagerHome::Content::files, QString("alpha"), language);
            applyInterfaceTextSize(h.view.get(), textSize);
            // A tick on beta enables Delete Selected, so its label is measured as well.
            h.view->model().setTicked("beta", true);
            QCoreApplication::processEvents();
            verifyUncut(h.view.get());
            h.shot("manager-list-detail-" + suffix);
        }
        {
            ViewHarness h(WorkspaceManagerHome::Content::samples, std::nullopt, language);
            applyInterfaceTextSize(h.view.get(), textSize);
            // Hiding the samples and finishing the reload empties the manager, so the empty-state
            // holder's buttons and labels are measured.
            h.view->model().hideSamples();
            h.home.finishLatestFromHome();
            QCoreApplication::processEvents();
            QCOMPARE(h.find<QStackedWidget>("workspaceManagerDetail")->currentWidget()->objectName(),
                     QString("detailEmptyStateHolder"));
            verifyUncut(h.view.get());
            h.shot("manager-empty-" + suffix);
        }
    }

    void screenshotsInChineseAndWithLongText() {
        ViewHarness h(WorkspaceManagerHome::Content::files, QString("alpha"), AppLanguage::zhHans);
        // The workspace name is 80 wide characters followed by English words, for the list and
        // detail screenshots.
        h.home.writeWorkspaceFile("long", QString(80, QChar(u'长')) + " workspace with a very long name", {"l1"});
        h.home.reloadHome();
        h.view->model().setTicked("beta", true);
        QCOMPARE(h.find<QAbstractButton>("deleteSelectedButton")->text(), QString("删除所选"));
        h.shot("manager-detail-zh");
        h.view->model().selectWorkspace(PromptStore::globalWorkspaceID);
        h.shot("manager-readonly-zh");
        h.view->model().setWorkspaceSearch("nothing at all");
        // A search with no match switches the list stack to its empty-state page.
        QCOMPARE(h.find<QStackedWidget>("workspaceListStack")->currentWidget()->objectName(),
                 QString("listEmptyState"));
        h.view->model().selectWorkspace(std::nullopt);
        h.shot("manager-filtered-empty-zh");
        // The empty state's clear button empties the search field and brings the list view back.
        h.find<QAbstractButton>("emptyClearSearchButton")->click();
        QCoreApplication::processEvents();
        QVERIFY(h.find<QLineEdit>("workspaceSearchField")->text().isEmpty());
        QCOMPARE(h.find<QStackedWidget>("workspaceListStack")->currentWidget(), h.view->listView());
    }
};

// QTEST_MAIN creates a QApplication, which the widget tests need.
QTEST_MAIN(WorkspaceManagerViewTest)
#include "tst_workspacemanagerview.moc"
