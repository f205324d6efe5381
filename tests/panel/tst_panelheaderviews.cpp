/*
 * Drives the prompt panel's header and the views around it (workspace picker, issue and trust
 * banners, diagnostics popover, empty view and search field) through Qt Test slots, each of which
 * builds its own PanelViewsHarness over a temporary home. A test writes YAML files into that home,
 * calls reload() to wait for the store's configIssuesChanged signal, then calls show() with an
 * AgentContext to build the view model and the widget. It then finds child widgets by object name
 * and checks their text, size, focus or paint. Timed steps such as opening the panel or returning
 * focus to search run only when a test advances the environment's scheduler by hand. shot() saves
 * screenshots for inspection; its saves never decide a result.
 */
#include "FakeClipboard.h"
#include "FakeDesktopSeams.h"
#include "FakePromptCopySound.h"
#include "FakeUrlOpener.h"
#include "TestEnvironment.h"

#include "context/ContextBindingStore.h"
#include "context/ContextDetector.h"
#include "model/environment/AppLanguageStore.h"
#include "model/environment/ShortcutSettingsStore.h"
#include "panel/EmptyPromptView.h"
#include "panel/header/ContextHeaderView.h"
#include "panel/header/EnvironmentInfoPopoverView.h"
#include "panel/header/ProjectConfigTrustBanner.h"
#include "panel/header/SearchIslandView.h"
#include "panel/header/SourceNoticeView.h"
#include "panel/header/WorkspacePickerView.h"
#include "panel/island/IslandGeometry.h"
#include "panel/island/IslandMorphState.h"
#include "panel/OverlaySheetHost.h"
#include "panel/PanelViewModel.h"
#include "panel/PromptPanelWidget.h"
#include "services/RequestBus.h"
#include "store/PromptCopySoundPlayer.h"
#include "store/PromptStore.h"
#include "store/PromptVariableValueStore.h"
#include "widgets/BrandButton.h"
#include "widgets/ConfigIssueBanner.h"
#include "widgets/InterfaceEnvironment.h"
#include "widgets/OrrisHollowsAppearance.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// Builds one workspace file with an empty match_paths list and one prompt per id in group General,
// with title and text derived from the id: {"a1"} yields id a1, title "Title a1", text "Text a1".
// The name and ids go between double quotes without escaping, so callers pass plain text.
QByteArray workspaceYaml(const QString& name, const QStringList& promptIDs) {
    QString yaml = QStringLiteral("workspace:\n  name: \"%1\"\n  match_paths: []\n\nprompts:\n").arg(name);
    for (const QString& id : promptIDs) {
        yaml +=
            QStringLiteral("  - id: \"%1\"\n    title: \"Title %1\"\n    group: \"General\"\n    text: \"Text %1\"\n")
                .arg(id);
    }
    // Encoded as UTF-8 so the Chinese workspace names used later reach the file intact.
    return yaml.toUtf8();
}

// The panel's content over a temporary home with real files, fake desktop seams and manual time.
struct PanelViewsHarness {
    // Source of the home, defaults, scheduler and clock that every later member is built from.
    // Declared first, so it is constructed before them and destroyed after them.
    TestEnvironment env;
    // The system-language callback offers only en-US, so texts resolve to English until a test
    // sets a selection.
    AppLanguageStore languages{env.defaults(), [] { return QStringList{"en-US"}; }};
    // Project files take part in matching only with automatic matching on, read when the store is made.
    bool automaticMatching = (env.defaults()->setBool(PromptStore::advancedAutomaticMatchingEnabledKey, true), true);
    // Asks languages for the resolved language on each call, so a later setSelection changes
    // prompt texts too.
    PromptStore store{env.environment(), [this] { return languages.resolvedLanguage(); }, false};
    // What the desktop lacks for seeing the window in front, as the detector's platform says.
    std::optional<QString> missingPiece;
    // With startsTimer off, theDiagnosticsPopupNamesTheMissingPiece drives this detector itself
    // through start() and refresh().
    ContextDetector detector{
        env.environment(), [] { return QStringList(); },
        ContextDetector::Platform{.missingPieceProvider = [this] { return missingPiece; }, .startsTimer = false}};
    ShortcutSettingsStore shortcuts{env.defaults(), [] { return AppLanguage::english; }};
    RequestBus requests;
    // Built on the manual scheduler, so opening the panel advances only when a test calls
    // scheduler().advance().
    IslandMorphState morph{env.environment().scheduler};
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeSoundBoard> sounds = FakeSoundBoard::make();
    PromptCopySoundPlayer player{4, sounds->factory()};
    PromptVariableValueStore values{env.environment()};
    // Handed to the panel as desktop seams in show(); tests read revealer.revealed to learn which
    // file a banner's folder button asked for.
    FakeFileRevealer revealer;
    FakeUrlOpener urls;
    // Null until show(); the widget is built on *model, so the two are reset together and the
    // panel goes first.
    std::unique_ptr<PanelViewModel> model;
    std::unique_ptr<PromptPanelWidget> panel;

    PanelViewsHarness() {
        // Routes L10n lookups through this harness's languages, so every view's text follows
        // languages.setSelection.
        L10n::setCurrentLanguageProvider([this] { return languages.resolvedLanguage(); });
    }
    ~PanelViewsHarness() {
        // The widget is built on the model, so it is destroyed first.
        panel.reset();
        model.reset();
        // Clears the provider so L10n no longer calls into this harness once it is gone.
        L10n::setCurrentLanguageProvider({});
    }

    void reload() {
        // The spy is attached before reload() so a signal emitted during the call is still
        // counted.
        QSignalSpy content(&store, &PromptStore::configIssuesChanged);
        store.reload();
        // Waits up to 5 s. A failed QVERIFY returns only from this helper, not from the test that
        // called it.
        QVERIFY(content.wait(5000));
    }

