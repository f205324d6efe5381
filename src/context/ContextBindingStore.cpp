#include "context/ContextBindingStore.h"

#include "config/BackgroundWork.h"
#include "config/SecureFileWriter.h"
#include "config/StateFiles.h"
#include "model/AppLog.h"
#include "model/StateJson.h"
#include "model/TextPrimitives.h"
#include "model/UtcTime.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <array>
#include <cerrno>

namespace {

const QString bindingsKey = QStringLiteral("bindings");
const QString lastSelectedKey = QStringLiteral("lastSelectedWorkspaceIDs");
const QString migratedKey = QStringLiteral("migratedFromContextBindings");
const QString versionKey = QStringLiteral("version");

QString newBindingID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool sameStoredType(AgentType a, AgentType b) {
    return ContextBindingStore::storedAgentType(a) == ContextBindingStore::storedAgentType(b);
}

} // namespace

ContextBindingStore::ContextBindingStore(const AppEnvironment& environment, QObject* parent, Loading loading)
    : QObject(parent), m_homeDirectory(environment.homePath), m_clock(environment.clock),
      m_writeFaults(environment.writeFaults) {
    if (loading == Loading::now) {
        reload();
    }
}

QString ContextBindingStore::dataFilePath(const QString& homeDirectory, const QString& fileName) {
    return QDir(homeDirectory).filePath(QStringLiteral(".orris-hollows/") + fileName);
}

QString ContextBindingStore::agentBindingsFilePath() const {
    return dataFilePath(m_homeDirectory, agentBindingsFileName);
}

QString ContextBindingStore::legacyBindingsFilePath() const {
    return dataFilePath(m_homeDirectory, legacyBindingsFileName);
}

QString ContextBindingStore::titleHashSaltFilePath() const {
    return dataFilePath(m_homeDirectory, titleHashSaltFileName);
}

// ---- Loading ------------------------------------------------------------------------------------

void ContextBindingStore::reload() {
    LoadedContextBindings loaded = readFiles(m_homeDirectory);
    loaded.stateVersion = m_stateVersion;
    adopt(std::move(loaded));
}

std::function<LoadedContextBindings()> ContextBindingStore::backgroundRead() const {
    return [homeDirectory = m_homeDirectory, version = m_stateVersion] {
        LoadedContextBindings loaded = readFiles(homeDirectory);
        loaded.stateVersion = version;
        return loaded;
    };
}

void ContextBindingStore::loadIfNeeded() {
    if (!m_loaded) {
        reload();
    }
}

LoadedContextBindings ContextBindingStore::readFiles(const QString& homeDirectory) {
    LoadedContextBindings loaded;
    const QString legacyPath = dataFilePath(homeDirectory, legacyBindingsFileName);
    if (StateFiles::exists(legacyPath)) {
        const Result<QByteArray> data = StateFiles::readRegularFile(legacyPath);
        Result<QList<ContextBinding>> decoded =
            data ? decodeLegacyBindings(*data) : Result<QList<ContextBinding>>(data.error());
        if (decoded) {
            loaded.legacyBindings = std::move(decoded).value();
        } else {
            loaded.legacyFailure = decoded.error();
        }
    }

    const QString agentPath = dataFilePath(homeDirectory, agentBindingsFileName);
    loaded.agentFileExists = StateFiles::exists(agentPath);
    if (!loaded.agentFileExists) {
        loaded.agentBindings = normalized(migratedAppBindings(loaded.legacyBindings));
        return loaded;
    }
    const Result<QByteArray> data = StateFiles::readRegularFile(agentPath);
    if (!data) {
        loaded.agentFailure = data.error();
        return loaded;
    }
    Result<AgentWorkspaceBindingFile> file = decodeAgentWorkspaceBindingFile(*data);
    if (!file) {
        loaded.agentFailure = file.error();
        return loaded;
    }
    loaded.agentBindings = normalized(file->bindings);
    loaded.lastSelectedWorkspaceIDs = normalizedLastSelectedWorkspaceIDs(file->lastSelectedWorkspaceIDs);
    loaded.preservedBindingObjects = std::move(file->preservedBindingObjects);
    loaded.warnings = std::move(file->warnings);
    loaded.version = file->version;
    return loaded;
}

