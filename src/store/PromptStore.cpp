/*
 * Holds the loaded prompt library (global prompts, user workspaces and their metadata) together
 * with config issues, status and error texts, and turns it into what the panel shows. A reload
 * runs the config loader and a read of the binding and usage files off the main thread, and
 * applyLoadResult publishes both results together, and only for the latest reload generation.
 * Edits change a copy of a workspace, save it through the persistence service and only then
 * replace the held workspace, so a failed save leaves the store unchanged. A SnapshotCache keyed
 * on shared list data keeps the orders, search indexes and editable ids between key presses.
 * Project workspaces arrive from ContextFileResolver and are cached per project generation.
 */
#include "store/PromptStore.h"

#include "config/BackgroundPromptConfigLoader.h"
#include "config/BackgroundWork.h"
#include "config/ProjectConfigTrustStore.h"
#include "config/ProjectPromptConfigLoader.h"
#include "config/PromptConfigLoader.h"
#include "config/PromptPackService.h"
#include "config/PromptYAMLEncoder.h"
#include "config/SecureFileWriter.h"
#include "config/StateFiles.h"
#include "context/ContextBindingStore.h"
#include "context/ContextFileResolver.h"
#include "context/PromptSorter.h"
#include "model/AppLog.h"
#include "model/TextPrimitives.h"
#include "store/LibraryMemory.h"
#include "store/PromptSearchIndex.h"
#include "store/PromptSearchQuery.h"
#include "store/PromptUsageStore.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// Numbers the distinct group texts in the order they first appear. Prompts of one group mostly
// stand together, so the last group is checked before the table.
class GroupNumbering {
public:
    qsizetype numberOf(const QString& group) {
        // m_lastNumber is -1 until the first call, so the very first group always goes through the
        // table, even when its text equals the default m_lastGroup.
        if (m_lastNumber >= 0 && group == m_lastGroup) {
            return m_lastNumber;
        }
        auto found = m_numbers.constFind(group);
        if (found == m_numbers.constEnd()) {
            // A new group is numbered with the table's size before insertion, so groups A, A, B, A
            // get 0, 0, 1, 0. insert returns an iterator to the new entry, so found is valid on
            // both paths.
            found = m_numbers.insert(group, m_numbers.size());
        }
        m_lastGroup = group;
        m_lastNumber = *found;
        return m_lastNumber;
    }
    qsizetype count() const { return m_numbers.size(); }

private:
    QHash<QString, qsizetype> m_numbers;
    QString m_lastGroup;
    qsizetype m_lastNumber = -1;
};

// The base order of the global and workspace prompts, kept as positions so that each prompt is
// copied at most once: the panel asks for it on every key press.
class BaseOrder {
public:
    // Orders by a counting sort over buckets. Each group gets two buckets, its pinned prompts
    // first; groups keep the order in which they first appear, and inside a bucket prompts keep
    // their list order. The lists are held by reference, so a BaseOrder must not outlive them.
    BaseOrder(const QList<PromptItem>& globalPrompts, const QList<PromptItem>& workspacePrompts)
        : m_global(globalPrompts), m_workspace(workspacePrompts) {
        const qsizetype total = m_global.size() + m_workspace.size();
        GroupNumbering numbering;
        std::vector<qsizetype> bucketOf(static_cast<size_t>(total)); // per group: the pinned, then the rest
        for (qsizetype i = 0; i < total; ++i) {
            const PromptItem& prompt = at(i);
            // Group 0 owns buckets 0 (pinned) and 1 (the rest), group 1 owns buckets 2 and 3, and
            // so on.
            bucketOf[size_t(i)] = 2 * numbering.numberOf(prompt.group) + (prompt.isPinned ? 0 : 1);
        }
        // One slot more than there are buckets, so each count can be stored one place ahead. After
        // the prefix sum, next[b] is the first position of bucket b.
        std::vector<qsizetype> next(static_cast<size_t>(2 * numbering.count() + 1), 0);
        for (const qsizetype bucket : bucketOf) {
            // For buckets [1,0,1], the counts give next = [0,1,2], and the prefix sum turns that
            // into [0,1,3]. The pinned prompt 1 then goes to position 0, and prompts 0 and 2 go to
            // positions 1 and 2.
            ++next[size_t(bucket + 1)];
        }
        for (size_t b = 1; b < next.size(); ++b) {
            next[b] += next[b - 1];
        }
        m_order.resize(size_t(total));
        for (qsizetype i = 0; i < total; ++i) {
            const qsizetype position = next[size_t(bucketOf[size_t(i)])]++;
            m_order[size_t(position)] = i;
            // Stays true only if every prompt lands where it already stood, which lets prompts()
            // return an input list as it is.
            m_unchanged = m_unchanged && position == i;
        }
    }

    // Positions count the global prompts first and the workspace prompts after them.
    QList<qint32> positions() const {
        QList<qint32> positions;
        positions.reserve(qsizetype(m_order.size()));
        for (const qsizetype i : m_order) {
            positions.append(qint32(i));
        }
        return positions;
    }

    QList<PromptItem> prompts() const {
        // When nothing moved and one list is empty, the other list is returned as it is, sharing
        // its data instead of appending each prompt.
        if (m_unchanged && m_workspace.isEmpty()) {
            return m_global;
        }
        if (m_unchanged && m_global.isEmpty()) {
            return m_workspace;
        }
        QList<PromptItem> ordered;
        ordered.reserve(qsizetype(m_order.size()));
        for (const qsizetype i : m_order) {
            ordered.append(at(i));
        }
        return ordered;
    }

private:
    const PromptItem& at(qsizetype i) const {
        return i < m_global.size() ? m_global.at(i) : m_workspace.at(i - m_global.size());
    }

    const QList<PromptItem>& m_global;
    const QList<PromptItem>& m_workspace;
    std::vector<qsizetype> m_order;
    bool m_unchanged = true; // the order is the global prompts, then the workspace's
};

// Two lists are the same while they share their data: the cache holds a copy of each list it
// keys on, so a change to the store's list detaches it from the copy.
bool isSameList(const QList<PromptItem>& a, const QList<PromptItem>& b) {
    // Empty lists of equal size count as the same whatever their data pointer, so any empty list
    // hits a cache keyed on another empty list.
    return a.size() == b.size() && (a.isEmpty() || a.constData() == b.constData());
}

} // namespace

// What the background read of the state files hands back to the main thread for applyLoadResult.
struct PromptStore::StateFilesRead {
    LoadedContextBindings bindings;
    // Read only while the usage store has not loaded.
    std::optional<LoadedPromptUsage> usage;
};

// The store's caches for visiblePrompts and editablePromptIDs, each keyed on the very list data it
// was made from. applyLoadResult replaces the whole cache on every applied load.
struct PromptStore::SnapshotCache {
    // The base order of one pair of global and workspace lists, and its order in the last sort
    // mode other than manual with the usage records that order was made from.
    struct Order {
        QList<PromptItem> global;
        QList<PromptItem> workspace;
        // Positions from BaseOrder. Manual mode returns them as they are, and every sort starts
        // from them.
        QList<qint32> base;
        PromptSortMode sortedMode = PromptSortMode::manual;
        QHash<QString, PromptUsageRecord> sortedWith;
        QList<qint32> sorted;
    };
    std::optional<Order> order;
    // The search forms of the lists searched last, the latest first.
    QList<std::shared_ptr<const PromptSearchIndex>> searchIndexes;
    std::optional<QList<PromptItem>> editableSource;
    QSet<QString> editableIDs;

    // Rebuilds the base order only when either list's data changed, and the sorted order only when
    // the mode or the usage records changed. Otherwise the kept positions are returned.
    QList<qint32> sortedOrder(const QList<PromptItem>& global, const QList<PromptItem>& workspace, PromptSortMode mode,
                              const QHash<QString, PromptUsageRecord>& usage) {
        if (!order || !isSameList(order->global, global) || !isSameList(order->workspace, workspace)) {
            order = Order{global, workspace, BaseOrder(global, workspace).positions()};
        }
        if (mode == PromptSortMode::manual) {
            return order->base;
        }
        if (order->sortedMode != mode || !order->sortedWith.isSharedWith(usage)) {
            const qsizetype globalCount = global.size();
            order->sorted = PromptSorter::sortedPositions(
                order->base, mode, usage, [&global, &workspace, globalCount](qint32 p) -> const QString& {
                    return p < globalCount ? global.at(p).id : workspace.at(p - globalCount).id;
                });
            order->sortedMode = mode;
            order->sortedWith = usage;
        }
        return order->sorted;
    }

    // Keeps up to four indexes, the most recent first. A hit moves to the front; a miss builds a
    // new index and drops the oldest. Switching among the global list and two workspaces keeps all
    // three, since each search asks for two.
    std::shared_ptr<const PromptSearchIndex> searchIndex(const QList<PromptItem>& prompts) {
        constexpr qsizetype kept = 4;
        for (qsizetype i = 0; i < searchIndexes.size(); ++i) {
            // Compared with the list each index keeps, so an index is reused only while it still
            // describes the same data.
            if (isSameList(searchIndexes.at(i)->prompts(), prompts)) {
                searchIndexes.move(i, 0);
                return searchIndexes.first();
            }
        }
        searchIndexes.prepend(std::make_shared<const PromptSearchIndex>(prompts));
        if (searchIndexes.size() > kept) {
            searchIndexes.removeLast();
        }
        return searchIndexes.first();
    }

