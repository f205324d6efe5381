/*
 * Checks the static rules of SettingsModel behind the settings window: the sections of each
 * category and their order, the sidebar's categories, which help-text key goes with each
 * launch-at-login and update state, the tone of hot-key statuses, the default-shortcut tests, the
 * getting-started rows, the language choice for built-in packs, and copy-sound choices. Most tests
 * compare localization key strings rather than translated text, and several are driven by data
 * tables through QFETCH. No widget is built, so the test runs without a GUI, and only the last
 * test makes a store instance, on TestEnvironment defaults.
 */
#include "TestEnvironment.h"

#include "config/PromptPackService.h"
#include "model/environment/ShortcutSettingsStore.h"
#include "windows/settings/SettingsModel.h"

#include <QSignalSpy>
#include <QTest>

// These declarations let the enums serve as columns in QTest data tables.
Q_DECLARE_METATYPE(LaunchAtLoginStatus)
Q_DECLARE_METATYPE(SettingsCategory)

class SettingsModelTest : public QObject {
    Q_OBJECT

private slots:
    void eachCategoryShowsItsSectionsInTheFormOrder_data() {
        QTest::addColumn<SettingsCategory>("category");
        QTest::addColumn<QStringList>("titleKeys");
        QTest::newRow("getting started") << SettingsCategory::gettingStarted
                                         << QStringList{"first.checklist.settings.section"};
        QTest::newRow("general") << SettingsCategory::general
                                 << QStringList{"settings.display.feedback", "settings.startup.title"};
        // The packs are declared after the shortcuts, yet close the Prompts page.
        QTest::newRow("prompts") << SettingsCategory::prompts
                                 << QStringList{"settings.environment.binding", "settings.usage.title",
                                                "settings.prompt.packs"};
        QTest::newRow("shortcuts") << SettingsCategory::shortcuts << QStringList{"settings.shortcut"};
        QTest::newRow("updates") << SettingsCategory::updates << QStringList{"settings.updates.title"};
    }
    void eachCategoryShowsItsSectionsInTheFormOrder() {
        QFETCH(SettingsCategory, category);
        QFETCH(QStringList, titleKeys);
        QStringList shown;
        // Only the title keys are compared, so this checks both which sections a category has and
        // their order.
        for (const SettingsSection& section : SettingsModel::sectionsFor(category)) {
            shown << section.titleKey;
        }
        QCOMPARE(shown, titleKeys);
    }

    void theSidebarListsTheFiveCategoriesGettingStartedFirst() {
        const QList<SettingsCategory> all = SettingsModel::allCategories();
        // The sidebar's order is checked through the title keys, with getting started first.
        QCOMPARE(all.size(), 5);
        QCOMPARE(all.first(), SettingsCategory::gettingStarted);
        QStringList keys;
        for (const SettingsCategory category : all) {
            keys << SettingsModel::categoryTitleKey(category);
        }
        QCOMPARE(keys, (QStringList{"settings.category.getting.started", "settings.category.general",
                                    "settings.category.prompts", "settings.category.shortcuts",
                                    "settings.category.updates"}));
    }

    void startupHelpKey_data() {
        QTest::addColumn<LaunchAtLoginStatus>("status");
        QTest::addColumn<bool>("hasError");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("offersStartupSettings");
        // Without an error, both disabled and enabled give the plain help text.
        QTest::newRow("disabled") << LaunchAtLoginStatus::disabled << false << "settings.startup.help" << false;
        QTest::newRow("enabled") << LaunchAtLoginStatus::enabled << false << "settings.startup.help" << false;
        QTest::newRow("approval") << LaunchAtLoginStatus::requiresApproval << false
                                  << "settings.startup.requires.approval" << true;
        // Nothing failed, yet there is no login item to change: the error text all the same.
        QTest::newRow("unavailable without error")
            << LaunchAtLoginStatus::unavailable << false << "settings.startup.error" << false;
        // An error always selects the error key, but whether the settings button is offered
        // depends on the status alone: in this table, only requiresApproval offers it.
        QTest::newRow("error wins over approval")
            << LaunchAtLoginStatus::requiresApproval << true << "settings.startup.error" << true;
        QTest::newRow("error while enabled")
            << LaunchAtLoginStatus::enabled << true << "settings.startup.error" << false;
    }
    void startupHelpKey() {
        QFETCH(LaunchAtLoginStatus, status);
        QFETCH(bool, hasError);
        QFETCH(QString, key);
        QFETCH(bool, offersStartupSettings);
        QCOMPARE(SettingsModel::startupHelpKey(status, hasError), key);
        QCOMPARE(SettingsModel::showsStartupSettingsButton(status), offersStartupSettings);
    }

