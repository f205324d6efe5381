/*
 * Checks SecureFileWriter's behaviour on disk: which leftover names it and KeptCopyName recognise,
 * the permission bits of what it writes, that a failed or refused write leaves the old file and no
 * stray entry, and how it treats links, directories and special files. It also checks how AppLog
 * shortens paths and errors for its messages. Every test builds its own TestEnvironment and
 * inspects the result through helpers such as modeOf, contentOf and entriesOf. Faults and hooks
 * reach the writer through a WriteFaults value passed as its last argument, so a test can fail a
 * write or change the target just before the replacement.
 */
#include "FileInspection.h"
#include "TestEnvironment.h"

#include "config/KeptCopyName.h"
#include "config/SecureFileWriter.h"
#include "config/StateFiles.h"
#include "model/AppLog.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>

namespace {

// Sets the process-wide umask for one scope and puts the earlier mask back in the destructor, so a
// test that returns early from a failed QVERIFY still restores it.
class UmaskGuard {
public:
    explicit UmaskGuard(mode_t mask) : m_previous(::umask(mask)) {}
    ~UmaskGuard() { ::umask(m_previous); }

private:
    // The mask that umask returned when the guard was made; the destructor reinstates it.
    mode_t m_previous;
};

} // namespace

class SecureFileWriterTest : public QObject {
    Q_OBJECT

private slots:
    // The shapes of the names the writer and the recovery leave behind, and near misses of them:
    // the recovery deletes or restores whatever matches.
    void leftoverNamesAreRecognisedByTheirExactShape_data() {
        // Expected results per name: temporary for isTemporaryFileName, swapAccepted as the
        // accepted hash prefix parseSwapFileName must return (empty means it must reject the
        // name), keptCopy for KeptCopyName::matches.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("temporary");
        QTest::addColumn<QString>("swapAccepted");
        QTest::addColumn<bool>("keptCopy");
        const QString hashA = QStringLiteral("0123456789abcdef");
        const QString hashB = QStringLiteral("fedcba9876543210");
        const QString swap = QStringLiteral(".orris-hollows-swap-");
        const auto row = [](const char* title, const QString& name, bool temporary, const QString& swapAccepted,
                            bool keptCopy) { QTest::newRow(title) << name << temporary << swapAccepted << keptCopy; };
        // The suffix after the prefix is exactly six letters or digits: six pass here, seven fail
        // on the next row.
        row("new", ".orris-hollows-new-a1B2c3", true, QString(), false);
        row("new too long", ".orris-hollows-new-a1B2c3d", false, QString(), false);
        row("legacy write", ".orris-hollows-write-Zz0099", true, QString(), false);
        row("legacy tmp", ".notes.yaml.tmp-aB3xY9", true, QString(), false);
        // A hidden name whose target part is itself ".tmp-" still counts, but an empty target part
        // on the next row does not.
        row("legacy tmp, dotted target", "..tmp-.tmp-abcdef", true, QString(), false);
        row("legacy tmp, empty target", "..tmp-abcdef", false, QString(), false);
        row("legacy tmp, not hidden", "notes.yaml.tmp-aB3xY9", false, QString(), false);
        row("legacy tmp, short suffix", ".notes.tmp-abc", false, QString(), false);
        row("legacy tmp, punctuation", ".notes.tmp-abc_ef", false, QString(), false);
        row("legacy tmp, non-ASCII", QStringLiteral(".notes.tmp-abcd\u00e9"), false, QString(), false);
        row("legacy tmp, two lines", ".no\ntes.tmp-abcdef", false, QString(), false);
        // Two 16-character lower-case hex hashes and a suffix: the first is the accepted prefix,
        // the second the new one.
        row("swap", swap + hashA + "-" + hashB + "-x1Y2z3", true, hashA, false);
        row("swap, upper-case hash", swap + hashA.toUpper() + "-" + hashB + "-x1Y2z3", false, QString(), false);
        // The total length stays the same (15 + 17 hex digits instead of 16 + 16), so only a check
        // of each hash's own length rejects this.
        row("swap, short hash", swap + hashA.chopped(1) + "-" + hashB + "0-x1Y2z3", false, QString(), false);
        row("swap, no suffix", swap + hashA + "-" + hashB + "-", false, QString(), false);
        // A trailing newline must make the name fail, so the match has to end at the last
        // character.
        row("swap, trailing newline", swap + hashA + "-" + hashB + "-x1Y2z3\n", false, QString(), false);
        // Only the .yaml ending with a six-character alphanumeric part is a kept copy; .yml, five
        // characters or a dash all fail below.
        row("kept copy", ".orris-hollows-kept-Ab12Cd.yaml", false, QString(), true);
        row("kept copy, yml", ".orris-hollows-kept-Ab12Cd.yml", false, QString(), false);
        row("kept copy, short", ".orris-hollows-kept-Ab12C.yaml", false, QString(), false);
        row("kept copy, punctuation", ".orris-hollows-kept-Ab-2Cd.yaml", false, QString(), false);
        // An ordinary workspace file must match none of the three shapes.
        row("workspace", "web.yaml", false, QString(), false);
    }

