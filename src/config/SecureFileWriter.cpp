#include "config/SecureFileWriter.h"

#include "config/StateFileErrors.h"
#include "model/AppLog.h"
#include "model/Sha256.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SecureFileWriter {

namespace {

// The names are matched by hand: a regular expression would pull its compiler (and its JIT's
// executable memory) into every start, for a few fixed shapes of file name.
bool isLetterOrDigitSuffix(QStringView text) {
    return text.size() == 6 && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
           });
}

bool isLowerHex(QStringView text) {
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

void atSwapStep(const WriteFaults& faults, SwapStep step) {
    if (faults.atSwapStep) {
        faults.atSwapStep(step);
    }
}

void beforeReplace(const WriteFaults& faults, const QString& target) {
    if (faults.beforeReplace) {
        faults.beforeReplace(target);
    }
}

bool withoutExchange(const WriteFaults& faults) {
    return faults.withoutExchange && faults.withoutExchange();
}

mode_t defaultFileMode() {
    // Setting the umask to read it would leave a moment in which files other threads create get
    // no mask at all; the kernel reports it in /proc/self/status instead.
    static const mode_t mode = [] {
        mode_t mask = 022;
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("Umask:")) {
                    bool ok = false;
                    const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                    if (ok) {
                        mask = mode_t(value & 0777);
                    }
                    break;
                }
            }
        }
        return mode_t(0666 & ~mask);
    }();
    return mode;
}

// A data file the user replaced with a link to a file elsewhere (a dotfiles folder, say) is
// written where the link points, so that the link stays and the user's file gets the change.
// A link to nothing is replaced like a file. Anything else that is not a regular file (a folder,
// a pipe, a device, a socket, or a link to one) is refused: a rename would put our file in its
// place, and a device node or a pipe that someone made there is not ours to replace. A guarded
// write leaves that answer to its guard, which reads what it would replace.
struct WriteTarget {
    QString path;
    bool throughLink = false;
};

Result<WriteTarget> writeTarget(const QString& path, bool guarded) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || S_ISREG(info.st_mode)) {
        return WriteTarget{path};
    }
    if (!S_ISLNK(info.st_mode)) {
        if (guarded) {
            return WriteTarget{path};
        }
        return StateFileErrors::notRegularFile();
    }
    struct stat target {};
    if (::stat(QFile::encodeName(path).constData(), &target) != 0) {
        return WriteTarget{path};
    }
    if (!S_ISREG(target.st_mode)) {
        if (guarded) {
            return WriteTarget{path};
        }
        return StateFileErrors::notRegularFile();
    }
    const QString resolved = QFileInfo(path).canonicalFilePath();
    if (resolved.isEmpty()) {
        return WriteTarget{path};
    }
    return WriteTarget{resolved, true};
}

// The content of the file a link pointed to, as it is about to be replaced: none when it is no
// regular file, cannot be read or is larger than `limit`.
std::optional<QByteArray> readLinkedFile(const QString& path, qint64 limit) {
    int fd = -1;
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > limit) {
        ::close(fd);
        return std::nullopt;
    }
    // As large as the file says, and one byte more to see it grew; beyond that only up to the limit.
    QByteArray content(qsizetype(info.st_size + 1), Qt::Uninitialized);
    qsizetype used = 0;
    for (;;) {
        if (used == content.size()) {
            if (content.size() > limit) {
                break;
            }
            content.resize(qsizetype(std::min<qint64>(qint64(content.size()) * 2, limit + 1)));
        }
        const ssize_t got = ::read(fd, content.data() + used, size_t(content.size() - used));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        used += got;
    }
    ::close(fd);
    if (used > limit) {
        return std::nullopt;
    }
    content.truncate(used);
    return content;
}

// The guard of a write through a link: the file there must be this file's own, then whatever the
// caller's guard asks.
ReplaceGuard throughLinkGuard(const ReplaceGuard& guard) {
    ReplaceGuard linked = guard;
    linked.check = [&guard](const QString& replaced) -> Status {
        const std::optional<QByteArray> content = readLinkedFile(replaced, guard.ownContentLimit);
        if (!content || (!content->isEmpty() && !guard.ownContent(*content))) {
            return StateFileErrors::foreignFile();
        }
        return guard.check ? guard.check(replaced) : Status();
    };
    return linked;
}