bool ContextBindingStore::adopt(LoadedContextBindings loaded) {
    if (loaded.stateVersion != m_stateVersion) {
        return false;
    }
    ++m_stateVersion;
    m_loaded = true;

    // What the store held is freed on the pool: a hundred thousand records take the interface
    // thread longer to free than a frame lasts.
    BackgroundWork::releaseOnPool([bindings = std::move(m_bindings), onDisk = std::move(m_legacyBindingsOnDisk),
                                   agent = std::move(m_agentWorkspaceBindings),
                                   preserved = std::move(m_preservedAgentWorkspaceBindingObjects),
                                   warnings = std::move(m_agentWorkspaceBindingWarnings),
                                   lastSelected = std::move(m_lastSelectedWorkspaceIDs)] {});
    if (loaded.legacyFailure) {
        qCCritical(lcContext).noquote() << "Load legacy bindings failed file=" +
                                               AppLog::fileContext(legacyBindingsFilePath())
                                        << "error=" + AppLog::errorSummary(*loaded.legacyFailure);
    }
    m_bindings = std::move(loaded.legacyBindings);
    m_legacyBindingsOnDisk = m_bindings;
    m_agentWorkspaceBindingLoadError.reset();
    m_agentWorkspaceBindingWarnings.clear();
    m_preservedAgentWorkspaceBindingObjects.clear();

    const QString path = agentBindingsFilePath();
    if (!loaded.agentFileExists) {
        m_agentWorkspaceBindings = std::move(loaded.agentBindings);
        m_lastSelectedWorkspaceIDs.clear();
        if (!m_agentWorkspaceBindings.isEmpty()) {
            if (const Status saved = saveAgentWorkspaceBindings(); !saved) {
                qCCritical(lcContext).noquote()
                    << "Save migrated agent workspace bindings failed file=" + AppLog::fileContext(path)
                    << "error=" + AppLog::errorSummary(saved.error());
                setLoadError(saved.error());
            }
        }
        emit stateChanged();
        return true;
    }

    std::optional<AppError> failure = loaded.agentFailure;
    if (!failure) {
        m_agentWorkspaceBindings = std::move(loaded.agentBindings);
        m_lastSelectedWorkspaceIDs = std::move(loaded.lastSelectedWorkspaceIDs);
        m_preservedAgentWorkspaceBindingObjects = std::move(loaded.preservedBindingObjects);
        m_agentWorkspaceBindingWarnings = std::move(loaded.warnings);
        if (loaded.version < AgentWorkspaceBindingFile::currentVersion) {
            if (const Status saved = saveAgentWorkspaceBindings(); !saved) {
                failure = saved.error();
            }
        }
    }
    if (failure) {
        qCCritical(lcContext).noquote() << "Load agent workspace bindings failed file=" + AppLog::fileContext(path)
                                        << "error=" + AppLog::errorSummary(*failure);
        m_agentWorkspaceBindings.clear();
        m_lastSelectedWorkspaceIDs.clear();
        m_preservedAgentWorkspaceBindingObjects.clear();
        m_agentWorkspaceBindingWarnings.clear();
        setLoadError(*failure);
    }
    emit stateChanged();
    return true;
}

void ContextBindingStore::setLoadError(const AppError& error) {
    m_agentWorkspaceBindingLoadError = AgentWorkspaceBindingLoadError{agentBindingsFilePath(), error.message};
}

// ---- File formats -------------------------------------------------------------------------------

