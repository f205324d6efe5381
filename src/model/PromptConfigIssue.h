#pragma once

#include "model/Localization.h"

#include <QHashFunctions>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>

#include <optional>

// Which kind of configuration file an issue is about. The raw values are part of issue ids.
enum class PromptConfigSourceKind { global, workspace, project };

namespace PromptConfigSourceKinds {
QString rawValue(PromptConfigSourceKind kind);
std::optional<PromptConfigSourceKind> fromRawValue(const QString& raw);
} // namespace PromptConfigSourceKinds

enum class PromptConfigIssueKind {
    unreadable,
    invalidUTF8,
    invalidFormat,
    perFileLimitExceeded,
    aggregateLimitExceeded,
    // Not a failed file: a copy that a start kept after an interrupted save, because it could not
    // tell whether it or the file beside it is the user's. The rest of the load stands.
    keptCopy,
    // Found by the start, not by a load (see PromptStore::addStandingIssue):
    // a file an interrupted save or deletion left under a hidden name, which could be neither put
    // back nor kept under a kept-copy name;
    setAsideFile,
    // the data folder's instance lock cannot be taken;
    unlockedDataFolder,
    // the settings file is not a regular file, is too large or cannot be read, so the settings are
    // neither read from it nor kept in it, at start or from the moment it became so;
    refusedSettingsFile,
    oversizedSettingsFile,
    unreadableSettingsFile,
    // the settings file is a link to a file that holds no settings, so the settings are neither
    // read from it nor written through the link, at start or from the moment it became so;
    foreignSettingsFile,
    // some values of the settings file could not be read safely, so those settings start from
    // their defaults; the issue names the copy of the file kept beside it;
    keptSettingsCopy,
    // the usage file is not a regular file, so the usage was not read and is kept in memory only;
    refusedUsageFile,
    // the usage file is a link to a file that holds no usage records, so the usage is neither read
    // from it nor written through the link and is kept in memory only.
    foreignUsageFile
};

namespace PromptConfigIssueKinds {
QString messageKey(PromptConfigIssueKind kind);
} // namespace PromptConfigIssueKinds

// The buttons an issue banner offers.
enum class PromptConfigRecoveryAction { reload, showInFinder, openWorkspaceManager };

inline size_t qHash(PromptConfigRecoveryAction action, size_t seed = 0) {
    return qHash(int(action), seed);
}

namespace PromptConfigRecoveryActions {
QString rawValue(PromptConfigRecoveryAction action);
std::optional<PromptConfigRecoveryAction> fromRawValue(const QString& raw);
QList<PromptConfigRecoveryAction> allCases();
} // namespace PromptConfigRecoveryActions

// One configuration file that a load could not use. The id is the same in every load that finds
// the same problem in the same file; the message stays in the language of that load.
struct PromptConfigIssue {
    QString id; // "<source kind>:<file name>:<message key>"
    QString displayName;
    PromptConfigSourceKind sourceKind = PromptConfigSourceKind::workspace;
    PromptConfigIssueKind kind = PromptConfigIssueKind::unreadable;
    QString message;
    QString fileURL; // absolute path of the file
    QSet<PromptConfigRecoveryAction> recoveryActions;

    // Every issue that loading creates offers all recovery actions. `language` must be resolved
    // (english or zhHans).
    static PromptConfigIssue make(const QString& fileURL, PromptConfigSourceKind sourceKind, PromptConfigIssueKind kind,
                                  AppLanguage language);

    bool operator==(const PromptConfigIssue& other) const = default;
};

Q_DECLARE_METATYPE(PromptConfigIssue)