struct WriteOutcome {
    Status status;
    bool refusedByGuard = false;
};

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

bool isFile(const QByteArray& path, const FileIdentity& identity) {
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && info.st_dev == identity.device && info.st_ino == identity.inode;
}

void removeIfOurs(const QByteArray& path, const FileIdentity& identity) {
    if (isFile(path, identity)) {
        ::unlink(path.constData());
    }
}

void syncDirectory(const QByteArray& directory) {
    // Makes a rename durable; a failure here does not undo a completed write.
    const int directoryFd = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd >= 0) {
        ::fsync(directoryFd);
        ::close(directoryFd);
    }
}

bool isUnsupportedRename(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// On file systems that cannot swap two names: check the target, then rename over it. Another
// writer can still act between the two steps, but only there.
WriteOutcome checkThenRename(const QByteArray& temporary, const QByteArray& destination, const FileIdentity& ours,
                             const ReplaceGuard& guard, const WriteFaults& faults) {
    const QString target = QFile::decodeName(destination);
    Status allowed;
    struct stat info {};
    if (::lstat(destination.constData(), &info) == 0) {
        if (guard.check) {
            allowed = guard.check(target);
        }
    } else if (guard.whenMissing) {
        allowed = *guard.whenMissing;
    }
    if (!allowed.ok()) {
        removeIfOurs(temporary, ours);
        return {std::move(allowed), true};
    }
    beforeReplace(faults, target);
    if (::rename(temporary.constData(), destination.constData()) != 0) {
        const AppError error = AppError::posix(errno);
        removeIfOurs(temporary, ours);
        return {error};
    }
    return {};
}

// The new file takes the target's place in one step and the file it displaced is checked after
// the swap, so no other writer can act between the check and the replacement. A refused file is
// swapped back at once; our own new file is then the one removed.
WriteOutcome swapInGuarded(const QByteArray& temporary, const QByteArray& destination, const FileIdentity& ours,
                           const ReplaceGuard& guard, const WriteFaults& faults) {
    const QString target = QFile::decodeName(destination);
    const QString displaced = QFile::decodeName(temporary);
    int lastError = 0;
    // A target that vanishes or appears between two steps is met again; a few rounds settle it.
    for (int round = 0; round < 4; ++round) {
        beforeReplace(faults, target);
        if (!guard.whenMissing) {
            if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, destination.constData(), RENAME_NOREPLACE) ==
                0) {
                return {};
            }
            lastError = errno;
            if (isUnsupportedRename(lastError)) {
                return checkThenRename(temporary, destination, ours, guard, faults);
            }
            if (lastError != EEXIST) {
                break;
            }
        }
        if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, destination.constData(), RENAME_EXCHANGE) != 0) {
            lastError = errno;
            if (isUnsupportedRename(lastError)) {
                return checkThenRename(temporary, destination, ours, guard, faults);
            }
            if (lastError == ENOENT && !isFile(temporary, ours)) {
                break; // our own file is gone
            }
            if (lastError == ENOENT && guard.whenMissing) {
                removeIfOurs(temporary, ours);
                return {*guard.whenMissing, true};
            }
            if (lastError == ENOENT) {
                continue;
            }
            break;
        }
        // From here to the swap back the displaced file lies under the swap name, which a start
        // after a crash recognises (StartupFileRecovery), so a kill here loses neither file.
        atSwapStep(faults, SwapStep::swapped);
        Status allowed = guard.check ? guard.check(displaced) : Status();
        atSwapStep(faults, SwapStep::checked);
        if (allowed.ok()) {
            ::unlink(temporary.constData());
            return {};
        }
        if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, destination.constData(), RENAME_EXCHANGE) != 0) {
            // Our file was removed from the target meanwhile: the refused file goes back alone.
            if (errno == ENOENT && ::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, destination.constData(),
                                               RENAME_NOREPLACE) == 0) {
                return {std::move(allowed), true};
            }
            const AppError error = AppError::posix(errno);
            qCCritical(lcPersistence).noquote() << "Swap back refused file failed file=" + AppLog::fileContext(target)
                                                << "error=" + AppLog::errorSummary(error);
            return {error};
        }
        atSwapStep(faults, SwapStep::swappedBack);
        if (!isFile(temporary, ours)) {
            // Someone replaced our file in the moment it stood at the target: theirs is the newest
            // and goes back; the refused file is what that writer meant to replace.
            ::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, destination.constData(), RENAME_EXCHANGE);
        }
        ::unlink(temporary.constData());
        return {std::move(allowed), true};
    }
    removeIfOurs(temporary, ours);
    return {AppError::posix(lastError != 0 ? lastError : EAGAIN)};
}

