#include "store/PromptUsageStore.h"

#include "config/SecureFileWriter.h"
#include "config/StateFiles.h"
#include "config/StateWriteQueue.h"
#include "model/AppLog.h"
#include "model/StateJson.h"
#include "model/TextPrimitives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>

struct PromptUsageStore::DiskState {
    // The file could not be read when it was loaded: the first write moves it aside, not over it,
    // so the history in it is not lost.
    bool unreadableFileOnDisk = false;
};

PromptUsageStore::PromptUsageStore(const AppEnvironment& environment, QObject* parent, Loading loading)
    : QObject(parent), m_filePath(environment.dataFile(fileName)), m_clock(environment.clock),
      m_writeFaults(environment.writeFaults), m_disk(std::make_shared<DiskState>()),
      m_writes(std::make_unique<StateWriteQueue>(
          [this](quint64 sequence, const Status& status) { writeFinished(sequence, status); })) {
    if (loading == Loading::now) {
        adopt(read(m_filePath));
    }
}

PromptUsageStore::~PromptUsageStore() = default;

LoadedPromptUsage PromptUsageStore::read(const QString& filePath) {
    LoadedPromptUsage loaded;
    if (!StateFiles::exists(filePath)) {
        return loaded;
    }
    const Result<QByteArray> data = StateFiles::readRegularFile(filePath);
    if (!data && data.error() == StateFiles::notRegularFile()) {
        // Not ours to move aside or replace, as the other state files; the history in memory
        // still orders the panel for this session.
        qCCritical(lcPersistence).noquote()
            << "Refuse prompt usage file: not a regular file file=" + AppLog::fileContext(filePath);
        loaded.refusesFile = true;
        return loaded;
    }
    Result<QHash<QString, PromptUsageRecord>> decoded =
        data ? decode(*data) : Result<QHash<QString, PromptUsageRecord>>(data.error());
    // A link to a file that holds no usage records points at someone else's file: it is neither
    // read as ours, moved aside nor replaced. An empty one holds nothing, and is written through.
    if (data && StateFiles::isSymbolicLink(filePath) && !decoded) {
        if (data->isEmpty()) {
            return loaded;
        }
        qCCritical(lcPersistence).noquote()
            << "Refuse prompt usage file: a link to a file that holds no usage records file=" +
                   AppLog::fileContext(filePath);
        loaded.refusesFile = true;
        loaded.foreignFile = true;
        return loaded;
    }
    if (!decoded) {
        qCCritical(lcPersistence).noquote()
            << "Load prompt usage failed error=" + AppLog::errorSummary(decoded.error());
        loaded.unreadableFileOnDisk = true;
        return loaded;
    }
    loaded.records = std::move(decoded).value();
    return loaded;
}

bool PromptUsageStore::adopt(LoadedPromptUsage loaded) {
    if (m_loaded) {
        return false;
    }
    m_loaded = true;
    // No write has been queued before the load: the writes' own state is not in use yet.
    m_disk->unreadableFileOnDisk = loaded.unreadableFileOnDisk;
    m_refusesFile = loaded.refusesFile;
    m_refusesForeignFile = loaded.foreignFile;
    m_records = std::move(loaded.records);
    m_recordsOnDisk = m_records;
    if (!m_records.isEmpty()) {
        emit recordsChanged();
    }
    return true;
}

void PromptUsageStore::loadIfNeeded() {
    // The records not loaded yet would be dropped by the next write.
    if (!m_loaded) {
        adopt(read(m_filePath));
    }
}

Result<QHash<QString, PromptUsageRecord>> PromptUsageStore::decode(const QByteArray& data) {
    const Result<QJsonDocument> document = StateJson::parse(data);
    if (!document) {
        return document.error();
    }
    if (!document->isArray()) {
        return StateJson::typeMismatch(QStringLiteral("records"));
    }
    QHash<QString, PromptUsageRecord> records;
    for (const QJsonValue& element : document->array()) {
        Result<PromptUsageRecord> decoded = PromptUsageRecord::fromJson(element);
        if (!decoded) {
            return decoded.error();
        }
        PromptUsageRecord record = std::move(decoded).value();
        record.successfulCopyCount = std::max<qint64>(record.successfulCopyCount, 0);
        const auto existing = records.constFind(record.promptID);
        if (existing != records.constEnd()) {
            if (existing->lastUsedAt > record.lastUsedAt) {
                record.lastUsedAt = existing->lastUsedAt;
            }
            record.successfulCopyCount = std::max(record.successfulCopyCount, existing->successfulCopyCount);
        }
        records.insert(record.promptID, record);
    }
    return records;
}

QByteArray PromptUsageStore::encode(const QHash<QString, PromptUsageRecord>& records) {
    QStringList ids = records.keys();
    std::sort(ids.begin(), ids.end(), Text::codePointLess);
    QJsonArray array;
    for (const QString& id : ids) {
        array.append(records.value(id).toJson());
    }
    return StateJson::pretty(array);
}

void PromptUsageStore::recordSuccessfulCopy(const QString& promptID, const QDateTime& at) {
    loadIfNeeded();
    const qint64 existing = std::max<qint64>(m_records.value(promptID).successfulCopyCount, 0);
    const qint64 count = existing == std::numeric_limits<qint64>::max() ? existing : existing + 1;
    QHash<QString, PromptUsageRecord> candidate = m_records;
    candidate.insert(promptID, PromptUsageRecord{promptID, at, count});
    persist(std::move(candidate));
}