Result<AgentWorkspaceBindingFile> ContextBindingStore::decodeAgentWorkspaceBindingFile(const QByteArray& data) {
    const Result<QJsonDocument> document = StateJson::parse(data);
    if (!document) {
        return document.error();
    }
    if (!document->isObject()) {
        return StateJson::dataCorrupted(QStringLiteral("Expected JSON object"));
    }
    const QJsonObject root = document->object();
    AgentWorkspaceBindingFile file;
    file.version = StateJson::integer(root.value(versionKey)).value_or(1);

    if (const QJsonValue lastSelected = root.value(lastSelectedKey); lastSelected.isObject()) {
        const QJsonObject object = lastSelected.toObject();
        QMap<QString, QString> map;
        bool allStrings = true;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (!it.value().isString()) {
                allStrings = false;
                break;
            }
            map.insert(it.key(), it.value().toString());
        }
        if (allStrings) {
            file.lastSelectedWorkspaceIDs = map;
        }
    }

    if (const QJsonValue migrated = root.value(migratedKey); migrated.isBool()) {
        file.migratedFromContextBindings = migrated.toBool();
    }

    const QJsonArray raw = root.value(bindingsKey).toArray();
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QString position = QString::number(i + 1);
        const QJsonValue element = raw.at(i);
        if (!element.isObject()) {
            file.warnings.append(QStringLiteral("Skipped binding ") + position +
                                 QStringLiteral(" because it is not a JSON object"));
            continue;
        }
        const QJsonObject object = element.toObject();
        if (Result<AgentWorkspaceBinding> binding = AgentWorkspaceBinding::fromJson(object)) {
            file.bindings.append(std::move(binding).value());
            continue;
        }
        file.preservedBindingObjects.append(object);
        const QJsonValue agentType = object.value(QStringLiteral("agentType"));
        file.warnings.append(QStringLiteral("Skipped binding ") + position +
                             QStringLiteral(" with unsupported or invalid agentType: ") +
                             (agentType.isString() ? agentType.toString() : QStringLiteral("missing")));
    }
    return file;
}

QByteArray ContextBindingStore::encodeAgentWorkspaceBindingFile(const QList<AgentWorkspaceBinding>& normalizedBindings,
                                                                const QList<QJsonObject>& preservedBindingObjects,
                                                                const QMap<QString, QString>& lastSelectedWorkspaceIDs,
                                                                bool legacyFileExists) {
    QJsonArray bindings;
    for (const AgentWorkspaceBinding& binding : normalizedBindings) {
        bindings.append(binding.toJson());
    }
    for (const QJsonObject& preserved : preservedBindingObjects) {
        bindings.append(preserved);
    }
    QJsonObject lastSelected;
    for (auto it = lastSelectedWorkspaceIDs.constBegin(); it != lastSelectedWorkspaceIDs.constEnd(); ++it) {
        lastSelected.insert(it.key(), it.value());
    }
    QJsonObject root;
    root.insert(bindingsKey, bindings);
    root.insert(lastSelectedKey, lastSelected);
    root.insert(migratedKey, legacyFileExists);
    root.insert(versionKey, QJsonValue(AgentWorkspaceBindingFile::currentVersion));
    return StateJson::pretty(root);
}

Result<QList<ContextBinding>> ContextBindingStore::decodeLegacyBindings(const QByteArray& data) {
    const Result<QJsonDocument> document = StateJson::parse(data);
    if (!document) {
        return document.error();
    }
    if (!document->isArray()) {
        return StateJson::typeMismatch(QStringLiteral("bindings"));
    }
    QList<ContextBinding> bindings;
    const QJsonArray array = document->array();
    bindings.reserve(array.size());
    for (const QJsonValue& element : array) {
        Result<ContextBinding> binding = ContextBinding::fromJson(element);
        if (!binding) {
            return binding.error();
        }
        bindings.append(std::move(binding).value());
    }
    return bindings;
}

QByteArray ContextBindingStore::encodeLegacyBindings(const QList<ContextBinding>& bindings) {
    QJsonArray array;
    for (const ContextBinding& binding : bindings) {
        array.append(binding.toJson());
    }
    return StateJson::pretty(array);
}

// ---- Normalisation ------------------------------------------------------------------------------

AgentType ContextBindingStore::storedAgentType(AgentType type) {
    return type == AgentType::claudeCode ? AgentType::terminal : type;
}

QList<AgentWorkspaceBinding> ContextBindingStore::migratedAppBindings(const QList<ContextBinding>& legacyBindings) {
    QList<AgentWorkspaceBinding> migrated;
    for (const ContextBinding& legacy : legacyBindings) {
        if (legacy.windowKeyword != appBindingKeyword) {
            continue;
        }
        const AgentType type = AgentTypes::infer(legacy.bundleIdentifier, legacy.appName);
        if (type == AgentType::unknown) {
            continue;
        }
        migrated.append(AgentWorkspaceBinding{newBindingID(), type, legacy.appName, legacy.bundleIdentifier,
                                              legacy.workspaceID, false, legacy.createdAt});
    }
    return deduplicated(migrated);
}