WriteOutcome writeBytes(const QByteArray& data, const QString& path, Permissions permissions,
                        const ReplaceGuard& callerGuard, const WriteFaults& faults) {
    const Result<WriteTarget> resolvedTarget = writeTarget(path, bool(callerGuard.check));
    if (!resolvedTarget.ok()) {
        return {resolvedTarget.error()};
    }
    const QString destination = resolvedTarget->path;
    // Through a link, the check reads the file the rename displaces, so a file rewritten after
    // this is judged as it is then. A link turned elsewhere after this is not followed: the
    // rename replaces the file it pointed to here.
    const bool checksLinkedFile = resolvedTarget->throughLink && bool(callerGuard.ownContent);
    const ReplaceGuard guard = checksLinkedFile ? throughLinkGuard(callerGuard) : callerGuard;
    const QFileInfo target(destination);
    const QByteArray directory = QFile::encodeName(target.absolutePath());
    QByteArray temporary = directory + '/' + QFile::encodeName(temporaryFilePrefix) + "XXXXXX";

    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return {AppError::posix(errno)};
    }
    const auto abandon = [&](const AppError& error) -> WriteOutcome {
        ::close(fd);
        ::unlink(temporary.constData());
        return {error};
    };

    const mode_t mode = permissions == Permissions::ownerOnly ? mode_t(userReadWritePermissions) : defaultFileMode();
    if (::fchmod(fd, mode) != 0) {
        const AppError error = AppError::posix(errno);
        qCCritical(lcPersistence).noquote() << "Set secure file permissions failed file=" + AppLog::fileContext(path)
                                            << "error=" + AppLog::errorSummary(error);
        return abandon(error);
    }
    if (faults.failure) {
        if (const std::optional<AppError> fault = faults.failure(path)) {
            return abandon(*fault);
        }
    }
    const char* cursor = data.constData();
    qsizetype remaining = data.size();
    while (remaining > 0) {
        const ssize_t written = ::write(fd, cursor, size_t(remaining));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return abandon(AppError::posix(errno));
        }
        cursor += written;
        remaining -= written;
    }
    if (::fsync(fd) != 0) {
        return abandon(AppError::posix(errno));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return abandon(AppError::posix(errno));
    }
    const FileIdentity ours{info.st_dev, info.st_ino};
    if (::close(fd) != 0) {
        const AppError error = AppError::posix(errno);
        ::unlink(temporary.constData());
        return {error};
    }
    const bool exchange = !withoutExchange(faults);
    if (guard.isActive() && exchange) {
        // Only a whole new content takes the swap name, so that a start after a crash recognises
        // it by its hash; the name must be on disk before the swap can put someone else's file there.
        const QByteArray accepted = guard.acceptedContentHash.isEmpty()
                                        ? QByteArray(swapHashPrefixLength, '0')
                                        : guard.acceptedContentHash.toLatin1().left(swapHashPrefixLength);
        const QByteArray swapStem = directory + '/' + QFile::encodeName(swapFilePrefix) + accepted + '-' +
                                    Sha256::hex(data).toLatin1().left(swapHashPrefixLength) + '-';
        static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        QByteArray swapName;
        int renamed = -1;
        for (int attempt = 0; attempt < 32 && renamed != 0; ++attempt) {
            swapName = swapStem;
            for (int i = 0; i < 6; ++i) {
                swapName += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
            }
            renamed = ::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, swapName.constData(), RENAME_NOREPLACE);
            if (renamed != 0 && errno != EEXIST) {
                break;
            }
        }
        if (renamed == 0) {
            temporary = swapName;
        } else if (!isUnsupportedRename(errno)) {
            const AppError error = AppError::posix(errno);
            ::unlink(temporary.constData());
            return {error};
        } // else no swap either: the write falls back to a check and a rename below
        syncDirectory(directory);
        atSwapStep(faults, SwapStep::written);
    }
    const QByteArray destinationName = QFile::encodeName(destination);
    WriteOutcome outcome;
    if (!guard.isActive()) {
        if (::rename(temporary.constData(), destinationName.constData()) != 0) {
            outcome.status = AppError::posix(errno);
            ::unlink(temporary.constData());
        }
    } else if (!exchange) {
        outcome = checkThenRename(temporary, destinationName, ours, guard, faults);
    } else {
        outcome = swapInGuarded(temporary, destinationName, ours, guard, faults);
    }
    if (outcome.status.ok()) {
        syncDirectory(directory);
    }
    return outcome;
}

} // namespace