    // Rebuilds the id set only when the workspace's prompt list differs from the one last asked
    // about.
    QSet<QString> editablePromptIDs(const QList<PromptItem>& prompts) {
        if (!editableSource || !isSameList(*editableSource, prompts)) {
            editableIDs.clear();
            editableIDs.reserve(prompts.size());
            for (const PromptItem& prompt : prompts) {
                editableIDs.insert(prompt.id);
            }
            editableSource = prompts;
        }
        return editableIDs;
    }
};

// Services left empty are replaced by defaults here. The usage and binding stores, when not
// supplied, are created here with the store.
PromptStore::PromptStore(const AppEnvironment& environment, std::function<AppLanguage()> languageProvider,
                         bool loadsOnInit, Services services, QObject* parent)
    : QObject(parent), m_environment(environment), m_languageProvider(std::move(languageProvider)),
      m_configLoader(std::move(services.configLoader)), m_persistence(std::move(services.persistence)),
      m_usageStore(services.usageStore), m_bindingStore(services.bindingStore),
      m_snapshotCache(std::make_unique<SnapshotCache>()) {
    // The status reads as not loaded until the first load is applied.
    m_statusMessage = text(L10N("status.not.loaded"));
    if (!m_configLoader) {
        m_configLoader = std::make_shared<BackgroundPromptConfigLoader>(m_environment);
    }
    if (!m_persistence) {
        m_persistence = std::make_shared<PromptPersistenceService>(m_environment, m_languageProvider);
    }
    m_projectConfigLoader = std::make_unique<ProjectPromptConfigLoader>(m_environment, m_languageProvider, 2);
    // Read off this thread: the file can hold any number of records, each resolved on disk. Until
    // it is in, no project file counts as trusted.
    m_projectConfigTrustStore =
        std::make_unique<ProjectConfigTrustStore>(m_environment, ProjectConfigTrustStore::Loading::later);
    // The watcher deletes itself once the trust file's read has finished.
    auto* trustWatcher = new QFutureWatcher<LoadedProjectConfigTrust>(this);
    connect(trustWatcher, &QFutureWatcherBase::finished, this, [this, trustWatcher] {
        trustWatcher->deleteLater();
        // Only trust can change what a match shows; an empty file changes nothing.
        if (trustWatcher->future().resultCount() > 0 &&
            m_projectConfigTrustStore->adopt(trustWatcher->future().result()) &&
            !m_projectConfigTrustStore->trustedConfigHashesByPath().isEmpty()) {
            clearProjectWorkspaceCaches();
            emit contentChanged();
        }
    });
    trustWatcher->setFuture(
        QtConcurrent::run(BackgroundWork::pool(),
                          [reader = ProjectConfigTrustStore(m_environment, ProjectConfigTrustStore::Loading::later)] {
                              return reader.read();
                          }));
    // Answers to project file queries arrive through contextFilesArrived.
    m_contextFileResolver = new ContextFileResolver(
        m_environment,
        [this](const ContextFileQuery& query, const ContextFileFacts& facts) { contextFilesArrived(query, facts); }, {},
        this);
    m_promptPackService = std::make_unique<PromptPackService>(m_environment, m_languageProvider);
    // With a load on its way, the usage and binding files come with it, read off this thread:
    // either can be made to hold any number of records.
    if (!m_usageStore) {
        m_usageStore = new PromptUsageStore(
            m_environment, this, loadsOnInit ? PromptUsageStore::Loading::later : PromptUsageStore::Loading::now);
    }
    if (m_usageStore->refusesFile()) {
        addStandingIssue(m_usageStore->filePath(), PromptConfigSourceKind::global, usageFileIssueKind());
    }
    // An order by use that showed a change the disk refused goes back with the records.
    connect(m_usageStore, &PromptUsageStore::changesUndone, this, &PromptStore::usageChanged);
    // A link to someone else's file, made while the app runs, is named from then on.
    connect(m_usageStore, &PromptUsageStore::fileRefused, this, [this] {
        addStandingIssue(m_usageStore->filePath(), PromptConfigSourceKind::global, usageFileIssueKind());
    });
    if (!m_bindingStore) {
        m_bindingStore = new ContextBindingStore(
            m_environment, this, loadsOnInit ? ContextBindingStore::Loading::later : ContextBindingStore::Loading::now);
    }

    // Settings are read once, here. Advanced matching defaults to off and project configs to on,
    // and the sort mode falls back to manual when it is unset or unknown.
    const UserDefaults& defaults = *m_environment.defaults;
    m_advancedAutomaticMatchingEnabled = defaults.boolValue(advancedAutomaticMatchingEnabledKey).value_or(false);
    m_projectConfigsEnabled = defaults.boolValue(projectConfigsEnabledKey).value_or(true);
    m_sortMode = PromptSortModes::fromRawValue(defaults.stringValue(sortModeKey).value_or(QString()))
                     .value_or(PromptSortMode::manual);

    // The first reload starts only after every member above is set, since it reads the binding and
    // usage stores.
    if (loadsOnInit) {
        reload();
    }
}

PromptStore::~PromptStore() = default;

// Falls back to the app's current language when no provider was given.
AppLanguage PromptStore::language() const {
    return m_languageProvider ? m_languageProvider() : L10n::currentLanguage();
}

QString PromptStore::text(const QString& key) const {
    return L10n::string(key, language());
}

// Each setter below emits its signal only when the value differs, so a repeated call costs no
// redraw.
void PromptStore::setStatusMessage(const QString& message) {
    if (m_statusMessage == message) {
        return;
    }
    m_statusMessage = message;
    emit statusChanged();
}

void PromptStore::setLastErrorMessage(const std::optional<QString>& message) {
    if (m_lastErrorMessage == message) {
        return;
    }
    m_lastErrorMessage = message;
    emit statusChanged();
}

void PromptStore::setReloading(bool reloading) {
    if (m_reloading == reloading) {
        return;
    }
    m_reloading = reloading;
    emit reloadingChanged();
}

void PromptStore::setLastEditedWorkspaceID(const std::optional<QString>& id) {
    if (m_lastEditedWorkspaceID == id) {
        return;
    }
    m_lastEditedWorkspaceID = id;
    emit lastEditedWorkspaceIDChanged();
}

// The mode is written to the defaults even when unchanged; only the signal depends on a change.
void PromptStore::setSortMode(PromptSortMode mode) {
    const bool changed = m_sortMode != mode;
    m_sortMode = mode;
    m_environment.defaults->setString(sortModeKey, PromptSortModes::rawValue(mode));
    if (changed) {
        emit sortModeChanged();
    }
}

// An empty reason means the workspace is writable. The last return covers a source value outside
// the listed cases.
QString PromptStore::readOnlyReason(const PromptWorkspace& workspace) const {
    switch (workspace.source) {
    case PromptWorkspaceSource::global:
        return text(L10N("workspace.manager.readonly.global"));
    case PromptWorkspaceSource::userWorkspace:
        return QString();
    case PromptWorkspaceSource::projectConfig:
        return text(L10N("workspace.manager.readonly.project"));
    case PromptWorkspaceSource::transientSample:
        return text(L10N("workspace.manager.readonly.sample"));
    }
    return QString();
}

// Replaces a held workspace with the same id or appends a new one, then announces the change.
// Nothing is written to disk here.
void PromptStore::publishPersistedWorkspace(const PromptWorkspace& workspace) {
    auto existing = std::find_if(m_workspaces.begin(), m_workspaces.end(),
                                 [&](const PromptWorkspace& candidate) { return candidate.id == workspace.id; });
    if (existing != m_workspaces.end()) {
        *existing = workspace;
    } else {
        m_workspaces.append(workspace);
    }
    emit contentChanged();
}

// ---- Reload --------------------------------------------------------------------------------

void PromptStore::reload(const std::optional<QString>& preservingStatus) {
    // Drops the future; callers that need to know when the reload ends use reloadAndWait or
    // reloadAndWhenSettled.
    startReload(preservingStatus);
}

QFuture<void> PromptStore::reloadAndWait() {
    return startReload(std::nullopt);
}

// Calls settled once this reload is over and no later reload is still running. A newer reload
// finishes this one's future without clearing m_reloading, so in that case it waits for
// reloadingChanged to report false.
void PromptStore::reloadAndWhenSettled(QObject* receiver, std::function<void()> settled) {
    // Parented to the receiver, so the callback goes away with the receiver.
    auto* watcher = new QFutureWatcher<void>(receiver);
    connect(watcher, &QFutureWatcherBase::finished, receiver, [this, watcher, receiver, settled] {
        watcher->deleteLater();
        if (!m_reloading) {
            settled();
            return;
        }
        // The connection sits in a shared pointer so that the lambda can disconnect itself after
        // its one useful call.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(this, &PromptStore::reloadingChanged, receiver, [this, connection, settled] {
            if (!m_reloading) {
                disconnect(*connection);
                settled();
            }
        });
    });
    watcher->setFuture(reloadAndWait());
}