    void show(const AgentContext& context) {
        // Pins the given context on the morph state before the model that reads the morph state is
        // built.
        morph.setPinnedContext(context);
        // A fresh model per call. The three empty braces leave those dependencies
        // default-constructed, and the last callable always answers false.
        model = std::make_unique<PanelViewModel>(PanelViewModel::Dependencies{store,
                                                                              detector,
                                                                              shortcuts,
                                                                              morph,
                                                                              languages,
                                                                              requests,
                                                                              PromptActionService(clipboard),
                                                                              player,
                                                                              values,
                                                                              env.defaults(),
                                                                              env.environment().scheduler,
                                                                              env.environment().clock,
                                                                              {},
                                                                              {},
                                                                              {},
                                                                              [] { return false; }});
        // No sheet factories. The desktop seams point at the fakes, so reveal and open requests
        // are recorded instead of reaching the desktop.
        panel = std::make_unique<PromptPanelWidget>(*model, PanelSheetFactories{}, PanelDesktopSeams{&revealer, &urls});
        // Starting size only; tests that check fit later narrow the panel to the island's width.
        panel->resize(720, 640);
        // The cast relies on QTEST_MAIN having made a QApplication for this widget test; the dark
        // appearance applies to the whole application.
        OrrisHollowsAppearance::applyDark(*static_cast<QApplication*>(QCoreApplication::instance()));
        panel->show();
        // Evaluated once the widget is visible, so the first state reaches a shown panel; a hidden
        // panel defers its updates, as aHiddenPanelRendersNothingAndCatchesUpBeforeShowing checks.
        model->evaluate();
    }

    void shot(const QString& name) const {
        // Let the layouts settle first.
        QTest::qWait(30);
        // Renders the panel into a pixmap whether or not it is on screen.
        QPixmap picture = panel->grab();
        for (const QString& folder :
             {qEnvironmentVariable("ORRIS_SCREENSHOT_DIR"), QStringLiteral("/tmp/issue18-shots")}) {
            // Saves into each folder that is set and can be created: the environment variable's
            // folder first, then the fixed one. A failed save is ignored, so screenshots never
            // fail a test.
            if (!folder.isEmpty() && QDir().mkpath(folder)) {
                picture.save(QDir(folder).filePath(name + QStringLiteral(".png")));
            }
        }
    }

    // A path marks the context as detected from a terminal directory; without one the source is
    // unknown. For example, context(AgentType::terminal, name) has no workspace path and source
    // unknown.
    static AgentContext context(AgentType agent, const QString& app, const std::optional<QString>& path = {}) {
        AgentContext context;
        context.agent = agent;
        context.frontmostAppName = app;
        context.workspacePath = path;
        context.detectionSource = path ? ContextDetectionSource::terminalDirectory : ContextDetectionSource::unknown;
        return context;
    }
};

// Looks a key up in English whatever language is current, for comparing with the text a view
// shows.
QString english(const QString& key) {
    return L10n::string(key, AppLanguage::english);
}

// What has the keyboard, for a failure's message.
QString focusedName() {
    const QWidget* focused = QApplication::focusWidget();
    // Class name, a space, then the object name; an unnamed widget leaves a trailing space.
    return focused != nullptr ? QString::fromLatin1(focused->metaObject()->className()) + " " + focused->objectName()
                              : QStringLiteral("nothing");
}

// The terminal bound to two workspaces (so the picker is enabled) and a file that could not be
// read (so a banner shows its actions).
void showBoundToTwoWithABrokenFile(PanelViewsHarness& h) {
    h.env.writeFile(".orris-hollows/workspaces/alpha.yaml", workspaceYaml("Alpha", {"a1", "a2"}));
    h.env.writeFile(".orris-hollows/workspaces/beta.yaml", workspaceYaml("Beta", {"b1"}));
    // The unclosed flow sequence cannot be parsed, so this file yields exactly one config issue.
    h.env.writeFile(".orris-hollows/workspaces/broken.yaml", "workspace: [unclosed\n  - :");
    h.reload();
    const AgentContext context = PanelViewsHarness::context(AgentType::terminal, "XTerm");
    QVERIFY(h.store.bindContext(context, "alpha"));
    // Binding the same context a second time adds beta next to alpha instead of replacing it.
    QVERIFY(h.store.bindContext(context, "beta"));
    h.show(context);
    // Waits for the banner. A failure here returns only from this helper, so callers check
    // QTest::currentTestFailed() before going on.
    QTRY_COMPARE(h.panel->findChildren<ConfigIssueBanner*>().size(), 1);
}

} // namespace

// Each private slot is one test, run by QTEST_MAIN in declaration order, and each builds its own
// harness.
class PanelHeaderViewsTest : public QObject {
    Q_OBJECT

private slots:
    void aHiddenPanelRendersNothingAndCatchesUpBeforeShowing() {
        PanelViewsHarness h;
        h.env.writeFile(".orris-hollows/global.yaml", "prompts:\n  - id: g1\n    title: One\n    text: One\n");
        h.reload();
        h.show(PanelViewsHarness::context(AgentType::cursor, "Cursor"));
        auto* count = h.panel->findChild<QLabel*>("promptCount");
        QVERIFY(count != nullptr);
        // One prompt in the global file gives a count of 1 once the panel is shown.
        QCOMPARE(count->text(), QStringLiteral("1"));

        h.panel->hide();
        h.env.writeFile(".orris-hollows/global.yaml", "prompts:\n  - id: g1\n    title: One\n    text: One\n"
                                                      "  - id: g2\n    title: Two\n    text: Two\n");
        h.reload();
        // The model takes the second prompt at once, while the hidden panel's label stays behind.
        QCOMPARE(h.model->promptCount(), 2);
        QCOMPARE(count->text(), QStringLiteral("1")); // left for later
        // The window asks for the header's height before it shows: the panel is current by then.
        h.panel->headerLinesHeight(520);
        QCOMPARE(count->text(), QStringLiteral("2"));

        h.panel->hide();
        h.env.writeFile(".orris-hollows/global.yaml", "prompts:\n  - id: g1\n    title: One\n    text: One\n");
        h.reload();
        // Hidden again and reloaded back to one prompt: the label keeps its old value until the
        // panel shows.
        QCOMPARE(count->text(), QStringLiteral("2"));
        h.panel->show();
        QCOMPARE(count->text(), QStringLiteral("1"));
    }