    void updateHelpKey_data() {
        QTest::addColumn<bool>("configured");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<QString>("key");
        QTest::newRow("not configured") << false << false << "settings.updates.placeholder";
        // Without configuration the placeholder shows, even when the automatic flag is still on.
        QTest::newRow("not configured, stale on") << false << true << "settings.updates.placeholder";
        QTest::newRow("automatic") << true << true << "settings.updates.auto.enabled.help";
        QTest::newRow("manual") << true << false << "settings.updates.auto.disabled.help";
    }
    void updateHelpKey() {
        QFETCH(bool, configured);
        QFETCH(bool, automatic);
        QFETCH(QString, key);
        QCOMPARE(SettingsModel::updateHelpKey(configured, automatic), key);
    }

    void hotKeyStatusTones() {
        using Kind = HotKeyStatus::Kind;
        using Tone = SettingsModel::StatusTone;
        // In this table, failed, restoreFailed and invalid give failure; registering and idle give
        // secondary; only registered gives success.
        const QList<std::pair<Kind, Tone>> table{
            {Kind::registering, Tone::secondary}, {Kind::registered, Tone::success}, {Kind::failed, Tone::failure},
            {Kind::restoreFailed, Tone::failure}, {Kind::idle, Tone::secondary},     {Kind::invalid, Tone::failure}};
        for (const auto& [kind, tone] : table) {
            QCOMPARE(SettingsModel::hotKeyStatusTone(kind), tone);
        }
        // No status line at all while idle.
        QVERIFY(HotKeyStatus::idle().message(AppLanguage::english).isEmpty());
        // A key heard over X11 windows alone is live but not the success it would be elsewhere.
        const PromptKeyboardShortcut key = PromptKeyboardShortcut::defaultTogglePanel();
        QCOMPARE(SettingsModel::hotKeyStatusTone(HotKeyStatus::registered(key)), Tone::success);
        // The same registered status drops to secondary when its reach is x11WindowsOnly.
        QCOMPARE(SettingsModel::hotKeyStatusTone(HotKeyStatus::registered(key, HotKeyReach::x11WindowsOnly)),
                 Tone::secondary);
    }

    void theDefaultsAreExactlyTheirKeyAndModifiers() {
        // The default compares equal to the raw pair {35, 0x60000}. The checks below fail it when
        // a modifier bit is missing (0x40000), when one is added (0x160000 = 0x60000 | 0x100000),
        // or when the key differs (34).
        QCOMPARE(PromptKeyboardShortcut::defaultTogglePanel(), (PromptKeyboardShortcut{35, 0x60000}));
        QVERIFY(SettingsModel::isDefaultToggleShortcut({35, 0x60000}));
        QVERIFY(!SettingsModel::isDefaultToggleShortcut({35, 0x40000}));
        QVERIFY(!SettingsModel::isDefaultToggleShortcut({35, 0x160000}));
        QVERIFY(!SettingsModel::isDefaultToggleShortcut({34, 0x60000}));
        QCOMPARE(PromptKeyboardShortcut::defaultTogglePanel().displayString(), QString("Super+Shift+P"));

        // The default tile shortcut matches only the exact value 0x100000: an added bit (0x120000)
        // or a different one (0x80000) fails.
        QVERIFY(SettingsModel::isDefaultTileShortcut({0x100000}));
        QVERIFY(!SettingsModel::isDefaultTileShortcut({0x120000}));
        QVERIFY(!SettingsModel::isDefaultTileShortcut({0x80000}));
    }