QList<AgentWorkspaceBinding> ContextBindingStore::deduplicated(const QList<AgentWorkspaceBinding>& bindings) {
    QList<AgentWorkspaceBinding> sorted = bindings;
    std::stable_sort(sorted.begin(), sorted.end(), [](const AgentWorkspaceBinding& a, const AgentWorkspaceBinding& b) {
        if (a.createdAt != b.createdAt) {
            return a.createdAt < b.createdAt;
        }
        return Text::codePointLess(a.id, b.id);
    });
    QSet<QString> seen;
    QList<AgentWorkspaceBinding> result;
    result.reserve(sorted.size());
    for (AgentWorkspaceBinding& binding : sorted) {
        const QString key = AgentTypes::rawValue(binding.agentType) + QLatin1Char('|') + binding.workspaceID;
        if (seen.contains(key)) {
            continue;
        }
        seen.insert(key);
        result.append(std::move(binding));
    }
    return result;
}

QList<AgentWorkspaceBinding> ContextBindingStore::normalized(const QList<AgentWorkspaceBinding>& bindings) {
    QList<AgentWorkspaceBinding> converted = bindings;
    for (AgentWorkspaceBinding& binding : converted) {
        binding.agentType = storedAgentType(binding.agentType);
    }
    QList<AgentWorkspaceBinding> result = deduplicated(converted);
    // The default of each agent is the first flagged binding in order, marked by position so
    // that two records sharing an id cannot both become the default.
    QHash<int, qsizetype> defaultIndex;
    for (qsizetype i = 0; i < result.size(); ++i) {
        if (result.at(i).isDefault && !defaultIndex.contains(int(result.at(i).agentType))) {
            defaultIndex.insert(int(result.at(i).agentType), i);
        }
    }
    for (qsizetype i = 0; i < result.size(); ++i) {
        result[i].isDefault = defaultIndex.value(int(result.at(i).agentType), -1) == i;
    }
    return result;
}

QMap<QString, QString> ContextBindingStore::normalizedLastSelectedWorkspaceIDs(const QMap<QString, QString>& map) {
    const QString claudeCode = AgentTypes::rawValue(AgentType::claudeCode);
    const QString terminal = AgentTypes::rawValue(AgentType::terminal);
    QStringList keys = map.keys();
    std::sort(keys.begin(), keys.end(), Text::codePointLess);
    QMap<QString, QString> result;
    for (const QString& key : keys) {
        const QString target = key == claudeCode ? terminal : key;
        if (result.contains(target) && key != target) {
            continue;
        }
        result.insert(target, map.value(key));
    }
    return result;
}

// ---- Saving and transactions --------------------------------------------------------------------

Status ContextBindingStore::throwIfBindingsFileUnreadable() const {
    if (m_agentWorkspaceBindingLoadError) {
        return AgentWorkspaceBindingStoreError::unreadableBindingsFile(agentBindingsFilePath());
    }
    return {};
}

Status ContextBindingStore::saveAgentWorkspaceBindings() {
    if (Status guard = throwIfBindingsFileUnreadable(); !guard) {
        return guard;
    }
    if (Status directory = StateFiles::createPrivateDirectory(QFileInfo(agentBindingsFilePath()).absolutePath());
        !directory) {
        return directory;
    }
    m_agentWorkspaceBindings = normalized(m_agentWorkspaceBindings);
    const bool legacyFileExists = StateFiles::exists(legacyBindingsFilePath());
    const QByteArray data =
        encodeAgentWorkspaceBindingFile(m_agentWorkspaceBindings, m_preservedAgentWorkspaceBindingObjects,
                                        m_lastSelectedWorkspaceIDs, legacyFileExists);
    // Through a link only to the bindings file itself: someone else's file there stays as it is.
    SecureFileWriter::ReplaceGuard linked;
    linked.ownContent = [](const QByteArray& content) { return decodeAgentWorkspaceBindingFile(content).ok(); };
    linked.ownContentLimit = StateFiles::maximumBytes;
    Status written = SecureFileWriter::writeData(data, agentBindingsFilePath(),
                                                 SecureFileWriter::Permissions::ownerOnly, linked, m_writeFaults);
    if (written) {
        ++m_stateVersion;
    }
    return written;
}

