#include "config/SettingsUserDefaults.h"

#include "config/SecureFileWriter.h"
#include "config/SettingsIniFormat.h"
#include "config/StateFiles.h"
#include "config/StateWriteQueue.h"
#include "model/AppLog.h"
#include "model/Sha256.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Another writer changed the file between the read and the write: read it again.
AppError changedMeanwhile() {
    return AppError::make(QStringLiteral("SettingsError"), QStringLiteral("orris-hollows.settings"), 2,
                          QStringLiteral("Settings file changed while it was saved"));
}

// Something else stands at the name of the copy a file is kept under.
AppError copyNameTaken() {
    return AppError::make(QStringLiteral("SettingsError"), QStringLiteral("orris-hollows.settings"), 3,
                          QStringLiteral("Another file has the name of the settings file's copy"));
}

// The settings hold remembered variable values: a file an earlier version left readable by others
// becomes the user's alone. Only a regular file that is itself at the path: no link is followed
// and nothing else is opened for it.
void restrictExistingFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
        (info.st_mode & 07777) == SecureFileWriter::userReadWritePermissions) {
        return;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        ::fchmod(fd, SecureFileWriter::userReadWritePermissions);
    }
    ::close(fd);
}

} // namespace

// What a write takes to the background pool: nothing of the settings themselves, which may be
// gone before a write to a disk that stopped answering ends.
struct SettingsUserDefaults::Snapshot {
    QString filePath;
    WriteFaults faults;
    QVariantMap changed;
    QSet<QString> removed;
    std::optional<QByteArray> lastContent;
    QVariantMap lastContentValues;
};

// What a write found, for the settings' thread.
struct SettingsUserDefaults::Written {
    std::optional<AppError> refusal;
    // What the file holds now, when the write put the changes there.
    std::optional<QByteArray> content;
    QVariantMap values;
    // Copies kept of what the file held, because some of its values could not be read.
    QStringList keptCopies;
};

SettingsUserDefaults::SettingsUserDefaults(const QString& iniFilePath, WriteFaults faults)
    : m_filePath(QFileInfo(iniFilePath).absoluteFilePath()), m_writeFaults(std::move(faults)),
      m_writeContext(std::make_unique<QObject>()),
      m_writes(std::make_unique<StateWriteQueue>([this](quint64, const Status& status) { writeFinished(status); })) {
    // A failure shows at the first write, which needs the folder.
    (void)StateFiles::createPrivateDirectory(QFileInfo(m_filePath).absolutePath());
    restrictExistingFile(m_filePath);

    QMutexLocker lock(&m_mutex);
    const Result<std::optional<QByteArray>> content = readFile(m_filePath);
    if (!content) {
        refuse(content.error());
        return;
    }
    if (!content->has_value()) {
        m_createsFile = true;
        lock.unlock();
        scheduleWrite();
        return;
    }
    QStringList kept;
    Result<QVariantMap> values = readContent(m_filePath, **content, m_writeFaults, kept);
    addKeptCopies(kept);
    if (!values) {
        refuse(values.error());
        return;
    }
    m_values = std::move(*values);
    m_lastContent = *content;
    m_lastContentValues = m_values;
}

SettingsUserDefaults::~SettingsUserDefaults() {
    // As QSettings did: what was changed is written when the settings go. Observers may be gone.
    m_ending = true;
    const QDeadlineTimer deadline(m_longestWaitAtEnd);
    while (m_writes->isBusy()) {
        if (!m_writes->waitForDone(deadline)) {
            return;
        }
    }
    if (startWrite()) {
        (void)m_writes->waitForDone(deadline);
    }
}

QVariant SettingsUserDefaults::value(const QString& key) const {
    QMutexLocker lock(&m_mutex);
    return m_values.value(key);
}

bool SettingsUserDefaults::contains(const QString& key) const {
    QMutexLocker lock(&m_mutex);
    return m_values.contains(key);
}

void SettingsUserDefaults::setValue(const QString& key, const QVariant& value) {
    {
        QMutexLocker lock(&m_mutex);
        m_values.insert(key, value);
        m_changed.insert(key, value);
        m_removed.remove(key);
        m_changeNumbers.insert(key, ++m_lastChangeNumber);
    }
    scheduleWrite();
}

