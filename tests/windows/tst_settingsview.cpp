/*
 * Drives the settings window through its real stores, built over one temporary home, with fakes
 * only where the desktop is touched: the login item service, the two URL openers and the
 * confirmer. Each test slot builds a fresh Fixture and calls make() to construct the SettingsView
 * from the fixture's stores. It then either changes a store and checks that the controls follow,
 * or clicks a control and checks what the owning store, the defaults file or the request bus saw.
 * The fixture installs a process-wide language provider and clears it only after the view is gone,
 * so only one fixture should be alive at a time. The last test renders every category in two
 * languages and two text sizes, asserts nothing is clipped and saves one grab per page.
 */
#include "FakeDesktopSeams.h"
#include "FakeLaunchAtLoginService.h"
#include "FakeUrlOpener.h"
#include "PromptStoreFileHarness.h"

#include "config/PromptPackService.h"
#include "model/environment/AppLanguageStore.h"
#include "model/environment/ShortcutSettingsStore.h"
#include "model/environment/TextSizeStore.h"
#include "services/AppLinks.h"
#include "services/AppUpdateController.h"
#include "services/LaunchAtLoginController.h"
#include "services/RequestBus.h"
#include "store/FirstRunChecklistStore.h"
#include "store/PromptUsageStore.h"
#include "store/PromptVariableValueStore.h"
#include "widgets/BrandButton.h"
#include "widgets/OrrisHollowsAppearance.h"
#include "widgets/ShortcutRecorderButton.h"
#include "windows/settings/SettingsGeneralPage.h"
#include "windows/settings/SettingsGettingStartedPage.h"
#include "windows/settings/SettingsLook.h"
#include "windows/settings/SettingsPromptsPage.h"
#include "windows/settings/SettingsShortcutsPage.h"
#include "windows/settings/SettingsSwitch.h"
#include "windows/settings/SettingsUpdatesPage.h"
#include "windows/settings/SettingsView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

// Key codes of the stored layout.
constexpr quint32 keyOne = 18;
constexpr quint32 keyFive = 23;
constexpr quint32 keyA = 0;
constexpr quint32 keySpace = 49;

// Packs a key code, a modifier mask and the typed characters into a KeyEventInfo, so each recorder
// case below fits on one line.
KeyEventInfo key(quint32 code, quint64 modifiers, const QString& characters) {
    return KeyEventInfo{code, modifiers, characters};
}

// Uses the screenshot environment variable when it is set, and otherwise a screenshots folder
// beside the application directory, so the returned path is not empty.
QString screenshotFolder() {
    QString folder = qEnvironmentVariable("ORRIS_SCREENSHOT_DIR");
    if (folder.isEmpty()) {
        folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    }
    // mkpath's result is ignored. A folder that could not be made is still returned, and the
    // failure shows up later as a failed save in the screenshot test.
    QDir().mkpath(folder);
    return folder;
}

// Every visible label gets the height its text needs at its width and lies inside the page's
// width; every visible button gets the width its title needs.
void verifyNothingClipped(QWidget* page, int width) {
    // A word-wrapped label's needed height depends on its width, so it is judged by heightForWidth
    // at its current width. An unwrapped label must match its size hint in both height and width.
    for (QLabel* label : page->findChildren<QLabel*>()) {
        // Visibility is taken relative to the page, not the screen, so rows that the current state
        // hides, and labels with no text, are not checked.
        if (!label->isVisibleTo(page) || label->text().isEmpty()) {
            continue;
        }
        const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        QVERIFY2(label->height() >= needed, qPrintable(label->objectName() + ": " + label->text()));
        if (!label->wordWrap()) {
            QVERIFY2(label->width() >= label->sizeHint().width(),
                     qPrintable(label->objectName() + ": " + label->text()));
        }
        // mapTo gives the label's origin in page coordinates. For example, a label 300 wide at
        // x=450 fails on a 740 wide viewport, because 450 + 300 = 750 > 740.
        const QPoint at = label->mapTo(page, QPoint(0, 0));
        QVERIFY2(at.x() >= 0 && at.x() + label->width() <= width, qPrintable(label->objectName()));
    }
    for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
        // Switches are left to the last loop, which checks only their width against the size hint
        // and not their position.
        if (!button->isVisibleTo(page) || qobject_cast<SettingsSwitch*>(button) != nullptr) {
            continue;
        }
        QVERIFY2(button->width() >= button->sizeHint().width(),
                 qPrintable(button->objectName() + ": " + button->text()));
        const QPoint at = button->mapTo(page, QPoint(0, 0));
        QVERIFY2(at.x() >= 0 && at.x() + button->width() <= width, qPrintable(button->objectName()));
    }
    // A font that stopped following the window's text size keeps a point size.
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        // Every visible widget of any type must report a pixel size. QFont::pixelSize() returns -1
        // for a font set in points, which is what this check catches.
        if (widget->isVisibleTo(page)) {
            QVERIFY2(widget->font().pixelSize() > 0,
                     qPrintable(widget->objectName() + " " + widget->metaObject()->className()));
        }
    }
    // A switch only needs its full hinted width. Unlike the other buttons, its position inside the
    // page is not checked.
    for (SettingsSwitch* toggle : page->findChildren<SettingsSwitch*>()) {
        if (toggle->isVisibleTo(page)) {
            QVERIFY2(toggle->width() >= toggle->sizeHint().width(), qPrintable(toggle->objectName()));
        }
    }
}

} // namespace

