#pragma once

#include "model/environment/WriteFaults.h"
#include "model/Result.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// The one way the system writes its own files. A write goes to a temporary file in the target's
// folder, created owner-only, is flushed to disk and then renamed over the target, so that a
// failure at any step leaves the previous file exactly as it was and the new content is never
// readable by others. A target that is a link to a regular file is written where the link points,
// so the link stays; a state file's write replaces that file only while it holds the state file's
// own data or nothing (ReplaceGuard::ownContent), and refuses with StateFileErrors::foreignFile()
// otherwise. A target that is neither missing nor a regular file (a folder, a pipe, a
// device, a socket, or a link to one) is refused with StateFileErrors::notRegularFile() and stays
// as it is; a guarded write leaves that to its guard's check. Directories are never created here;
// callers create them first.
namespace SecureFileWriter {

constexpr unsigned userReadWritePermissions = 0600;
constexpr unsigned userOnlyDirectoryPermissions = 0700;

// Every temporary file starts with one of these names, whatever the target is called, so that the
// name stays short for targets near the file-name limit and a start after a crash can find the
// files an interrupted write left behind.
// A new content that only ever replaces its target by a rename: left behind, it is never the only
// copy of anything and can go.
inline const QString temporaryFilePrefix = QStringLiteral(".orris-hollows-new-");
// A guarded write swaps its new file with the target, so for a moment this name holds the file
// that was displaced, which may be someone else's only copy. The name carries the first 16 hex
// digits of the SHA-256 of the content the guard accepts ("0" x 16 for none) and of the new
// content: ".orris-hollows-swap-<accepted>-<new>-XXXXXX". A start after a crash tells from them
// which of the two files is which (see StartupFileRecovery).
inline const QString swapFilePrefix = QStringLiteral(".orris-hollows-swap-");
// Earlier versions used this name for every write, guarded writes included.
inline const QString legacyTemporaryFilePrefix = QStringLiteral(".orris-hollows-write-");

enum class Permissions {
    ownerOnly,       // 0600, the files of the data folder
    platformDefault, // 0666 less the process's umask, files written where the user chose
};

// What a guarded write may replace. Where the file system can swap two names in one step, the new
// file is swapped in and the file it displaced is checked afterwards, then swapped back when it
// is refused: another writer has no moment between the check and the replacement. Elsewhere the
// target is checked just before the rename, as late as the file system allows. A refusal leaves
// the target as it was and is returned unchanged, without a log line: it is the caller's
// refusal, not a failed write.
struct ReplaceGuard {
    // Whether the existing file may be replaced; it reads that file at the path given, which is
    // the target or the place its content was swapped out to. Unset: any existing file may go.
    std::function<Status(const QString& replacedFile)> check;
    // The refusal when no file exists at the target; unset, a missing target is created.
    std::optional<AppError> whenMissing;
    // SHA-256 (hex) of the one content `check` accepts, if any: it goes into the swap file's name,
    // so that a start after a crash between the swap and the check can tell the accepted file from
    // a refused one.
    QString acceptedContentHash;
    // When the target is a link: whether the content of the file it points to is this file's own
    // data, written by this system, so that it may be replaced through the link. An empty file
    // always may. Anything else (the user's shell profile, another program's file) is refused with
    // StateFileErrors::foreignFile() and stays as it is. The file is checked as it is displaced,
    // so a file changed or a link turned elsewhere after the caller's read is met too. Unset: the
    // file a link points to is replaced whatever it holds.
    std::function<bool(const QByteArray& content)> ownContent;
    // The largest linked file `ownContent` is asked about; a larger one is not ours.
    qint64 ownContentLimit = 8 * 1024 * 1024;

    bool isActive() const { return bool(check) || whenMissing.has_value(); }
};

// `faults` are a test's (WriteFaults); the app's writes have none.
Status writeData(const QByteArray& data, const QString& path, Permissions permissions = Permissions::ownerOnly,
                 const ReplaceGuard& guard = {}, const WriteFaults& faults = {});
// UTF-8 without a byte-order mark.
Status writeString(const QString& text, const QString& path, Permissions permissions = Permissions::ownerOnly,
                   const ReplaceGuard& guard = {}, const WriteFaults& faults = {});
// The directory must exist.
Status restrictDirectoryToCurrentUser(const QString& path);

// Whether a file name is one of the temporary names above, or one of the longer names
// ".<target>.tmp-XXXXXX" that earlier versions used.
bool isTemporaryFileName(const QString& fileName);

// The two hash prefixes a swap file's name carries.
struct SwapFileName {
    QString acceptedHashPrefix; // "0000000000000000" when the guard accepted no content
    QString newHashPrefix;
};
std::optional<SwapFileName> parseSwapFileName(const QString& fileName);
constexpr qsizetype swapHashPrefixLength = 16;

// The steps of a guarded swap, where a test's faults can stop it (WriteFaults::atSwapStep).
using SwapStep = WriteFaults::SwapStep;

} // namespace SecureFileWriter