void SettingsUserDefaults::remove(const QString& key) {
    {
        QMutexLocker lock(&m_mutex);
        m_values.remove(key);
        m_changed.remove(key);
        m_removed.insert(key);
        m_changeNumbers.insert(key, ++m_lastChangeNumber);
    }
    scheduleWrite();
}

std::optional<UserDefaults::Refusal> SettingsUserDefaults::refusal() const {
    QMutexLocker lock(&m_mutex);
    return m_refusal;
}

void SettingsUserDefaults::setRefusalObserver(std::function<void(const Refusal&)> observer) {
    std::optional<Refusal> refused;
    {
        QMutexLocker lock(&m_mutex);
        m_observer = observer;
        refused = m_refusal;
    }
    if (observer && refused) {
        observer(*refused);
    }
}

void SettingsUserDefaults::setKeptCopyObserver(std::function<void(const QString&)> observer) {
    {
        QMutexLocker lock(&m_mutex);
        m_keptCopyObserver = std::move(observer);
    }
    notifyKeptCopies(0);
}

Status SettingsUserDefaults::sync() {
    // The write under way, and the one it starts for the changes made meanwhile.
    while (m_writes->isBusy()) {
        m_writes->waitForDone();
    }
    if (!startWrite()) {
        return {};
    }
    m_writes->waitForDone();
    return m_lastWriteStatus;
}

void SettingsUserDefaults::scheduleWrite() {
    {
        QMutexLocker lock(&m_mutex);
        if (m_refusal || m_writeScheduled) {
            return;
        }
        m_writeScheduled = true;
    }
    // Changes made in one turn of the event loop (a copy marks a step and remembers values) go
    // in one write.
    QMetaObject::invokeMethod(
        m_writeContext.get(), [this] { startWrite(); }, Qt::QueuedConnection);
}

bool SettingsUserDefaults::startWrite() {
    Snapshot snapshot;
    {
        QMutexLocker lock(&m_mutex);
        m_writeScheduled = false;
        // One write at a time: what changes meanwhile goes in the next, all together.
        if (m_writing) {
            m_writeDue = true;
            return false;
        }
        m_writeDue = false;
        if (m_refusal || (m_changed.isEmpty() && m_removed.isEmpty() && !m_createsFile)) {
            return false;
        }
        snapshot = Snapshot{m_filePath, m_writeFaults, m_changed, m_removed, m_lastContent, m_lastContentValues};
        m_writingUpTo = m_lastChangeNumber;
        m_writing = std::make_shared<Written>();
    }
    m_writes->enqueue([snapshot = std::move(snapshot), written = m_writing] { return write(snapshot, *written); });
    return true;
}

void SettingsUserDefaults::writeFinished(const Status& status) {
    bool refusedNow = false;
    bool writeNext = false;
    qsizetype keptBefore = 0;
    {
        QMutexLocker lock(&m_mutex);
        const std::shared_ptr<Written> written = std::exchange(m_writing, nullptr);
        m_lastWriteStatus = status;
        keptBefore = m_keptCopies.size();
        addKeptCopies(written->keptCopies);
        if (written->refusal) {
            refuse(*written->refusal);
            refusedNow = true;
        } else if (status) {
            // What the write took is in the file; what changed since stays on top of it.
            for (auto number = m_changeNumbers.begin(); number != m_changeNumbers.end();) {
                if (number.value() > m_writingUpTo) {
                    ++number;
                    continue;
                }
                m_changed.remove(number.key());
                m_removed.remove(number.key());
                number = m_changeNumbers.erase(number);
            }
            m_createsFile = false;
            if (written->content) {
                m_lastContent = written->content;
                m_lastContentValues = written->values;
                m_values = written->values;
                for (const QString& key : std::as_const(m_removed)) {
                    m_values.remove(key);
                }
                for (auto change = m_changed.cbegin(); change != m_changed.cend(); ++change) {
                    m_values.insert(change.key(), change.value());
                }
            }
        } else {
            qCCritical(lcPersistence).noquote() << "Save settings failed file=" + AppLog::fileContext(m_filePath)
                                                << "error=" + AppLog::errorSummary(status.error());
        }
        writeNext = m_writeDue && !m_ending;
    }
    if (!m_ending) {
        notifyKeptCopies(keptBefore);
    }
    if (refusedNow && !m_ending) {
        notifyRefusal();
    }
    if (writeNext) {
        startWrite();
    }
}

