/*
 * Tests a Runtime built over fake platform ports for how the settings window works with the rest
 * of the app. They check that one settings window is reused across closing and keeps its sidebar
 * category, and that a language choice retitles the open windows and the status panel. They also
 * check that a text size choice refonts the settings view and panel and is saved to defaults, and
 * that a hot key grab lost during recording shows a failure status line. Each test builds its own
 * environment, Platform and Runtime; tests that need the panel call start and wait for launched
 * first.
 */
#include "FakeRuntimePlatform.h"
#include "FakeShellPorts.h"
#include "FakeUrlOpener.h"
#include "TestEnvironment.h"

#include "app/HotKeyService.h"
#include "app/IslandPanelWindow.h"
#include "app/Runtime.h"
#include "app/StatusIslandController.h"
#include "model/environment/ShortcutSettingsStore.h"
#include "model/environment/TextSizeStore.h"
#include "panel/island/IslandSurfaceView.h"
#include "services/AppUpdateController.h"
#include "widgets/ShortcutRecorderButton.h"
#include "windows/settings/SettingsGeneralPage.h"
#include "windows/settings/SettingsLook.h"
#include "windows/settings/SettingsShortcutsPage.h"
#include "windows/settings/SettingsView.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

namespace {

// Keeps the fakes reachable after make() so a test can change them, as the hot key test does. The
// Runtime gets only a raw pointer to the update controller, so each test declares Platform before
// Runtime so that it is destroyed after it.
struct Platform {
    std::shared_ptr<FakeHotKeyPlatform> hotKeys = std::make_shared<FakeHotKeyPlatform>();
    std::shared_ptr<FakeUrlOpener> pages = std::make_shared<FakeUrlOpener>();
    std::unique_ptr<AppUpdateController> updates = std::make_unique<AppUpdateController>(
        AppUpdateController::Configuration{}, AppUpdateController::UpdaterFactory{}, pages);

    // Starts from the stock fake platform, then puts in the update controller and the URL opener,
    // so both use the same fake opener.
    RuntimePlatform make() {
        RuntimePlatform platform = fakeRuntimePlatform(hotKeys);
        platform.appUpdates = updates.get();
        platform.urlOpener = pages;
        return platform;
    }
};

// Returns null when the status controller's panel is null or is not an IslandPanelWindow, so
// callers check before use.
QWidget* panelContent(Runtime& runtime) {
    auto* window = dynamic_cast<IslandPanelWindow*>(runtime.statusController().panel());
    return window != nullptr ? window->content() : nullptr;
}

} // namespace

class RuntimeSettingsTest : public QObject {
    Q_OBJECT

private slots:
    // Reopening must bring back the same window and view objects, not rebuild them, which is why
    // the category picked before closing is still selected.
    void oneWindowKeepsItsCategoryAcrossClosing() {
        TestEnvironment env;
        Platform platform;
        Runtime runtime(env.environment(), platform.make());
        emit runtime.requests().requestOpenSettings();
        QWidget* window = runtime.settingsWindow();
        QVERIFY(window != nullptr && window->isVisible());
        QCOMPARE(window->size(), QSize(760, 640));
        QCOMPARE(window->windowTitle(), QString("Orris Hollows Settings"));
        SettingsView* view = runtime.settingsView();
        QVERIFY(view != nullptr && view->window() == window);
        QCOMPARE(view->selectedCategory(), SettingsCategory::gettingStarted);

        // Row 3 is expected to map to the shortcuts category, as checked after reopening.
        view->sidebar()->setCurrentRow(3);
        window->close();
        QVERIFY(!window->isVisible());
        emit runtime.requests().requestOpenSettings();
        QCOMPARE(runtime.settingsWindow(), window);
        QCOMPARE(runtime.settingsView(), view);
        QVERIFY(window->isVisible());
        QCOMPARE(view->selectedCategory(), SettingsCategory::shortcuts);
        QCOMPARE(window->findChildren<SettingsView*>().size(), 1);
    }

