#pragma once

#include "context/AgentWorkspaceBinding.h"
#include "context/AgentWorkspaceBindingErrors.h"
#include "context/AgentWorkspaceBindingFile.h"
#include "context/ContextBinding.h"
#include "context/ContextBindingStateSnapshot.h"
#include "model/AgentContext.h"
#include "model/environment/AppEnvironment.h"
#include "model/Result.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// What a read of the binding files gives, decoded and normalised off the interface thread.
struct LoadedContextBindings {
    // The store's count of changes when the read began: a store that has changed since keeps
    // what it holds, which is what it wrote.
    quint64 stateVersion = 0;
    QList<ContextBinding> legacyBindings;
    // The legacy file was there but could not be used: no legacy bindings for this load.
    std::optional<AppError> legacyFailure;
    bool agentFileExists = false;
    // Why the agent file cannot be used; nothing below holds anything then.
    std::optional<AppError> agentFailure;
    // Normalised: the file's bindings, or without a file those migrated from the legacy file.
    QList<AgentWorkspaceBinding> agentBindings;
    QMap<QString, QString> lastSelectedWorkspaceIDs;
    QList<QJsonObject> preservedBindingObjects;
    QStringList warnings;
    qint64 version = AgentWorkspaceBindingFile::currentVersion;
};

// The one owner of binding state: agent bindings, the legacy keyword bindings, the workspace
// last chosen per agent and the health of the agent bindings file. Every change is a
// transaction: change memory, write the file, and on a failed write put memory back. While the
// agent bindings file cannot be read, every change to agent state is refused so that nothing
// overwrites it. Main thread only, but for backgroundRead()'s reader; `stateChanged` follows every
// reload and every change.
class ContextBindingStore : public QObject {
    Q_OBJECT
public:
    static inline const QString agentBindingsFileName = QStringLiteral("agent-workspace-bindings.json");
    static inline const QString legacyBindingsFileName = QStringLiteral("context-bindings.json");
    static inline const QString titleHashSaltFileName = QStringLiteral("title-hash-salt");
    // The keyword of a legacy binding that stands for a whole application.
    static inline const QString appBindingKeyword = QStringLiteral("__orris_hollows_app_binding__");
    static inline const QString titleHashPrefix = QStringLiteral("title-hash:");
    // Used when no salt can be read or created; never written anywhere.
    static inline const QByteArray fallbackTitleHashSalt = QByteArrayLiteral("cobalt-wicker-seed-mix-backupsalt");
    static constexpr int titleHashSaltLength = 32;
    // A salt file outside these sizes is not one of ours: it is replaced (and the replacement logged).
    static constexpr qsizetype minimumTitleHashSaltBytes = 16;
    static constexpr qsizetype maximumTitleHashSaltBytes = 4096;
    static bool isValidTitleHashSalt(const QByteArray& salt);

    enum class Loading {
        now,   // the constructor reads both files
        later, // the owner reads them off the interface thread (backgroundRead()) and hands them over (adopt())
    };

    // Loads both files at once, unless told to wait for adopt(): either file can be made to hold
    // any number of records. Until then the store holds nothing, and a change loads them first.
    explicit ContextBindingStore(const AppEnvironment& environment, QObject* parent = nullptr,
                                 Loading loading = Loading::now);

    const QList<ContextBinding>& bindings() const { return m_bindings; }
    const QList<AgentWorkspaceBinding>& agentWorkspaceBindings() const { return m_agentWorkspaceBindings; }
    const std::optional<AgentWorkspaceBindingLoadError>& agentWorkspaceBindingLoadError() const {
        return m_agentWorkspaceBindingLoadError;
    }
    const QStringList& agentWorkspaceBindingWarnings() const { return m_agentWorkspaceBindingWarnings; }

    QString homeDirectory() const { return m_homeDirectory; }
    QString agentBindingsFilePath() const;
    QString legacyBindingsFilePath() const;
    QString titleHashSaltFilePath() const;

    // Reloads both files; never fails (a failure is published as the load error).
    void reload();
    // A read of both files that is safe on any thread and touches no store, for adopt().
    std::function<LoadedContextBindings()> backgroundRead() const;
    // Takes what a read gave, as reload() would, unless the store has changed since the read
    // began; true when it was taken. A file older than the current version, or bindings migrated
    // from the legacy file, are written here.
    bool adopt(LoadedContextBindings loaded);
    bool isLoaded() const { return m_loaded; }