// Qt Test object whose private slots each run as one test case, with initTestCase first.
// QTEST_MAIN at the end runs them all.
class SettingsViewTest : public QObject {
    Q_OBJECT

private:
    // Real stores over one temporary home; fakes only at the desktop's seams.
    struct Fixture {
        // Holds the temporary home, its environment fake and the PromptStore the view reads. It is
        // declared first, so it is built before every store made from its defaults and destroyed
        // after all of them.
        PromptStoreFileHarness files;
        std::unique_ptr<AppLanguageStore> languages;
        std::unique_ptr<ShortcutSettingsStore> shortcuts;
        std::unique_ptr<FirstRunChecklistStore> checklist;
        // Shared with the controller, so tests can set platformStatus and read the recorded calls
        // after the controller exists.
        std::shared_ptr<FakeLaunchAtLoginService> loginService = std::make_shared<FakeLaunchAtLoginService>();
        std::unique_ptr<LaunchAtLoginController> login;
        // Opener handed to the update controller. It is kept apart from links so tests can tell
        // which component opened a URL.
        std::shared_ptr<FakeUrlOpener> updatePages = std::make_shared<FakeUrlOpener>();
        std::unique_ptr<AppUpdateController> updates;
        std::unique_ptr<TextSizeStore> textSize;
        std::unique_ptr<PromptVariableValueStore> values;
        RequestBus requests;
        FakeConfirmer confirmer;
        // Opener handed to the view itself. It receives the autostart folder and the update page's
        // link buttons.
        FakeUrlOpener links;
        // Collects every name the view passes to its sound callback. Tests use it to check that a
        // user pick plays once and that store-driven changes play nothing.
        QStringList soundsSelected;
        // Built only by make(), after each test has set up the store state it needs, and reset
        // first in the destructor.
        std::unique_ptr<SettingsView> view;

        Fixture() {
            // Set before loadHome so the stores start from an English environment, which the
            // English string comparisons throughout rely on.
            files.env.setPreferredLanguages({"en-US"});
            files.loadHome();
            // The system-language callback always answers en-US, so an automatic selection
            // resolves to English on any machine.
            languages = std::make_unique<AppLanguageStore>(files.env.defaults(), [] { return QStringList{"en-US"}; });
            AppLanguageStore* languageStore = languages.get();
            // Installs a process-wide provider that reads the language store through a raw
            // pointer. The destructor clears it before languages is destroyed, so the provider
            // never reaches a dead store.
            L10n::setCurrentLanguageProvider([languageStore] { return languageStore->resolvedLanguage(); });
            shortcuts = std::make_unique<ShortcutSettingsStore>(
                files.env.defaults(), [languageStore] { return languageStore->resolvedLanguage(); });
            checklist = std::make_unique<FirstRunChecklistStore>(files.env.defaults());
            // The controller is given the shared fake. Tests change platformStatus, then call
            // refresh() or show the view to make the controller reread it.
            login = std::make_unique<LaunchAtLoginController>(loginService);
            // An empty Configuration and an empty UpdaterFactory leave the controller with no
            // updater. That is the state the updates page test expects, where checking opens the
            // download page through updatePages.
            updates = std::make_unique<AppUpdateController>(AppUpdateController::Configuration{},
                                                            AppUpdateController::UpdaterFactory{}, updatePages);
            textSize = std::make_unique<TextSizeStore>(files.env.defaults());
            // Unlike the other stores, the remembered-values store is built over the environment,
            // not the defaults.
            values = std::make_unique<PromptVariableValueStore>(files.env.environment());
        }
        ~Fixture() {
            // The view goes first, while the stores and the language provider it may still reach
            // are alive.
            view.reset();
            L10n::setCurrentLanguageProvider({});
        }

        SettingsView& make() {
            // Binds references to every store and fake in the order SettingsDependencies takes
            // them. The sound callback appends to soundsSelected. The final URL is the autostart
            // folder that the startup settings button is expected to open.
            SettingsDependencies dependencies{
                *files.store, *shortcuts,
                *checklist,   *login,
                *updates,     *languages,
                *textSize,    *values,
                requests,     confirmer,
                links,        [this](const QString& name) { soundsSelected << name; },
                nullptr,      QUrl::fromLocalFile(files.env.home() + "/.config/autostart")};
            // A second make() would replace and destroy the first view. Every test calls it once,
            // after any store set-up it needs before construction.
            view = std::make_unique<SettingsView>(dependencies);
            return *view;
        }
    };

private slots:
    void initTestCase() {
        // Applied once for the whole run. The static_cast relies on QTEST_MAIN having created a
        // QApplication, not a bare QCoreApplication.
        OrrisHollowsAppearance::applyDark(*static_cast<QApplication*>(QCoreApplication::instance()));
    }