Result<std::optional<QByteArray>> SettingsUserDefaults::readFile(const QString& filePath) {
    // A link to nothing is there too: it is refused as unreadable, not replaced by a file.
    if (!StateFiles::exists(filePath)) {
        return std::optional<QByteArray>();
    }
    Result<QByteArray> data = StateFiles::readRegularFile(filePath, maximumBytes);
    if (!data) {
        return data.error();
    }
    // A link is followed to the user's own settings file (a dotfiles folder), never to a file of
    // something else that the INI reader would take apart and a write would replace.
    if (StateFiles::isSymbolicLink(filePath) && !SettingsIniFormat::isOwnText(*data)) {
        return StateFiles::foreignFile();
    }
    return std::optional<QByteArray>(std::move(*data));
}

Result<QVariantMap> SettingsUserDefaults::readContent(const QString& filePath, const QByteArray& content,
                                                      const WriteFaults& faults, QStringList& keptCopies) {
    SettingsIniFormat::Decoded decoded = SettingsIniFormat::decode(content);
    if (decoded.unreadKeys.isEmpty()) {
        return std::move(decoded.values);
    }
    const Result<QString> copy = keepCopy(filePath, content, faults);
    if (!copy) {
        return copy.error();
    }
    // Key names are the file's content: only their number goes to the log.
    qCWarning(lcPersistence).noquote()
        << "Kept a copy of the settings file: settings in it cannot be read safely and start from their defaults"
        << "file=" + AppLog::fileContext(*copy) << "count=" + QString::number(decoded.unreadKeys.size());
    keptCopies.append(*copy);
    return std::move(decoded.values);
}

Result<QString> SettingsUserDefaults::keepCopy(const QString& filePath, const QByteArray& content,
                                               const WriteFaults& faults) {
    // Named after the content, so that the same file met again (a write that failed, another
    // process) is kept once.
    const QString copy = filePath + QStringLiteral(".unreadable-") + Sha256::hex(content).left(12);
    if (StateFiles::exists(copy)) {
        const Result<QByteArray> there = StateFiles::readRegularFile(copy, maximumBytes);
        return there && *there == content ? Result<QString>(copy) : Result<QString>(copyNameTaken());
    }
    // Never over anything that appears there meanwhile.
    SecureFileWriter::ReplaceGuard onlyNew;
    onlyNew.check = [](const QString&) { return Status(copyNameTaken()); };
    if (const Status written =
            SecureFileWriter::writeData(content, copy, SecureFileWriter::Permissions::ownerOnly, onlyNew, faults);
        !written) {
        return written.error();
    }
    return copy;
}