void PromptUsageStore::remove(const QString& promptID) {
    loadIfNeeded();
    if (!m_records.contains(promptID)) {
        return;
    }
    QHash<QString, PromptUsageRecord> candidate = m_records;
    candidate.remove(promptID);
    persist(std::move(candidate));
}

void PromptUsageStore::retain(const QSet<QString>& promptIDs) {
    loadIfNeeded();
    QHash<QString, PromptUsageRecord> candidate = m_records;
    candidate.removeIf([&](const auto& entry) { return !promptIDs.contains(entry.key()); });
    if (candidate == m_records) {
        return;
    }
    persist(std::move(candidate));
}

void PromptUsageStore::removeAll(QObject* context, std::function<void(const Status&)> done) {
    loadIfNeeded();
    // Nothing to clear: the outcome is that of the write under way, if any.
    const quint64 sequence = m_records.isEmpty() ? (isWriting() ? m_writes->latest() : 0) : persist({});
    if (!done) {
        return;
    }
    if (sequence == 0) {
        done({});
        return;
    }
    m_outcomes.append(Outcome{sequence, context, context != nullptr, std::move(done)});
}

bool PromptUsageStore::isWriting() const {
    return m_writes->isBusy();
}

void PromptUsageStore::waitForWrites() {
    m_writes->waitForDone();
}

quint64 PromptUsageStore::persist(QHash<QString, PromptUsageRecord> candidate) {
    m_records = std::move(candidate);
    emit recordsChanged();
    if (m_refusesFile) {
        return 0;
    }
    // Named on this thread: the clock belongs to it.
    const QString stamp = m_clock->now().toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const quint64 sequence =
        m_writes->enqueue([records = m_records, filePath = m_filePath, disk = m_disk, stamp, faults = m_writeFaults] {
            return write(records, filePath, *disk, stamp, faults);
        });
    m_queued.append({sequence, m_records});
    return sequence;
}

Status PromptUsageStore::write(const QHash<QString, PromptUsageRecord>& records, const QString& filePath,
                               DiskState& disk, const QString& stamp, const WriteFaults& faults) {
    Status saved = StateFiles::createPrivateDirectory(QFileInfo(filePath).absolutePath());
    if (saved && disk.unreadableFileOnDisk) {
        const QString base = filePath + QStringLiteral(".unreadable-") + stamp;
        QString target = base;
        for (int attempt = 2; StateFiles::exists(target); ++attempt) {
            target = base + QLatin1Char('-') + QString::number(attempt);
        }
        if (std::rename(QFile::encodeName(filePath).constData(), QFile::encodeName(target).constData()) == 0) {
            qCWarning(lcPersistence).noquote()
                << "Moved unreadable prompt usage aside file=" + AppLog::fileContext(target);
            disk.unreadableFileOnDisk = false;
        } else if (errno == ENOENT) {
            disk.unreadableFileOnDisk = false;
        } else {
            saved = AppError::posix(errno);
        }
    }
    if (saved) {
        // Through a link only to the usage file itself: a link made meanwhile to someone else's
        // file is met here, and the file stays as it is.
        SecureFileWriter::ReplaceGuard linked;
        linked.ownContent = [](const QByteArray& content) { return decode(content).ok(); };
        linked.ownContentLimit = StateFiles::maximumBytes;
        saved = SecureFileWriter::writeData(encode(records), filePath, SecureFileWriter::Permissions::ownerOnly, linked,
                                            faults);
        if (!saved && saved.error() == StateFiles::foreignFile()) {
            return saved;
        }
    }
    if (!saved) {
        qCCritical(lcPersistence).noquote() << "Save prompt usage failed recordCount=" + QString::number(records.size())
                                            << "error=" + AppLog::errorSummary(saved.error());
    }
    return saved;
}

void PromptUsageStore::writeFinished(quint64 sequence, const Status& status) {
    QHash<QString, PromptUsageRecord> written;
    while (!m_queued.isEmpty() && m_queued.first().first <= sequence) {
        written = m_queued.takeFirst().second;
    }
    const bool latest = sequence == m_writes->latest();
    if (!status && status.error() == StateFiles::foreignFile()) {
        // Not a failed write: the file is not ours to write. The usage goes on in memory, as with
        // a file refused at the load, and what was asked for stands.
        if (!m_refusesForeignFile) {
            qCCritical(lcPersistence).noquote()
                << "Refuse prompt usage file: a link to a file that holds no usage records file=" +
                       AppLog::fileContext(m_filePath);
            m_refusesFile = true;
            m_refusesForeignFile = true;
            emit fileRefused();
        }
        deliverOutcomes(sequence, Status());
        return;
    }
    if (status) {
        m_recordsOnDisk = std::move(written);
    } else if (latest) {
        // Nothing newer will carry the changes: memory goes back to what the file holds.
        if (m_records != m_recordsOnDisk) {
            m_records = m_recordsOnDisk;
            emit recordsChanged();
            emit changesUndone();
        }
    } else {
        // A newer write holds these changes too: its outcome is theirs.
        return;
    }
    deliverOutcomes(sequence, status);
}

void PromptUsageStore::deliverOutcomes(quint64 sequence, const Status& status) {
    QList<Outcome> due;
    for (qsizetype i = 0; i < m_outcomes.size();) {
        if (m_outcomes.at(i).sequence <= sequence) {
            due.append(m_outcomes.takeAt(i));
        } else {
            ++i;
        }
    }
    for (const Outcome& outcome : std::as_const(due)) {
        if (!outcome.hasContext || outcome.context) {
            outcome.done(status);
        }
    }
}
