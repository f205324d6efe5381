#pragma once

#include "model/environment/UserDefaults.h"
#include "model/environment/WriteFaults.h"
#include "model/Result.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// Settings kept in an INI file (the XDG config folder in the app, a temporary file in tests).
// The values live in memory: a read never touches the file. The file is read when the settings
// are made, and again before each write, which takes what others changed in the meantime and puts
// this process's changes on top, as QSettings did; changes are written together soon after they
// are made (by the event loop), by sync(), or when the settings are destroyed. Every read opens
// the file without blocking and reads at most `maximumBytes`; every write replaces it atomically,
// owner-only, and only while the file it replaces is still what was read.
//
// Values of the file that cannot be read safely (SettingsIniFormat::Decoded::unreadKeys) start
// from their defaults; the rest is read, and the file stays as it is. A copy of it is kept beside
// it, "<file>.unreadable-<the first 12 hex digits of its SHA-256>", because the next change of a
// setting writes the file without those values. A copy that cannot be kept makes the file refused,
// as below, so that nothing is lost.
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
    // Writes the changes not written yet. A refused file is not an error: the changes stay in
    // memory. The error of a write that failed otherwise; the changes stay and go with the next.
    Status sync();

private:
    // The file's content as read now: none when nothing is there.
    Result<std::optional<QByteArray>> readFile() const;
    // With m_mutex held. The values of the content; when some cannot be read, the content is kept
    // as a copy. None when that copy cannot be kept: the file is refused then.
    std::optional<QVariantMap> readContent(const QByteArray& content);
    Result<QString> keepCopy(const QByteArray& content) const;
    // With m_mutex held.
    Status writePending();
    void scheduleWrite();
    // With m_mutex held; the observer is told after unlocking.
    void refuse(const AppError& error);
    void notifyRefusal();
    void notifyKeptCopies(qsizetype from);

    const QString m_filePath;
    const WriteFaults m_writeFaults;
    mutable QMutex m_mutex;
    QVariantMap m_values;
    // What this process changed since its last write, put on top of the file's content.
    QVariantMap m_changed;
    QSet<QString> m_removed;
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
};
