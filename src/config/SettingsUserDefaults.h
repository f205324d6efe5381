#pragma once

#include "model/environment/UserDefaults.h"
#include "model/environment/WriteFaults.h"
#include "model/Result.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class StateWriteQueue;

// Settings kept in an INI file (the XDG config folder in the app, a temporary file in tests).
// The values live in memory: a read never touches the file. The file is read when the settings
// are made, and again before each write, which takes what others changed in the meantime and puts
// this process's changes on top, as QSettings did. After that first read the thread that made the
// settings waits for the file only in sync() and the destructor: changes made in one turn of its
// event loop are written together on the background pool, one write at a time, and those made
// while a write runs go together in the next; a write that fails keeps its changes for the next.
// sync() and the destructor write what is left and wait for it, the destructor only so long; the
// refusal observer is told on the thread that made the settings. Every read opens
// the file without blocking and reads at most `maximumBytes`; every write replaces it atomically,
// owner-only, and only while the file it replaces is still what was read. Made, synced and
// destroyed on one thread, which has an event loop; read and changed from any.
//
// Values of the file that cannot be read safely (SettingsIniFormat::Decoded::unreadKeys) start
// from their defaults; the rest is read, and the file stays as it is. A copy of it is kept beside
// it, "<file>.unreadable-<the first 12 hex digits of its SHA-256>", because the next change of a
// setting writes the file without those values. A copy that cannot be kept makes the file refused,
// as below, so that nothing is lost. The kept-copy observer is told on the thread that made the
// settings.
//
// A file that turns out to be something the settings must not read or replace (a pipe, a device,
// a socket, a folder, a link to one of them, a link to a file that holds no settings, a file over
// the size limit, or one that cannot be read) is refused for the rest of the process: it is never read or written
// again, nothing there is moved, and the settings go on in memory. Also when a usable file comes back later: the values
// in memory were made without it, and writing them would overwrite what it holds.
class SettingsUserDefaults final : public UserDefaults {
public:
    // A settings file holds a few kilobytes; one this large is not read at all.
    static constexpr qint64 maximumBytes = 1'048'576;

    // Creates the settings folder (0700) and, when missing, the file (0600); a file an earlier
    // version left readable by others becomes 0600. `faults` is what a test makes go wrong in the
    // writes; none in the app.
    explicit SettingsUserDefaults(const QString& iniFilePath, WriteFaults faults = {});
    ~SettingsUserDefaults() override;

    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    bool contains(const QString& key) const override;

    std::optional<Refusal> refusal() const override;
    void setRefusalObserver(std::function<void(const Refusal&)> observer) override;
    void setKeptCopyObserver(std::function<void(const QString& copy)> observer) override;

    QString filePath() const { return m_filePath; }
    // Writes the changes not written yet, waiting for the disk: for the end of the process and
    // for tests. A refused file is not an error: the changes stay in memory. The error of a write
    // that failed otherwise; the changes stay and go with the next.
    Status sync();

    // How long the destructor waits for the writes: a disk that stops answering holds the end of
    // the process only so long, and the write under way finishes on its own.
    static constexpr std::chrono::milliseconds longestWaitAtEnd{5000};
    // For tests.
    void setLongestWaitAtEnd(std::chrono::milliseconds wait) { m_longestWaitAtEnd = wait; }

private:
    struct Snapshot;
    struct Written;

    // The file's content as read now: none when nothing is there.
    static Result<std::optional<QByteArray>> readFile(const QString& filePath);
    // The values of the content; when some cannot be read, the content is kept as a copy, whose
    // name is added to `keptCopies`. The error when that copy cannot be kept: the file is refused
    // then.
    static Result<QVariantMap> readContent(const QString& filePath, const QByteArray& content,
                                           const WriteFaults& faults, QStringList& keptCopies);
    static Result<QString> keepCopy(const QString& filePath, const QByteArray& content, const WriteFaults& faults);
    // The file work of a write, on the background pool: reads the file again, puts the changes on
    // top, and replaces it.
    static Status write(const Snapshot& snapshot, Written& written);
    // Hands the changes not written yet to the queue, unless a write is under way; whether it did.
    bool startWrite();
    void writeFinished(const Status& status);
    void scheduleWrite();
    // With m_mutex held; the observer is told after unlocking.
    void refuse(const AppError& error);
    void notifyRefusal();
    // With m_mutex held: adds the copies not known yet.
    void addKeptCopies(const QStringList& copies);
    void notifyKeptCopies(qsizetype from);

    const QString m_filePath;
    const WriteFaults m_writeFaults;
    mutable QMutex m_mutex;
    QVariantMap m_values;
    // What this process changed and no write has put in the file yet, put on top of the file's
    // content; each key with the number of its latest change.
    QVariantMap m_changed;
    QSet<QString> m_removed;
    QHash<QString, quint64> m_changeNumbers;
    quint64 m_lastChangeNumber = 0;
    // The file as last read or written, and its values, so that a write after no outside change
    // need not decode it again.
    std::optional<QByteArray> m_lastContent;
    QVariantMap m_lastContentValues;
    // No file was there when the settings were made: the first write creates it, empty or not.
    bool m_createsFile = false;
    std::optional<Refusal> m_refusal;
    std::function<void(const Refusal&)> m_observer;
    QStringList m_keptCopies;
    std::function<void(const QString&)> m_keptCopyObserver;
    bool m_writeScheduled = false;
    // Posted writes run in its thread's event loop and are dropped with it.
    std::unique_ptr<QObject> m_writeContext;
    // The write under way: the changes up to this number, and what it finds. None between writes.
    quint64 m_writingUpTo = 0;
    std::shared_ptr<Written> m_writing;
    // Changes came while a write was under way.
    bool m_writeDue = false;
    Status m_lastWriteStatus;
    bool m_ending = false;
    std::chrono::milliseconds m_longestWaitAtEnd = longestWaitAtEnd;
    std::unique_ptr<StateWriteQueue> m_writes;
};