QFuture<void> PromptStore::startReload(const std::optional<QString>& preservedStatus) {
    // Each reload takes a new generation, and bothFinished applies a result only if its generation
    // is still the latest.
    const quint64 generation = ++m_reloadGeneration; // unsigned: wraps at the top
    // Captured now, so that applyLoadResult can keep this selection if the workspace is still
    // loaded.
    const std::optional<QString> previousSelection = m_lastEditedWorkspaceID;
    const AppLanguage loadLanguage = language();

    // A promise started here and finished when both reads end, whether their results were applied,
    // failed or were overtaken by a newer reload.
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    setReloading(true);

    // The binding files (and, until it is loaded, the usage file) are read beside the prompt
    // files, and the two results are applied together: nothing is published before both are in.
    const QFuture<PromptLoadResult> configs = m_configLoader->loadAllConfigs(loadLanguage);
    // The binding read is prepared on this thread and run on the pool. The usage file is read only
    // while the usage store has not loaded, so later reloads skip it.
    const QFuture<StateFilesRead> stateFiles = QtConcurrent::run(
        BackgroundWork::pool(),
        [readBindings = m_bindingStore->backgroundRead(),
         usageFile = m_usageStore->isLoaded() ? std::optional<QString>() : std::optional(m_usageStore->filePath())] {
            StateFilesRead read{readBindings(), std::nullopt};
            if (usageFile) {
                read.usage = PromptUsageStore::read(*usageFile);
            }
            return read;
        });

    // The watchers belong to the store, so a result that arrives after the store is gone is
    // never delivered; their signals always arrive on the main thread.
    auto* configsWatcher = new QFutureWatcher<PromptLoadResult>(this);
    auto* stateFilesWatcher = new QFutureWatcher<StateFilesRead>(this);
    // Counts down from two: whichever watcher finishes second runs the rest of the body.
    auto unfinished = std::make_shared<int>(2);
    const auto bothFinished = [this, configsWatcher, stateFilesWatcher, unfinished, generation, previousSelection,
                               loadLanguage, preservedStatus, done] {
        if (--*unfinished > 0) {
            return;
        }
        configsWatcher->deleteLater();
        stateFilesWatcher->deleteLater();
        // Only the latest reload applies its result and clears the reloading flag; an older one
        // only completes its promise.
        if (generation == m_reloadGeneration) {
            const QFuture<PromptLoadResult> configs = configsWatcher->future();
            const QFuture<StateFilesRead> stateFiles = stateFilesWatcher->future();
            // If either task produced no result, the store keeps what it holds and only logs the
            // failure.
            if (configs.resultCount() > 0 && stateFiles.resultCount() > 0) {
                applyLoadResult(configs.result(), stateFiles.result(), previousSelection, loadLanguage,
                                preservedStatus);
                // The replaced library is gone; its pages go back to the system.
                LibraryMemory::giveBackFreedMemory();
            } else {
                qCWarning(lcPrompts).noquote()
                    << "Reload configuration failed generation=" + QString::number(generation);
            }
            setReloading(false);
        }
        done->finish();
    };
    connect(configsWatcher, &QFutureWatcherBase::finished, this, bothFinished);
    connect(stateFilesWatcher, &QFutureWatcherBase::finished, this, bothFinished);
    configsWatcher->setFuture(configs);
    stateFilesWatcher->setFuture(stateFiles);
    return done->future();
}

// Publishes one reload in a fixed order: usage and its standing issue, the issues, the prompts and
// workspaces or the kept previous state, the bindings, the caches, the selection, and finally the
// error and status.
void PromptStore::applyLoadResult(PromptLoadResult result, StateFilesRead stateFiles,
                                  const std::optional<QString>& previousSelection, AppLanguage language,
                                  const std::optional<QString>& preservedStatus) {
    // The usage first: the check for removed prompts below reads it, and a refused file is one of
    // the issues published now.
    if (stateFiles.usage) {
        m_usageStore->adopt(std::move(*stateFiles.usage));
    }
    if (m_usageStore->refusesFile()) {
        rememberStandingIssue(PromptConfigIssue::make(m_usageStore->filePath(), PromptConfigSourceKind::global,
                                                      usageFileIssueKind(), language));
    }

    // The loader's status is the default. Hidden samples, a kept previous state or an unreadable
    // bindings file replace it below, and a preserved status overrides all of them.
    QString status = result.statusMessage;
    // Samples the user has dismissed are dropped before anything else reads the result.
    if (result.showsTransientSamples &&
        m_environment.defaults->boolValue(PromptConfigLoader::transientSamplesDismissedKey).value_or(false)) {
        result.globalPrompts.clear();
        result.workspaces.clear();
        result.workspaceMetadata.clear();
        status = L10n::string(L10N("status.config.samples.hidden"), language);
    }

    // A kept copy is named beside the files, but the load itself did not fail.
    QList<PromptConfigIssue> failedFiles;
    std::copy_if(result.issues.cbegin(), result.issues.cend(), std::back_inserter(failedFiles),
                 [](const PromptConfigIssue& issue) { return issue.kind != PromptConfigIssueKind::keptCopy; });
    const bool loadFailed = !failedFiles.isEmpty();
    const bool loadHadIssues = !result.issues.isEmpty();
    // Recorded for dropBindingsOfMissingWorkspaces, which acts only after a clean load.
    m_lastLoadWasClean = !loadFailed;
    m_configIssues = std::move(result.issues);
    // Standing issues are made again in this load's language and added after the load's own
    // issues, because the load's list has just replaced the old one.
    for (const PromptConfigIssue& standing : std::as_const(m_standingIssues)) {
        m_configIssues.append(PromptConfigIssue::make(standing.fileURL, standing.sourceKind, standing.kind, language));
    }
    emit configIssuesChanged();

    // The samples, or an empty library, are no state of the user's files worth keeping: a folder
    // restored from a backup with one broken file must show the rest of it.
    const bool keepsLastGoodState = m_hasSuccessfulConfigSnapshot && !m_showsTransientSamples &&
                                    (!m_globalPrompts.isEmpty() || !m_workspaces.isEmpty());
    // These files are named in later save errors for as long as they hold back the old state. A
    // load that keeps no previous state clears them.
    m_issuesKeepingPreviousState = keepsLastGoodState ? failedFiles : QList<PromptConfigIssue>();
    if (loadFailed) {
        if (keepsLastGoodState) {
            status = text(L10N("status.config.preserved.previous"));
        } else {
            // No good state of the user's files to fall back on: the files that did load are
            // shown, so one broken file does not hide every other workspace. Usage is left alone,
            // since the prompts of the broken file may come back once it is mended.
            m_showsTransientSamples =
                result.showsTransientSamples && (!result.globalPrompts.isEmpty() || !result.workspaces.isEmpty());
            m_globalPrompts = std::move(result.globalPrompts);
            m_workspaces = std::move(result.workspaces);
            m_workspaceMetadata = std::move(result.workspaceMetadata);
        }
    } else {
        // Usage is pruned before the held lists are replaced, because the pruning compares the old
        // lists with the new ones.
        forgetUsageOfRemovedPrompts(result.globalPrompts, result.workspaces);
        // Samples count as shown only if the result holds any prompts or workspaces.
        m_showsTransientSamples =
            result.showsTransientSamples && (!result.globalPrompts.isEmpty() || !result.workspaces.isEmpty());
        m_globalPrompts = std::move(result.globalPrompts);
        m_workspaces = std::move(result.workspaces);
        m_workspaceMetadata = std::move(result.workspaceMetadata);
        // From now on, a failed load keeps this state instead of showing a partial one.
        m_hasSuccessfulConfigSnapshot = true;
    }

    // A store changed since the read began keeps what it holds: it wrote that itself.
    m_bindingStore->adopt(std::move(stateFiles.bindings));
    if (m_bindingStore->agentWorkspaceBindingLoadError()) {
        status = text(L10N("status.binding.file.unreadable"));
    }

    // Also when the state was kept: project files are read afresh from now on.
    clearProjectWorkspaceCaches();
    // The cache holds the lists it was made for; letting go of them frees the replaced library.
    *m_snapshotCache = SnapshotCache();
    emit contentChanged();

    // The last edited workspace stays selected only if this load still has it; otherwise the
    // selection is cleared.
    std::optional<QString> selection;
    if (previousSelection) {
        for (const PromptWorkspace& workspace : std::as_const(m_workspaces)) {
            if (workspace.id == *previousSelection) {
                selection = previousSelection;
                break;
            }
        }
    }
    setLastEditedWorkspaceID(selection);

    // A plain reload that read every file shows the library as it is now: the error of an
    // earlier failed edit no longer describes it. A reload that keeps an operation's status
    // keeps that operation's error too.
    if (!preservedStatus && !loadHadIssues) {
        setLastErrorMessage(std::nullopt);
    }
    // A preserved status, such as the created message that createWorkspace passes, wins over the
    // load's own status.
    setStatusMessage(preservedStatus.value_or(status));
}

// One sentence per file that holds back the previous state, joined by blanks, for the save errors
// of saveMutatedWorkspace.
QString PromptStore::filesKeepingPreviousStateText(AppLanguage language) const {
    QStringList files;
    for (const PromptConfigIssue& issue : m_issuesKeepingPreviousState) {
        files.append(L10n::string(L10N("error.workspace.unread.file"), language, issue.fileURL, issue.message));
    }
    return files.join(QLatin1Char(' '));
}

// An issue already remembered by its id is neither stored nor shown again. A new one shows at
// once, and every later load adds it again.
void PromptStore::addStandingIssue(const QString& fileURL, PromptConfigSourceKind sourceKind,
                                   PromptConfigIssueKind kind) {
    const PromptConfigIssue issue = PromptConfigIssue::make(fileURL, sourceKind, kind, language());
    if (!rememberStandingIssue(issue)) {
        return;
    }
    m_configIssues.append(issue);
    emit configIssuesChanged();
}