    // Clearing a search brings tiles into view that were hidden: they must paint in the same
    // frame as the rest of the change, not in a second one after it.
    void clearingASearchPaintsOneFrame() {
        PanelViewsHarness h;
        QString yaml = QStringLiteral("prompts:\n");
        // Thirty prompts; only the titles Prompt 9, 19 and 29 contain a 9, so the search below
        // hides most tiles.
        for (int i = 1; i <= 30; ++i) {
            yaml += QStringLiteral("  - id: p%1\n    title: Prompt %1\n    text: Body %1\n").arg(i);
        }
        h.env.writeFile(".orris-hollows/global.yaml", yaml.toUtf8());
        h.reload();
        h.show(PanelViewsHarness::context(AgentType::cursor, "Cursor"));
        // Update requests are posted only for an exposed window, so counting frames before
        // exposure would see none.
        QVERIFY(QTest::qWaitForWindowExposed(h.panel.get()));
        h.model->setSearchText(QStringLiteral("9"));
        // Lets the filtered state finish painting so its frames are not counted against the clear.
        QTest::qWait(100);

        // Counts the panel's UpdateRequest events, one per paint pass. It returns false so every
        // event still reaches the panel.
        struct FrameCounter : QObject {
            int frames = 0;
            bool eventFilter(QObject*, QEvent* event) override {
                frames += event->type() == QEvent::UpdateRequest ? 1 : 0;
                return false;
            }
        } counter;
        h.panel->installEventFilter(&counter);
        h.model->setSearchText(QString());
        // Any second repaint pass would land within this 100 ms wait and raise the count above 1.
        QTest::qWait(100);
        h.panel->removeEventFilter(&counter);
        QCOMPARE(h.model->promptCount(), 30);
        QCOMPARE(counter.frames, 1);
    }

    void bindingThroughTheUnboundPickerWritesTheBindingFile() {
        PanelViewsHarness h;
        h.env.writeFile(".orris-hollows/workspaces/alpha.yaml", workspaceYaml("Alpha", {"a1"}));
        h.env.writeFile(".orris-hollows/workspaces/beta.yaml",
                        workspaceYaml("Beta with a rather long workspace name for the picker", {"b1"}));
        h.reload();
        h.show(PanelViewsHarness::context(AgentType::cursor, "Cursor"));
        // No binding exists for this context yet, so the picker starts in its unbound form with
        // the unbound banner shown.
        WorkspacePickerView* picker = h.panel->workspacePicker();
        QCOMPARE(picker->spec().form, WorkspacePickerSpec::Form::unbound);
        QVERIFY(h.panel->findChild<QWidget*>("unboundBanner")->isVisible());
        h.shot("picker-unbound-en");
        // Every action shows its whole label, also at the width the picker has in the panel.
        picker->resize(464, picker->height());
        // Activating the layout and processing events gives the buttons their geometry at the new
        // width before they are measured.
        picker->layout()->activate();
        QCoreApplication::processEvents();
        for (const char* name : {"pickerBindButton", "pickerCreateButton", "pickerSettingsButton"}) {
            const auto* button = picker->findChild<BrandButton*>(name);
            // A button narrower than its size hint would elide or clip its label.
            QVERIFY2(button->width() >= button->sizeHint().width(), name);
        }

        picker->findChild<BrandButton*>("pickerBindButton")->click();
        // Clicking the bind button opens a menu of workspaces, owned by the panel's window rather
        // than by the picker.
        QMenu* menu = picker->menu();
        QVERIFY(menu != nullptr);
        QCOMPARE(menu->parentWidget(), h.panel->window());
        QTRY_VERIFY(menu->isVisible());
        // An open menu holds the panel open.
        QVERIFY(h.morph.isInteractionLocked());
        // Menu actions are named by workspace id, so beta is found by its id.
        QAction* beta = menu->findChild<QAction*>("beta");
        QVERIFY(beta != nullptr);
        beta->trigger();
        // Hiding the menu is what releases the interaction lock checked next.
        menu->hide();
        QVERIFY(!h.morph.isInteractionLocked());

        // Binding writes the agent bindings file into the home's .orris-hollows folder.
        QVERIFY(QFileInfo::exists(
            QDir(h.env.home()).filePath(".orris-hollows/" + ContextBindingStore::agentBindingsFileName)));
        // The picker takes the bound form only after the store reports the binding, so the check
        // retries.
        QTRY_COMPARE(picker->spec().form, WorkspacePickerSpec::Form::bound);
        QCOMPARE(picker->spec().title, QStringLiteral("Beta with a rather long workspace name for the picker"));
        QCOMPARE(picker->findChild<QPushButton*>("workspacePickerMenuButton")->text(), picker->spec().title);
        // With a single bound workspace there is nothing to switch to, so the menu button is
        // disabled; chineseWithLongNamesFits shows it enabled with two.
        QVERIFY(!picker->findChild<QPushButton*>("workspacePickerMenuButton")->isEnabled());
        QVERIFY(!h.panel->findChild<QWidget*>("unboundBanner")->isVisible());
        h.shot("picker-bound-en");
    }