    void gettingStartedRowsFollowTheChecklist() {
        using Row = SettingsModel::GettingStartedRow;
        // Depending on the flag, the list either ends with the reopen-checklist row or swaps it
        // for the help and open-panel rows. The reopen-welcome row always comes first.
        QCOMPARE(SettingsModel::rowsFor(true), (QList<Row>{Row::reopenWelcome, Row::reopenChecklist}));
        QCOMPARE(SettingsModel::rowsFor(false), (QList<Row>{Row::reopenWelcome, Row::checklistHelp, Row::openPanel}));
    }

    void builtInPacksFollowTheChosenLanguage() {
        const QList<PromptPack>& chinese = PromptPackService::builtInPacks(AppLanguage::zhHans);
        const QList<PromptPack>& english = PromptPackService::builtInPacks(AppLanguage::english);
        QVERIFY(!chinese.isEmpty() && !english.isEmpty());
        QVERIFY(chinese.first().metadata.name != english.first().metadata.name);
        // With the system language, the first preferred language decides: zh-Hans-CN first gives
        // the Chinese packs, and en-GB gives the English ones.
        QCOMPARE(SettingsModel::builtInPacksFor(AppLanguage::system, {"zh-Hans-CN", "en-US"}), chinese);
        QCOMPARE(SettingsModel::builtInPacksFor(AppLanguage::system, {"en-GB"}), english);
        // A language chosen outright wins over the system's.
        QCOMPARE(SettingsModel::builtInPacksFor(AppLanguage::english, {"zh-Hans-CN"}), english);
        QCOMPARE(SettingsModel::builtInPacksFor(AppLanguage::zhHans, {"en-US"}), chinese);
    }

    void copySoundTitlesTranslateOnlyCatalogKeys() {
        const QList<ShortcutSettingsStore::CopySoundOption>& options = ShortcutSettingsStore::copySoundOptions();
        // The first option, with an empty sound name, is the one with a translated title ("Off" or
        // "关闭"). Every other option shows its raw sound name in any language.
        QCOMPARE(options.first().soundName, QString());
        QCOMPARE(SettingsModel::copySoundTitle(options.first(), AppLanguage::english), QString("Off"));
        QCOMPARE(SettingsModel::copySoundTitle(options.first(), AppLanguage::zhHans), QString("关闭"));
        QCOMPARE(SettingsModel::copySoundTitle(options.at(1), AppLanguage::zhHans), options.at(1).soundName);
    }

    void choosingTheSoundAlreadyChosenLeavesThePlayerAlone() {
        TestEnvironment env;
        ShortcutSettingsStore store(env.defaults(), [] { return AppLanguage::english; });
        QSignalSpy stored(&store, &ShortcutSettingsStore::copySoundNameChanged);
        QStringList played;
        const auto player = [&played](const QString& name) { played << name; };

        // Choosing the current name returns false, plays nothing and emits no change.
        QVERIFY(!SettingsModel::chooseCopySound(store, store.copySoundName(), player));
        QVERIFY(played.isEmpty());
        QCOMPARE(stored.count(), 0);

        // Choosing Off plays its name once, updates the store, and writes an empty string that is
        // present in the defaults rather than absent.
        QVERIFY(SettingsModel::chooseCopySound(store, QString(), player));
        QCOMPARE(played, QStringList{QString()});
        QCOMPARE(store.copySoundName(), QString());
        QCOMPARE(env.defaults()->stringValue(ShortcutSettingsStore::copySoundNameKey),
                 std::optional<QString>(QString()));
        // Choosing Off a second time is a no-op, so the player still holds a single entry.
        QVERIFY(!SettingsModel::chooseCopySound(store, QString(), player));
        QCOMPARE(played.size(), 1);
    }
};

QTEST_GUILESS_MAIN(SettingsModelTest)
#include "tst_settingsmodel.moc"
