#pragma once

#include "model/environment/AppEnvironment.h"
#include "model/PromptUsage.h"
#include "model/Result.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class StateWriteQueue;

// What a read of the usage file gives.
struct LoadedPromptUsage {
    QHash<QString, PromptUsageRecord> records;
    // The file was there but could not be read.
    bool unreadableFileOnDisk = false;
    // The file is there but is not a regular file, or is a link to a file that holds no usage
    // records (foreignFile).
    bool refusesFile = false;
    bool foreignFile = false;
};

// Counts every successful copy per prompt id, with the time of the last one, for the recent
// and frequent sort orders. Mirrors the whole set in ".orris-hollows/prompt-usage.json".
//
// A change is taken in memory at once, so that an order by use follows a copy in the same frame,
// and the file is written off the interface thread: the writes run one at a time in the order of
// the changes, and a write still waiting when a newer change comes is left to the newer one,
// which holds all of it. When the last write fails, the records go back to what the file holds,
// so memory never stays ahead of the disk. waitForWrites() makes sure every change is on disk (the
// end of the process calls it).
//
// A file there that is not a regular file (a pipe, a device, a socket, a folder) is refused: it is
// neither read, moved nor replaced, and the usage lives in memory until the process ends. So is a
// link to a file that holds no usage records, found at the load or by a write (a link made while
// the app runs): the file it points to is left as it is. A link to the usage file itself (a
// dotfiles folder) is read and written through.
// Main thread only, but for read(); `recordsChanged` follows every change of the records.
class PromptUsageStore : public QObject {
    Q_OBJECT
public:
    static inline const QString fileName = QStringLiteral("prompt-usage.json");

    enum class Loading {
        now,   // the constructor reads the file
        later, // the owner reads it off the interface thread (read()) and hands it over (adopt())
    };

    // Reads the file at once, unless told to wait for adopt(): the file can be made to hold any
    // number of records. Until then the store holds none, and a change reads the file first.
    explicit PromptUsageStore(const AppEnvironment& environment, QObject* parent = nullptr,
                              Loading loading = Loading::now);
    // Waits for the writes still under way.
    ~PromptUsageStore() override;

    // Reads and decodes the usage file; safe on any thread.
    static LoadedPromptUsage read(const QString& filePath);
    // Takes what read() gave, unless the store has loaded since; true when it was taken.
    bool adopt(LoadedPromptUsage loaded);
    bool isLoaded() const { return m_loaded; }

    const QHash<QString, PromptUsageRecord>& records() const { return m_records; }
    QString filePath() const { return m_filePath; }
    // The file is there but is not a regular file, or a link to a file of something else, so the
    // usage is not kept on disk.
    bool refusesFile() const { return m_refusesFile; }
    // It is refused as a link to a file that holds no usage records.
    bool refusesForeignFile() const { return m_refusesForeignFile; }

    void recordSuccessfulCopy(const QString& promptID, const QDateTime& at);
    void remove(const QString& promptID);
    // Forgets every prompt whose id is not in the set.
    void retain(const QSet<QString>& promptIDs);
    // Forgets every record and has the file emptied. `done` gets the outcome on this thread once
    // the file was written (at once when there is nothing to clear), unless `context` is gone by
    // then; after a failure the records are back as the file holds them.
    void removeAll(QObject* context = nullptr, std::function<void(const Status&)> done = {});

    // Some change has not reached the disk yet.
    bool isWriting() const;
    // Blocks until every change has been written, or has failed and been undone.
    void waitForWrites();

    // The file's content for a set of records: a pretty-printed array ordered by prompt id.
    static QByteArray encode(const QHash<QString, PromptUsageRecord>& records);
    // One record that fails to decode fails the whole file. Duplicate ids merge into the later
    // date and the larger count; negative counts read as 0.
    static Result<QHash<QString, PromptUsageRecord>> decode(const QByteArray& data);

signals:
    void recordsChanged();
    // A write failed and nothing newer was on its way: the records went back to what the file
    // holds, after recordsChanged.
    void changesUndone();
    // A write met a link to a file that holds no usage records: from now on the usage is kept in
    // memory only (refusesFile()), and the records stay as they are.
    void fileRefused();

private:
    struct DiskState;
    struct Outcome {
        quint64 sequence = 0;
        QPointer<QObject> context;
        bool hasContext = false;
        std::function<void(const Status&)> done;
    };

    void loadIfNeeded();
    // Takes the candidate in memory and queues its write; returns the write's number, 0 when
    // nothing is written.
    quint64 persist(QHash<QString, PromptUsageRecord> candidate);
    void writeFinished(quint64 sequence, const Status& status);
    void deliverOutcomes(quint64 sequence, const Status& status);
    static Status write(const QHash<QString, PromptUsageRecord>& records, const QString& filePath, DiskState& disk,
                        const QString& stamp, const WriteFaults& faults);

    QString m_filePath;
    std::shared_ptr<Clock> m_clock;
    WriteFaults m_writeFaults;
    // What the store shows: every change asked for, written or on its way.
    QHash<QString, PromptUsageRecord> m_records;
    // What the file holds as far as the store knows: the state a failed write falls back to.
    QHash<QString, PromptUsageRecord> m_recordsOnDisk;
    // The states queued and not yet reported, by write number.
    QList<std::pair<quint64, QHash<QString, PromptUsageRecord>>> m_queued;
    QList<Outcome> m_outcomes;
    // Owned by the writes, which run one at a time.
    std::shared_ptr<DiskState> m_disk;
    std::unique_ptr<StateWriteQueue> m_writes;
    bool m_refusesFile = false;
    bool m_refusesForeignFile = false;
    bool m_loaded = false;
};