Status writeData(const QByteArray& data, const QString& path, Permissions permissions, const ReplaceGuard& guard,
                 const WriteFaults& faults) {
    WriteOutcome outcome = writeBytes(data, path, permissions, guard, faults);
    const Status& status = outcome.status;
    if (!status.ok() && !outcome.refusedByGuard) {
        qCCritical(lcPersistence).noquote()
            << "Secure data write failed file=" + AppLog::fileContext(path) << "bytes=" + QString::number(data.size())
            << "error=" + AppLog::errorSummary(status.error());
    }
    return std::move(outcome.status);
}

Status writeString(const QString& text, const QString& path, Permissions permissions, const ReplaceGuard& guard,
                   const WriteFaults& faults) {
    const QByteArray data = text.toUtf8();
    WriteOutcome outcome = writeBytes(data, path, permissions, guard, faults);
    const Status& status = outcome.status;
    if (!status.ok() && !outcome.refusedByGuard) {
        qCCritical(lcPersistence).noquote()
            << "Secure string write failed file=" + AppLog::fileContext(path) << "bytes=" + QString::number(data.size())
            << "error=" + AppLog::errorSummary(status.error());
    }
    return std::move(outcome.status);
}

Status restrictDirectoryToCurrentUser(const QString& path) {
    if (::chmod(QFile::encodeName(path).constData(), userOnlyDirectoryPermissions) != 0) {
        const AppError error = AppError::posix(errno);
        qCCritical(lcPersistence).noquote()
            << "Set secure directory permissions failed directory=" + AppLog::fileContext(path)
            << "error=" + AppLog::errorSummary(error);
        return error;
    }
    return {};
}

bool isTemporaryFileName(const QString& fileName) {
    if (fileName.startsWith(temporaryFilePrefix)) {
        return fileName.size() == temporaryFilePrefix.size() + 6;
    }
    if (fileName.startsWith(legacyTemporaryFilePrefix)) {
        return fileName.size() == legacyTemporaryFilePrefix.size() + 6;
    }
    if (parseSwapFileName(fileName)) {
        return true;
    }
    // ".<target>.tmp-XXXXXX", the mkstemp suffix being six letters or digits, the target one line.
    static constexpr QStringView marker = u".tmp-";
    const qsizetype targetEnd = fileName.size() - marker.size() - 6;
    return targetEnd > 1 && fileName.startsWith(QLatin1Char('.')) &&
           !QStringView(fileName).sliced(1, targetEnd - 1).contains(QLatin1Char('\n')) &&
           QStringView(fileName).sliced(targetEnd, marker.size()) == marker &&
           isLetterOrDigitSuffix(QStringView(fileName).sliced(targetEnd + marker.size()));
}

std::optional<SwapFileName> parseSwapFileName(const QString& fileName) {
    // ".orris-hollows-swap-<16 hex>-<16 hex>-XXXXXX"
    static constexpr QStringView prefix = u".orris-hollows-swap-";
    constexpr qsizetype accepted = prefix.size();
    constexpr qsizetype added = accepted + swapHashPrefixLength + 1;
    constexpr qsizetype suffix = added + swapHashPrefixLength + 1;
    const QStringView name(fileName);
    if (name.size() != suffix + 6 || !name.startsWith(prefix) || name.at(added - 1) != QLatin1Char('-') ||
        name.at(suffix - 1) != QLatin1Char('-') || !isLowerHex(name.sliced(accepted, swapHashPrefixLength)) ||
        !isLowerHex(name.sliced(added, swapHashPrefixLength)) || !isLetterOrDigitSuffix(name.sliced(suffix))) {
        return std::nullopt;
    }
    return SwapFileName{name.sliced(accepted, swapHashPrefixLength).toString(),
                        name.sliced(added, swapHashPrefixLength).toString()};
}

} // namespace SecureFileWriter