    void leftoverNamesAreRecognisedByTheirExactShape() {
        QFETCH(QString, name);
        QFETCH(bool, temporary);
        QFETCH(QString, swapAccepted);
        QFETCH(bool, keptCopy);
        // Each recogniser is checked on every row, so a name accepted by two shapes fails the row.
        QCOMPARE(SecureFileWriter::isTemporaryFileName(name), temporary);
        const std::optional<SecureFileWriter::SwapFileName> swap = SecureFileWriter::parseSwapFileName(name);
        QCOMPARE(swap.has_value(), !swapAccepted.isEmpty());
        if (swap) {
            QCOMPARE(swap->acceptedHashPrefix, swapAccepted);
            // Only the "swap" row is accepted, and its second hash is hashB, so the new prefix can
            // be compared with a constant.
            QCOMPARE(swap->newHashPrefix, QStringLiteral("fedcba9876543210"));
        }
        QCOMPARE(KeptCopyName::matches(name), keptCopy);
    }

    void newFileIsOwnerOnlyWhateverTheUmask() {
        TestEnvironment env;
        // With umask 022 a plain create would give 0644; 0600 shows the writer sets the mode
        // itself.
        UmaskGuard mask(022);
        const QString path = QDir(env.home()).filePath("new.yaml");
        QVERIFY(SecureFileWriter::writeString(QStringLiteral("héllo"), path).ok());
        QCOMPARE(modeOf(path), mode_t(0600));
        // "é" is the two UTF-8 bytes C3 A9, so writeString stores UTF-8.
        QCOMPARE(contentOf(path), QByteArray("h\xc3\xa9llo"));
        // The home folder holds only the target, so the temporary file used for the write was
        // removed or renamed into place.
        QCOMPARE(entriesOf(env.home()), QStringList{"new.yaml"}); // no temporary file left behind
    }

    void replacedFileBecomesOwnerOnly() {
        TestEnvironment env;
        const QString path = env.writeFile("shared.json", "old");
        // The old file's 0644 is not carried over: the replacement comes out 0600.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        QVERIFY(SecureFileWriter::writeData("new", path).ok());
        QCOMPARE(modeOf(path), mode_t(0600));
        QCOMPARE(contentOf(path), QByteArray("new"));
    }

    void platformDefaultPermissionsFollowTheUmask() {
        TestEnvironment env;
        const QString path = QDir(env.home()).filePath("export.yaml");
        QVERIFY(SecureFileWriter::writeData("x", path, SecureFileWriter::Permissions::platformDefault).ok());
        // umask can only be read by setting it, so it is set to 0 and the old mask put straight
        // back; with mask 022 the expected mode is 0666 & ~022 = 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        QCOMPARE(modeOf(path), mode_t(0666 & ~mask));
    }

    void failedWriteKeepsThePreviousBytes() {
        TestEnvironment env;
        const QString path = env.writeFile("keep.yaml", "previous content");
        LogCapture log;
        {
            // The fault hooks come from the environment and are handed to writeData; hits() of 1
            // shows the write consulted the fault exactly once.
            ScopedWriteFault fault(env);
            const Status status = SecureFileWriter::writeData(
                "replacement", path, SecureFileWriter::Permissions::ownerOnly, {}, env.environment().writeFaults);
            QVERIFY(!status.ok());
            QCOMPARE(status.error().code, 5);
            QCOMPARE(fault.hits(), 1);
        }
        QCOMPARE(contentOf(path), QByteArray("previous content"));
        QCOMPARE(entriesOf(env.home()), QStringList{"keep.yaml"});
        // The log names the file relative to home and counts bytes: "replacement" is 11 bytes.
        QVERIFY(
            log.contains("Secure data write failed file=home/keep.yaml bytes=11 error=PosixError domain=posix code=5"));
    }

    void missingFolderFailsAndLogsWithoutTheHomePath() {
        TestEnvironment env;
        LogCapture log;
        const QString path = QDir(env.home()).filePath(".orris-hollows/workspaces/a.yaml");
        const Status status = SecureFileWriter::writeString(QStringLiteral("中文"), path);
        QVERIFY(!status.ok());
        // The parent folders do not exist, and the writer fails rather than creating them, as the
        // next check confirms.
        QCOMPARE(status.error().code, ENOENT);
        QVERIFY(!QFileInfo::exists(QDir(env.home()).filePath(".orris-hollows")));
        // Six UTF-8 bytes, not two characters; only the parent folder and name are named.
        QVERIFY2(log.contains("Secure string write failed file=workspaces/a.yaml bytes=6 error=PosixError domain=posix "
                              "code=2"),
                 qPrintable(log.joined()));
        // No message may contain the absolute home path.
        QVERIFY(!log.contains(env.home()));
    }