    void opensOnGettingStartedAndEachCategoryShowsItsOwnSectionsInOrder() {
        Fixture f;
        SettingsView& view = f.make();
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The window opens at a fixed 760 by 640 and on the first sidebar row.
        QCOMPARE(view.size(), QSize(760, 640));
        QCOMPARE(view.selectedCategory(), SettingsCategory::gettingStarted);
        QCOMPARE(view.sidebar()->currentRow(), 0);
        QCOMPARE(view.sidebar()->item(0)->text(), QString("Getting Started"));

        // Setting the sidebar row alone must change selectedCategory, so row 2 selecting prompts
        // shows that the view follows the list, not only selectCategory().
        view.sidebar()->setCurrentRow(2);
        QCOMPARE(view.selectedCategory(), SettingsCategory::prompts);
        QStringList names;
        for (QWidget* section : view.visibleSections()) {
            names << section->objectName();
        }
        // Each section's object name is its title key prefixed with settingsSection., and the
        // expected list is in layout order.
        QCOMPARE(names, (QStringList{"settingsSection.settings.environment.binding",
                                     "settingsSection.settings.usage.title", "settingsSection.settings.prompt.packs"}));
        // Only the selected category's scroll area is visible; the shortcuts page stays hidden.
        QVERIFY(view.pageArea(SettingsCategory::prompts)->isVisible());
        QVERIFY(!view.pageArea(SettingsCategory::shortcuts)->isVisible());
    }

    void showingTheViewRereadsTheUpdaterAndTheLoginItem() {
        Fixture f;
        SettingsView& view = f.make();
        // Right after construction the switch reads unchecked. The fake's status is then changed
        // without any refresh() call.
        QCOMPARE(view.generalPage()->loginSwitch()->isChecked(), false);
        // Changed outside the app while the window was away.
        f.loginService->platformStatus = LaunchAtLoginServicing::enabled;
        // No refresh() is called, so the controller reaching enabled proves that showing the
        // window rereads the login item.
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(f.login->status(), LaunchAtLoginStatus::enabled);
        QVERIFY(view.generalPage()->loginSwitch()->isChecked());
    }

    void storeDrivenUpdatesNeverWriteBack() {
        Fixture f;
        SettingsView& view = f.make();
        SettingsGeneralPage* general = view.generalPage();
        QSignalSpy hover(f.shortcuts.get(), &ShortcutSettingsStore::hoverOpenEnabledChanged);
        QSignalSpy haptics(f.shortcuts.get(), &ShortcutSettingsStore::copyHapticsEnabledChanged);
        QSignalSpy sound(f.shortcuts.get(), &ShortcutSettingsStore::copySoundNameChanged);
        QSignalSpy tile(f.shortcuts.get(), &ShortcutSettingsStore::promptTileShortcutChanged);
        QSignalSpy language(f.languages.get(), &AppLanguageStore::selectionChanged);
        QSignalSpy sort(f.files.store.get(), &PromptStore::sortModeChanged);

        // Each store is changed directly after the view exists. Every spy must count exactly one
        // emission, so a control that wrote its own change back into the store would push a count
        // past 1.
        f.shortcuts->setHoverOpenEnabled(true);
        f.shortcuts->setCopyHapticsEnabled(false);
        f.shortcuts->setCopySoundName("Pop");
        // Set from a raw modifier value. The shortcuts page then offers its reset button, as the
        // later check shows.
        f.shortcuts->setPromptTileShortcut({0x80000});
        f.languages->setSelection(AppLanguage::zhHans);
        f.files.store->setSortMode(PromptSortMode::frequent);

        // The controls follow...
        QVERIFY(general->hoverSwitch()->isChecked());
        QVERIFY(!general->hapticsSwitch()->isChecked());
        QCOMPARE(general->soundPicker()->currentData().toString(), QString("Pop"));
        QCOMPARE(general->languagePicker()->currentData().toString(), QString("zhHans"));
        QCOMPARE(view.promptsPage()->sortPicker()->currentData().toString(), QString("frequent"));
        QVERIFY(!view.shortcutsPage()->tileResetButton()->isHidden());
        // ...and never answer with a write of their own.
        QCOMPARE(hover.count(), 1);
        QCOMPARE(haptics.count(), 1);
        QCOMPARE(sound.count(), 1);
        QCOMPARE(tile.count(), 1);
        QCOMPARE(language.count(), 1);
        QCOMPARE(sort.count(), 1);
        // A store-driven sound change must not reach the sound callback; only a pick made in the
        // picker plays.
        QVERIFY(f.soundsSelected.isEmpty());
    }

