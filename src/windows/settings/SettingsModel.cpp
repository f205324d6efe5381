/*
 * Maps the settings enums and store values to the keys, symbols, tones and row lists the settings
 * window shows, as free functions with no widget behind them. The pages call sectionsFor to decide
 * which cards to build, then use the help-key, tone and default checks each time they render. The
 * only shared state is the static section list built on the first call to sections(). Of these
 * functions, chooseCopySound alone writes, and only through the store it is given.
 */
#include "windows/settings/SettingsModel.h"

#include "config/PromptPackService.h"

namespace SettingsModel {

// The list is rebuilt on each call in enum order, so it always has five entries, gettingStarted
// first and updates last.
QList<SettingsCategory> allCategories() {
    return {SettingsCategory::gettingStarted, SettingsCategory::general, SettingsCategory::prompts,
            SettingsCategory::shortcuts, SettingsCategory::updates};
}

// Every enumerator has its own case. The empty string after the switch is reached only for a value
// outside the enumerators, and the same holds for the three mappings that follow.
QString rawValue(SettingsCategory category) {
    switch (category) {
    case SettingsCategory::gettingStarted:
        return QStringLiteral("gettingStarted");
    case SettingsCategory::general:
        return QStringLiteral("general");
    case SettingsCategory::prompts:
        return QStringLiteral("prompts");
    case SettingsCategory::shortcuts:
        return QStringLiteral("shortcuts");
    case SettingsCategory::updates:
        return QStringLiteral("updates");
    }
    return {};
}

QString categoryTitleKey(SettingsCategory category) {
    switch (category) {
    case SettingsCategory::gettingStarted:
        return L10N("settings.category.getting.started");
    case SettingsCategory::general:
        return L10N("settings.category.general");
    case SettingsCategory::prompts:
        return L10N("settings.category.prompts");
    case SettingsCategory::shortcuts:
        return L10N("settings.category.shortcuts");
    case SettingsCategory::updates:
        return L10N("settings.category.updates");
    }
    return {};
}

QString categorySymbol(SettingsCategory category) {
    switch (category) {
    case SettingsCategory::gettingStarted:
        return QStringLiteral("sparkles");
    case SettingsCategory::general:
        return QStringLiteral("gearshape");
    case SettingsCategory::prompts:
        return QStringLiteral("text.bubble");
    case SettingsCategory::shortcuts:
        return QStringLiteral("keyboard");
    case SettingsCategory::updates:
        return QStringLiteral("arrow.triangle.2.circlepath");
    }
    return {};
}

QString languageTitleKey(AppLanguage language) {
    switch (language) {
    case AppLanguage::system:
        return L10N("language.system");
    case AppLanguage::zhHans:
        return L10N("language.zhHans");
    case AppLanguage::english:
        return L10N("language.english");
    }
    return {};
}

// Built once, on the first call, and handed to every later caller by reference.
const QList<SettingsSection>& sections() {
    // The packs come after the shortcuts here, yet the Prompts page still shows them last among
    // its own: each page takes its sections in this order.
    static const QList<SettingsSection> all{
        {SettingsCategory::gettingStarted, L10N("first.checklist.settings.section")},
        {SettingsCategory::general, L10N("settings.display.feedback")},
        {SettingsCategory::general, L10N("settings.startup.title")},
        {SettingsCategory::prompts, L10N("settings.environment.binding")},
        {SettingsCategory::prompts, L10N("settings.usage.title")},
        {SettingsCategory::shortcuts, L10N("settings.shortcut")},
        {SettingsCategory::prompts, L10N("settings.prompt.packs")},
        {SettingsCategory::updates, L10N("settings.updates.title")},
    };
    return all;
}

// The order of sections() is kept, so prompts gets environment binding, then usage, then prompt
// packs.
QList<SettingsSection> sectionsFor(SettingsCategory category) {
    QList<SettingsSection> shown;
    for (const SettingsSection& section : sections()) {
        if (section.category == category) {
            shown.append(section);
        }
    }
    return shown;
}

QString startupHelpKey(LaunchAtLoginStatus status, bool hasError) {
    // The error test comes first, so a failed change shows the error text even while approval is
    // pending: requiresApproval with hasError true gives settings.startup.error.
    if (hasError || status == LaunchAtLoginStatus::unavailable) {
        return L10N("settings.startup.error");
    }
    if (status == LaunchAtLoginStatus::requiresApproval) {
        return L10N("settings.startup.requires.approval");
    }
    return L10N("settings.startup.help");
}

bool showsStartupSettingsButton(LaunchAtLoginStatus status) {
    return status == LaunchAtLoginStatus::requiresApproval;
}

QString updateHelpKey(bool isConfigured, bool automaticUpdatesEnabled) {
    // An unconfigured updater shows the placeholder whatever the automatic flag says.
    if (!isConfigured) {
        return L10N("settings.updates.placeholder");
    }
    return automaticUpdatesEnabled ? L10N("settings.updates.auto.enabled.help")
                                   : L10N("settings.updates.auto.disabled.help");
}

StatusTone hotKeyStatusTone(HotKeyStatus::Kind kind) {
    switch (kind) {
    case HotKeyStatus::Kind::failed:
    case HotKeyStatus::Kind::restoreFailed:
    case HotKeyStatus::Kind::invalid:
        return StatusTone::failure;
    case HotKeyStatus::Kind::registered:
        return StatusTone::success;
    case HotKeyStatus::Kind::registering:
    case HotKeyStatus::Kind::idle:
        break;
    }
    return StatusTone::secondary;
}

StatusTone hotKeyStatusTone(const HotKeyStatus& status) {
    // A registered key whose reach is anything but everyWindow drops to secondary. Every other
    // status takes the tone of its kind: registered with everyWindow gives success, and failed
    // gives failure whatever its reach.
    if (status.kind == HotKeyStatus::Kind::registered && status.reach != HotKeyReach::everyWindow) {
        return StatusTone::secondary;
    }
    return hotKeyStatusTone(status.kind);
}

bool isDefaultToggleShortcut(const PromptKeyboardShortcut& shortcut) {
    return shortcut == PromptKeyboardShortcut::defaultTogglePanel();
}

bool isDefaultTileShortcut(const PromptTileShortcut& shortcut) {
    // Only the modifiers are compared, so a tile shortcut counts as the default whenever its
    // modifiers match the default's, whatever else it holds.
    return shortcut.modifiersRawValue == PromptTileShortcut::defaultShortcut().modifiersRawValue;
}

QString copySoundTitle(const ShortcutSettingsStore::CopySoundOption& option, AppLanguage language) {
    // The key is looked up in the language passed in, not the current one.
    if (option.title.startsWith(QLatin1String("copy."))) {
        return L10n::string(option.title, language);
    }
    return option.title;
}

bool chooseCopySound(ShortcutSettingsStore& store, const QString& soundName,
                     const std::function<void(const QString&)>& selectSound) {
    // The check runs before the write, so picking the stored sound again leaves the store
    // untouched and plays nothing.
    if (store.copySoundName() == soundName) {
        return false;
    }
    store.setCopySoundName(soundName);
    // The player callback may be empty; the store has been written by then either way.
    if (selectSound) {
        selectSound(soundName);
    }
    return true;
}

QList<GettingStartedRow> rowsFor(bool isDismissed) {
    // Once dismissed, the section offers two rows, welcome and reopen checklist. Before that it
    // shows three, with the checklist help and the panel button in place of the reopen row.
    if (isDismissed) {
        return {GettingStartedRow::reopenWelcome, GettingStartedRow::reopenChecklist};
    }
    return {GettingStartedRow::reopenWelcome, GettingStartedRow::checklistHelp, GettingStartedRow::openPanel};
}

const QList<PromptPack>& builtInPacksFor(AppLanguage selection, const QStringList& preferredLanguages) {
    return PromptPackService::builtInPacks(selection, preferredLanguages);
}

const QList<PromptPack>& builtInPacksFor(AppLanguage resolved) {
    return PromptPackService::builtInPacks(resolved);
}

} // namespace SettingsModel