Status SettingsUserDefaults::write(const Snapshot& snapshot, Written& written) {
    const QString folder = QFileInfo(snapshot.filePath).absolutePath();
    Status status;
    // Another writer between this read and the replacement makes the write read again; a few
    // rounds settle it.
    for (int round = 0; round < 3; ++round) {
        const Result<std::optional<QByteArray>> content = readFile(snapshot.filePath);
        if (!content) {
            written.refusal = content.error();
            return {};
        }
        const std::optional<QByteArray>& current = *content;
        if (current && snapshot.changed.isEmpty() && snapshot.removed.isEmpty()) {
            // Only the file was to be made, and someone else made it: theirs stays as it is.
            return {};
        }
        QVariantMap merged;
        if (current && current == snapshot.lastContent) {
            merged = snapshot.lastContentValues;
        } else if (current) {
            Result<QVariantMap> values = readContent(snapshot.filePath, *current, snapshot.faults, written.keptCopies);
            if (!values) {
                written.refusal = values.error();
                return {};
            }
            merged = std::move(*values);
        }
        for (const QString& key : std::as_const(snapshot.removed)) {
            merged.remove(key);
        }
        for (auto change = snapshot.changed.cbegin(); change != snapshot.changed.cend(); ++change) {
            merged.insert(change.key(), change.value());
        }
        const Result<QByteArray> encoded = SettingsIniFormat::encode(merged);
        if (!encoded) {
            status = encoded.error();
            break;
        }
        // Written, the file would be refused at the next start, losing every setting in it.
        if (encoded->size() > maximumBytes) {
            status = StateFiles::fileTooLarge();
            break;
        }
        if (current != *encoded) {
            if (!current) {
                status = StateFiles::createPrivateDirectory(folder);
                if (!status) {
                    break;
                }
            }
            // The file replaced must be the one just read: whatever else stands there by then is
            // put back as it was.
            std::optional<AppError> refusedThere;
            SecureFileWriter::ReplaceGuard guard;
            guard.check = [&](const QString& replaced) -> Status {
                if (!current) {
                    return changedMeanwhile();
                }
                const Result<QByteArray> there = StateFiles::readRegularFile(replaced, maximumBytes);
                if (!there) {
                    refusedThere = there.error();
                    return there.error();
                }
                return *there == *current ? Status() : Status(changedMeanwhile());
            };
            if (current) {
                guard.whenMissing = changedMeanwhile();
                guard.acceptedContentHash = Sha256::hex(*current);
            }
            guard.ownContent = SettingsIniFormat::isOwnText;
            guard.ownContentLimit = maximumBytes;
            status = SecureFileWriter::writeData(*encoded, snapshot.filePath, SecureFileWriter::Permissions::ownerOnly,
                                                 guard, snapshot.faults);
            if (!status && status.error() == StateFiles::foreignFile()) {
                refusedThere = status.error();
            }
            if (refusedThere) {
                written.refusal = *refusedThere;
                return {};
            }
            if (!status && status.error() == changedMeanwhile()) {
                continue;
            }
            if (!status) {
                break;
            }
        }
        written.content = *encoded;
        written.values = merged;
        return {};
    }
    return status;
}

void SettingsUserDefaults::refuse(const AppError& error) {
    Refusal refusal{m_filePath, FileRefusal::unreadable};
    const QString file = "file=" + AppLog::fileContext(m_filePath);
    if (error == StateFiles::notRegularFile()) {
        refusal.reason = FileRefusal::notRegularFile;
        qCCritical(lcPersistence).noquote() << "Refuse settings file: not a regular file" << file;
    } else if (error == StateFiles::foreignFile()) {
        refusal.reason = FileRefusal::foreignFile;
        qCCritical(lcPersistence).noquote() << "Refuse settings file: a link to a file that holds no settings" << file;
    } else if (error == StateFiles::fileTooLarge()) {
        refusal.reason = FileRefusal::tooLarge;
        qCCritical(lcPersistence).noquote()
            << "Refuse settings file: larger than the limit" << file << "limit=" + QString::number(maximumBytes);
    } else {
        qCCritical(lcPersistence).noquote()
            << "Refuse settings file: unreadable" << file << "error=" + AppLog::errorSummary(error);
    }
    m_refusal = refusal;
}

void SettingsUserDefaults::notifyRefusal() {
    std::function<void(const Refusal&)> observer;
    std::optional<Refusal> refused;
    {
        QMutexLocker lock(&m_mutex);
        observer = m_observer;
        refused = m_refusal;
    }
    if (observer && refused) {
        observer(*refused);
    }
}

void SettingsUserDefaults::addKeptCopies(const QStringList& copies) {
    for (const QString& copy : copies) {
        if (!m_keptCopies.contains(copy)) {
            m_keptCopies.append(copy);
        }
    }
}

void SettingsUserDefaults::notifyKeptCopies(qsizetype from) {
    std::function<void(const QString&)> observer;
    QStringList copies;
    {
        QMutexLocker lock(&m_mutex);
        observer = m_keptCopyObserver;
        copies = m_keptCopies.mid(from);
    }
    if (observer) {
        for (const QString& copy : std::as_const(copies)) {
            observer(copy);
        }
    }
}