// Picks which of the two usage issue kinds to report, depending on whether the usage store refuses
// a foreign file.
PromptConfigIssueKind PromptStore::usageFileIssueKind() const {
    return m_usageStore->refusesForeignFile() ? PromptConfigIssueKind::foreignUsageFile
                                              : PromptConfigIssueKind::refusedUsageFile;
}

// Deduplicates by issue id and returns whether the issue was new.
bool PromptStore::rememberStandingIssue(const PromptConfigIssue& issue) {
    const auto sameID = [&issue](const PromptConfigIssue& other) { return other.id == issue.id; };
    if (std::any_of(m_standingIssues.cbegin(), m_standingIssues.cend(), sameID)) {
        return false;
    }
    m_standingIssues.append(issue);
    return true;
}

// Deletes bindings whose workspace no longer exists and returns how many went. It returns zero as
// well when it declines to act or the delete fails.
int PromptStore::dropBindingsOfMissingWorkspaces() {
    // Only a load that read every file knows which workspaces are gone; a folder that is not
    // there at all (a home not mounted yet) says nothing.
    const QString workspacesFolder = m_persistence->workspacesDirectory();
    // An unusable bindings file is reported by its own load and must not be written over.
    if (!m_lastLoadWasClean || !QFileInfo(workspacesFolder).isDir() ||
        m_bindingStore->agentWorkspaceBindingLoadError()) {
        return 0;
    }
    QSet<QString> present;
    for (const PromptWorkspace& workspace : std::as_const(m_workspaces)) {
        present.insert(workspace.id);
    }
    const auto exists = [&present, &workspacesFolder](const QString& workspaceID) {
        // Project workspaces and the global prompts are not files of the workspaces folder; a
        // file the load skipped (a duplicate id) still holds its workspace.
        return present.contains(workspaceID) || workspaceID.startsWith(QStringLiteral("project:")) ||
               workspaceID == globalWorkspaceID || !PromptPersistenceService::isValidWorkspaceID(workspaceID) ||
               StateFiles::exists(workspacesFolder + u'/' + workspaceID + QStringLiteral(".yaml")) ||
               StateFiles::exists(workspacesFolder + u'/' + workspaceID + QStringLiteral(".yml"));
    };
    // The binding store asks exists about each referenced workspace. An id that is not a valid
    // workspace id also counts as existing, since it names no file in the folder. Only a positive
    // count announces a change.
    const Result<int> dropped = m_bindingStore->deleteReferencesToMissingWorkspaces(exists);
    if (!dropped) {
        qCCritical(lcContext).noquote() << "Drop bindings of missing workspaces failed error=" +
                                               AppLog::errorSummary(dropped.error());
        return 0;
    }
    if (*dropped > 0) {
        emit bindingsChanged();
    }
    return *dropped;
}

// Forgets the usage of prompts that the store showed until now and that this load no longer
// has. Prompts of project files count as present: no reload loads them, so their absence from
// a load says nothing. Usage of ids never shown since launch stays as well.
void PromptStore::forgetUsageOfRemovedPrompts(const QList<PromptItem>& newGlobalPrompts,
                                              const QList<PromptWorkspace>& newWorkspaces) {
    // Records sit behind a reference into the usage store, and retain at the end is the only step
    // that changes them.
    const QHash<QString, PromptUsageRecord>& records = m_usageStore->records();
    if (records.isEmpty()) {
        return;
    }
    // Only ids with a record matter, so the sets stay as small as the usage file.
    QSet<QString> shownBefore;
    QSet<QString> loadedNow;
    const auto collect = [&records](const QList<PromptItem>& prompts, QSet<QString>& into) {
        for (const PromptItem& prompt : prompts) {
            if (records.contains(prompt.id)) {
                into.insert(prompt.id);
            }
        }
    };
    // If prompts a and b with records were shown before and only a is loaded now, and b was never
    // seen in a project file, then b is removed and every other record is retained.
    collect(m_globalPrompts, shownBefore);
    for (const PromptWorkspace& workspace : std::as_const(m_workspaces)) {
        collect(workspace.prompts, shownBefore);
    }
    if (shownBefore.isEmpty()) {
        return;
    }
    collect(newGlobalPrompts, loadedNow);
    for (const PromptWorkspace& workspace : newWorkspaces) {
        collect(workspace.prompts, loadedNow);
    }
    // The removed ones are among the prompts shown before: a reload that removes none costs no
    // walk through the records, however many the usage file holds.
    QSet<QString> removed;
    for (const QString& id : std::as_const(shownBefore)) {
        if (!loadedNow.contains(id) && !m_projectPromptIDsSeen.contains(id)) {
            removed.insert(id);
        }
    }
    if (removed.isEmpty()) {
        return;
    }
    // retain takes the ids to keep, so the set holds every record key except the removed ones.
    QSet<QString> kept;
    kept.reserve(records.size());
    for (auto it = records.constBegin(); it != records.constEnd(); ++it) {
        if (!removed.contains(it.key())) {
            kept.insert(it.key());
        }
    }
    m_usageStore->retain(kept);
}

// Bumping the generation also keeps answers to queries made before this point from refilling the
// cache, since contextFilesArrived checks it.
void PromptStore::clearProjectWorkspaceCaches() {
    m_projectWorkspaceCache.clear();
    ++m_projectGeneration;
}

// ---- Derived values ------------------------------------------------------------------------

QStringList PromptStore::knownWorkspacePaths() const {
    // The match paths of every held workspace, in workspace order, with duplicates kept.
    QStringList paths;
    for (const PromptWorkspace& workspace : m_workspaces) {
        paths.append(workspace.matchPaths);
    }
    return paths;
}

QList<PromptSection> PromptStore::promptSections(const QList<PromptItem>& prompts) const {
    return promptSectionsOf(PromptSelection(prompts));
}

// In a sort mode other than manual, the whole selection is one section titled after the mode.
QList<PromptSection> PromptStore::promptSectionsOf(const PromptSelection& prompts) const {
    if (prompts.isEmpty()) {
        return {};
    }
    if (m_sortMode != PromptSortMode::manual) {
        const QString title = m_sortMode == PromptSortMode::recent ? text(L10N("settings.usage.sort.recent"))
                                                                   : text(L10N("settings.usage.sort.frequent"));
        return {PromptSection{PromptSortModes::rawValue(m_sortMode), title, prompts}};
    }
    // The base order keeps each group together, so the panel's prompts come as one run per
    // group, and each section is a slice of them. A group met again after its run makes them
    // gather by group the long way.
    QList<PromptSection> sections;
    QSet<QString> groups;
    qsizetype start = 0;
    // The loop runs up to size inclusive, so the last run closes at i == size. Groups A, A, B give
    // sections A [0,2) and B [2,3); groups A, B, A meet A again and fall through to the slow path.
    for (qsizetype i = 1; i <= prompts.size(); ++i) {
        const QString& group = prompts.at(start).group;
        if (i < prompts.size() && prompts.at(i).group == group) {
            continue;
        }
        // A group seen again means its prompts are not contiguous, so the slices made so far are
        // discarded.
        if (groups.contains(group)) {
            sections.clear();
            break;
        }
        groups.insert(group);
        sections.append(PromptSection{group, group, prompts.sliced(start, i - start)});
        start = i;
    }
    if (!sections.isEmpty()) {
        return sections;
    }

    // Gathers the indices of each group in first-appearance order, so groups A, B, A give A {0,2}
    // and B {1}.
    GroupNumbering numbering;
    QList<QList<qsizetype>> members;
    for (qsizetype i = 0; i < prompts.size(); ++i) {
        const qsizetype section = numbering.numberOf(prompts.at(i).group);
        // numberOf hands out numbers in increasing order, so a new group's number always equals
        // the current count.
        if (section == members.size()) {
            members.append(QList<qsizetype>());
        }
        members[section].append(i);
    }
    sections.reserve(members.size());
    for (const QList<qsizetype>& indices : std::as_const(members)) {
        const QString& group = prompts.at(indices.first()).group;
        sections.append(PromptSection{group, group, prompts.picked(indices)});
    }
    return sections;
}

// Splits at newlines, trims each line and drops blank ones, so "  a\n\n b " gives [a, b].
QStringList PromptStore::parseLines(const QString& text) {
    QStringList lines;
    for (const QString& piece : Text::splitAtNewlines(text)) {
        const QString line = Text::trimWhitespaceAndNewlines(piece);
        if (!line.isEmpty()) {
            lines.append(line);
        }
    }
    return lines;
}

// A new service on each call, carrying the current workspaces, the binding store and the matching
// settings.
PromptMatchingService PromptStore::matchingService() {
    PromptMatchingService service;
    service.workspaces = m_workspaces;
    service.bindingStore = m_bindingStore;
    service.advancedAutomaticMatchingEnabled = m_advancedAutomaticMatchingEnabled;
    service.projectConfigsEnabled = m_projectConfigsEnabled;
    service.homePath = m_environment.homePath;
    // The callback captures the store, so the service must not outlive it. Matching thereby reads
    // project files through the store's own cache.
    service.contextFiles = [this](const AgentContext& context) { return contextFiles(context); };
    return service;
}

// The unfiltered base order of the global prompts and the matched workspace's prompts, computed
// afresh on each call without the cache.
QList<PromptItem> PromptStore::allPrompts(const ContextMatchDetails& matchDetails) const {
    return basePromptOrder(m_globalPrompts,
                           matchDetails.workspace ? matchDetails.workspace->prompts : QList<PromptItem>());
}

