/*
 * Exercises the StateFiles helpers against real files in a temporary home. readRegularFile caps a
 * read at a byte limit and refuses anything that is not a regular file. OpenedFile reports the
 * size and modification time of an opened file. exists counts a link even when it dangles, and
 * createPrivateDirectory builds owner-only folders. Each test builds its own TestEnvironment, so
 * files and links made in one test never reach another.
 */
#include "FileInspection.h"
#include "model/UtcTime.h"
#include "TestEnvironment.h"

#include "config/StateFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

class StateFilesTest : public QObject {
    Q_OBJECT

private slots:
    void readsRegularFilesWithinTheLimit() {
        TestEnvironment env;
        const QString path = env.writeFile("a.json", "12345");
        // A limit equal to the file's length passes, while one byte less gives fileTooLarge, so
        // the limit is inclusive; an empty file reads as an empty array under any limit.
        const auto read = StateFiles::readRegularFile(path, 5);
        QVERIFY(read.ok());
        QCOMPARE(*read, QByteArray("12345"));
        QCOMPARE(StateFiles::readRegularFile(path, 4).error(), StateFiles::fileTooLarge());
        QCOMPARE(StateFiles::readRegularFile(env.writeFile("empty", ""), 4).value(), QByteArray());
        // A link to a regular file is followed.
        const QString link = QDir(env.home()).filePath("link.json");
        // QFile::link makes a symbolic link, and reading through it returns the target's bytes.
        QVERIFY(QFile::link(path, link));
        QCOMPARE(StateFiles::readRegularFile(link).value(), QByteArray("12345"));
    }

    void readingStopsAtTheLimitWhateverTheClaimedSize() {
        // Files in /proc claim a size of 0 and still give bytes.
        QCOMPARE(StateFiles::readRegularFile("/proc/self/maps", 64).error(), StateFiles::fileTooLarge());
        auto maps = StateFiles::OpenedFile::open("/proc/self/maps");
        QVERIFY(maps.ok());
        // /proc reports size 0, yet readAtMost(64) returns 65 bytes: it takes one past the limit
        // when more is there, which is how readRegularFile sees the overflow without trusting the
        // size.
        QCOMPARE(maps->size(), qint64(0));
        QCOMPARE(maps->readAtMost(64)->size(), 65);
    }

    void anOpenedFileTellsItsSizeAndDate() {
        TestEnvironment env;
        const QString path = env.writeFile("a.yaml", "12345");
        // A fixed millisecond timestamp set before opening checks that modificationDate keeps
        // milliseconds and comes back in the UTC zone.
        const QDateTime modified = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, UtcTime::zone());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        file.close();
        auto opened = StateFiles::OpenedFile::open(path);
        QVERIFY(opened.ok());
        QCOMPARE(opened->size(), qint64(5));
        QCOMPARE(opened->modificationDate(), modified);
        QCOMPARE(opened->readAtMost(5).value(), QByteArray("12345"));
        // Opening a directory fails with notRegularFile rather than succeeding.
        QCOMPARE(StateFiles::OpenedFile::open(env.home()).error(), StateFiles::notRegularFile());
    }

    void refusesWhatIsNotARegularFile() {
        TestEnvironment env;
        QCOMPARE(StateFiles::readRegularFile(env.home()).error(), StateFiles::notRegularFile());
        const QString fifo = QDir(env.home()).filePath("fifo");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // Must return at once instead of waiting for a writer.
        QCOMPARE(StateFiles::readRegularFile(fifo).error(), StateFiles::notRegularFile());
        // /dev/zero never ends; it is refused by its type before any limit is reached.
        QCOMPARE(StateFiles::readRegularFile("/dev/zero").error(), StateFiles::notRegularFile());
        // A socket cannot even be opened; it is still refused as what it is.
        const QString socket = QDir(env.home()).filePath("socket");
        QVERIFY(makeSpecialFile(socket, "socket"));
        QCOMPARE(StateFiles::OpenedFile::open(socket).error(), StateFiles::notRegularFile());
        // A missing path carries the errno value in the error's code, here ENOENT, not
        // notRegularFile.
        QCOMPARE(StateFiles::readRegularFile(QDir(env.home()).filePath("missing")).error().code, qint64(ENOENT));
    }

    void danglingLinksCountAsPresent() {
        TestEnvironment env;
        const QString link = QDir(env.home()).filePath("dangling");
        // Before the link exists the path is absent; afterwards exists is true although the target
        // is missing, and reading fails because the link leads nowhere.
        QVERIFY(!StateFiles::exists(link));
        QVERIFY(QFile::link(QDir(env.home()).filePath("nowhere"), link));
        QVERIFY(StateFiles::exists(link));
        QVERIFY(!StateFiles::readRegularFile(link).ok());
    }

    void createsPrivateDirectories() {
        TestEnvironment env;
        const QString directory = QDir(env.home()).filePath("a/b/.orris-hollows");
        QVERIFY(StateFiles::createPrivateDirectory(directory).ok());
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(directory).constData(), &info), 0);
        // Only the permission bits are compared, and 0700 leaves group and others without access.
        QCOMPARE(info.st_mode & 07777, mode_t(0700));
        // Calling again on an existing directory also succeeds.
        QVERIFY(StateFiles::createPrivateDirectory(directory).ok());

        // Every folder made on the way is owner-only from the start, whatever the umask.
        const mode_t previous = ::umask(0);
        const Status created = StateFiles::createPrivateDirectory(QDir(env.home()).filePath("open/inner"));
        ::umask(previous);
        QVERIFY(created.ok());
        QCOMPARE(::stat(QFile::encodeName(QDir(env.home()).filePath("open")).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0700));

        env.writeFile("file", "x");
        // A regular file in the middle of the path makes creation fail with ENOTDIR in the error's
        // code.
        const Status blocked = StateFiles::createPrivateDirectory(QDir(env.home()).filePath("file/sub"));
        QVERIFY(!blocked.ok());
        QCOMPARE(blocked.error().code, qint64(ENOTDIR));
    }
};

QTEST_GUILESS_MAIN(StateFilesTest)
#include "tst_statefiles.moc"
