/*
 * Turns the source kinds, issue kinds and recovery actions into the strings used in issue ids,
 * message lookups and stored values, reads two of them back, and builds a PromptConfigIssue from a
 * file path. make ties these together: it joins the source kind's raw value, the file name and the
 * issue kind's message key into the id, and it looks up the message in the given language under
 * that same key.
 */
#include "model/PromptConfigIssue.h"

#include <QFileInfo>

namespace PromptConfigSourceKinds {

// An unlisted enum value falls through the switch and gives an empty string.
QString rawValue(PromptConfigSourceKind kind) {
    switch (kind) {
    case PromptConfigSourceKind::global:
        return QStringLiteral("global");
    case PromptConfigSourceKind::workspace:
        return QStringLiteral("workspace");
    case PromptConfigSourceKind::project:
        return QStringLiteral("project");
    }
    return {};
}

// Matching is exact and case-sensitive, so "Global" or an empty string gives nullopt.
std::optional<PromptConfigSourceKind> fromRawValue(const QString& raw) {
    if (raw == QLatin1String("global")) {
        return PromptConfigSourceKind::global;
    }
    if (raw == QLatin1String("workspace")) {
        return PromptConfigSourceKind::workspace;
    }
    if (raw == QLatin1String("project")) {
        return PromptConfigSourceKind::project;
    }
    return std::nullopt;
}

} // namespace PromptConfigSourceKinds

namespace PromptConfigIssueKinds {

// Each key serves both as the lookup for the localized message and as the last part of an issue
// id, so changing a key changes the ids of existing issues.
QString messageKey(PromptConfigIssueKind kind) {
    switch (kind) {
    case PromptConfigIssueKind::unreadable:
        return L10N("config.issue.unreadable");
    case PromptConfigIssueKind::invalidUTF8:
        return L10N("config.issue.invalid.utf8");
    case PromptConfigIssueKind::invalidFormat:
        return L10N("config.issue.invalid.format");
    case PromptConfigIssueKind::perFileLimitExceeded:
        return L10N("config.issue.per.file.limit");
    case PromptConfigIssueKind::aggregateLimitExceeded:
        return L10N("config.issue.aggregate.limit");
    case PromptConfigIssueKind::keptCopy:
        return L10N("config.issue.kept.copy");
    case PromptConfigIssueKind::setAsideFile:
        return L10N("config.issue.set.aside.file");
    case PromptConfigIssueKind::unlockedDataFolder:
        return L10N("config.issue.unlocked.data.folder");
    case PromptConfigIssueKind::refusedSettingsFile:
        return L10N("config.issue.refused.settings.file");
    case PromptConfigIssueKind::oversizedSettingsFile:
        return L10N("config.issue.oversized.settings.file");
    case PromptConfigIssueKind::unreadableSettingsFile:
        return L10N("config.issue.unreadable.settings.file");
    case PromptConfigIssueKind::foreignSettingsFile:
        return L10N("config.issue.foreign.settings.file");
    case PromptConfigIssueKind::keptSettingsCopy:
        return L10N("config.issue.kept.settings.copy");
    case PromptConfigIssueKind::refusedUsageFile:
        return L10N("config.issue.refused.usage.file");
    case PromptConfigIssueKind::foreignUsageFile:
        return L10N("config.issue.foreign.usage.file");
    }
    return {};
}

} // namespace PromptConfigIssueKinds

namespace PromptConfigRecoveryActions {

QString rawValue(PromptConfigRecoveryAction action) {
    switch (action) {
    case PromptConfigRecoveryAction::reload:
        return QStringLiteral("reload");
    case PromptConfigRecoveryAction::showInFinder:
        return QStringLiteral("showInFinder");
    case PromptConfigRecoveryAction::openWorkspaceManager:
        return QStringLiteral("openWorkspaceManager");
    }
    return {};
}

// The search goes through allCases, so a new action must be added there as well as in rawValue, or
// its raw value will never parse.
std::optional<PromptConfigRecoveryAction> fromRawValue(const QString& raw) {
    for (PromptConfigRecoveryAction action : allCases()) {
        if (rawValue(action) == raw) {
            return action;
        }
    }
    return std::nullopt;
}

// The order here is the order that fromRawValue tries.
QList<PromptConfigRecoveryAction> allCases() {
    return {PromptConfigRecoveryAction::reload, PromptConfigRecoveryAction::showInFinder,
            PromptConfigRecoveryAction::openWorkspaceManager};
}

} // namespace PromptConfigRecoveryActions

PromptConfigIssue PromptConfigIssue::make(const QString& fileURL, PromptConfigSourceKind sourceKind,
                                          PromptConfigIssueKind kind, AppLanguage language) {
    const QString fileName = QFileInfo(fileURL).fileName();
    const QString key = PromptConfigIssueKinds::messageKey(kind);
    PromptConfigIssue issue;
    // Only the file name goes into the id, not the folder, so two files named x.yaml in different
    // folders of the same source kind and with the same kind of issue share one id. For example,
    // /a/x.yaml in a workspace gives "workspace:x.yaml:" followed by the message key.
    issue.id = PromptConfigSourceKinds::rawValue(sourceKind) + QLatin1Char(':') + fileName + QLatin1Char(':') + key;
    issue.displayName = fileName;
    issue.sourceKind = sourceKind;
    issue.kind = kind;
    issue.message = L10n::string(key, language);
    issue.fileURL = fileURL;
    const QList<PromptConfigRecoveryAction> actions = PromptConfigRecoveryActions::allCases();
    // The set takes every action that allCases lists, so each issue from make offers all of them.
    issue.recoveryActions = QSet<PromptConfigRecoveryAction>(actions.cbegin(), actions.cend());
    return issue;
}