    void generalControlsWriteThroughToTheirOwners() {
        Fixture f;
        SettingsView& view = f.make();
        SettingsGeneralPage* general = view.generalPage();

        // click() toggles the switch as a user would. The new value must land both in the store
        // and in the defaults file.
        general->hoverSwitch()->click();
        QVERIFY(f.shortcuts->hoverOpenEnabled());
        QCOMPARE(f.files.env.defaults()->boolValue(ShortcutSettingsStore::hoverOpenEnabledKey),
                 std::optional<bool>(true));
        general->hapticsSwitch()->click();
        QVERIFY(!f.shortcuts->copyHapticsEnabled());

        // "Off" is the first row: it stores the empty name and silences the player.
        QComboBox* sound = general->soundPicker();
        QCOMPARE(sound->itemText(0), QString("Off"));
        QCOMPARE(sound->itemText(1), QString("Glass"));
        // setCurrentIndex does not emit activated, so the test emits it by hand as a user pick
        // would. The write happens on activated, which is why the store-driven index changes in
        // the earlier test wrote nothing back.
        sound->setCurrentIndex(0);
        emit sound->activated(0);
        QCOMPARE(f.shortcuts->copySoundName(), QString());
        // The defaults hold an explicit empty string, not a missing key, so Off is stored rather
        // than falling back to a default name.
        QCOMPARE(f.files.env.defaults()->stringValue(ShortcutSettingsStore::copySoundNameKey),
                 std::optional<QString>(""));
        QCOMPARE(f.soundsSelected, QStringList{QString()});
        // Activating the already stored row again does not call the sound callback a second time.
        emit sound->activated(0);
        QCOMPARE(f.soundsSelected.size(), 1);

        // Text size buttons are found in their group by the enum's integer value, so the group ids
        // must match PromptPanelTextSize.
        QAbstractButton* large = general->textSizeButtons()->button(int(PromptPanelTextSize::large));
        large->click();
        QCOMPARE(f.textSize->selection(), PromptPanelTextSize::large);
        // Large gives a 17 pixel font on the window, and the same size reaches its controls, as
        // the hover switch shows.
        QCOMPARE(view.font().pixelSize(), 17);
        QCOMPARE(general->hoverSwitch()->font().pixelSize(), 17);

        // The controller is first refreshed into the not-registered state. The click then starts
        // from off and must send exactly one register call to the service and leave the switch on.
        f.loginService->platformStatus = LaunchAtLoginServicing::notRegistered;
        f.login->refresh();
        general->loginSwitch()->click();
        QCOMPARE(f.loginService->calls, QStringList{"register"});
        QVERIFY(general->loginSwitch()->isChecked());
    }

    void theLoginSwitchFollowsTheItemsState() {
        Fixture f;
        SettingsView& view = f.make();
        SettingsGeneralPage* general = view.generalPage();

        // Requiring approval disables the switch, puts the approval text in the help line and
        // reveals the startup settings button.
        f.loginService->platformStatus = LaunchAtLoginServicing::requiresApproval;
        f.login->refresh();
        QVERIFY(!general->loginSwitch()->isEnabled());
        QCOMPARE(general->startupHelp()->text(),
                 L10n::string(L10N("settings.startup.requires.approval"), AppLanguage::english));
        QVERIFY(!general->startupSettingsButton()->isHidden());
        // The button opens the autostart folder URL passed as the last dependency, through links
        // rather than updatePages.
        general->startupSettingsButton()->click();
        QCOMPARE(f.links.opened, QList<QUrl>{QUrl::fromLocalFile(f.files.env.home() + "/.config/autostart")});

        // An unknown platform status becomes unavailable without setting the error flag. The help
        // line still shows the error text, the switch stays disabled and the settings button is
        // hidden.
        f.loginService->platformStatus = LaunchAtLoginServicing::unknown;
        f.login->refresh();
        QCOMPARE(f.login->status(), LaunchAtLoginStatus::unavailable);
        QVERIFY(!f.login->hasError());
        QVERIFY(!general->loginSwitch()->isEnabled());
        QCOMPARE(general->startupHelp()->text(), L10n::string(L10N("settings.startup.error"), AppLanguage::english));
        QVERIFY(general->startupSettingsButton()->isHidden());
    }