Status ContextBindingStore::saveLegacyBindings() {
    if (m_bindings == m_legacyBindingsOnDisk) {
        return {};
    }
    if (Status directory = StateFiles::createPrivateDirectory(QFileInfo(legacyBindingsFilePath()).absolutePath());
        !directory) {
        return directory;
    }
    SecureFileWriter::ReplaceGuard linked;
    linked.ownContent = [](const QByteArray& content) { return decodeLegacyBindings(content).ok(); };
    linked.ownContentLimit = StateFiles::maximumBytes;
    Status written = SecureFileWriter::writeData(encodeLegacyBindings(m_bindings), legacyBindingsFilePath(),
                                                 SecureFileWriter::Permissions::ownerOnly, linked, m_writeFaults);
    if (written) {
        m_legacyBindingsOnDisk = m_bindings;
        ++m_stateVersion;
    }
    return written;
}

Status ContextBindingStore::mutateAgentWorkspaceState(const std::function<void()>& change) {
    const QList<AgentWorkspaceBinding> previousBindings = m_agentWorkspaceBindings;
    const QMap<QString, QString> previousLastSelected = m_lastSelectedWorkspaceIDs;
    change();
    Status saved = saveAgentWorkspaceBindings();
    if (!saved) {
        m_agentWorkspaceBindings = previousBindings;
        m_lastSelectedWorkspaceIDs = previousLastSelected;
        qCCritical(lcContext).noquote() << "Save agent workspace bindings failed file=" +
                                               AppLog::fileContext(agentBindingsFilePath())
                                        << "error=" + AppLog::errorSummary(saved.error());
    }
    return saved;
}

Status ContextBindingStore::mutateLegacyBindings(const std::function<void()>& change) {
    const QList<ContextBinding> previous = m_bindings;
    change();
    Status saved = saveLegacyBindings();
    if (!saved) {
        m_bindings = previous;
        qCCritical(lcContext).noquote() << "Save legacy bindings failed file=" +
                                               AppLog::fileContext(legacyBindingsFilePath())
                                        << "error=" + AppLog::errorSummary(saved.error());
    }
    return saved;
}

void ContextBindingStore::clearDefault(AgentType agentType) {
    for (AgentWorkspaceBinding& binding : m_agentWorkspaceBindings) {
        if (sameStoredType(binding.agentType, agentType)) {
            binding.isDefault = false;
        }
    }
}

// ---- Operations ---------------------------------------------------------------------------------

Result<AgentWorkspaceBinding>
ContextBindingStore::addAgentWorkspaceBinding(AgentType agentType, const QString& appName,
                                              const std::optional<QString>& bundleIdentifier,
                                              const QString& workspaceID, bool isDefault) {
    loadIfNeeded();
    if (Status guard = throwIfBindingsFileUnreadable(); !guard) {
        return guard.error();
    }
    AgentType resolved = agentType == AgentType::unknown ? AgentTypes::infer(bundleIdentifier, appName) : agentType;
    resolved = storedAgentType(resolved);
    if (resolved == AgentType::unknown) {
        return AgentWorkspaceBindingStoreError::unknownAgentBinding();
    }

    AgentWorkspaceBinding result;
    const Status saved = mutateAgentWorkspaceState([&] {
        const auto found =
            std::find_if(m_agentWorkspaceBindings.cbegin(), m_agentWorkspaceBindings.cend(),
                         [&](const AgentWorkspaceBinding& binding) {
                             return sameStoredType(binding.agentType, resolved) && binding.workspaceID == workspaceID;
                         });
        if (found != m_agentWorkspaceBindings.cend()) {
            const qsizetype index = found - m_agentWorkspaceBindings.cbegin();
            result = *found;
            result.appName = appName;
            result.bundleIdentifier = bundleIdentifier;
            result.workspaceID = workspaceID;
            result.isDefault = isDefault || found->isDefault;
            if (result.isDefault) {
                clearDefault(resolved);
            }
            m_agentWorkspaceBindings[index] = result;
        } else {
            // Whole seconds, as the file keeps them, so the order after a reload is the same.
            const QDateTime now = QDateTime::fromSecsSinceEpoch(m_clock->now().toSecsSinceEpoch(), UtcTime::zone());
            result =
                AgentWorkspaceBinding{newBindingID(), resolved, appName, bundleIdentifier, workspaceID, isDefault, now};
            if (result.isDefault) {
                clearDefault(resolved);
            }
            m_agentWorkspaceBindings.append(result);
        }
    });
    if (!saved) {
        return saved.error();
    }
    emit stateChanged();
    return result;
}