    void restrictingAMissingDirectoryFails() {
        TestEnvironment env;
        LogCapture log;
        const QString missing = QDir(env.home()).filePath("gone");
        // A missing directory is an error, and the log gives it as home/gone.
        QVERIFY(!SecureFileWriter::restrictDirectoryToCurrentUser(missing).ok());
        QVERIFY(log.contains("Set secure directory permissions failed directory=home/gone"));

        const QString folder = QDir(env.home()).filePath("present");
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        QVERIFY(SecureFileWriter::restrictDirectoryToCurrentUser(folder).ok());
        // The 0755 folder is narrowed to 0700.
        QCOMPARE(modeOf(folder), mode_t(0700));
    }

    void aLinkedFileIsWrittenWhereTheLinkPoints() {
        TestEnvironment env;
        const QString real = env.writeFile("dotfiles/global.yaml", "old");
        QVERIFY(::chmod(QFile::encodeName(real).constData(), 0644) == 0);
        QDir().mkpath(QDir(env.home()).filePath(".orris-hollows"));
        const QString link = QDir(env.home()).filePath(".orris-hollows/global.yaml");
        // The link lives in .orris-hollows and points to the real file under dotfiles.
        QVERIFY(QFile::link(real, link));
        QVERIFY(SecureFileWriter::writeData("new", link).ok());
        // The link itself survives; only the file it points to takes the new bytes and the 0600
        // mode.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(contentOf(real), QByteArray("new"));
        QCOMPARE(modeOf(real), mode_t(0600));
        // Nothing is left beside the real file after the write.
        QCOMPARE(entriesOf(QFileInfo(real).absolutePath()), QStringList{"global.yaml"});

        // A link to nothing is replaced by the file.
        const QString dangling = QDir(env.home()).filePath(".orris-hollows/usage.json");
        // The link points into a folder that does not exist, so the write replaces the link with a
        // regular file.
        QVERIFY(QFile::link(QDir(env.home()).filePath("gone/usage.json"), dangling));
        QVERIFY(SecureFileWriter::writeData("data", dangling).ok());
        QVERIFY(!QFileInfo(dangling).isSymLink());
        QCOMPARE(contentOf(dangling), QByteArray("data"));
    }