    void clearingUsageAsksFirstAndShowsAFailedClear() {
        Fixture f;
        PromptUsageStore& usage = f.files.store->usageStore();
        // One usage record is written before the view exists. waitForWrites lets the background
        // write land, so before holds a file that contains p1.
        usage.recordSuccessfulCopy("p1", QDateTime::currentDateTimeUtc());
        usage.waitForWrites();
        const QByteArray before = f.files.env.readFile(".orris-hollows/prompt-usage.json");
        QVERIFY(before.contains("p1"));
        SettingsView& view = f.make();
        SettingsPromptsPage* prompts = view.promptsPage();
        QSignalSpy redraws(f.files.store.get(), &PromptStore::usageChanged);

        // A declined confirmation leaves the records, the file and the redraw count untouched.
        // Only the dialog title is recorded.
        f.confirmer.answers = {false};
        prompts->clearUsageButton()->click();
        QCOMPARE(redraws.size(), 0);
        QCOMPARE(f.confirmer.titles, QStringList{"Clear usage records?"});
        QCOMPARE(f.files.env.readFile(".orris-hollows/prompt-usage.json"), before);
        QCOMPARE(usage.records().size(), 1);

        {
            // Only while this scope lives, writes to paths ending in prompt-usage.json are made to
            // fail. hits() counts the one attempt made by the confirmed clear.
            ScopedWriteFault fault(f.files.env, [](const QString& path) { return path.endsWith("prompt-usage.json"); });
            f.confirmer.answers = {true};
            prompts->clearUsageButton()->click();
            usage.waitForWrites(); // written off the interface thread, told here
            QCOMPARE(fault.hits(), 1);
        }
        // After the failed clear, memory and file both still hold p1. Yet usageChanged fired once,
        // and the error line shows the fixed prefix followed by the reason.
        QCOMPARE(usage.records().size(), 1);
        QCOMPARE(f.files.env.readFile(".orris-hollows/prompt-usage.json"), before);
        QVERIFY(!prompts->clearUsageError()->isHidden());
        QCOMPARE(redraws.size(), 1); // what is shown follows the records, cleared or not
        QVERIFY2(prompts->clearUsageError()->text().startsWith("The usage records could not be cleared: "),
                 qPrintable(prompts->clearUsageError()->text()));

        // With the fault gone, a confirmed clear empties the records and the file, fires a second
        // redraw and hides the earlier error.
        f.confirmer.answers = {true};
        prompts->clearUsageButton()->click();
        usage.waitForWrites();
        QVERIFY(usage.records().isEmpty());
        QCOMPARE(redraws.size(), 2);
        QVERIFY(!f.files.env.readFile(".orris-hollows/prompt-usage.json").contains("p1"));
        QVERIFY(prompts->clearUsageError()->isHidden());
    }

    void forgettingRememberedValuesEmptiesTheStore() {
        Fixture f;
        f.values->record("main.cpp", "file", QDateTime::currentDateTimeUtc());
        QVERIFY(!f.values->records().isEmpty());
        SettingsView& view = f.make();
        // No confirmer answer is queued for this click; the store must be empty right after it.
        view.promptsPage()->clearValuesButton()->click();
        QVERIFY(f.values->records().isEmpty());
    }

    void theManageButtonAsksForTheWorkspaceManager() {
        Fixture f;
        SettingsView& view = f.make();
        QSignalSpy requested(&f.requests, &RequestBus::requestOpenWorkspaceManager);
        // Found by object name. It must post one workspace manager request carrying std::nullopt
        // as its workspace argument.
        view.promptsPage()->findChild<BrandButton*>("settingsManageWorkspacesButton")->click();
        QCOMPARE(requested.count(), 1);
        QCOMPARE(requested.first().first().value<std::optional<QString>>(), std::nullopt);
    }

    void installingABuiltInPackOfTheInterfaceLanguageAddsAWorkspace() {
        Fixture f;
        SettingsView& view = f.make();
        // The language is switched after the view is built and the menu is then rebuilt by hand.
        // It must list the Chinese built-in packs, one action per pack, in the same order.
        f.languages->setSelection(AppLanguage::zhHans);
        SettingsPromptsPage* prompts = view.promptsPage();
        prompts->rebuildPacksMenu();
        const QList<PromptPack>& chinese = PromptPackService::builtInPacks(AppLanguage::zhHans);
        const QList<QAction*> actions = prompts->packsMenu()->actions();
        QCOMPARE(actions.size(), chinese.size());
        QCOMPARE(actions.first()->text(), chinese.first().metadata.name);

        const qsizetype before = f.files.store->workspaces().size();
        // Triggering the first action appends one workspace, named as that pack's workspace, and
        // leaves at least one YAML file in the workspaces folder.
        actions.first()->trigger();
        QCOMPARE(f.files.store->workspaces().size(), before + 1);
        QCOMPARE(f.files.store->workspaces().last().name, chinese.first().workspace.name);
        QVERIFY(QDir(f.files.env.home() + "/.orris-hollows/workspaces").entryList({"*.yaml"}, QDir::Files).size() >= 1);
    }

