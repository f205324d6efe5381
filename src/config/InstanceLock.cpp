#include "config/InstanceLock.h"

#include "config/StateFiles.h"
#include "model/AppLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace InstanceLock {

namespace {

std::mutex heldMutex;

// Data folder -> the descriptor that holds its lock. Never closed: the lock lasts as long as
// the process.
QHash<QString, int>& heldLocks() {
    static QHash<QString, int> locks;
    return locks;
}

QString key(const QString& dataFolder) {
    return QDir::cleanPath(QDir(dataFolder).absolutePath());
}

} // namespace

QString lockFilePath(const QString& dataFolder) {
    return key(dataFolder) + QStringLiteral("/instance.lock");
}

bool acquire(const QString& dataFolder) {
    return tryAcquire(dataFolder) == Outcome::held;
}

namespace {

// Folders whose lock could not be taken were reported once; later attempts stay quiet.
QSet<QString>& reportedUnavailable() {
    static QSet<QString> reported;
    return reported;
}

// Takes the flock of the file at `path`, remembered under `key`. Caller holds heldMutex.
Outcome lockAt(const QString& key, const QString& path, bool quiet) {
    if (heldLocks().contains(key)) {
        return Outcome::held;
    }
    const QByteArray encoded = QFile::encodeName(path);
    // O_NOFOLLOW: a link planted at the lock's name could make us open someone else's file.
    // O_NONBLOCK: a pipe planted there must not hold up the start.
    int fd = ::open(encoded.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0 && (errno == EROFS || errno == EACCES)) {
        // A lock file that a read-only folder still holds locks as well read-only.
        fd = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    }
    if (fd < 0) {
        const AppError error = AppError::posix(errno);
        if (!quiet) {
            qCCritical(lcPersistence).noquote() << "Open instance lock failed file=" + AppLog::fileContext(path)
                                                << "error=" + AppLog::errorSummary(error);
        }
        return Outcome::unavailable;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        if (!quiet) {
            qCCritical(lcPersistence).noquote() << "Open instance lock failed file=" + AppLog::fileContext(path)
                                                << "error=" + AppLog::errorSummary(StateFiles::notRegularFile());
        }
        return Outcome::unavailable;
    }
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        ::close(fd);
        // Only this answer means that another process holds the lock; any other failure (ENOLCK
        // on a network home, say) says nothing about other instances.
        if (error == EWOULDBLOCK) {
            return Outcome::heldElsewhere;
        }
        if (!quiet) {
            qCCritical(lcPersistence).noquote() << "Take instance lock failed file=" + AppLog::fileContext(path)
                                                << "error=" + AppLog::errorSummary(AppError::posix(error));
        }
        return Outcome::unavailable;
    }
    heldLocks().insert(key, fd);
    return Outcome::held;
}

} // namespace

Outcome tryAcquire(const QString& dataFolder) {
    std::lock_guard guard(heldMutex);
    const QString folder = key(dataFolder);
    if (heldLocks().contains(folder)) {
        return Outcome::held;
    }
    const bool quiet = reportedUnavailable().contains(folder);
    Outcome outcome = Outcome::unavailable;
    Status created = StateFiles::createPrivateDirectory(folder);
    // A read-only folder cannot be restricted, yet a lock file already in it still locks.
    if (!created.ok() && QFileInfo(folder).isDir() && StateFiles::exists(lockFilePath(folder))) {
        created = {};
    }
    if (!created.ok()) {
        if (!quiet) {
            qCCritical(lcPersistence).noquote()
                << "Create data folder for the instance lock failed folder=" + AppLog::fileContext(folder)
                << "error=" + AppLog::errorSummary(created.error());
        }
    } else {
        outcome = lockAt(folder, lockFilePath(folder), quiet);
    }
    if (outcome == Outcome::unavailable) {
        reportedUnavailable().insert(folder);
    }
    return outcome;
}

Outcome tryAcquireFile(const QString& lockFile) {
    std::lock_guard guard(heldMutex);
    return lockAt(QStringLiteral("file:") + QDir::cleanPath(lockFile), lockFile, false);
}

bool isHeld(const QString& dataFolder) {
    std::lock_guard guard(heldMutex);
    return heldLocks().contains(key(dataFolder));
}

} // namespace InstanceLock