    void chineseRetextsEveryOpenWindowAndThePanel() {
        TestEnvironment env;
        // Pins English so the placeholder checked before the switch does not depend on the host
        // locale.
        env.setPreferredLanguages({"en-US"});
        Platform platform;
        Runtime runtime(env.environment(), platform.make());
        QSignalSpy launched(&runtime, &Runtime::launched);
        runtime.start();
        QVERIFY(launched.wait(5000));
        // Opens the workspace manager as well, so the language change must reach a window other
        // than settings.
        emit runtime.requests().requestOpenWorkspaceManager(std::nullopt);
        emit runtime.requests().requestOpenSettings();
        QVERIFY(panelContent(runtime) != nullptr);
        QCOMPARE(panelContent(runtime)->findChild<QLineEdit*>()->placeholderText(), QString("Search prompts"));

        QComboBox* language = runtime.settingsView()->generalPage()->languagePicker();
        const int chinese = language->findData("zhHans");
        language->setCurrentIndex(chinese);
        // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the
        // test emits it by hand to act as a user.
        emit language->activated(chinese);

        // Waits because the retitle may land after the signal returns; once it has, the next two
        // checks read the windows directly.
        QTRY_COMPARE(runtime.settingsWindow()->windowTitle(), QString("Orris Hollows 设置"));
        QCOMPARE(runtime.workspaceManagerWindow()->windowTitle(), QString("工作区管理"));
        QCOMPARE(runtime.settingsView()->sidebar()->item(1)->text(), QString("通用"));
        QTRY_COMPARE(panelContent(runtime)->findChild<QLineEdit*>()->placeholderText(), QString("搜索提示词"));
    }

    void largeRefontsTheWindowAndThePanelAtOnce() {
        TestEnvironment env;
        Platform platform;
        Runtime runtime(env.environment(), platform.make());
        QSignalSpy launched(&runtime, &Runtime::launched);
        runtime.start();
        QVERIFY(launched.wait(5000));
        emit runtime.requests().requestOpenSettings();
        QWidget* panel = panelContent(runtime);
        QVERIFY(panel != nullptr);
        // 13 px is the panel font before any size is chosen.
        QCOMPARE(panel->font().pixelSize(), 13);

        // Button ids are the enum's integer values, so the id of large selects that button in the
        // group.
        runtime.settingsView()->generalPage()->textSizeButtons()->button(int(PromptPanelTextSize::large))->click();
        QCOMPARE(runtime.textSizeStore().selection(), PromptPanelTextSize::large);
        // No waiting is needed: the store, settings view and panel all change inside the click.
        QCOMPARE(runtime.settingsView()->font().pixelSize(), 17);
        QCOMPARE(panel->font().pixelSize(), 17);
        QCOMPARE(env.defaults()->stringValue(TextSizeStore::key), std::optional<QString>("large"));
    }

    void aGrabLostWhileRecordingTurnsTheStatusLineRed() {
        TestEnvironment env;
        Platform platform;
        Runtime runtime(env.environment(), platform.make());
        QSignalSpy launched(&runtime, &Runtime::launched);
        runtime.start();
        QVERIFY(launched.wait(5000));
        QCOMPARE(runtime.shortcutStore().hotKeyStatus().kind, HotKeyStatus::Kind::registered);
        emit runtime.requests().requestOpenSettings();
        SettingsShortcutsPage* page = runtime.settingsView()->shortcutsPage();
        QCOMPARE(page->statusLine()->palette().color(QPalette::WindowText), SettingsLook::success());

        // Recording releases the grab; meanwhile another client takes the combination.
        RecorderState& recorder = page->hotKeyRecorder()->state();
        recorder.start();
        QVERIFY(runtime.hotKeyService().isSuspended());
        // Set after start, so the first registration succeeded and only the restore after
        // recording gets this non-zero status.
        platform.hotKeys->registerStatuses = {-9876};
        recorder.stop();
        // Waits because the restore attempt finishes after stop returns.
        QTRY_COMPARE(runtime.shortcutStore().hotKeyStatus().kind, HotKeyStatus::Kind::restoreFailed);
        QVERIFY(!page->statusLine()->isHidden());
        QCOMPARE(page->statusLine()->palette().color(QPalette::WindowText), SettingsLook::failure());
        QVERIFY(page->statusLine()->text().contains("-9876"));
    }
};

QTEST_MAIN(RuntimeSettingsTest)
#include "tst_runtimesettings.moc"