Status ContextBindingStore::deleteAgentWorkspaceBinding(const QString& id) {
    loadIfNeeded();
    if (Status guard = throwIfBindingsFileUnreadable(); !guard) {
        return guard;
    }
    Status saved = mutateAgentWorkspaceState([&] {
        m_agentWorkspaceBindings.removeIf([&](const AgentWorkspaceBinding& binding) { return binding.id == id; });
    });
    if (saved) {
        emit stateChanged();
    }
    return saved;
}

Status ContextBindingStore::deleteWorkspaceReferences(const QString& workspaceID) {
    loadIfNeeded();
    if (Status guard = throwIfBindingsFileUnreadable(); !guard) {
        return guard;
    }
    Status agentSaved = mutateAgentWorkspaceState([&] {
        m_agentWorkspaceBindings.removeIf(
            [&](const AgentWorkspaceBinding& binding) { return binding.workspaceID == workspaceID; });
        m_lastSelectedWorkspaceIDs.removeIf([&](const auto& entry) { return entry.value() == workspaceID; });
    });
    if (!agentSaved) {
        return agentSaved;
    }
    Status legacySaved = mutateLegacyBindings([&] {
        m_bindings.removeIf([&](const ContextBinding& binding) { return binding.workspaceID == workspaceID; });
    });
    // The agent file has changed either way.
    emit stateChanged();
    return legacySaved;
}

Result<int> ContextBindingStore::deleteReferencesToMissingWorkspaces(
    const std::function<bool(const QString& workspaceID)>& workspaceExists) {
    loadIfNeeded();
    if (Status guard = throwIfBindingsFileUnreadable(); !guard) {
        return guard.error();
    }
    const auto agentGone = [&](const AgentWorkspaceBinding& binding) { return !workspaceExists(binding.workspaceID); };
    const auto selectionGone = [&](const auto& entry) { return !workspaceExists(entry.value()); };
    const auto legacyGone = [&](const ContextBinding& binding) { return !workspaceExists(binding.workspaceID); };
    const int agentCount =
        int(std::count_if(m_agentWorkspaceBindings.cbegin(), m_agentWorkspaceBindings.cend(), agentGone));
    const int selectionCount =
        int(std::count_if(m_lastSelectedWorkspaceIDs.cbegin(), m_lastSelectedWorkspaceIDs.cend(),
                          [&](const QString& workspaceID) { return !workspaceExists(workspaceID); }));
    const int legacyCount = int(std::count_if(m_bindings.cbegin(), m_bindings.cend(), legacyGone));
    if (agentCount + selectionCount > 0) {
        Status saved = mutateAgentWorkspaceState([&] {
            m_agentWorkspaceBindings.removeIf(agentGone);
            m_lastSelectedWorkspaceIDs.removeIf(selectionGone);
        });
        if (!saved) {
            return saved.error();
        }
    }
    if (legacyCount > 0) {
        Status saved = mutateLegacyBindings([&] { m_bindings.removeIf(legacyGone); });
        if (!saved) {
            emit stateChanged();
            return saved.error();
        }
    }
    const int dropped = agentCount + selectionCount + legacyCount;
    if (dropped > 0) {
        qCWarning(lcContext).noquote() << "Removed bindings of missing workspaces agentBindings=" +
                                              QString::number(agentCount)
                                       << "lastSelections=" + QString::number(selectionCount)
                                       << "legacyBindings=" + QString::number(legacyCount);
        emit stateChanged();
    }
    return dropped;
}