    void dismissingTheChecklistThenReopeningItFromGettingStarted() {
        Fixture f;
        SettingsView& view = f.make();
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        SettingsGettingStartedPage* page = view.gettingStartedPage();
        QVERIFY(page->checklistHelp()->isVisible());
        QVERIFY(page->openPanelButton()->isVisible());
        QVERIFY(!page->reopenChecklistButton()->isVisible());

        // Dismissing through the store, not the page, must switch the page to its dismissed form.
        // The welcome and reopen buttons appear, while the checklist help and the open panel
        // button disappear.
        f.checklist->dismiss();
        QVERIFY(page->welcomeButton()->isVisible());
        QVERIFY(page->reopenChecklistButton()->isVisible());
        QVERIFY(!page->checklistHelp()->isVisible());
        QVERIFY(!page->openPanelButton()->isVisible());

        // Reopening clears the flag in memory and writes false to the defaults, rather than
        // removing the key.
        page->reopenChecklistButton()->click();
        QVERIFY(!f.checklist->isDismissed());
        QCOMPARE(f.files.env.defaults()->boolValue(FirstRunChecklistStore::dismissedKey), std::optional<bool>(false));
        QVERIFY(page->checklistHelp()->isVisible());
        QVERIFY(page->openPanelButton()->isVisible());

        QSignalSpy welcome(&f.requests, &RequestBus::requestOpenWelcomeGuide);
        QSignalSpy panel(&f.requests, &RequestBus::requestOpenFromMenu);
        // Reads the three checklist flags straight from the defaults, so the comparison below
        // catches any write made by the two buttons.
        const auto flags = [&f] {
            QList<QVariant> values;
            for (const QString& key :
                 {FirstRunChecklistStore::dismissedKey, FirstRunChecklistStore::welcomeCompletedKey,
                  FirstRunChecklistStore::successfulCopyKey}) {
                values << f.files.env.defaults()->value(key);
            }
            return values;
        };
        const QList<QVariant> flagsBefore = flags();
        // Each button only posts its own request on the bus, once, and leaves every checklist flag
        // as it was.
        page->welcomeButton()->click();
        page->openPanelButton()->click();
        QCOMPARE(welcome.count(), 1);
        QCOMPARE(panel.count(), 1);
        QCOMPARE(flags(), flagsBefore);
    }

    void theTileRecorderTakesOnlyADigitWithAPrimaryModifier() {
        Fixture f;
        SettingsView& view = f.make();
        SettingsShortcutsPage* page = view.shortcutsPage();
        RecorderState& recorder = page->tileRecorder()->state();
        QVERIFY(!page->tileDefaultLabel()->isHidden());
        QVERIFY(page->tileResetButton()->isHidden());

        // Each case records one key. A case with no stored value must be refused, leaving the
        // recorder running with its hint and the default shortcut in place. A case with a stored
        // value must end recording and store exactly that raw modifier value.
        const struct {
            const char* name;
            KeyEventInfo key;
            std::optional<quint64> stored;
        } cases[] = {
            {"shift and a digit", key(keyOne, ModifierFlags::shift, "1"), std::nullopt},
            {"ctrl and a letter", key(keyA, ModifierFlags::command, "a"), std::nullopt},
            {"a digit alone", key(keyOne, 0, "1"), std::nullopt},
            {"alt and a digit", key(keyOne, ModifierFlags::option, "1"), 0x80000},
            {"caps lock is dropped", key(keyFive, ModifierFlags::capsLock | ModifierFlags::control, "5"), 0x40000},
            {"ctrl, shift and a digit", key(keyFive, ModifierFlags::command | ModifierFlags::shift, "5"), 0x120000},
        };
        for (const auto& c : cases) {
            // Resetting to the default first keeps each case independent of the one before.
            f.shortcuts->setPromptTileShortcut(PromptTileShortcut::defaultShortcut());
            recorder.start();
            recorder.handleKey(c.key);
            if (c.stored) {
                QVERIFY2(!recorder.isRecording(), c.name);
                QCOMPARE(f.shortcuts->promptTileShortcut().modifiersRawValue, *c.stored);
            } else {
                QVERIFY2(recorder.isRecording(), c.name);
                QCOMPARE(recorder.message(), QString("Use a digit from 1 to 9 with Ctrl, Alt or Super."));
                QCOMPARE(f.shortcuts->promptTileShortcut(), PromptTileShortcut::defaultShortcut());
                // A refused key leaves the recorder recording, so it is stopped before the next
                // case starts it again.
                recorder.stop();
            }
        }
        // Ctrl+Shift is not the default: the reset is offered and brings Ctrl back.
        QVERIFY(!page->tileResetButton()->isHidden());
        QVERIFY(page->tileDefaultLabel()->isHidden());
        // After the last case stored a non-default value, reset writes the default back through
        // the store, and the default label shows again.
        page->tileResetButton()->click();
        QCOMPARE(f.shortcuts->promptTileShortcut(), PromptTileShortcut::defaultShortcut());
        QVERIFY(!page->tileDefaultLabel()->isHidden());
    }