    // A state file's write through a link replaces the file there only while it holds the state
    // file's own data, or nothing, and is at most the limit: the file is judged as the rename finds
    // it, also when it changed after the write began, and a refused one stays byte for byte with
    // nothing beside it.
    void aLinkedFileIsReplacedOnlyWhenItIsOurs_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("changedTo");
        QTest::addColumn<bool>("exchange");
        QTest::addColumn<bool>("replaced");
        // Each case runs with and without swapping names, the latter forced through the
        // withoutExchange fault.
        for (const bool exchange : {true, false}) {
            const QByteArray how = exchange ? "" : ", without swaps";
            QTest::newRow("ours" + how) << QByteArray("ours 1") << QByteArray() << exchange << true;
            QTest::newRow("empty" + how) << QByteArray() << QByteArray() << exchange << true;
            QTest::newRow("someone else's" + how) << QByteArray("theirs") << QByteArray() << exchange << false;
            // "ours 123" is 8 bytes, exactly the limit set below; "ours 12345" is 10 and is
            // refused.
            QTest::newRow("ours, exactly the limit" + how)
                << QByteArray("ours 123") << QByteArray() << exchange << true;
            QTest::newRow("ours, over the limit" + how)
                << QByteArray("ours 12345") << QByteArray() << exchange << false;
        }
        // Without swaps the check is made right before the rename: nothing can be later.
        QTest::newRow("ours, theirs by the rename") << QByteArray("ours 1") << QByteArray("theirs") << true << false;
    }
    void aLinkedFileIsReplacedOnlyWhenItIsOurs() {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, changedTo);
        QFETCH(bool, exchange);
        QFETCH(bool, replaced);
        TestEnvironment env;
        const QString real = env.writeFile("dotfiles/state.json", content);
        QVERIFY(QDir().mkpath(env.dataDirectory()));
        const QString link = env.dataDirectory() + "/state.json";
        QVERIFY(QFile::link(real, link));
        SecureFileWriter::ReplaceGuard guard;
        // The guard takes content starting with "ours" as the state file's own, up to 8 bytes.
        guard.ownContent = [](const QByteArray& data) { return data.startsWith("ours"); };
        guard.ownContentLimit = 8;
        WriteFaults faults;
        faults.withoutExchange = [exchange] { return !exchange; };
        // Runs just before the replacement; it rewrites the real file only on the row that sets
        // changedTo.
        faults.beforeReplace = [&](const QString&) {
            if (!changedTo.isEmpty()) {
                env.writeFile("dotfiles/state.json", changedTo);
            }
        };
        const Status written =
            SecureFileWriter::writeData("ours 2", link, SecureFileWriter::Permissions::ownerOnly, guard, faults);
        // Whether replaced or refused, the link stays a link and the real file's folder holds
        // nothing else.
        QCOMPARE(fileTypeOf(link), mode_t(S_IFLNK));
        QCOMPARE(entriesOf(QFileInfo(real).absolutePath()), QStringList{"state.json"});
        if (replaced) {
            QVERIFY(written.ok());
            QCOMPARE(contentOf(real), QByteArray("ours 2"));
        } else {
            // A refusal reports StateFiles::foreignFile.
            QCOMPARE(written.error(), StateFiles::foreignFile());
            // A refused file keeps what the rename found: the rewritten text if the hook changed
            // it, otherwise the original.
            QCOMPARE(contentOf(real), changedTo.isEmpty() ? content : changedTo);
        }
    }

    void writingOverADirectoryFails() {
        TestEnvironment env;
        const QString folder = QDir(env.home()).filePath("x.yaml");
        QVERIFY(QDir().mkdir(folder));
        // A directory at the target path makes the write fail; the directory stays and nothing is
        // added beside it.
        QVERIFY(!SecureFileWriter::writeData("data", folder).ok());
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(entriesOf(env.home()), QStringList{"x.yaml"});
    }

    // Neither directly nor through a link: a rename would put the new file in the node's place.
    void whatIsNoRegularFileIsRefusedAndKept_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("throughLink");
        // Each kind of node is placed directly at the target and, on a second row, behind a link.
        for (const char* kind : {"fifo", "device", "directory", "socket"}) {
            QTest::newRow(kind) << QString::fromLatin1(kind) << false;
            QTest::newRow(QByteArray(kind) + " behind a link") << QString::fromLatin1(kind) << true;
        }
    }
    void whatIsNoRegularFileIsRefusedAndKept() {
        QFETCH(QString, kind);
        QFETCH(bool, throughLink);
        TestEnvironment env;
        const QString folder = env.dataDirectory();
        QVERIFY(QDir().mkpath(folder));
        // Behind a link, the node is named "elsewhere" and state.json becomes a link to it.
        const QString node = folder + (throughLink ? "/elsewhere" : "/state.json");
        QVERIFY(makeSpecialFile(node, kind));
        const QString target = folder + "/state.json";
        if (throughLink) {
            QVERIFY(QFile::link(node, target));
        }
        const QStringList before = entriesOf(folder);
        // No guard is passed, yet a node that is not a regular file is still refused with
        // notRegularFile.
        const Result<void> written = SecureFileWriter::writeData("data", target);
        QVERIFY(!written.ok());
        QCOMPARE(written.error(), StateFiles::notRegularFile());
        // The folder listing is unchanged, so the write left no temporary file and removed
        // nothing.
        QCOMPARE(entriesOf(folder), before);
        const mode_t type = fileTypeOf(node);
        // The node keeps its kind: fifo, character device, socket, or directory for the remaining
        // name.
        QCOMPARE(type, kind == "fifo"     ? mode_t(S_IFIFO)
                       : kind == "device" ? mode_t(S_IFCHR)
                       : kind == "socket" ? mode_t(S_IFSOCK)
                                          : mode_t(S_IFDIR));
        if (throughLink) {
            QCOMPARE(fileTypeOf(target), mode_t(S_IFLNK));
        }
    }

    void fileContextAndErrorSummary() {
        // An absent path gives "none"; a path gives its parent folder and name, as in
        // "workspaces/a.yaml".
        QCOMPARE(AppLog::fileContext(std::optional<QString>()), QStringLiteral("none"));
        QCOMPARE(AppLog::fileContext(QStringLiteral("/home/someone/.orris-hollows/workspaces/a.yaml")),
                 QStringLiteral("workspaces/a.yaml"));
        QCOMPARE(AppLog::fileContext(QStringLiteral("/home/someone/.orris-hollows/global.yaml")),
                 QStringLiteral(".orris-hollows/global.yaml"));
        // A file at the root has no parent folder name, so only its name is given.
        QCOMPARE(AppLog::fileContext(QStringLiteral("/global.yaml")), QStringLiteral("global.yaml"));
        // The summary gives the error's class, its domain and its numeric code.
        QCOMPARE(AppLog::errorSummary(AppError::posix(ENOENT)), QStringLiteral("PosixError domain=posix code=2"));
    }
};

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(SecureFileWriterTest)
#include "tst_securefilewriter.moc"