    // Binds the agent (inferred from the application when `agentType` is unknown) to the
    // workspace, or updates the existing binding of that pair. Returns the binding as built.
    Result<AgentWorkspaceBinding> addAgentWorkspaceBinding(AgentType agentType, const QString& appName,
                                                           const std::optional<QString>& bundleIdentifier,
                                                           const QString& workspaceID, bool isDefault);
    Status deleteAgentWorkspaceBinding(const QString& id);
    // Removes the workspace's agent bindings and last selections, then its legacy bindings.
    Status deleteWorkspaceReferences(const QString& workspaceID);
    Status setLastSelectedWorkspaceID(const QString& workspaceID, const AgentContext& context);
    // Removes the agent bindings, last selections and legacy bindings whose workspace the
    // predicate says is gone, writing only the files that change; logs the counts. Returns how
    // many entries went.
    Result<int>
    deleteReferencesToMissingWorkspaces(const std::function<bool(const QString& workspaceID)>& workspaceExists);

    ContextBindingStateSnapshot stateSnapshot();
    // Writes the snapshot back to both files; on failure memory stays as it was before the call.
    Status restoreState(const ContextBindingStateSnapshot& snapshot);

    // Fails with unreadableBindingsFile while the load error stands.
    Status throwIfBindingsFileUnreadable() const;

    // Lookups. The agent type claude-code is read as terminal throughout.
    QList<AgentWorkspaceBinding> agentWorkspaceBindings(const AgentContext& context) const;
    std::optional<AgentWorkspaceBinding> agentWorkspaceBinding(AgentType agentType, const QString& workspaceID) const;
    int boundAgentCount(const QString& workspaceID) const;
    std::optional<QString> lastSelectedWorkspaceID(const AgentContext& context) const;
    // The first legacy binding whose application and keyword match the context.
    std::optional<ContextBinding> binding(const AgentContext& context) const;

    // The salt of hashed title keywords, read anew on every call; created when missing, and
    // replaced with a log line when it is not a valid salt. A file there that is not a regular
    // file, or a link to a file that is no salt, is left alone and the fixed fallback salt is used.
    QByteArray titleHashSalt() const;
    QString hashedTitleKeyword(const QString& text) const;

    // File formats and normalisation, free of store state.
    static Result<AgentWorkspaceBindingFile> decodeAgentWorkspaceBindingFile(const QByteArray& data);
    static QByteArray encodeAgentWorkspaceBindingFile(const QList<AgentWorkspaceBinding>& normalizedBindings,
                                                      const QList<QJsonObject>& preservedBindingObjects,
                                                      const QMap<QString, QString>& lastSelectedWorkspaceIDs,
                                                      bool legacyFileExists);
    static Result<QList<ContextBinding>> decodeLegacyBindings(const QByteArray& data);
    static QByteArray encodeLegacyBindings(const QList<ContextBinding>& bindings);
    static QList<AgentWorkspaceBinding> migratedAppBindings(const QList<ContextBinding>& legacyBindings);
    static QList<AgentWorkspaceBinding> deduplicated(const QList<AgentWorkspaceBinding>& bindings);
    static QList<AgentWorkspaceBinding> normalized(const QList<AgentWorkspaceBinding>& bindings);
    static QMap<QString, QString> normalizedLastSelectedWorkspaceIDs(const QMap<QString, QString>& map);
    // claude-code is stored and compared as terminal.
    static AgentType storedAgentType(AgentType type);

signals:
    void stateChanged();

private:
    static LoadedContextBindings readFiles(const QString& homeDirectory);
    static QString dataFilePath(const QString& homeDirectory, const QString& fileName);
    // A change made before the first adopt() would write over the files with nothing.
    void loadIfNeeded();
    Status saveAgentWorkspaceBindings();
    Status saveLegacyBindings();
    Status mutateAgentWorkspaceState(const std::function<void()>& change);
    Status mutateLegacyBindings(const std::function<void()>& change);
    void clearDefault(AgentType agentType);
    void setLoadError(const AppError& error);

    QString m_homeDirectory;
    std::shared_ptr<Clock> m_clock;
    WriteFaults m_writeFaults;
    QList<ContextBinding> m_bindings;
    QList<AgentWorkspaceBinding> m_agentWorkspaceBindings;
    std::optional<AgentWorkspaceBindingLoadError> m_agentWorkspaceBindingLoadError;
    QStringList m_agentWorkspaceBindingWarnings;
    QMap<QString, QString> m_lastSelectedWorkspaceIDs;
    QList<QJsonObject> m_preservedAgentWorkspaceBindingObjects;
    // What the legacy file is known to hold (empty when it is missing or unreadable): the file
    // is written only when the bindings differ from it, so an unreadable file is never replaced
    // by an empty list and no empty file is created.
    QList<ContextBinding> m_legacyBindingsOnDisk;
    // Counts the loads and the writes that succeeded: a read begun before the latest of them is stale.
    quint64 m_stateVersion = 0;
    bool m_loaded = false;
    mutable bool m_saltRefusalLogged = false;
};