    void aMalformedFileShowsTheIssueBannerWithItsActions() {
        PanelViewsHarness h;
        h.env.writeFile(".orris-hollows/workspaces/alpha.yaml", workspaceYaml("Alpha", {"a1"}));
        h.reload();
        h.show(PanelViewsHarness::context(AgentType::cursor, "Cursor"));
        QVERIFY(h.panel->findChildren<ConfigIssueBanner*>().isEmpty());

        // writeFile returns the path it wrote, kept to compare with what the folder button
        // reveals.
        const QString broken = h.env.writeFile(".orris-hollows/workspaces/broken.yaml", "workspace: [unclosed\n  - :");
        h.reload();
        QTRY_COMPARE(h.panel->findChildren<ConfigIssueBanner*>().size(), 1);
        ConfigIssueBanner* banner = h.panel->findChildren<ConfigIssueBanner*>().first();
        h.shot("issue-banner-en");
        banner->findChild<QPushButton*>("configIssueShowInFolderButton")->click();
        QCOMPARE(h.revealer.revealed.size(), 1);
        // Canonical paths are compared so a symlinked temporary folder does not make equal files
        // differ.
        QCOMPARE(QFileInfo(h.revealer.revealed.first()).canonicalFilePath(), QFileInfo(broken).canonicalFilePath());
        QSignalSpy manager(&h.requests, &RequestBus::requestOpenWorkspaceManager);
        banner->findChild<QPushButton*>("configIssueOpenManagerButton")->click();
        QCOMPARE(manager.count(), 1);
        // The manager request carries no workspace.
        QCOMPARE(manager.first().first().value<std::optional<QString>>(), std::nullopt);

        // Reloaded from the banner while still broken: the banner stays, and the keyboard goes back
        // to the search field from the button the click gave it to.
        h.morph.open(false);
        h.env.scheduler().advance(std::chrono::seconds(1));
        QVERIFY(QTest::qWaitForWindowActive(h.panel.get()));
        QSignalSpy issues(&h.store, &PromptStore::configIssuesChanged);
        // A real mouse click gives the button keyboard focus, which click() would not.
        QTest::mouseClick(banner->findChild<QPushButton*>("configIssueReloadButton"), Qt::LeftButton);
        QVERIFY(issues.wait(5000));
        // Focus returns to search only after this delay has run on the manual scheduler.
        h.env.scheduler().advance(PanelViewModel::searchFocusDelay);
        QVERIFY2(h.panel->searchView()->field()->hasFocus(), qPrintable(focusedName()));

        // Mended by hand and reloaded from the banner: the banner goes.
        h.env.writeFile(".orris-hollows/workspaces/broken.yaml", workspaceYaml("Mended", {"m1"}));
        // Looked up again rather than reused, in case the reload replaced the banner widget.
        banner = h.panel->findChildren<ConfigIssueBanner*>().first();
        banner->findChild<QPushButton*>("configIssueReloadButton")->click();
        QVERIFY(issues.wait(5000));
        QTRY_COMPARE(h.panel->findChildren<ConfigIssueBanner*>().size(), 0);
    }

    void trustingAProjectFileFromTheBannerShowsItsPrompts() {
        PanelViewsHarness h;
        h.env.writeFile(".orris-hollows/workspaces/alpha.yaml", workspaceYaml("Alpha", {"a1"}));
        // The context below points at shop/src, a folder under the one that holds the project
        // file.
        const QString projectFile = h.env.writeFile("shop/.orris-hollows.yaml", workspaceYaml("Shop", {"s1", "s2"}));
        QDir(h.env.home()).mkpath("shop/src");
        h.reload();
        h.show(PanelViewsHarness::context(AgentType::terminal, "XTerm", h.env.home() + "/shop/src"));
        auto* trust = h.panel->findChild<ProjectConfigTrustBanner*>();
        // The project file is found off the interface thread: the banner comes with the answer.
        QTRY_VERIFY(trust->isVisible());
        QCOMPARE(trust->findChild<QLabel*>("projectConfigFileName")->text(), QStringLiteral(".orris-hollows.yaml"));
        // Before trust, the project's prompts stay out of the list and no source notice shows.
        QVERIFY(!h.panel->findChild<SourceNoticeView*>()->isVisible());
        QVERIFY(!h.model->visiblePromptIDs().contains("s1"));
        h.shot("trust-banner-en");

        // Clicked, the button takes the keyboard; the banner then goes, and the keyboard goes back
        // to the search field, for the search the user types next.
        h.morph.open(false);
        h.env.scheduler().advance(std::chrono::seconds(1));
        QVERIFY(QTest::qWaitForWindowActive(h.panel.get()));
        // A mouse click moves focus onto the trust button, which the focus check below then sees
        // taken back.
        QTest::mouseClick(trust->trustButton(), Qt::LeftButton);
        QTRY_VERIFY(h.model->visiblePromptIDs().contains("s1"));
        QVERIFY(h.model->visiblePromptIDs().contains("s2"));
        QVERIFY(!trust->isVisible());
        // Focus goes back to search only once this delay has run.
        h.env.scheduler().advance(PanelViewModel::searchFocusDelay);
        QVERIFY2(h.panel->searchView()->field()->hasFocus(), qPrintable(focusedName()));
        QVERIFY(h.panel->findChild<SourceNoticeView*>()->isVisible());
        // After trust, the notice shows the trusted-project text.
        QCOMPARE(h.panel->findChild<SourceNoticeView*>()->text(), english("project.config.trusted.notice"));
        Q_UNUSED(projectFile);
        h.shot("trusted-notice-en");
    }