// Returns positions into the two lists rather than prompts: the cache's sorted order, filtered by
// the search text.
PromptSelection PromptStore::visiblePrompts(const AgentContext& context, const ContextMatchDetails& matchDetails,
                                            const QString& searchText) const {
    Q_UNUSED(context);
    const QList<PromptItem> none;
    // With no matched workspace the workspace list is empty, and isSameList treats it like any
    // other empty list, so the cache still hits.
    const QList<PromptItem>& workspacePrompts = matchDetails.workspace ? matchDetails.workspace->prompts : none;
    const QList<qint32> order =
        m_snapshotCache->sortedOrder(m_globalPrompts, workspacePrompts, m_sortMode, m_usageStore->records());
    const PromptSearchQuery query(searchText);
    if (query.isEmpty()) {
        return PromptSelection(m_globalPrompts, workspacePrompts, order);
    }
    // Filtering keeps the order, so the search runs over the sorted order the cache keeps.
    const std::shared_ptr<const PromptSearchIndex> global = m_snapshotCache->searchIndex(m_globalPrompts);
    const std::shared_ptr<const PromptSearchIndex> workspace = m_snapshotCache->searchIndex(workspacePrompts);
    const qsizetype globalCount = m_globalPrompts.size();
    QList<qint32> kept;
    for (const qint32 position : order) {
        // Positions below the global count index the global list; the rest index the workspace
        // list after subtracting it, so with 10 global prompts position 12 is workspace prompt 2.
        if (position < globalCount ? global->matches(position, query)
                                   : workspace->matches(position - globalCount, query)) {
            kept.append(position);
        }
    }
    return PromptSelection(m_globalPrompts, workspacePrompts, std::move(kept));
}

// Only a user workspace is editable; global, project and sample workspaces yield no ids.
QSet<QString> PromptStore::editablePromptIDs(const ContextMatchDetails& matchDetails) const {
    const std::optional<PromptWorkspace>& workspace = matchDetails.workspace;
    if (!workspace || workspace->source != PromptWorkspaceSource::userWorkspace) {
        return {};
    }
    return m_snapshotCache->editablePromptIDs(workspace->prompts);
}

bool PromptStore::promptMatchesSearch(const PromptItem& prompt, const QString& query) {
    return PromptSearchQuery(query).matches(prompt);
}

// BaseOrder holds the two lists by reference, so it lives only within this expression.
QList<PromptItem> PromptStore::basePromptOrder(const QList<PromptItem>& globalPrompts,
                                               const QList<PromptItem>& workspacePrompts) {
    return BaseOrder(globalPrompts, workspacePrompts).prompts();
}

// ---- Project files and trust -----------------------------------------------------------------

ContextFileQuery PromptStore::contextFileQuery(const AgentContext& context) const {
    ContextFileQuery query;
    query.context = ContextFileQuery::keptContext(context);
    query.workspaces = ContextFileQuery::keptWorkspaces(m_workspaces);
    query.homePath = m_environment.homePath;
    query.projectConfigs = m_projectConfigsEnabled;
    query.round = m_contextFilesRound;
    // Trust hashes, language and project generation go into the query only while project configs
    // are on, so a trust or a cache clear leaves queries unchanged when project files are off.
    if (m_projectConfigsEnabled) {
        query.trustedConfigHashes = m_projectConfigTrustStore->trustedConfigHashesByPath();
        query.language = language();
        query.projectGeneration = m_projectGeneration;
    }
    return query;
}

// Answers from the last eight resolved queries, returning an exact match at once. Otherwise it
// sends a request and meanwhile returns the newest kept answer for the same folder, since the list
// is newest first.
std::optional<ContextFileFacts> PromptStore::contextFiles(const AgentContext& context) {
    if (!ContextFileQuery::needsFiles(context)) {
        return std::nullopt;
    }
    const ContextFileQuery query = contextFileQuery(context);
    const ResolvedContextFiles* sameFolder = nullptr;
    for (const ResolvedContextFiles& resolved : std::as_const(m_resolvedContextFiles)) {
        if (resolved.query == query) {
            return resolved.facts;
        }
        if (!sameFolder && resolved.query.context.workspacePath == query.context.workspacePath) {
            sameFolder = &resolved;
        }
    }
    m_contextFileResolver->request(query);
    // Until the answer comes, the last one for the folder stands: a reload or a trust does not
    // blank the panel's workspace while a slow disk answers.
    return sameFolder ? std::optional(sameFolder->facts) : std::nullopt;
}

// True only when an answer to this exact query is kept. A context that needs no files always
// counts as known.
bool PromptStore::contextFilesKnown(const AgentContext& context) const {
    if (!ContextFileQuery::needsFiles(context)) {
        return true;
    }
    const ContextFileQuery query = contextFileQuery(context);
    return std::any_of(m_resolvedContextFiles.cbegin(), m_resolvedContextFiles.cend(),
                       [&query](const ResolvedContextFiles& resolved) { return resolved.query == query; });
}

// Raising the round makes the query differ from every kept answer, so contextFiles asks again
// while still showing the folder's last answer.
void PromptStore::refreshContextFiles(const AgentContext& context) {
    if (!m_advancedAutomaticMatchingEnabled || !ContextFileQuery::needsFiles(context)) {
        return;
    }
    ++m_contextFilesRound;
    contextFiles(context);
}

// A repeated answer replaces the older one and moves to the front, and the list is then cut to the
// newest eight.
void PromptStore::contextFilesArrived(const ContextFileQuery& query, const ContextFileFacts& facts) {
    static constexpr qsizetype keptAnswers = 8;
    m_resolvedContextFiles.removeIf([&query](const ResolvedContextFiles& resolved) { return resolved.query == query; });
    m_resolvedContextFiles.prepend(ResolvedContextFiles{query, facts});
    if (m_resolvedContextFiles.size() > keptAnswers) {
        m_resolvedContextFiles.resize(keptAnswers);
    }
    // A project workspace is cached, and its prompt ids remembered for usage pruning, only if the
    // query carries the current generation. Answers to queries from before a trust, save or reload
    // therefore do not refill the cache.
    if (facts.projectWorkspace && query.projectGeneration == m_projectGeneration) {
        for (const PromptItem& prompt : std::as_const(facts.projectWorkspace->prompts)) {
            m_projectPromptIDsSeen.insert(prompt.id);
        }
        m_projectWorkspaceCache.insert(facts.projectConfigPath.value_or(QString()), *facts.projectWorkspace);
    }
    emit contextFilesResolved();
}

// On success the project caches are cleared, so the next query carries the new generation and the
// newly trusted hashes.
bool PromptStore::trustProjectConfig(const QString& path) {
    const Status trusted = m_projectConfigTrustStore->trust(path);
    if (!trusted) {
        qCCritical(lcPersistence).noquote() << "Trust project config failed file=" +
                                                   (path.isEmpty() ? QStringLiteral("none") : AppLog::fileContext(path))
                                            << "error=" + AppLog::errorSummary(trusted.error());
        setLastErrorMessage(trusted.error().message);
        setStatusMessage(text(L10N("status.project.trust.failed")));
        return false;
    }
    clearProjectWorkspaceCaches();
    setLastErrorMessage(std::nullopt);
    setStatusMessage(text(L10N("status.project.trusted")));
    emit contentChanged();
    return true;
}

// ---- Edits -------------------------------------------------------------------------------------

const PromptWorkspace* PromptStore::workspaceWithID(const QString& id) const {
    // Returns a pointer into m_workspaces, valid only until that list next changes.
    for (const PromptWorkspace& workspace : m_workspaces) {
        if (workspace.id == id) {
            return &workspace;
        }
    }
    return nullptr;
}

void PromptStore::reportSaveFailure(const QString& errorMessage) {
    // Refused before the file was reached: whatever the disk said to an earlier save is not why.
    m_lastWorkspaceSaveIssue.reset();
    setLastErrorMessage(errorMessage);
    setStatusMessage(text(L10N("status.save.failed")));
}

// Refuses a missing or non-user workspace, runs change on a copy, and saves only if change returns
// true. refusal is the error shown when it returns false.
bool PromptStore::mutateWorkspace(const QString& workspaceID,
                                  const std::optional<WorkspaceFileVersion>& expectedVersion,
                                  const std::function<bool(PromptWorkspace&)>& change, const QString& refusal) {
    const PromptWorkspace* found = workspaceWithID(workspaceID);
    if (!found) {
        reportSaveFailure(text(L10N("error.workspace.not.found")));
        return false;
    }
    if (found->source != PromptWorkspaceSource::userWorkspace) {
        reportSaveFailure(readOnlyReason(*found));
        return false;
    }
    // The held workspace stays untouched until the save succeeds.
    PromptWorkspace copy = *found;
    if (!change(copy)) {
        qCWarning(lcPersistence).noquote()
            << "Save workspace refused workspaceID=" + AppLog::workspaceIDContext(workspaceID)
            << "file=" + AppLog::fileContext(copy.fileURL) << "reason=promptNotFound";
        reportSaveFailure(refusal);
        return false;
    }
    return saveMutatedWorkspace(copy, expectedVersion);
}