Status ContextBindingStore::setLastSelectedWorkspaceID(const QString& workspaceID, const AgentContext& context) {
    loadIfNeeded();
    if (Status guard = throwIfBindingsFileUnreadable(); !guard) {
        return guard;
    }
    const QString key = AgentTypes::rawValue(storedAgentType(context.agent));
    Status saved = mutateAgentWorkspaceState([&] { m_lastSelectedWorkspaceIDs.insert(key, workspaceID); });
    if (saved) {
        emit stateChanged();
    }
    return saved;
}

ContextBindingStateSnapshot ContextBindingStore::stateSnapshot() {
    // A snapshot of nothing loaded yet would undo by writing nothing over both files.
    loadIfNeeded();
    return ContextBindingStateSnapshot{m_bindings, m_agentWorkspaceBindings, m_lastSelectedWorkspaceIDs};
}

Status ContextBindingStore::restoreState(const ContextBindingStateSnapshot& snapshot) {
    const ContextBindingStateSnapshot current = stateSnapshot();
    m_bindings = snapshot.bindings;
    m_agentWorkspaceBindings = snapshot.agentWorkspaceBindings;
    m_lastSelectedWorkspaceIDs = snapshot.lastSelectedWorkspaceIDs;
    Status saved = saveLegacyBindings();
    if (saved) {
        saved = saveAgentWorkspaceBindings();
    }
    if (!saved) {
        m_bindings = current.bindings;
        m_agentWorkspaceBindings = current.agentWorkspaceBindings;
        m_lastSelectedWorkspaceIDs = current.lastSelectedWorkspaceIDs;
        qCCritical(lcContext).noquote() << "Restore context binding state failed error=" +
                                               AppLog::errorSummary(saved.error());
        return saved;
    }
    emit stateChanged();
    return {};
}

// ---- Lookups ------------------------------------------------------------------------------------

QList<AgentWorkspaceBinding> ContextBindingStore::agentWorkspaceBindings(const AgentContext& context) const {
    if (context.agent == AgentType::unknown) {
        return {};
    }
    QList<AgentWorkspaceBinding> result;
    for (const AgentWorkspaceBinding& binding : m_agentWorkspaceBindings) {
        if (sameStoredType(binding.agentType, context.agent)) {
            result.append(binding);
        }
    }
    return result;
}

std::optional<AgentWorkspaceBinding> ContextBindingStore::agentWorkspaceBinding(AgentType agentType,
                                                                                const QString& workspaceID) const {
    for (const AgentWorkspaceBinding& binding : m_agentWorkspaceBindings) {
        if (sameStoredType(binding.agentType, agentType) && binding.workspaceID == workspaceID) {
            return binding;
        }
    }
    return std::nullopt;
}

int ContextBindingStore::boundAgentCount(const QString& workspaceID) const {
    int count = 0;
    for (const QList<AgentType>* cases : {&AgentTypes::nativeAgentCases(), &AgentTypes::browserCases()}) {
        for (const AgentType type : *cases) {
            if (agentWorkspaceBinding(type, workspaceID)) {
                ++count;
            }
        }
    }
    return count;
}

std::optional<QString> ContextBindingStore::lastSelectedWorkspaceID(const AgentContext& context) const {
    const QString key = AgentTypes::rawValue(storedAgentType(context.agent));
    if (const auto found = m_lastSelectedWorkspaceIDs.constFind(key); found != m_lastSelectedWorkspaceIDs.constEnd()) {
        return *found;
    }
    const QString detectedKey = AgentTypes::rawValue(context.agent);
    if (const auto found = m_lastSelectedWorkspaceIDs.constFind(detectedKey);
        found != m_lastSelectedWorkspaceIDs.constEnd()) {
        return *found;
    }
    return std::nullopt;
}