    void theDiagnosticsPopupFollowsThePanelState() {
        PanelViewsHarness h;
        h.env.writeFile(".orris-hollows/workspaces/alpha.yaml", workspaceYaml("Alpha", {"a1"}));
        h.reload();
        // The path's leading folders must not appear in the popover; only its last component does.
        h.show(PanelViewsHarness::context(AgentType::terminal, "XTerm", "/srv/projects/very-secret/orris-app"));
        h.panel->header()->debugButton()->click();
        QVERIFY(h.model->showDebugDetails());
        EnvironmentInfoPopoverView* popover = h.panel->header()->popover();
        QVERIFY(popover != nullptr);
        QTRY_VERIFY(popover->isVisible());
        QCOMPARE(popover->parentWidget(), h.panel->window());
        // Seven environment rows, each named with the environmentRow_ prefix.
        QCOMPARE(popover->findChildren<QWidget*>(QRegularExpression("^environmentRow_")).size(), 7);
        const auto* path = popover->findChild<QWidget*>("environmentRow_path")->findChild<QLabel*>("rowValue");
        QVERIFY(!path->toolTip().contains("very-secret"));
        QCOMPARE(path->toolTip(), QStringLiteral("orris-app"));
        QVERIFY(path->isVisible());
        // Taller than seven path rows, which holds only when the rows are stacked with room to
        // spare.
        QVERIFY(popover->height() > 7 * path->height());
        // Every value shows whole, wrapped to its column rather than cut.
        for (const QLabel* value : popover->findChildren<QLabel*>("rowValue")) {
            QVERIFY(value->wordWrap());
            // Shown values carry zero-width spaces (U+200B) as break points; with them removed the
            // text equals the full value in the tooltip.
            QCOMPARE(QString(value->text()).remove(QChar(0x200B)), value->toolTip());
            QVERIFY(value->geometry().right() < popover->width());
        }
        popover->hide();

        // An app name without blanks, longer than the value column, wraps inside it rather than
        // running past its edge.
        const QString longName = QStringLiteral("org.example.TerminalEmulatorDeluxe");
        // Shows again with a long app name that has no blanks, so it can break only at the
        // zero-width spaces.
        h.show(PanelViewsHarness::context(AgentType::terminal, longName, "/srv/projects/very-secret/orris-app"));
        h.panel->header()->debugButton()->click();
        popover = h.panel->header()->popover();
        QTRY_VERIFY(popover != nullptr && popover->isVisible());
        const auto* app = popover->findChild<QWidget*>("environmentRow_app")->findChild<QLabel*>("rowValue");
        QCOMPARE(app->toolTip(), longName);
        // At least two lines high, so the name wrapped rather than ran past the column.
        QVERIFY(app->height() >= 2 * QFontMetrics(app->font()).height());
        QVERIFY(app->geometry().right() < popover->width());
        const QFontMetrics metrics(app->font());
        // Each piece between break points must fit the column on its own, or wrapping could not
        // keep it inside.
        for (const QString& piece : app->text().split(QChar(0x200B))) {
            QVERIFY(metrics.horizontalAdvance(piece) <= app->contentsRect().width());
        }
        QDir().mkpath("/tmp/issue18-shots");
        popover->grab().save("/tmp/issue18-shots/popover-en.png");
        // A click outside closes the popup; the panel's state follows.
        popover->hide();
        // Hiding the popover clears the model's flag and unchecks the button.
        QVERIFY(!h.model->showDebugDetails());
        QVERIFY(!h.panel->header()->debugButton()->isChecked());
    }

    // A screen reader works the info button through its toggle action, which is no click: the
    // details open and close all the same.
    void theDiagnosticsOpenThroughTheAccessibleToggle() {
        PanelViewsHarness h;
        // No files are written; the reload only gives the harness a loaded, empty store.
        h.reload();
        h.show(PanelViewsHarness::context(AgentType::terminal, "XTerm", "/srv/projects/orris-app"));
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(h.panel->header()->debugButton());
        QVERIFY(button != nullptr && button->actionInterface() != nullptr);
        QVERIFY(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        // The toggle action goes through the accessibility interface, not a mouse click, and must
        // still flip the model's flag.
        button->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(h.model->showDebugDetails());
        QTRY_VERIFY(h.panel->header()->popover() != nullptr && h.panel->header()->popover()->isVisible());
        button->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(!h.model->showDebugDetails());
        // The second toggle closes the popover that the first one opened.
        QTRY_VERIFY(!h.panel->header()->popover()->isVisible());
    }

    // The details say what the desktop lacks for seeing the window in front, and stop saying it
    // once the detector no longer reports it.
    void theDiagnosticsPopupNamesTheMissingPiece() {
        PanelViewsHarness h;
        // Set before start() so the detector's first report already carries the message.
        h.missingPiece = QStringLiteral("The Orris Hollows extension for GNOME Shell is not enabled.");
        QSignalSpy pieces(&h.detector, &ContextDetector::missingPieceChanged);
        h.detector.start();
        // Waits for the detector to report the missing piece before the panel is built.
        QVERIFY(pieces.wait());
        // An unknown context, so the popover shows without workspace or app data.
        h.show(AgentContext::unknown());
        h.panel->header()->debugButton()->click();
        EnvironmentInfoPopoverView* popover = h.panel->header()->popover();
        QTRY_VERIFY(popover != nullptr && popover->isVisible());
        const auto* label = popover->findChild<QLabel*>("missingPiece");
        QVERIFY(label != nullptr);
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), *h.missingPiece);
        // The label's bottom lies inside the popover, so the message is not cut.
        QVERIFY(label->geometry().bottom() < popover->height());