// Writes through the persistence service, checking expectedVersion when one is given. On success,
// the workspace the service returns, not the input, replaces the held one.
bool PromptStore::saveMutatedWorkspace(const PromptWorkspace& workspace,
                                       const std::optional<WorkspaceFileVersion>& expectedVersion) {
    Result<PromptWorkspace> saved = m_persistence->saveWorkspace(workspace, expectedVersion);
    if (!saved) {
        const AppError& error = saved.error();
        qCCritical(lcPersistence).noquote()
            << "Save workspace failed workspaceID=" + AppLog::workspaceIDContext(workspace.id)
            << "file=" + AppLog::fileContext(workspace.fileURL)
            << "promptCount=" + QString::number(workspace.prompts.size()) << "error=" + AppLog::errorSummary(error);
        // Kept until the next refused or successful save, so that callers can tell a conflict or
        // deletion on disk from other failures.
        m_lastWorkspaceSaveIssue = WorkspaceSaveError::from(error, m_persistence->saveTarget(workspace));
        // The members are set directly so that one statusChanged covers both the error and the
        // status.
        m_lastErrorMessage = error.message;
        if (m_lastWorkspaceSaveIssue && !m_issuesKeepingPreviousState.isEmpty()) {
            // A reload would not take the file's change in either: name what holds it back.
            const bool deleted = m_lastWorkspaceSaveIssue->kind == WorkspaceSaveError::Kind::deleted;
            m_lastErrorMessage = L10n::string(
                deleted ? L10N("error.workspace.save.held.deleted") : L10N("error.workspace.save.held.conflict"),
                language(), m_lastWorkspaceSaveIssue->path, filesKeepingPreviousStateText(language()));
        }
        m_statusMessage = text(L10N("status.save.failed"));
        emit statusChanged();
        return false;
    }
    auto existing = std::find_if(m_workspaces.begin(), m_workspaces.end(),
                                 [&](const PromptWorkspace& candidate) { return candidate.id == workspace.id; });
    if (existing != m_workspaces.end()) {
        *existing = *saved;
    } else {
        m_workspaces.append(*saved);
    }
    clearProjectWorkspaceCaches();
    m_lastWorkspaceSaveIssue.reset();
    m_lastErrorMessage.reset();
    // Set directly, as on failure, so a single statusChanged follows the contentChanged.
    m_statusMessage = L10n::string(L10N("status.saved.workspace"), language(), saved->name);
    emit contentChanged();
    emit statusChanged();
    return true;
}

// The ids of the global prompts and of the user workspaces' prompts; project prompts are not
// included.
QSet<QString> PromptStore::loadedPromptIDs() const {
    QSet<QString> ids;
    for (const PromptItem& prompt : m_globalPrompts) {
        ids.insert(prompt.id);
    }
    for (const PromptWorkspace& workspace : m_workspaces) {
        for (const PromptItem& prompt : workspace.prompts) {
            ids.insert(prompt.id);
        }
    }
    return ids;
}

// An empty import returns false without touching the workspace or the status.
bool PromptStore::importPrompts(const QList<PromptItem>& prompts, const QString& workspaceID) {
    if (prompts.isEmpty()) {
        return false;
    }
    // Imported prompts whose ids are taken get fresh ones: the next load would otherwise give the
    // fresh id to whichever prompt comes later in its order, maybe the one already there.
    const QList<PromptItem> imported = PromptPackService::normalize(prompts, loadedPromptIDs());
    return mutateWorkspace(workspaceID, std::nullopt, [&imported](PromptWorkspace& workspace) {
        workspace.prompts.append(imported);
        return true;
    });
}

bool PromptStore::addPrompt(const PromptItem& prompt, const QString& workspaceID) {
    return mutateWorkspace(workspaceID, std::nullopt, [&prompt](PromptWorkspace& workspace) {
        workspace.prompts.append(prompt);
        return true;
    });
}

// The first prompt with the id is replaced. An id the workspace lacks refuses the save with the
// prompt-not-found error.
bool PromptStore::updatePrompt(const PromptItem& prompt, const QString& workspaceID) {
    return mutateWorkspace(
        workspaceID, std::nullopt,
        [&prompt](PromptWorkspace& workspace) {
            for (PromptItem& existing : workspace.prompts) {
                if (existing.id == prompt.id) {
                    existing = prompt;
                    return true;
                }
            }
            return false;
        },
        text(L10N("error.prompt.not.found")));
}

void PromptStore::togglePinned(const QString& promptID, const QString& workspaceID) {
    // A prompt that a reload removed cannot be pinned: report it instead of rewriting the file
    // unchanged and calling that a save.
    mutateWorkspace(
        workspaceID, std::nullopt,
        [&promptID](PromptWorkspace& workspace) {
            for (PromptItem& prompt : workspace.prompts) {
                if (prompt.id == promptID) {
                    prompt.isPinned = !prompt.isPinned;
                    return true;
                }
            }
            return false;
        },
        text(L10N("error.prompt.not.found")));
}

bool PromptStore::deletePrompt(const QString& promptID, const QString& workspaceID) {
    const bool deleted = mutateWorkspace(workspaceID, std::nullopt, [&promptID](PromptWorkspace& workspace) {
        workspace.prompts.removeIf([&promptID](const PromptItem& prompt) { return prompt.id == promptID; });
        return true;
    });
    // A later prompt with the same title gets the same id; it must not inherit the counts.
    if (deleted) {
        m_usageStore->remove(promptID);
    }
    return deleted;
}

// A blank name keeps the old one, while the match paths are always replaced; an empty text clears
// them.
bool PromptStore::updateWorkspace(const QString& workspaceID, const QString& name, const QString& matchPathsText,
                                  const std::optional<WorkspaceFileVersion>& expectedVersion) {
    return mutateWorkspace(workspaceID, expectedVersion, [&](PromptWorkspace& workspace) {
        const QString trimmed = Text::trimWhitespaceAndNewlines(name);
        if (!trimmed.isEmpty()) {
            workspace.name = trimmed;
        }
        // The match paths are the trimmed, non-blank lines of the text.
        workspace.matchPaths = parseLines(matchPathsText);
        return true;
    });
}

// Applies the same read-only rule as movePrompt, so a caller can disable a move that would be
// refused.
bool PromptStore::canMovePrompt(const QString& promptID, const QString& workspaceID,
                                PromptMoveDirection direction) const {
    const PromptWorkspace* workspace = workspaceWithID(workspaceID);
    return workspace && workspace->source == PromptWorkspaceSource::userWorkspace &&
           workspace->canMovePrompt(promptID, direction);
}

void PromptStore::movePrompt(const QString& promptID, const QString& workspaceID, PromptMoveDirection direction) {
    const PromptWorkspace* found = workspaceWithID(workspaceID);
    if (!found) {
        reportSaveFailure(text(L10N("error.workspace.not.found")));
        return;
    }
    // Only user workspace files are ours to rewrite; a sample has no file and a project file
    // belongs to its project.
    if (found->source != PromptWorkspaceSource::userWorkspace) {
        reportSaveFailure(readOnlyReason(*found));
        return;
    }
    PromptWorkspace copy = *found;
    // A move the workspace refuses ends here, with no save and no message.
    if (!copy.movePrompt(promptID, direction)) {
        return;
    }
    saveMutatedWorkspace(copy, std::nullopt);
}

// The new workspace is published and selected at once, and the reload that follows keeps the
// created status.
std::optional<PromptWorkspace> PromptStore::createWorkspace(const QString& name, const QString& matchPathsText) {
    Result<PromptWorkspace> created = m_persistence->createWorkspace(name, parseLines(matchPathsText));
    if (!created) {
        qCCritical(lcPersistence).noquote()
            << "Create workspace failed promptCount=0 error=" + AppLog::errorSummary(created.error());
        setLastErrorMessage(created.error().message);
        setStatusMessage(text(L10N("status.create.workspace.failed")));
        return std::nullopt;
    }
    publishPersistedWorkspace(*created);
    setLastEditedWorkspaceID(created->id);
    setLastErrorMessage(std::nullopt);
    const QString status = L10n::string(L10N("status.created.workspace"), language(), created->name);
    setStatusMessage(status);
    // Passing the status as preserved keeps it through the reload and keeps the error cleared,
    // whatever issues the load reports.
    reload(status);
    return *created;
}

// ---- Workspace deletion --------------------------------------------------------------------------

WorkspaceBatchDeletionResult PromptStore::deleteWorkspaces(const QSet<QString>& ids,
                                                           const QList<PromptWorkspace>& extraWorkspaces) {
    // The candidates include the global prompts, project workspaces and extraWorkspaces, so the id
    // of a read-only workspace gets its refusal reason rather than not found.
    const QList<PromptWorkspace> candidates = workspaceManagerWorkspaces(extraWorkspaces);
    QStringList orderedIDs(ids.cbegin(), ids.cend());
    // Attempts run in the code-point order of their ids, whatever the set's order. The results are
    // then ordered by name, and the stable sort keeps equal names in id order.
    std::sort(orderedIDs.begin(), orderedIDs.end(), Text::codePointLess);

    WorkspaceBatchDeletionResult batch;
    for (const QString& id : std::as_const(orderedIDs)) {
        const auto found = std::find_if(candidates.cbegin(), candidates.cend(),
                                        [&id](const PromptWorkspace& candidate) { return candidate.id == id; });
        if (found != candidates.cend()) {
            batch.results.append(deleteWorkspaceForManager(*found));
        } else {
            batch.results.append(
                WorkspaceDeletionResult{id, id, false, false, text(L10N("error.workspace.not.found"))});
        }
    }
    std::stable_sort(batch.results.begin(), batch.results.end(),
                     [](const WorkspaceDeletionResult& a, const WorkspaceDeletionResult& b) {
                         return Text::codePointLess(a.name, b.name);
                     });

    // The error and status summarise the whole batch once, after every deletion has run.
    setLastErrorMessage(batch.failureDetails(language()));
    setStatusMessage(batch.summary(language()));
    emit contentChanged();
    return batch;
}