std::optional<ContextBinding> ContextBindingStore::binding(const AgentContext& context) const {
    for (const ContextBinding& candidate : m_bindings) {
        const bool compareBundles = candidate.bundleIdentifier && context.frontmostBundleIdentifier &&
                                    !candidate.bundleIdentifier->isEmpty() &&
                                    !context.frontmostBundleIdentifier->isEmpty();
        const bool sameApplication =
            compareBundles ? candidate.bundleIdentifier->toLower() == context.frontmostBundleIdentifier->toLower()
                           : candidate.appName.toLower() == context.frontmostAppName.toLower();
        if (!sameApplication || candidate.windowKeyword == appBindingKeyword) {
            continue;
        }
        const QString keyword = candidate.windowKeyword.toLower();
        if (keyword.startsWith(titleHashPrefix)) {
            if (keyword == hashedTitleKeyword(context.frontWindowTitle)) {
                return candidate;
            }
            continue;
        }
        if (keyword.isEmpty()) {
            continue;
        }
        if (context.frontWindowTitle.toLower().contains(keyword) || context.workspaceName.toLower().contains(keyword)) {
            return candidate;
        }
    }
    return std::nullopt;
}

// ---- Hashed title keywords ----------------------------------------------------------------------

bool ContextBindingStore::isValidTitleHashSalt(const QByteArray& salt) {
    return salt.size() >= minimumTitleHashSaltBytes && salt.size() <= maximumTitleHashSaltBytes;
}

QByteArray ContextBindingStore::titleHashSalt() const {
    const QString path = titleHashSaltFilePath();
    const Result<QByteArray> stored = StateFiles::readRegularFile(path, maximumTitleHashSaltBytes);
    if (stored && isValidTitleHashSalt(*stored)) {
        return *stored;
    }
    // A pipe or a device at the salt's name is not ours to replace, nor is a file of something
    // else that a link there points to. Said once: every hashed keyword asks for the salt.
    if ((!stored && stored.error() == StateFiles::notRegularFile()) ||
        (stored && !stored->isEmpty() && StateFiles::isSymbolicLink(path))) {
        if (!m_saltRefusalLogged) {
            m_saltRefusalLogged = true;
            qCCritical(lcContext).noquote()
                << "Refuse title hash salt file=" + AppLog::fileContext(path)
                << "error=" + AppLog::errorSummary(stored ? StateFiles::foreignFile() : stored.error());
        }
        return fallbackTitleHashSalt;
    }
    if (stored || stored.error() == StateFiles::fileTooLarge()) {
        // Too short to hide a title, or too long to be one of ours: hashed keywords made with it
        // stop matching, which is why the replacement is logged.
        const qint64 bytes = stored ? stored->size() : QFileInfo(path).size();
        qCWarning(lcContext).noquote() << "Replace invalid title hash salt file=" + AppLog::fileContext(path)
                                       << "bytes=" + QString::number(bytes);
    } else if (stored.error() != AppError::posix(ENOENT)) {
        qCWarning(lcContext).noquote() << "Replace unreadable title hash salt file=" + AppLog::fileContext(path)
                                       << "error=" + AppLog::errorSummary(stored.error());
    }
    std::array<quint32, titleHashSaltLength / sizeof(quint32)> words{};
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    const QByteArray salt(reinterpret_cast<const char*>(words.data()), titleHashSaltLength);
    Status created = StateFiles::createPrivateDirectory(QFileInfo(path).absolutePath());
    if (created) {
        // A salt is only ever written where none is: through a link, only into an empty file.
        SecureFileWriter::ReplaceGuard linked;
        linked.ownContent = [](const QByteArray&) { return false; };
        created =
            SecureFileWriter::writeData(salt, path, SecureFileWriter::Permissions::ownerOnly, linked, m_writeFaults);
    }
    if (!created && created.error() == StateFiles::foreignFile()) {
        if (!m_saltRefusalLogged) {
            m_saltRefusalLogged = true;
            qCCritical(lcContext).noquote() << "Refuse title hash salt file=" + AppLog::fileContext(path)
                                            << "error=" + AppLog::errorSummary(created.error());
        }
        return fallbackTitleHashSalt;
    }
    if (!created) {
        qCCritical(lcContext).noquote() << "Create title hash salt failed file=" + AppLog::fileContext(path)
                                        << "error=" + AppLog::errorSummary(created.error());
        return fallbackTitleHashSalt;
    }
    return salt;
}

QString ContextBindingStore::hashedTitleKeyword(const QString& text) const {
    const QString normalizedText = Text::trimWhitespaceAndNewlines(text).toLower();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(titleHashSalt());
    hash.addData(normalizedText.toUtf8());
    return titleHashPrefix + QString::fromLatin1(hash.result().toHex());
}