        h.missingPiece.reset();
        // With the message cleared, refreshing makes the detector report again, and the label
        // hides.
        h.detector.refresh(true);
        QVERIFY(pieces.wait());
        QTRY_VERIFY(!label->isVisible());
        popover->hide();
    }

    void theEmptyViewActs() {
        PanelViewsHarness h;
        h.env.writeFile(".orris-hollows/workspaces/alpha.yaml", workspaceYaml("Alpha", {"a1"}));
        h.reload();
        h.show(PanelViewsHarness::context(AgentType::cursor, "Cursor"));
        // No prompt matches this search, so the empty view shows its no-search state.
        h.model->setSearchText("nothing matches this");
        EmptyPromptView* empty = h.panel->emptyView();
        QTRY_VERIFY(empty->isVisible());
        QCOMPARE(empty->findChild<QLabel*>("emptyStateTitle")->text(), english("empty.no.search.title"));
        // The no-search state offers only the primary action.
        QVERIFY(!empty->secondaryButton()->isVisible());
        // The primary action clears the search in the model and in the field alike.
        empty->primaryButton()->click();
        QCOMPARE(h.model->searchText(), QString());
        QCOMPARE(h.panel->searchView()->text(), QString());
        // Focus goes to the field if the window has any focus at all; an inactive window leaves no
        // focus widget.
        QVERIFY(h.panel->searchView()->field()->hasFocus() || QApplication::focusWidget() == nullptr);
    }

    void automationSettingsGoThroughTheUrlOpener() {
        FakeUrlOpener urls;
        int calls = 0;
        EmptyPromptView::Actions actions;
        actions.manageWorkspaces = [&calls] { ++calls; };
        // Built on its own with a fake opener, so the settings link is recorded rather than
        // opened.
        EmptyPromptView view(actions, &urls);
        // An automation-permission reason whose only action opens automation settings.
        view.setState({PanelEmptyStateReason::of(PanelEmptyStateReason::Kind::automationPermission),
                       {EmptyPromptAction::openAutomationSettings}},
                      {}, false);
        view.primaryButton()->click();
        // The primary button opens exactly the settings URL and does not fall back to managing
        // workspaces.
        QCOMPARE(urls.opened, QList<QUrl>{EmptyPromptView::automationSettingsUrl});
        QCOMPARE(calls, 0);
    }

    void chineseWithLongNamesFits() {
        PanelViewsHarness h;
        // Chinese is selected before the files load and the panel is built, so every view starts
        // in Chinese.
        h.languages.setSelection(AppLanguage::zhHans);
        const QString longName = QStringLiteral("一个名字非常非常长的工作区用于检查菜单标题在窄空间里的截断效果");
        h.env.writeFile(".orris-hollows/workspaces/alpha.yaml", workspaceYaml(longName, {"a1"}));
        h.env.writeFile(".orris-hollows/workspaces/beta.yaml", workspaceYaml("第二个工作区", {"b1"}));
        h.env.writeFile("一个很长很长的项目文件夹名称/.orris-hollows.yaml", workspaceYaml("项目", {"p1"}));
        h.reload();
        AgentContext context =
            PanelViewsHarness::context(AgentType::terminal, "XTerm", h.env.home() + "/一个很长很长的项目文件夹名称");
        QVERIFY(h.store.bindContext(context, "alpha"));
        QVERIFY(h.store.bindContext(context, "beta"));
        // With two bindings, alpha is chosen as the current workspace, so the picker is bound with
        // its menu enabled.
        h.store.selectWorkspace("alpha", context);
        h.show(context);
        WorkspacePickerView* picker = h.panel->workspacePicker();
        QCOMPARE(picker->spec().form, WorkspacePickerSpec::Form::bound);
        QVERIFY(picker->findChild<QPushButton*>("workspacePickerMenuButton")->isEnabled());
        // The very long title must not push the menu button past the picker's edge.
        QVERIFY(picker->findChild<QPushButton*>("workspacePickerMenuButton")->width() <= picker->width());
        QCOMPARE(h.panel->header()->findChild<QLabel*>("promptCountSuffix")->text(),
                 L10n::string("prompt.count.suffix", AppLanguage::zhHans));
        h.shot("panel-zh-long-names");
    }

    // Texts the panel sizes by a text style (the picker, the issue banner) follow the interface
    // text size; those of a fixed size (the header's subtitle) keep it.
    void captionsFollowTheTextSize() {
        PanelViewsHarness h;
        showBoundToTwoWithABrokenFile(h);
        // Stops when the helper failed, since its QVERIFY returned only from the helper.
        if (QTest::currentTestFailed()) {
            return;
        }
        const QStringList following = {"workspacePickerCaption", "workspacePickerMenuButton", "configIssueName",
                                       "configIssueMessage", "configIssueReloadButton"};
        // Reads the resolved pixel size through QFontInfo. A missing widget gives -1, which fails
        // the check below with its name.
        const auto pixels = [&h](const QString& name) {
            QWidget* widget = h.panel->findChild<QWidget*>(name);
            return widget != nullptr ? QFontInfo(widget->font()).pixelSize() : -1;
        };
        QHash<QString, int> system;
        // System size is the baseline. headerDetail is measured too, to show below that it does
        // not move.
        applyInterfaceTextSize(h.panel.get(), PromptPanelTextSize::system);
        for (const QString& name : following + QStringList{"headerDetail"}) {
            system.insert(name, pixels(name));
            QVERIFY2(system.value(name) > 0, qPrintable(name));
        }
        applyInterfaceTextSize(h.panel.get(), PromptPanelTextSize::large);
        for (const QString& name : following) {
            // Each text-style caption must grow from System to Large.
            QVERIFY2(pixels(name) > system.value(name), qPrintable(QStringLiteral("%1: %2 px at System, %3 at Large")
                                                                       .arg(name)
                                                                       .arg(system.value(name))
                                                                       .arg(pixels(name))));
        }
        // The header's subtitle has a fixed size, so Large leaves it as it was.
        QCOMPARE(pixels("headerDetail"), system.value("headerDetail"));
    }

    // Tab from the search field goes round every control of the panel, the workspace picker's menu,
    // the diagnostics button and the issue banner's actions among them, and each control it
    // reaches draws a ring in the accent.
    void tabReachesEveryControlWithARing() {
        PanelViewsHarness h;
        showBoundToTwoWithABrokenFile(h);
        if (QTest::currentTestFailed()) {
            return;
        }
        // The window must be active for Tab key clicks to move focus.
        h.panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(h.panel.get()));
        QWidget* search = h.panel->searchView()->field();
        search->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), search);

        // The accent's pixels a control shows, drawn as it is now.
        const auto accentPixels = [](QWidget* widget) {
            const QImage image = widget->grab().toImage();
            int count = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    count += c.red() > 200 && c.green() < 130 && c.blue() > 90 && c.blue() < 170 ? 1 : 0;
                }
            }
            return count;
        };
        QHash<QWidget*, int> unfocused;
        // Baseline accent count for every visible, tab-focusable widget except search, taken while
        // none of them has focus.
        for (QWidget* widget : h.panel->findChildren<QWidget*>()) {
            if (widget != search && (widget->focusPolicy() & Qt::TabFocus) && widget->isVisible()) {
                unfocused.insert(widget, accentPixels(widget));
            }
        }
        QStringList reached;
        // At most 30 presses; the walk stops when focus comes back round to search.
        for (int step = 0; step < 30; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused != nullptr);
            if (focused == search) {
                break;
            }
            reached << focused->objectName();
            // A focused widget missing from the baseline is one that was hidden or not
            // tab-focusable when the baseline was taken.
            QVERIFY2(unfocused.contains(focused), qPrintable(focused->objectName()));
            const int ring = accentPixels(focused);
            // A focus ring must add at least 20 accent pixels to what the control showed
            // unfocused.
            QVERIFY2(ring >= unfocused.value(focused) + 20,
                     qPrintable(QStringLiteral("%1 shows %2 accent pixels focused, %3 not")
                                    .arg(focused->objectName())
                                    .arg(ring)
                                    .arg(unfocused.value(focused))));
        }
        for (const char* name : {"workspacePickerMenuButton", "debugToggle", "configIssueReloadButton"}) {
            QVERIFY2(reached.contains(name), qPrintable(reached.join(", ")));
        }
        // In the order they stand: the header, then the banner, then (round again) the search.
        QVERIFY2(reached.indexOf("debugToggle") < reached.indexOf("configIssueReloadButton") &&
                     reached.last() == "configIssueOpenManagerButton",
                 qPrintable(reached.join(", ")));
    }

    // Two banners whose name and message wrap, in the island's width: every wrapped line of theirs
    // is given the height it needs, so no text is drawn over or cut.
    void wrappedBannersKeepEveryLine() {
        PanelViewsHarness h;
        h.env.writeFile(".orris-hollows/workspaces/alpha.yaml", workspaceYaml("Alpha", {"a1"}));
        // A file name long enough to wrap in the banner, and unparsable, so it gives one of the
        // two banners.
        h.env.writeFile(".orris-hollows/workspaces/broken-file-with-a-name-long-enough-to-wrap-in-the-banner.yaml",
                        "workspace: [unclosed\n  - :");
        // The longest message there is.
        h.store.addStandingIssue(h.env.dataDirectory() + "/instance.lock", PromptConfigSourceKind::global,
                                 PromptConfigIssueKind::unlockedDataFolder);
        h.reload();
        h.show(PanelViewsHarness::context(AgentType::terminal, "XTerm"));
        // One banner for the broken file and one for the standing lock issue.
        QTRY_COMPARE(h.panel->findChildren<ConfigIssueBanner*>().size(), 2);
        // The content width the island gives a 520 by 700 window; nothingIsCutAtEachTextSize pins
        // it at 484.
        const int width = int(IslandGeometry::forWindow(QSizeF(520, 700)).panelRect().width());
        h.panel->setFixedWidth(width);
        h.panel->resize(width, 700);
        QCoreApplication::processEvents();
        // A second pass handles the layout requests that the first pass posted after the width
        // change.
        QCoreApplication::processEvents();
        h.shot(QStringLiteral("panel-wrapped-banners"));
        int wrapped = 0;
        for (const ConfigIssueBanner* banner : h.panel->findChildren<ConfigIssueBanner*>()) {
            // The banner must be at least as tall as its own height-for-width at its current
            // width.
            QVERIFY(banner->height() >= banner->heightForWidth(banner->width()));
            for (const QLabel* label : banner->findChildren<QLabel*>()) {
                if (label->isVisibleTo(banner) && label->wordWrap()) {
                    QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                             qPrintable(QStringLiteral("%1 is %2 high, needs %3")
                                            .arg(label->objectName())
                                            .arg(label->height())
                                            .arg(label->heightForWidth(label->width()))));
                    // A label counts as wrapped when it needs more than 1.5 line spacings; with a
                    // spacing of 16 the bar is 24, so one line (16) does not count and two (32)
                    // do.
                    wrapped +=
                        label->heightForWidth(label->width()) > QFontMetrics(label->font()).lineSpacing() * 3 / 2;
                }
            }
        }
        // At least two wrapped labels across both banners, so the test really covers wrapping.
        QVERIFY(wrapped >= 2);
    }

    // The panel at its width of 520 in both languages and at each text size, with the unbound
    // picker's three actions and the diagnostics card open: no button or one-line label is given
    // less than it needs, and the card's text follows the size.
    void nothingIsCutAtEachTextSize_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<PromptPanelTextSize>("textSize");
        for (const AppLanguage language : {AppLanguage::english, AppLanguage::zhHans}) {
            for (const PromptPanelTextSize size :
                 {PromptPanelTextSize::system, PromptPanelTextSize::comfortable, PromptPanelTextSize::large}) {
                QTest::addRow("%s-%s", language == AppLanguage::english ? "en" : "zh",
                              qPrintable(PromptPanelTextSizes::rawValue(size)))
                    << language << size;
            }
        }
    }
    void nothingIsCutAtEachTextSize() {
        QFETCH(AppLanguage, language);
        QFETCH(PromptPanelTextSize, textSize);
        PanelViewsHarness h;
        h.languages.setSelection(language);
        h.env.writeFile(".orris-hollows/workspaces/alpha.yaml", workspaceYaml("Alpha", {"a1", "a2", "a3", "a4"}));
        h.env.writeFile(".orris-hollows/workspaces/broken.yaml", "workspace: [unclosed\n  - :");
        h.reload();
        // An app name without blanks, longer than the card's value column.
        h.show(PanelViewsHarness::context(AgentType::terminal, "org.example.TerminalEmulatorDeluxe",
                                          "/srv/projects/orris-app"));
        // The size is applied after show(), so the views must restyle a panel already built.
        applyInterfaceTextSize(h.panel.get(), textSize);
        // No binding was made, so the picker shows its three unbound actions.
        QCOMPARE(h.panel->workspacePicker()->spec().form, WorkspacePickerSpec::Form::unbound);
        // The panel's content has the island's width in the 520-wide window, whatever it asks for.
        const int width = int(IslandGeometry::forWindow(QSizeF(520, 700)).panelRect().width());
        QCOMPARE(width, 484);
        h.panel->setFixedWidth(width);
        h.panel->resize(width, 700);
        QCoreApplication::processEvents();
        QCOMPARE(h.panel->width(), width);
        // Checks every visible button with text and every one-line label under root: each gets its
        // needed width and lies horizontally inside root. The count makes sure at least one widget
        // was checked.
        const auto verifyUncut = [](QWidget* root) {
            int checked = 0;
            for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
                if (button->isVisibleTo(root) && !button->text().isEmpty()) {
                    const QString name = button->objectName() + ": " + button->text();
                    if (const auto* brand = qobject_cast<BrandButton*>(button)) {
                        // A brand button may draw its title a little smaller to fit; it must not cut it.
                        QVERIFY2(brand->shownTitle() == brand->text(),
                                 qPrintable(name + " shows " + brand->shownTitle()));
                    } else {
                        QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(name));
                    }
                    const QRect inPanel(button->mapTo(root, QPoint(0, 0)), button->size());
                    QVERIFY2(inPanel.left() >= 0 && inPanel.right() < root->width(), qPrintable(name));
                    ++checked;
                }
            }
            for (QLabel* label : root->findChildren<QLabel*>()) {
                if (label->isVisibleTo(root) && !label->wordWrap() && !label->text().isEmpty()) {
                    const QString name = label->objectName() + ": " + label->text();
                    QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(name));
                    // The text itself, whatever the label's hint says, and the label inside the panel.
                    if (label->textFormat() != Qt::RichText) {
                        QVERIFY2(QFontMetrics(label->font()).horizontalAdvance(label->text()) <=
                                     label->contentsRect().width(),
                                 qPrintable(name));
                    }
                    const QRect inPanel(label->mapTo(root, QPoint(0, 0)), label->size());
                    QVERIFY2(inPanel.left() >= 0 && inPanel.right() < root->width(), qPrintable(name));
                    ++checked;
                }
            }
            QVERIFY(checked > 0);
        };
        verifyUncut(h.panel.get());
        // The picker's three actions each show their whole label.
        WorkspacePickerView* picker = h.panel->workspacePicker();
        for (const char* name : {"pickerBindButton", "pickerCreateButton", "pickerSettingsButton"}) {
            const auto* button = picker->findChild<BrandButton*>(name);
            QVERIFY2(button->isVisibleTo(picker), name);
            QCOMPARE(button->shownTitle(), button->text());
            QVERIFY2(button->geometry().right() < picker->width(), name);
        }
        h.shot(QStringLiteral("panel-uncut-") + QTest::currentDataTag());

        h.panel->header()->debugButton()->click();
        EnvironmentInfoPopoverView* popover = h.panel->header()->popover();
        QTRY_VERIFY(popover != nullptr && popover->isVisible());
        const int scale = PromptPanelTextSizes::basePixelSize(textSize);
        const int system = PromptPanelTextSizes::basePixelSize(PromptPanelTextSize::system);
        // Popover fonts scale with the base size: row values from 13 px and the title from 15 px
        // at System. A hypothetical base of 20 against 16 gives qRound(13.0 * 20 / 16) =
        // qRound(16.25) = 16.
        QCOMPARE(popover->findChild<QLabel*>("rowValue")->font().pixelSize(), qRound(13.0 * scale / system));
        QCOMPARE(popover->findChild<QLabel*>("environmentTitle")->font().pixelSize(), qRound(15.0 * scale / system));
        for (const QLabel* label : popover->findChildren<QLabel*>()) {
            if (label->isVisibleTo(popover)) {
                QVERIFY(label->geometry().right() < popover->width());
                QVERIFY2(label->height() >= label->heightForWidth(label->width()) || !label->wordWrap(),
                         qPrintable(label->text()));
                // No word is wider than its column: a wrapping label would cut it at the edge.
                const QFontMetrics metrics(label->font());
                for (const QString& word :
                     label->text().split(QRegularExpression(QStringLiteral("[\\s\\x{200B}]+")), Qt::SkipEmptyParts)) {
                    QVERIFY2(metrics.horizontalAdvance(word) <= label->contentsRect().width(), qPrintable(word));
                }
            }
        }
        // Uses the environment variable's folder if it is set, else the fixed folder, for both the
        // mkpath and the save.
        QDir().mkpath(qEnvironmentVariable("ORRIS_SCREENSHOT_DIR", "/tmp/issue18-shots"));
        popover->grab().save(QDir(qEnvironmentVariable("ORRIS_SCREENSHOT_DIR", "/tmp/issue18-shots"))
                                 .filePath(QStringLiteral("popover-") + QTest::currentDataTag() + ".png"));
    }

    void aLanguageSwitchRetextsEveryView() {
        PanelViewsHarness h;
        h.env.writeFile(".orris-hollows/workspaces/alpha.yaml", workspaceYaml("Alpha", {"a1"}));
        h.env.writeFile(".orris-hollows/workspaces/broken.yaml", "workspace: [unclosed\n  - :");
        h.reload();
        h.show(PanelViewsHarness::context(AgentType::cursor, "Cursor"));
        // A search nothing matches, so the empty view's title is among the texts compared.
        h.model->setSearchText("nothing matches this");
        const auto texts = [&h] {
            return QStringList{
                h.panel->header()->findChild<QLabel*>("promptCountSuffix")->text(),
                h.panel->header()->findChild<QLabel*>("unboundText")->text(),
                h.panel->workspacePicker()->findChild<BrandButton*>("pickerBindButton")->text(),
                h.panel->emptyView()->findChild<QLabel*>("emptyStateTitle")->text(),
                h.panel->searchView()->field()->placeholderText(),
                h.panel->findChild<QPushButton*>("configIssueReloadButton")->text(),
            };
        };
        const QStringList before = texts();
        h.shot("panel-en");
        h.languages.setSelection(AppLanguage::zhHans);
        // Waits until the first text changes, which marks that the switch has reached the views.
        QTRY_VERIFY(texts().at(0) != before.at(0));
        const QStringList after = texts();
        for (int i = 0; i < before.size(); ++i) {
            // Every text must change, so no view keeps its English text after the switch.
            QVERIFY2(after.at(i) != before.at(i), qPrintable(after.at(i)));
        }
        QCOMPARE(after.at(0), L10n::string("prompt.count.suffix", AppLanguage::zhHans));
        h.shot("panel-zh");
        // Clearing the search brings back the unbound view for the last screenshot.
        h.model->setSearchText(QString());
        h.shot("panel-zh-unbound");
    }
};

// Creates the application object, a QApplication for this widget test, which show() casts to.
QTEST_MAIN(PanelHeaderViewsTest)
#include "tst_panelheaderviews.moc"