    void theHotKeyRecorderRequestsAndTheStatusLineFollows() {
        Fixture f;
        SettingsView& view = f.make();
        SettingsShortcutsPage* page = view.shortcutsPage();
        QSignalSpy requested(f.shortcuts.get(), &ShortcutSettingsStore::shortcutRequested);
        QVERIFY(page->statusLine()->isHidden());
        QVERIFY(!page->hotKeyDefaultLabel()->isHidden());
        // The default shortcut label is found by object name and uses the page's own key notation.
        QCOMPARE(page->findChild<QLabel*>("settingsHotKeyDefaultValue")->text(), QString("Super+Shift+P"));

        RecorderState& recorder = page->hotKeyRecorder()->state();
        // A valid combination is not stored: it only emits shortcutRequested with that shortcut.
        // The status line shows a pending message in the secondary colour until a status is
        // reported.
        recorder.start();
        recorder.handleKey(key(keySpace, ModifierFlags::control | ModifierFlags::option, " "));
        QCOMPARE(requested.count(), 1);
        const PromptKeyboardShortcut wanted{keySpace, ModifierFlags::control | ModifierFlags::option};
        QCOMPARE(requested.first().first().value<PromptKeyboardShortcut>(), wanted);
        QVERIFY(!page->statusLine()->isHidden());
        QCOMPARE(page->statusLine()->text(), QString("Registering Alt+Super+Space…"));
        QCOMPARE(page->statusLine()->palette().color(QPalette::WindowText), SettingsLook::secondaryText());

        // What the shell reports after registering.
        f.shortcuts->setTogglePanelShortcut(wanted);
        // The shortcut and a registered status are set together, as the shell would report them.
        // The line turns to the success colour, the record button shows the shortcut, and the
        // reset button replaces the default label.
        f.shortcuts->setHotKeyStatus(HotKeyStatus::registered(wanted));
        QCOMPARE(page->statusLine()->text(), QString("Global shortcut Alt+Super+Space is active."));
        QCOMPARE(page->statusLine()->palette().color(QPalette::WindowText), SettingsLook::success());
        QCOMPARE(page->hotKeyRecorder()->recordButton()->text(), QString("Alt+Super+Space"));
        QVERIFY(!page->hotKeyResetButton()->isHidden());
        QVERIFY(page->hotKeyDefaultLabel()->isHidden());

        // Reset also only requests: the count rises to 2, and the last request carries
        // defaultTogglePanel.
        page->hotKeyResetButton()->click();
        QCOMPARE(requested.count(), 2);
        QCOMPARE(requested.last().first().value<PromptKeyboardShortcut>(),
                 PromptKeyboardShortcut::defaultTogglePanel());

        // A failed status, built here with 10 as its second argument, turns the line to the
        // failure colour and names the shortcut that failed.
        f.shortcuts->setHotKeyStatus(HotKeyStatus::failed(PromptKeyboardShortcut::defaultTogglePanel(), 10));
        QCOMPARE(page->statusLine()->palette().color(QPalette::WindowText), SettingsLook::failure());
        QVERIFY(page->statusLine()->text().startsWith("Could not register Super+Shift+P"));

        // Without Ctrl, Alt or Super nothing is asked for: the recorder says why, and a request
        // that gets through all the same is refused by the store at once.
        recorder.start();
        recorder.handleKey(key(keyA, ModifierFlags::shift, "a"));
        QCOMPARE(requested.count(), 2);
        QCOMPARE(recorder.message(), QString("Use Ctrl, Alt or Super with another key."));
        recorder.stop();
        // Asking the store directly with the same shift-only shortcut emits nothing. The status
        // becomes invalid, and the line takes the failure colour.
        f.shortcuts->requestTogglePanelShortcut({keyA, ModifierFlags::shift});
        QCOMPARE(requested.count(), 2);
        QCOMPARE(f.shortcuts->hotKeyStatus().kind, HotKeyStatus::Kind::invalid);
        QCOMPARE(page->statusLine()->palette().color(QPalette::WindowText), SettingsLook::failure());

        // Returning to idle hides the status line again.
        f.shortcuts->setHotKeyStatus(HotKeyStatus::idle());
        QVERIFY(page->statusLine()->isHidden());
    }

    void updatesWithoutAnUpdaterOpenTheDownloadPage() {
        Fixture f;
        SettingsView& view = f.make();
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        SettingsUpdatesPage* page = view.updatesPage();
        // With no updater, the automatic switch is off and disabled, and the help line shows the
        // placeholder text.
        QVERIFY(!page->automaticSwitch()->isChecked());
        QVERIFY(!page->automaticSwitch()->isEnabled());
        QCOMPARE(page->helpLine()->text(), L10n::string(L10N("settings.updates.placeholder"), AppLanguage::english));
        // The check button falls back to opening the download page through the update controller's
        // opener, not through links.
        page->checkButton()->click();
        QCOMPARE(f.updatePages->opened, QList<QUrl>{AppLinks::download()});

        // The links are clicked in list order, so the expected list is download, support and
        // privacy, all through links.
        for (QPushButton* link : page->links()) {
            link->click();
        }
        QCOMPARE(f.links.opened, (QList<QUrl>{AppLinks::download(), AppLinks::support(), AppLinks::privacy()}));
    }