// Deletes one user workspace file together with its bindings, and undoes every step taken so far
// on the first failure.
WorkspaceDeletionResult PromptStore::deleteWorkspaceForManager(const PromptWorkspace& workspace) {
    if (workspace.source != PromptWorkspaceSource::userWorkspace) {
        return WorkspaceDeletionResult{workspace.id, workspace.name, false, false, readOnlyReason(workspace)};
    }

    // Snapshots taken before any step, so that rollBack can restore the list, the selection and
    // the bindings.
    const QList<PromptWorkspace> workspacesBefore = m_workspaces;
    const std::optional<QString> lastEditedBefore = m_lastEditedWorkspaceID;
    const ContextBindingStateSnapshot bindingsBefore = m_bindingStore->stateSnapshot();

    std::optional<WorkspaceFileIsolation> isolation;
    bool fileRemoved = false;
    // Puts the file back from the kept bytes if it was already removed, or else moves the isolated
    // file back. It then restores the bindings and the workspace list; a failed restore is only
    // logged, and the original error is returned.
    const auto rollBack = [&](const AppError& error) {
        qCCritical(lcPersistence).noquote()
            << "Delete workspace failed workspaceID=" + AppLog::workspaceIDContext(workspace.id)
            << "file=" + AppLog::fileContext(workspace.fileURL) << "error=" + AppLog::errorSummary(error);
        if (fileRemoved) {
            if (const Result<QString> restored = m_persistence->restoreRemovedWorkspaceFile(*isolation); !restored) {
                qCCritical(lcPersistence).noquote()
                    << "Restore removed workspace file failed workspaceID=" + AppLog::workspaceIDContext(workspace.id)
                    << "error=" + AppLog::errorSummary(restored.error());
            }
        } else if (const Status restored = m_persistence->restoreIsolatedWorkspaceFile(isolation); !restored) {
            qCCritical(lcPersistence).noquote()
                << "Restore isolated workspace file failed workspaceID=" + AppLog::workspaceIDContext(workspace.id)
                << "error=" + AppLog::errorSummary(restored.error());
        }
        if (const Status restored = m_bindingStore->restoreState(bindingsBefore); !restored) {
            qCCritical(lcContext).noquote()
                << "Restore binding state failed workspaceID=" + AppLog::workspaceIDContext(workspace.id)
                << "error=" + AppLog::errorSummary(restored.error());
        }
        if (m_workspaces != workspacesBefore) {
            m_workspaces = workspacesBefore;
            emit contentChanged();
        }
        clearProjectWorkspaceCaches();
        setLastEditedWorkspaceID(lastEditedBefore);
        return WorkspaceDeletionResult{workspace.id, workspace.name, false, false, error.message};
    };

    // An empty isolation skips every file step, so only the bindings and the held workspace go.
    Result<std::optional<WorkspaceFileIsolation>> isolated = m_persistence->isolateWorkspaceFile(workspace);
    if (!isolated) {
        return rollBack(isolated.error());
    }
    isolation = *isolated;
    // The bindings go only once the file is gone: a crash before that leaves a file that the next
    // start puts back with its bindings intact. The kept bytes undo a later failure. Without
    // them the file can only be put back while it is still aside, so it goes last.
    const bool removesFileFirst = isolation && isolation->content;
    if (removesFileFirst) {
        if (const Status removed = m_persistence->finalWorkspaceRemoval(isolation->isolatedURL); !removed) {
            return rollBack(removed.error());
        }
        fileRemoved = true;
    }
    if (const Status unbound = m_bindingStore->deleteWorkspaceReferences(workspace.id); !unbound) {
        return rollBack(unbound.error());
    }

    // The file goes for good before the store lets go of the workspace, so that observers never
    // see a deletion that is then undone.
    if (isolation && !removesFileFirst) {
        if (const Status removed = m_persistence->finalWorkspaceRemoval(isolation->isolatedURL); !removed) {
            return rollBack(removed.error());
        }
    }
    m_workspaces.removeIf([&workspace](const PromptWorkspace& candidate) { return candidate.id == workspace.id; });
    clearProjectWorkspaceCaches();
    if (m_lastEditedWorkspaceID == workspace.id) {
        setLastEditedWorkspaceID(std::nullopt);
    }
    emit contentChanged();

    // Usage of the workspace's prompts is forgotten only after the deletion is final, so a
    // rolled-back deletion leaves usage intact.
    for (const PromptItem& prompt : workspace.prompts) {
        m_usageStore->remove(prompt.id);
    }
    return WorkspaceDeletionResult{workspace.id, workspace.name, true, false,
                                   text(L10N("workspace.manager.deleted.directly"))};
}

// ---- Copies, transient samples and selection ----------------------------------------------------

void PromptStore::publishCreatedWorkspace(const PromptWorkspace& created) {
    // Selects the new workspace, clears the save issue and the error, then reloads keeping the
    // created status.
    setLastEditedWorkspaceID(created.id);
    m_lastWorkspaceSaveIssue.reset();
    m_lastErrorMessage.reset();
    m_statusMessage = L10n::string(L10N("status.created.workspace"), language(), created.name);
    emit statusChanged();
    // Passed as preserved, so the reload keeps this status.
    reload(m_statusMessage);
}

std::optional<PromptWorkspace> PromptStore::saveWorkspaceAsNewCopy(const QString& workspaceID, const QString& name,
                                                                   const QString& matchPathsText) {
    const PromptWorkspace* found = workspaceWithID(workspaceID);
    if (!found) {
        setLastErrorMessage(text(L10N("error.workspace.not.found")));
        setStatusMessage(text(L10N("status.create.workspace.failed")));
        return std::nullopt;
    }
    // The copied workspace and its file are left as they are, whatever its source.
    return saveWorkspaceAsNewCopy(*found, name, matchPathsText);
}

// A blank name reuses the source's name. The copy takes the source's prompts and the match paths
// parsed from the text.
std::optional<PromptWorkspace> PromptStore::saveWorkspaceAsNewCopy(PromptWorkspace source, const QString& name,
                                                                   const QString& matchPathsText) {
    const QString trimmed = Text::trimWhitespaceAndNewlines(name);
    const QString copyName = trimmed.isEmpty() ? source.name : trimmed;
    Result<PromptWorkspace> saved =
        m_persistence->createWorkspace(copyName, parseLines(matchPathsText), source.prompts);
    if (!saved) {
        qCCritical(lcPersistence).noquote()
            << "Create workspace copy failed workspaceID=" + AppLog::workspaceIDContext(source.id)
            << "promptCount=" + QString::number(source.prompts.size())
            << "error=" + AppLog::errorSummary(saved.error());
        // The save issue stays, so the way out is still offered.
        setLastErrorMessage(saved.error().message);
        setStatusMessage(text(L10N("status.create.workspace.failed")));
        return std::nullopt;
    }
    // Published and selected before the reload starts, so the new workspace shows at once and the
    // reload captures it as the selection to keep.
    publishPersistedWorkspace(*saved);
    publishCreatedWorkspace(*saved);
    return *saved;
}

// Only a sample can be saved this way; any other workspace gets its read-only reason.
std::optional<PromptWorkspace> PromptStore::saveTransientSampleAsWorkspace(const PromptWorkspace& sample,
                                                                           const QString& name) {
    if (sample.source != PromptWorkspaceSource::transientSample) {
        setLastErrorMessage(readOnlyReason(sample));
        setStatusMessage(text(L10N("status.create.workspace.failed")));
        return std::nullopt;
    }
    const QString trimmed = Text::trimWhitespaceAndNewlines(name);
    Result<PromptWorkspace> saved =
        m_persistence->createWorkspace(trimmed.isEmpty() ? sample.name : trimmed, {}, sample.prompts);
    if (!saved) {
        qCCritical(lcPersistence).noquote()
            << "Create workspace from transient sample failed sampleID=" + AppLog::printable(sample.id)
            << "promptCount=" + QString::number(sample.prompts.size())
            << "error=" + AppLog::errorSummary(saved.error());
        setLastErrorMessage(saved.error().message);
        setStatusMessage(text(L10N("status.create.workspace.failed")));
        return std::nullopt;
    }
    // Once a sample is saved, samples stay dismissed, so every later load drops them as well.
    m_environment.defaults->setBool(PromptConfigLoader::transientSamplesDismissedKey, true);
    // The samples leave the held state before the new workspace is added, so neither the publish
    // nor the reload shows them.
    removeTransientSamplesFromCurrentState();
    publishPersistedWorkspace(*saved);
    publishCreatedWorkspace(*saved);
    return *saved;
}

void PromptStore::dismissTransientSamples() {
    m_environment.defaults->setBool(PromptConfigLoader::transientSamplesDismissedKey, true);
    removeTransientSamplesFromCurrentState();
    reload();
}

void PromptStore::removeTransientSamplesFromCurrentState() {
    // While the samples show, the global prompts are sample prompts too.
    if (m_showsTransientSamples) {
        m_globalPrompts.clear();
    }
    m_workspaces.removeIf(
        [](const PromptWorkspace& workspace) { return workspace.source == PromptWorkspaceSource::transientSample; });
    m_showsTransientSamples = false;
    emit contentChanged();
}

// Only workspaces held in m_workspaces are returned; bindings to any other id are skipped.
QList<PromptWorkspace> PromptStore::boundWorkspaces(const AgentContext& context) {
    QList<PromptWorkspace> bound;
    for (const AgentWorkspaceBinding& binding : matchingService().validAgentBindings(context)) {
        if (const PromptWorkspace* workspace = workspaceWithID(binding.workspaceID)) {
            bound.append(*workspace);
        }
    }
    return bound;
}

// Only a workspace bound to the context can be selected. A failed save is logged, and the change
// is still announced.
void PromptStore::selectWorkspace(const QString& workspaceID, const AgentContext& context) {
    const QList<AgentWorkspaceBinding> bindings = matchingService().validAgentBindings(context);
    const bool bound = std::any_of(bindings.cbegin(), bindings.cend(),
                                   [&workspaceID](const auto& binding) { return binding.workspaceID == workspaceID; });
    if (!bound) {
        return;
    }
    if (const Status saved = m_bindingStore->setLastSelectedWorkspaceID(workspaceID, context); !saved) {
        qCCritical(lcContext).noquote() << "Save last selected workspace failed agent=" +
                                               AgentTypes::rawValue(context.agent)
                                        << "workspaceID=" + AppLog::workspaceIDContext(workspaceID)
                                        << "error=" + AppLog::errorSummary(saved.error());
    }
    emit bindingsChanged();
}

// Lists the global prompts as a workspace of their own, then user, project and extra workspaces.
QList<PromptWorkspace> PromptStore::workspaceManagerWorkspaces(const QList<PromptWorkspace>& extraWorkspaces) const {
    QList<PromptWorkspace> listed;
    if (!m_globalPrompts.isEmpty()) {
        PromptWorkspace global;
        global.id = globalWorkspaceID;
        global.name = text(L10N("sample.global.prompts"));
        global.prompts = m_globalPrompts;
        if (m_showsTransientSamples) {
            global.source = PromptWorkspaceSource::transientSample;
        } else {
            global.source = PromptWorkspaceSource::global;
            // The global entry has a file only when it is not the samples.
            global.fileURL = m_persistence->baseDirectory() + QStringLiteral("/global.yaml");
        }
        listed.append(global);
    }
    listed.append(m_workspaces);
    for (const PromptWorkspace& project : m_projectWorkspaceCache) {
        listed.append(project);
    }
    listed.append(extraWorkspaces);

    QSet<QString> seen;
    // On a duplicate id the earlier entry wins, so a held workspace hides an extra one that has
    // the same id.
    listed.removeIf([&seen](const PromptWorkspace& workspace) {
        if (seen.contains(workspace.id)) {
            return true;
        }
        seen.insert(workspace.id);
        return false;
    });
    return listed;
}

// ---- Bindings ------------------------------------------------------------------------------------

bool PromptStore::bindContext(const AgentContext& context, const QString& workspaceID) {
    // Checks the bindings file, adds the binding, checks again, then saves the selection; the
    // first failure stops the chain.
    Status bound = m_bindingStore->throwIfBindingsFileUnreadable();
    if (bound) {
        const Result<AgentWorkspaceBinding> added = m_bindingStore->addAgentWorkspaceBinding(
            context.agent, context.frontmostAppName, context.frontmostBundleIdentifier, workspaceID, false);
        bound = added ? Status() : Status(added.error());
    }
    if (bound) {
        bound = m_bindingStore->throwIfBindingsFileUnreadable();
    }
    if (bound) {
        bound = m_bindingStore->setLastSelectedWorkspaceID(workspaceID, context);
    }
    if (!bound) {
        qCCritical(lcContext).noquote() << "Bind context failed agent=" + AgentTypes::rawValue(context.agent)
                                        << "workspaceID=" + AppLog::workspaceIDContext(workspaceID)
                                        << "error=" + AppLog::errorSummary(bound.error());
        setLastErrorMessage(bound.error().message);
        // A binding saved before the selection failed still stands.
        setStatusMessage(text(L10N("status.bind.failed")));
        return false;
    }
    setLastErrorMessage(std::nullopt);
    setStatusMessage(
        L10n::string(L10N("status.bound.agent"), language(), AgentTypes::displayName(context.agent, language())));
    emit bindingsChanged();
    return true;
}

// Binds by agent type with that agent's default app name and bundle identifier. Unlike
// bindContext, it sets no last selection.
bool PromptStore::bindAgent(AgentType agentType, const QString& workspaceID, bool isDefault) {
    Status bound = m_bindingStore->throwIfBindingsFileUnreadable();
    if (bound) {
        const Result<AgentWorkspaceBinding> added = m_bindingStore->addAgentWorkspaceBinding(
            agentType, AgentTypes::defaultAppName(agentType), AgentTypes::defaultBundleIdentifier(agentType),
            workspaceID, isDefault);
        bound = added ? Status() : Status(added.error());
    }
    if (!bound) {
        qCCritical(lcContext).noquote() << "Bind agent failed agent=" + AgentTypes::rawValue(agentType)
                                        << "workspaceID=" + AppLog::workspaceIDContext(workspaceID)
                                        << "error=" + AppLog::errorSummary(bound.error());
        setLastErrorMessage(bound.error().message);
        setStatusMessage(text(L10N("status.bind.failed")));
        return false;
    }
    setLastErrorMessage(std::nullopt);
    setStatusMessage(
        L10n::string(L10N("status.bound.agent"), language(), AgentTypes::displayName(agentType, language())));
    emit bindingsChanged();
    return true;
}

// The bindings file must be readable before a delete is attempted.
bool PromptStore::deleteBinding(const QString& bindingID) {
    Status deleted = m_bindingStore->throwIfBindingsFileUnreadable();
    if (deleted) {
        deleted = m_bindingStore->deleteAgentWorkspaceBinding(bindingID);
    }
    if (!deleted) {
        qCCritical(lcContext).noquote() << "Delete binding failed bindingID=" + AppLog::printable(bindingID)
                                        << "error=" + AppLog::errorSummary(deleted.error());
        setLastErrorMessage(deleted.error().message);
        setStatusMessage(text(L10N("status.delete.binding.failed")));
        return false;
    }
    setLastErrorMessage(std::nullopt);
    setStatusMessage(text(L10N("status.deleted.binding")));
    emit bindingsChanged();
    return true;
}

// ---- Packs ---------------------------------------------------------------------------------------

bool PromptStore::exportPromptPack(const QString& workspaceID, const QString& destination) {
    // Only a user workspace with a file can be exported.
    const PromptWorkspace* found = workspaceWithID(workspaceID);
    if (!found || found->source != PromptWorkspaceSource::userWorkspace || !found->fileURL) {
        setLastErrorMessage(text(L10N("error.export.saved.user.workspace.only")));
        setStatusMessage(text(L10N("status.export.failed")));
        return false;
    }
    const PromptPackMetadata metadata{found->id, found->name, text(L10N("pack.export.description")),
                                      QStringLiteral("1.0.0"), QStringLiteral("Orris Hollows User")};
    // The workspace as the store holds it; its file is not read again.
    const QByteArray data = PromptYAMLEncoder::encodePack(*found, metadata).toUtf8();

    // Written where the user chose, with the ordinary permissions of a user's document: to a new
    // name, over a regular file or through a link to one. A folder, pipe, device or socket there is
    // refused and left as it is.
    const Status written = SecureFileWriter::writeData(
        data, destination, SecureFileWriter::Permissions::platformDefault, {}, m_environment.writeFaults);
    if (!written) {
        const AppError& error = written.error();
        qCCritical(lcPrompts).noquote() << "Export prompt pack failed workspaceID=" +
                                               AppLog::workspaceIDContext(found->id)
                                        << "file=" + AppLog::fileContext(destination)
                                        << "promptCount=" + QString::number(found->prompts.size())
                                        << "error=" + AppLog::errorSummary(error);
        // A destination that is not a regular file gets a message naming the file; any other error
        // shows its own text.
        setLastErrorMessage(
            error == StateFiles::notRegularFile()
                ? L10n::string(L10N("error.export.not.regular.file"), language(), QFileInfo(destination).fileName())
                : error.message);
        setStatusMessage(text(L10N("status.export.failed")));
        return false;
    }
    setLastErrorMessage(std::nullopt);
    setStatusMessage(L10n::string(L10N("status.exported.pack"), language(), QFileInfo(destination).fileName()));
    return true;
}

// The installer is given every loaded prompt id.
bool PromptStore::installPromptPack(const PromptPack& pack, const std::optional<AgentContext>& bindingContext) {
    Result<PromptWorkspace> installed = m_promptPackService->install(pack, loadedPromptIDs());
    if (!installed) {
        qCCritical(lcPrompts).noquote() << "Install prompt pack failed packID=" + AppLog::printable(pack.metadata.id)
                                        << "promptCount=" + QString::number(pack.workspace.prompts.size())
                                        << "error=" + AppLog::errorSummary(installed.error());
        setLastErrorMessage(installed.error().message);
        setStatusMessage(text(L10N("status.install.pack.failed")));
        return false;
    }
    publishPersistedWorkspace(*installed);
    setLastEditedWorkspaceID(installed->id);
    setLastErrorMessage(std::nullopt);
    setStatusMessage(L10n::string(L10N("status.installed.pack"), language(), pack.metadata.name));
    // Binding is attempted only for a known agent.
    if (bindingContext && bindingContext->agent != AgentType::unknown) {
        // Sets the status itself, bound or failed; the pack stays installed either way.
        bindContext(*bindingContext, installed->id);
    }
    // The reload keeps whatever status the bind left, so a failed bind stays visible.
    reload(m_statusMessage);
    return true;
}