    void reopeningKeepsTheCategoryAndLanguageRetextsEverything() {
        Fixture f;
        SettingsView& view = f.make();
        view.show();
        view.selectCategory(SettingsCategory::shortcuts);
        // Hiding and showing again keeps shortcuts selected on row 3, rather than returning to
        // Getting Started.
        view.hide();
        view.show();
        QCOMPARE(view.selectedCategory(), SettingsCategory::shortcuts);
        QCOMPARE(view.sidebar()->currentRow(), 3);

        QComboBox* language = view.generalPage()->languagePicker();
        // Item data is the raw language name, while the item text is the language's own name.
        const int chinese = language->findData("zhHans");
        QCOMPARE(language->itemText(chinese), QString("简体中文"));
        language->setCurrentIndex(chinese);
        // Emitted by hand, as with the sound picker. Afterwards the sidebar, the section titles,
        // the combo rows and the button text and accessible names must all be in Chinese.
        emit language->activated(chinese);
        QCOMPARE(f.languages->selection(), AppLanguage::zhHans);
        QCOMPARE(view.sidebar()->item(0)->text(), QString("入门"));
        QCOMPARE(view.findChild<QLabel*>("settingsSectionTitle.settings.shortcut")->text(), QString("键盘快捷键"));
        QCOMPARE(view.generalPage()->soundPicker()->itemText(0), QString("关闭"));
        QCOMPARE(view.promptsPage()->clearUsageButton()->text(), QString("清除使用记录"));
        QCOMPARE(view.promptsPage()->clearUsageButton()->accessibleName(), QString("清除使用记录"));
    }

    // Four rows cover English and Simplified Chinese, each at the system and large text sizes.
    // Each row's tag becomes the suffix of its screenshot files.
    void screenshotsOfEveryPageShowEverythingUnclipped_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<PromptPanelTextSize>("size");
        QTest::newRow("en") << AppLanguage::english << PromptPanelTextSize::system;
        QTest::newRow("zh-Hans") << AppLanguage::zhHans << PromptPanelTextSize::system;
        QTest::newRow("en-large") << AppLanguage::english << PromptPanelTextSize::large;
        QTest::newRow("zh-Hans-large") << AppLanguage::zhHans << PromptPanelTextSize::large;
    }
    void screenshotsOfEveryPageShowEverythingUnclipped() {
        QFETCH(AppLanguage, language);
        QFETCH(PromptPanelTextSize, size);
        Fixture f;
        // Store state is set before make(), so the view is built with every optional row already
        // present.
        f.languages->setSelection(language);
        f.textSize->setSelection(size);
        // Every optional row at once: a reset for both shortcuts, a status line, the login item
        // waiting for approval.
        f.shortcuts->setTogglePanelShortcut({keySpace, ModifierFlags::control | ModifierFlags::option});
        f.shortcuts->setHotKeyStatus(
            HotKeyStatus::failed({keySpace, ModifierFlags::control | ModifierFlags::option}, 10));
        // The same raw value the recorder test stores for ctrl, shift and a digit. Being
        // non-default, it makes the tile reset row show too.
        f.shortcuts->setPromptTileShortcut({0x120000});
        f.loginService->platformStatus = LaunchAtLoginServicing::requiresApproval;
        SettingsView& view = f.make();
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The sidebar font follows the base pixel size of the chosen text size.
        QCOMPARE(view.sidebar()->font().pixelSize(), PromptPanelTextSizes::basePixelSize(size));
        // Every category's title fits its row.
        for (int row = 0; row < view.sidebar()->count(); ++row) {
            QListWidgetItem* item = view.sidebar()->item(row);
            // Each title's right edge is the item rect's left, plus the icon width, plus 8, plus
            // the text advance. For example, left 0, icon 16 and text 120 give 144, which must not
            // exceed the viewport width.
            const int textRight = view.sidebar()->visualItemRect(item).left() + view.sidebar()->iconSize().width() + 8 +
                                  view.sidebar()->fontMetrics().horizontalAdvance(item->text());
            QVERIFY2(textRight <= view.sidebar()->viewport()->width(), qPrintable(item->text()));
        }
        const QString folder = screenshotFolder();
        const QString suffix = QTest::currentDataTag();
        // For each category: select it, let pending events lay out the page, check its content
        // against its viewport width, and save a grab named after the category's raw value and the
        // data tag.
        for (const SettingsCategory category : SettingsModel::allCategories()) {
            view.selectCategory(category);
            // Processing events lets the newly selected page finish its layout before widths and
            // heights are measured.
            QCoreApplication::processEvents();
            QScrollArea* area = view.pageArea(category);
            verifyNothingClipped(area->widget(), area->viewport()->width());
            if (!folder.isEmpty()) {
                QVERIFY(view.grab().save(QDir(folder).filePath(
                    QStringLiteral("settings-%1-%2.png").arg(SettingsModel::rawValue(category), suffix))));
            }
        }
        // The other form of Getting started: the checklist dismissed.
        f.checklist->dismiss();
        // Dismissing reshapes Getting Started, so that page is selected again, measured and saved
        // under its own dismissed name.
        view.selectCategory(SettingsCategory::gettingStarted);
        QCoreApplication::processEvents();
        QScrollArea* area = view.pageArea(SettingsCategory::gettingStarted);
        verifyNothingClipped(area->widget(), area->viewport()->width());
        QVERIFY(view.grab().save(
            QDir(folder).filePath(QStringLiteral("settings-gettingStarted-dismissed-%1.png").arg(suffix))));
    }
};

// QTEST_MAIN supplies main() and runs every slot. The moc include is needed because this Q_OBJECT
// class is declared inside the .cpp file.
QTEST_MAIN(SettingsViewTest)
#include "tst_settingsview.moc"
