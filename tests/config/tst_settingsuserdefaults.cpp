#include "FileInspection.h"
#include "ForeignFiles.h"
#include "TestEnvironment.h"

#include "config/SecureFileWriter.h"
#include "config/SettingsIniFormat.h"
#include "config/SettingsUserDefaults.h"
#include "config/StateFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QPoint>
#include <QRect>
#include <QSemaphore>
#include <QSettings>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimeZone>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

namespace {

using Reason = UserDefaults::FileRefusal;
const QString key = QStringLiteral("OrrisHollows.promptSortMode.v1");
const QByteArray stored = "[General]\nOrrisHollows.promptSortMode.v1=recent\n";

// What stands at the path, links not followed, and what a link points to: kind, inode, size and
// modification time, so that a node moved, replaced, written or touched reads differently.
QString describe(const QString& path) {
    QString out;
    struct stat info {};
    const QByteArray name = QFile::encodeName(path);
    if (::lstat(name.constData(), &info) != 0) {
        return QStringLiteral("nothing");
    }
    out = QStringLiteral("%1 %2 %3 %4.%5")
              .arg(info.st_mode & S_IFMT)
              .arg(info.st_ino)
              .arg(info.st_size)
              .arg(info.st_mtim.tv_sec)
              .arg(info.st_mtim.tv_nsec);
    if (S_ISLNK(info.st_mode) && ::stat(name.constData(), &info) == 0) {
        out += QStringLiteral(" -> %1 %2 %3").arg(info.st_mode & S_IFMT).arg(info.st_ino).arg(info.st_size);
    }
    return out;
}

// Puts a node of the kind at the path (replacing what is there) and returns whether it could.
// Links point into `folder`.
bool makeKind(const QString& path, const QString& kind, const QString& folder) {
    QFile::remove(path);
    const QString target = QDir(folder).filePath(QStringLiteral("target"));
    if (kind == QLatin1String("oversized") || kind == QLatin1String("at the limit")) {
        const qint64 size = SettingsUserDefaults::maximumBytes + (kind == QLatin1String("oversized") ? 1 : 0);
        QFile file(path);
        // The setting first, then a hole up to the size.
        return file.open(QIODevice::WriteOnly) && file.write(stored) == stored.size() && file.resize(size);
    }
    if (kind == QLatin1String("link to a fifo")) {
        return makeSpecialFile(target, QStringLiteral("fifo")) && QFile::link(target, path);
    }
    if (kind == QLatin1String("link to a device")) {
        return makeSpecialFile(target, QStringLiteral("device")) && QFile::link(target, path);
    }
    if (kind == QLatin1String("dangling link")) {
        return QFile::link(QDir(folder).filePath(QStringLiteral("gone")), path);
    }
    return makeSpecialFile(path, kind);
}

// The file kinds the settings refuse, and why.
void refusedKinds() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Reason>("reason");
    for (const char* kind : {"fifo", "directory", "socket", "device", "link to a fifo", "link to a device"}) {
        QTest::newRow(kind) << QString::fromLatin1(kind) << Reason::notRegularFile;
    }
    QTest::newRow("oversized") << QStringLiteral("oversized") << Reason::tooLarge;
    QTest::newRow("dangling link") << QStringLiteral("dangling link") << Reason::unreadable;
}

// Puts a link to `target` at `path` in one step, over whatever is there, as `ln -sfT` does.
bool linkInPlace(const QString& target, const QString& path) {
    const QString link = path + QStringLiteral(".new-link");
    return QFile::link(target, link) &&
           ::rename(QFile::encodeName(link).constData(), QFile::encodeName(path).constData()) == 0;
}

bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

bool needsRoot(const QString& kind) {
    return kind.contains(QLatin1String("device")) && ::geteuid() != 0;
}

// Whether two values are the same, of the same type, inside lists and maps too.
bool sameValue(const QVariant& a, const QVariant& b) {
    if (a.metaType() != b.metaType()) {
        return false;
    }
    if (a.metaType().id() == QMetaType::QVariantList) {
        const QVariantList x = a.toList();
        const QVariantList y = b.toList();
        return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), sameValue);
    }
    if (a.metaType().id() == QMetaType::QVariantMap) {
        const QVariantMap x = a.toMap();
        const QVariantMap y = b.toMap();
        return x.keys() == y.keys() && std::equal(x.begin(), x.end(), y.begin(), sameValue);
    }
    return a == b;
}

// Bytes as a value's text: printable ASCII as it is, anything else as a hex escape (and a hex
// digit right after one escaped too, so that it is not read as part of it).
QByteArray escapedValue(const QByteArray& bytes) {
    QByteArray text;
    bool afterHex = false;
    for (const char c : bytes) {
        const bool plain = c >= 0x20 && c < 0x7F && !QByteArray("\\\",;").contains(c) &&
                           !(afterHex && std::isxdigit(static_cast<unsigned char>(c)));
        text += plain ? QByteArray(1, c) : "\\x" + QByteArray::number(static_cast<unsigned char>(c), 16);
        afterHex = !plain;
    }
    return text;
}

// A QVariant serialised as "@Variant(...)" holds (QDataStream::Qt_4_0), nested `depth` values
// deep by hand (Qt's own writer recurses as deep): `kind` is the value around each inner one, a
// QVariant, a one-item list, a one-entry map or a pair with an empty second; the innermost is 5.
QByteArray nestedVariant(int depth, const QByteArray& kind) {
    const auto number = [](quint32 n) {
        const char bytes[] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
        return QByteArray(bytes, 4);
    };
    QByteArray head;
    QByteArray tail;
    for (int level = 1; level < depth; ++level) {
        if (kind == "variant") {
            head += number(QMetaType::QVariant);
        } else if (kind == "list") {
            head += number(QMetaType::QVariantList) + number(1);
        } else if (kind == "map") {
            head += number(QMetaType::QVariantMap) + number(1) + number(2) + QByteArray("\0k", 2);
        } else {
            head += number(QMetaType::QVariantPair);
            tail += number(QMetaType::QString) + number(0);
        }
    }
    return "@Variant(" + escapedValue(head + number(QMetaType::Int) + number(5) + tail) + ")";
}

QString described(const QVariant& value) {
    QString text;
    QDebug(&text) << value;
    return text;
}

// Watches the settings' writes where every secure write asks for its faults, on the thread that
// writes: the threads, the number of attempts; it fails them when told, and holds the next one
// off the test's thread until let go (on the test's thread it would hold the test itself).
struct WriteWatch {
    mutable QMutex mutex;
    QList<QThread*> threads;
    std::optional<AppError> failure;
    bool holdNext = false;
    bool holding = false;
    bool heldTooLong = false;
    QSemaphore letGo;

    static WriteFaults faults(const std::shared_ptr<WriteWatch>& watch) {
        WriteFaults faults;
        faults.failure = [watch](const QString&) -> std::optional<AppError> {
            QMutexLocker lock(&watch->mutex);
            watch->threads << QThread::currentThread();
            if (watch->holdNext && QThread::currentThread() != QCoreApplication::instance()->thread()) {
                watch->holdNext = false;
                watch->holding = true;
                lock.unlock();
                const bool letGo = watch->letGo.tryAcquire(1, 30'000);
                lock.relock();
                watch->holding = false;
                watch->heldTooLong = !letGo;
            }
            return watch->failure;
        };
        return faults;
    }
    qsizetype attempts() const {
        QMutexLocker lock(&mutex);
        return threads.size();
    }
    bool anyOnThisThread() const {
        QMutexLocker lock(&mutex);
        return threads.contains(QThread::currentThread());
    }
    void fail(const AppError& error) {
        QMutexLocker lock(&mutex);
        failure = error;
    }
    void succeed() {
        QMutexLocker lock(&mutex);
        failure.reset();
    }
    void holdTheNext() {
        QMutexLocker lock(&mutex);
        holdNext = true;
    }
    bool isHolding() const {
        QMutexLocker lock(&mutex);
        return holding;
    }
    bool wasHeldTooLong() const {
        QMutexLocker lock(&mutex);
        return heldTooLong;
    }
};

} // namespace

class SettingsUserDefaultsTest : public QObject {
    Q_OBJECT

private slots:
    void readsAndWritesAUsableFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("regular") << QStringLiteral("regular");
        QTest::newRow("link to a regular file") << QStringLiteral("link");
        QTest::newRow("exactly at the size limit") << QStringLiteral("at the limit");
    }
    void readsAndWritesAUsableFile() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        const QString written = kind == QLatin1String("link") ? dir.filePath(QStringLiteral("elsewhere.ini")) : path;
        if (kind == QLatin1String("at the limit")) {
            QVERIFY(makeKind(path, kind, dir.path()));
        } else {
            QFile file(written);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(stored) == stored.size());
            file.close();
            QVERIFY(written == path || QFile::link(written, path));
        }

        SettingsUserDefaults defaults(path);
        QVERIFY(!defaults.refusal());
        QCOMPARE(defaults.stringValue(key), std::optional<QString>(QStringLiteral("recent")));
        defaults.setBool(QStringLiteral("OrrisHollows.hoverOpenEnabled.v1"), true);
        QVERIFY(defaults.sync().ok());
        // A link stays a link: the file it points to takes the change, owner-only.
        QCOMPARE(fileTypeOf(path), mode_t(kind == QLatin1String("link") ? S_IFLNK : S_IFREG));
        QCOMPARE(modeOf(written), mode_t(0600));
        const QSettings reread(written, QSettings::IniFormat);
        QCOMPARE(reread.value(key).toString(), QStringLiteral("recent"));
        QCOMPARE(reread.value(QStringLiteral("OrrisHollows.hoverOpenEnabled.v1")).toString(), QStringLiteral("true"));
    }

    // Refused at start: nothing read, nothing written, nothing waited for; the settings work in
    // memory, and an observer set later hears of it at once.
    void refusesAnUnusableFileAtStart_data() { refusedKinds(); }
    void refusesAnUnusableFileAtStart() {
        QFETCH(QString, kind);
        QFETCH(Reason, reason);
        if (needsRoot(kind)) {
            QSKIP("making a device needs root");
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        QVERIFY(makeKind(path, kind, dir.path()));
        const QString before = describe(path);
        LogCapture log;
        {
            SettingsUserDefaults defaults(path);
            QVERIFY(defaults.refusal());
            QCOMPARE(defaults.refusal()->reason, reason);
            QCOMPARE(defaults.refusal()->file, path);
            QVERIFY(!defaults.contains(key));
            defaults.setString(key, QStringLiteral("frequent"));
            QVERIFY(defaults.sync().ok());
            QCOMPARE(defaults.stringValue(key), std::optional<QString>(QStringLiteral("frequent")));
            QList<Reason> heard;
            defaults.setRefusalObserver([&heard](const UserDefaults::Refusal& refusal) { heard << refusal.reason; });
            QCOMPARE(heard, QList<Reason>{reason});
        }
        QCOMPARE(describe(path), before);
        QCOMPARE(entriesOf(dir.path()).filter(QStringLiteral(".orris-hollows")), QStringList());
        QVERIFY(log.contains(QStringLiteral("Refuse settings file")));
    }

    // The file becomes unusable while the settings are in use: the next write reads it without
    // blocking, leaves it exactly as it is and tells the observer once, on the settings' thread;
    // the values stay in memory.
    // A usable file that comes back later is not written either: the values in memory were made
    // without it.
    void refusesAFileThatBecomesUnusable_data() { refusedKinds(); }
    void refusesAFileThatBecomesUnusable() {
        QFETCH(QString, kind);
        QFETCH(Reason, reason);
        if (needsRoot(kind)) {
            QSKIP("making a device needs root");
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(stored) == stored.size());
        }
        SettingsUserDefaults defaults(path);
        QList<Reason> heard;
        QList<QThread*> threads;
        defaults.setRefusalObserver([&](const UserDefaults::Refusal& refusal) {
            heard << refusal.reason;
            threads << QThread::currentThread();
        });
        QVERIFY(heard.isEmpty());

        QVERIFY(makeKind(path, kind, dir.path()));
        const QString before = describe(path);
        defaults.setString(key, QStringLiteral("frequent"));
        QTRY_COMPARE(heard, QList<Reason>{reason});
        QCOMPARE(threads, QList<QThread*>{QThread::currentThread()});
        QVERIFY(defaults.sync().ok());
        QCOMPARE(heard, QList<Reason>{reason});
        QCOMPARE(defaults.refusal()->reason, reason);
        QCOMPARE(describe(path), before);
        QCOMPARE(defaults.stringValue(key), std::optional<QString>(QStringLiteral("frequent")));

        QVERIFY(QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(stored) == stored.size());
        }
        defaults.remove(key);
        QVERIFY(defaults.sync().ok());
        QCOMPARE(contentOf(path), stored);
        QCOMPARE(heard.size(), 1);
        QCOMPARE(entriesOf(dir.path()).filter(QStringLiteral(".orris-hollows")), QStringList());
    }

    // A link to a file that holds no settings, made before the start or while the settings are in
    // use: that file is neither taken for settings nor written, byte for byte, the link stays, the
    // observer is told, and the settings go on in memory.
    void refusesALinkToAFileOfSomethingElse_data() {
        QTest::addColumn<bool>("atStart");
        QTest::addColumn<QByteArray>("content");
        for (const auto& [name, content] : foreignFiles()) {
            QTest::addRow("%s at start", qPrintable(name)) << true << content;
            QTest::addRow("%s while running", qPrintable(name)) << false << content;
        }
    }
    void refusesALinkToAFileOfSomethingElse() {
        QFETCH(bool, atStart);
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        const QString theirs = dir.filePath(QStringLiteral("theirs"));
        QVERIFY(writeFile(theirs, content));
        QVERIFY(atStart ? QFile::link(theirs, path) : writeFile(path, stored));
        LogCapture log;
        SettingsUserDefaults defaults(path);
        QList<Reason> heard;
        defaults.setRefusalObserver([&heard](const UserDefaults::Refusal& refusal) { heard << refusal.reason; });
        if (!atStart) {
            QVERIFY(heard.isEmpty());
            QCOMPARE(defaults.stringValue(key), std::optional<QString>(QStringLiteral("recent")));
            QVERIFY(linkInPlace(theirs, path));
        }
        defaults.setString(key, QStringLiteral("frequent"));
        QVERIFY(defaults.sync().ok());
        QCOMPARE(heard, QList<Reason>{Reason::foreignFile});
        QCOMPARE(defaults.refusal()->file, path);
        QCOMPARE(contentOf(theirs), content);
        QCOMPARE(fileTypeOf(path), mode_t(S_IFLNK));
        QCOMPARE(defaults.stringValue(key), std::optional<QString>(QStringLiteral("frequent")));
        QVERIFY(!defaults.contains(QStringLiteral("HISTSIZE")));
        QVERIFY(!defaults.contains(QStringLiteral("lastFolder")));
        QCOMPARE(entriesOf(dir.path()), (QStringList{QStringLiteral("settings.ini"), QStringLiteral("theirs")}));
        QVERIFY(log.contains(QStringLiteral("Refuse settings file: a link to a file that holds no settings")));
    }

    // A link to the settings file itself (a dotfiles folder) is read and written through, whoever
    // wrote the file: this version, QSettings in earlier ones, or the user by hand.
    void writesThroughALinkToItsOwnFile_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QVariant>("sortMode");
        const QVariantMap values{
            {key, QStringLiteral("recent")},
            {QStringLiteral("OrrisHollows.promptVariableRecentValues.v1"),
             QByteArray("[{\"value\":\"\xE4\xB8\xAD =;[x]\\n\"}]\n\x01\\")},
            {QStringLiteral("OrrisHollows.copySoundName.v1"), QStringLiteral(" a=b; c \"d\"\n[e] 中 \\")},
            {QStringLiteral("OrrisHollows.hoverOpenEnabled.v1"), true},
            {QStringLiteral("OrrisHollows.togglePanelShortcut.v1"), QByteArray(300, 'k')}};
        QTemporaryDir dir;
        const QString earlierFile = dir.filePath(QStringLiteral("earlier.ini"));
        {
            QSettings earlier(earlierFile, QSettings::IniFormat);
            for (auto value = values.cbegin(); value != values.cend(); ++value) {
                earlier.setValue(value.key(), value.value());
            }
        }
        QTest::newRow("empty") << QByteArray() << QVariant();
        QTest::newRow("written by this version") << SettingsIniFormat::encode(values).value() << QVariant("recent");
        QTest::newRow("written by QSettings") << contentOf(earlierFile) << QVariant("recent");
        QTest::newRow("edited by hand")
            << QByteArray("; mine\r\n\r\n[General]\r\n OrrisHollows.promptSortMode.v1 = recent\r\n")
            << QVariant("recent");
    }
    void writesThroughALinkToItsOwnFile() {
        QFETCH(QByteArray, content);
        QFETCH(QVariant, sortMode);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        const QString own = dir.filePath(QStringLiteral("dotfiles-settings.ini"));
        QVERIFY(writeFile(own, content));
        QVERIFY(QFile::link(own, path));
        SettingsUserDefaults defaults(path);
        QVERIFY(!defaults.refusal());
        QCOMPARE(defaults.value(key), sortMode);
        defaults.setString(QStringLiteral("OrrisHollows.panelLayoutMode.v1"), QStringLiteral("list"));
        QVERIFY(defaults.sync().ok());
        QVERIFY(!defaults.refusal());
        QCOMPARE(fileTypeOf(path), mode_t(S_IFLNK));
        const QSettings reread(own, QSettings::IniFormat);
        QCOMPARE(reread.value(QStringLiteral("OrrisHollows.panelLayoutMode.v1")).toString(), QStringLiteral("list"));
        QCOMPARE(reread.value(key), sortMode);
    }

    // Between the read before a write and the replacement, the file the link points to takes
    // someone else's text, or the link is turned to someone else's file: the file checked is the
    // one the rename replaces, so theirs stays byte for byte. (Where two names cannot be swapped,
    // the check is made right before the rename, and a file rewritten in between is not seen.)
    void aLinkTurnedElsewhereDuringAWriteIsNotWrittenThrough_data() {
        QTest::addColumn<bool>("retarget");
        QTest::addColumn<bool>("exchange");
        QTest::newRow("linked file rewritten") << false << true;
        QTest::newRow("link turned elsewhere") << true << true;
        QTest::newRow("link turned elsewhere, without swaps") << true << false;
    }
    void aLinkTurnedElsewhereDuringAWriteIsNotWrittenThrough() {
        QFETCH(bool, retarget);
        QFETCH(bool, exchange);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        const QString own = dir.filePath(QStringLiteral("own.ini"));
        const QString theirs = retarget ? dir.filePath(QStringLiteral("theirs")) : own;
        const QByteArray profile = foreignFiles().first().second;
        QVERIFY(writeFile(own, stored));
        QVERIFY(QFile::link(own, path));
        std::function<void()> act;
        WriteFaults faults;
        faults.beforeReplace = [&act](const QString&) {
            if (act) {
                std::exchange(act, {})();
            }
        };
        faults.withoutExchange = [exchange] { return !exchange; };
        SettingsUserDefaults defaults(path, faults);
        act = [&] {
            QVERIFY(retarget ? writeFile(theirs, profile) && linkInPlace(theirs, path) : writeFile(own, profile));
        };
        defaults.setString(key, QStringLiteral("frequent"));
        QVERIFY(defaults.sync().ok());
        QVERIFY(!act);
        // Turned elsewhere, the link's old file may take the write; the next one meets theirs.
        defaults.setString(QStringLiteral("OrrisHollows.panelLayoutMode.v1"), QStringLiteral("list"));
        QVERIFY(defaults.sync().ok());
        QCOMPARE(defaults.refusal()->reason, Reason::foreignFile);
        QCOMPARE(contentOf(theirs), profile);
        QCOMPARE(fileTypeOf(path), mode_t(S_IFLNK));
        QCOMPARE(defaults.stringValue(key), std::optional<QString>(QStringLiteral("frequent")));
        QCOMPARE(entriesOf(dir.path()).filter(QStringLiteral(".orris-hollows")), QStringList());
    }

    // Between the read before a write and the replacement, someone else replaces the file: with
    // their own settings, which the write then keeps; or with a pipe, which is put back as it was.
    void aWriteReplacesOnlyTheFileItRead() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        std::function<void(const QString&)> beforeReplace;
        WriteFaults faults;
        faults.beforeReplace = [&beforeReplace](const QString& target) {
            if (beforeReplace) {
                beforeReplace(target);
            }
        };
        SettingsUserDefaults defaults(path, faults);
        QVERIFY(defaults.sync().ok());

        int replacements = 0;
        beforeReplace = [&](const QString&) {
            if (replacements++ == 0) {
                QSettings other(dir.filePath(QStringLiteral("other.ini")), QSettings::IniFormat);
                other.setValue(QStringLiteral("OrrisHollows.copySoundName.v1"), QStringLiteral("Glass"));
                other.sync();
                QVERIFY(::rename(QFile::encodeName(other.fileName()).constData(),
                                 QFile::encodeName(path).constData()) == 0);
            }
        };
        defaults.setString(key, QStringLiteral("frequent"));
        QVERIFY(defaults.sync().ok());
        beforeReplace = {};
        QCOMPARE(replacements, 2);
        const QSettings reread(path, QSettings::IniFormat);
        QCOMPARE(reread.value(key).toString(), QStringLiteral("frequent"));
        QCOMPARE(reread.value(QStringLiteral("OrrisHollows.copySoundName.v1")).toString(), QStringLiteral("Glass"));
        QCOMPARE(defaults.stringValue(QStringLiteral("OrrisHollows.copySoundName.v1")),
                 std::optional<QString>(QStringLiteral("Glass")));

        beforeReplace = [&](const QString&) {
            QFile::remove(path);
            QVERIFY(makeSpecialFile(path, QStringLiteral("fifo")));
        };
        defaults.setString(key, QStringLiteral("recent"));
        QVERIFY(defaults.sync().ok());
        beforeReplace = {};
        QCOMPARE(fileTypeOf(path), mode_t(S_IFIFO));
        QCOMPARE(defaults.refusal()->reason, Reason::notRegularFile);
        QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("settings.ini")});
    }

    // Whatever the settings write, they can read at the next start: a write that would pass the
    // limit is not made, and the file keeps what it had.
    void neverWritesAFileItWouldRefuse() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        SettingsUserDefaults defaults(path);
        defaults.setString(key, QStringLiteral("recent"));
        QVERIFY(defaults.sync().ok());
        const QByteArray before = contentOf(path);
        // Each byte above 0x7F takes four characters in the file.
        defaults.setData(QStringLiteral("big"), QByteArray(SettingsUserDefaults::maximumBytes / 4, char(0xE4)));
        QCOMPARE(defaults.sync().error(), StateFiles::fileTooLarge());
        QCOMPARE(contentOf(path), before);
        QVERIFY(!defaults.refusal());
        defaults.remove(QStringLiteral("big"));
        defaults.setString(key, QStringLiteral("frequent"));
        QVERIFY(defaults.sync().ok());
        QCOMPARE(SettingsUserDefaults(path).stringValue(key), std::optional<QString>(QStringLiteral("frequent")));
    }

    // Files QSettings wrote (every earlier version) read the same, and what is written QSettings
    // reads back the same: sections, escapes, byte arrays, lists, numbers.
    void keepsTheFormatQSettingsReadsAndWrites() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        const QVariantMap values{
            {QStringLiteral("OrrisHollows.promptVariableRecentValues.v1"),
             QByteArray("[{\"value\":\"\xE4\xB8\xAD \\\"quoted\\\"\\n\"}]\x01")},
            {QStringLiteral("OrrisHollows.copySoundName.v1"), QStringLiteral(" a, b; c \"d\" 中 ")},
            {QStringLiteral("list"), QStringList{QStringLiteral("x"), QStringLiteral("y")}},
            {QStringLiteral("group/number"), 3},
            {QStringLiteral("OrrisHollows.hoverOpenEnabled.v1"), true}};
        {
            QSettings earlier(path, QSettings::IniFormat);
            for (auto value = values.cbegin(); value != values.cend(); ++value) {
                earlier.setValue(value.key(), value.value());
            }
        }
        const QByteArray written = contentOf(path);
        {
            SettingsUserDefaults defaults(path);
            // A path of its own, so that QSettings reads the text afresh instead of from its cache.
            const QString copy = dir.filePath(QStringLiteral("reference.ini"));
            QVERIFY(QFile::copy(path, copy));
            const QSettings reference(copy, QSettings::IniFormat);
            for (const QString& name : values.keys()) {
                QCOMPARE(defaults.value(name), reference.value(name));
            }
            QCOMPARE(defaults.boolValue(QStringLiteral("OrrisHollows.hoverOpenEnabled.v1")), std::optional<bool>(true));
            // Rewritten with one more key, everything else byte for byte as QSettings wrote it.
            defaults.setString(QStringLiteral("OrrisHollows.zzz.v1"), QStringLiteral("z"));
        }
        QCOMPARE(contentOf(path), QByteArray(written).replace("\nlist=", "\nOrrisHollows.zzz.v1=z\nlist="));
    }

    // The settings text is read in memory; QSettings, reading the same text from a file, is the
    // yardstick: the same keys, each with the same value of the same type.
    void readsTextAsQSettingsDoes_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("only blanks and comments") << QByteArray("\n \n;c\n\t\r\n");
        QTest::newRow("sections") << QByteArray("a=1\n[s]\nb=2\n[General]\nc=3\n[s]\nd=4\n[%General]\ne=5\n"
                                                "[gENERAL]\nf=6\n[%general]\ng=7\n[ t ]x\nh=8\n[u\ni=9\n[]\nj=10\n"
                                                "[v]w]\nk=11\n[a\\b]\nl=12\n[a/b%2Fc]\nm=13\n");
        QTest::newRow("one key in two sections") << QByteArray("[a\\b]\nc=1\n[a]\nb\\c=2\nb/c=3\n"
                                                               "x\\y=4\n[General]\nx/y=5\n[x]\ny=6\n");
        QTest::newRow("a key more than once") << QByteArray("k=1\nk=2\n[s]\nk=3\nk=4\n[t]\nk=5\n[s]\nk=6\n");
        QTest::newRow("blanks around keys and '='") << QByteArray(" \t a \t = 1 \t\n\f b\v=2\n\v[s]\nc=3\n\"d\" = 4\n");
        QTest::newRow("line ends") << QByteArray("a=1\r\nb=2\r\rc=3\n\rd=4\r\n\r\ne=5\n\n\nf=6");
        QTest::newRow("BOM before a section") << QByteArray("\xEF\xBB\xBF[s]\nk=1\n");
        QTest::newRow("BOM before a comment") << QByteArray("\xEF\xBB\xBF;c\nk=1\n");
        QTest::newRow("BOM before blank lines") << QByteArray("\xEF\xBB\xBF\n\n k=1\n");
        QTest::newRow("comments") << QByteArray(";c\na=1;x\nb=\"1;2\"\n c=3 ; y\n  ;d=4\ne=a\\;b\n\v;f=5\n"
                                                ";g=6\\\nh=7\n");
        QTest::newRow("continuation lines") << QByteArray("a=1\\\n2\nb=x\\\r\ny\nc=z\\\n\nd=\"p\\\nq\"\ne=w\\");
        QTest::newRow("quotes and escapes around '='")
            << QByteArray("c=\"p\nq;r\"\n\"a=b\"=c\na\\=b=d\nx\\=y\n\\\\=e\n");
        QTest::newRow("more than one '='") << QByteArray("a=b=c\nd = = e\n[s]\nf==g\nh=\"i=j\"=k\n");
        QTest::newRow("lines without '='") << QByteArray("none\n[s]\nalso none\nk=1\n=2\n[t]\n=3\n");
        QTest::newRow("slashes in keys") << QByteArray(
            "a//b=1\na/b=2\n/c=3\nd/=4\n\\\\\\\\=5\n\\\\\\\\e=6\n[s%2F]\nk=7\n=8\n");
        QTest::newRow("key escapes") << QByteArray("%41%4=1\n%U0041%U004=2\n%G1%=3\n%u0041%2=4\n"
                                                   "%U 041%U0x41%+41%-41=5\n%2F%5C%25%20k=6\n"
                                                   "\xE4\xB8\xAD%E4%U4E2D%C3%A4=7\n\xFF\xE4k=8\n[%41b%3B]\n%3D=9\n");
        QTest::newRow("value escapes") << QByteArray("a=\\a\\b\\f\\n\\r\\t\\v\\\"\\?\\'\\\\\\q|\n"
                                                     "b=\\x41\\x4g\\x\\x1F600z\\101\\0\\8\\777777\n"
                                                     "c=x\\x\nd=x\\x20\ne=x\\40y\nf=x\\\r\r\ng=1");
        QTest::newRow("blanks and quotes in values")
            << QByteArray("a=  x  \nb= \"  y  \"  \nc=p \\t  \nd=\t\tq\t\ne=x\v\f\nf=\"a,b\"\ng=\"a\"b\"c\"\n"
                          "h=a\"b,c\"d\ni=\"x\" y \nj=x \"\" \nk=\"\" \nl=x  \\x4\nm=x  \\x20\nn=x  \\");
        QTest::newRow("lists") << QByteArray("a= a , b ,c\nb=,\nc=a,\nd=\\,\ne= \"a\"  , \" b\" c ,d \\t ,\n"
                                             "f=\"\"\ng=x,\"\"\nh=,,\ni=x , \ny=\"1\", \"2\"\n");
        QTest::newRow("typed values") << QByteArray(
            "a=@ByteArray(abc)\nb=@ByteArray(abc\nc=@ByteArray(a)b)\n"
            "d=\"@ByteArray(\xE4\xB8\xAD\\xff\\x100)\"\ne=@ByteArray()\nf=@String(x)\ng=@String()\n"
            "h=\"@String(\\0)\"\ni=@@x\nj=@x\nk=@\nl=@@\nm=@Invalid()\nn=@Invalid( )\n"
            "o=@Rect(1 2 3 4)\np=@Rect(1 2 3)\nq=@Rect( 1 2 3 4)\nr=@Rect(a b c d)\n"
            "s=@Size(1)2)\nt=@Size(\\t1 +2)\nu=@Size(0x10 99999999999)\nv=@Point(-1 2)\n"
            "w=\"@Point(1,2)\"\nx=@size(1 2)\ny=@KeySequence(Ctrl+A)\nz=@Size 1 2)\n");
        QTest::newRow("lists with typed items")
            << QByteArray("a=@@a, b\nb=@, b\nc=x, @Invalid(), @ByteArray(\\xff), @Size(1 2)\nd=@@x, @@y\n"
                          "e=@ByteArray(a b\"\",c)\n");
        QTest::newRow("serialised values")
            << QByteArray("a=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\nb=@Variant(\\0\\0\\0\\x2\\0\\0\\0)\n"
                          "c=@Variant()\nd=@Variant(x)\ne=\"@Variant(\\0\\0\\0\\n\\0\\0\\0\\x2\\0\\x61)\"\n"
                          "f=@DateTime(\\0\\0\\0\\x10\\0\\0\\0\\0\\0\\0%\\x8a\\x98\\0\\xa8\\x88\\x88\\x1)\n"
                          "g=@DateTime(\\0)\n");
        // As deep as values are read, each kind of value that holds a value.
        QByteArray nested;
        for (const QByteArray kind : {"variant", "list", "map", "pair"}) {
            nested += kind + "=" + nestedVariant(SettingsIniFormat::maximumValueDepth, kind) + "\n";
        }
        QTest::newRow("serialised values nested to the bound") << nested;
        QTest::newRow("invalid UTF-8") << QByteArray("a=\xC3\xA4\xFF\xFE"
                                                     "b\nb=\xE4\xB8\nc=\xE4\\x41\xB8\xAD\nd=\xE4,\xB8\xAD\n"
                                                     "e=\xED\xA0\x80\nf=\xEF\xBB\xBFv\ng=w\xEF\xBB\xBF\n"
                                                     "h=\xE4 \"\xB8\xAD\"\n\xEF\xBB\xBFk=1\n");

        const QVariantMap values{
            {QStringLiteral("text"), QStringLiteral(" lead, \"q\"; \n\ttab \\ @x ä中\x01 trail ")},
            {QStringLiteral("empty"), QString()},
            {QStringLiteral("at"), QStringLiteral("@at")},
            {QStringLiteral("nul"), QString(QChar(0)) + QStringLiteral("x")},
            {QStringLiteral("lists/none"), QStringList()},
            {QStringLiteral("lists/one"), QStringList{QStringLiteral("only, one")}},
            {QStringLiteral("lists/many"), QStringList{QStringLiteral("a, b"), QStringLiteral(" c "), QString(),
                                                       QStringLiteral("@d"), QStringLiteral("\"e\"\n")}},
            {QStringLiteral("numbers/int"), -3},
            {QStringLiteral("numbers/long"), Q_INT64_C(-9007199254740993)},
            {QStringLiteral("numbers/double"), 1.5},
            {QStringLiteral("numbers/bool"), true},
            {QStringLiteral("bytes"), QByteArray("a\0b\xFF\x80 ,\"\\;\n\r\t)", 14)},
            {QStringLiteral("geometry/rect"), QRect(1, -2, 3, 4)},
            {QStringLiteral("geometry/size"), QSize(5, 6)},
            {QStringLiteral("geometry/point"), QPoint(-7, 8)},
            {QStringLiteral("time/utc"), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), QTimeZone::utc())},
            {QStringLiteral("time/offset"), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), QTimeZone(-9000))},
            {QStringLiteral("time/local"), QDateTime(QDate(2024, 7, 2), QTime(3, 4, 5, 6))},
            {QStringLiteral("nested/map"),
             QVariantMap{{QStringLiteral("a"), 1}, {QStringLiteral("b"), QStringList{QStringLiteral("x")}}}},
            {QStringLiteral("nested/list"), QVariantList{1, QStringLiteral("a"), QByteArray("\x01\xFF")}},
            {QStringLiteral("nested/one"), QVariantList{2}},
            {QStringLiteral("nested/empty"), QVariantList()},
            {QStringLiteral("invalid"), QVariant()},
            {QStringLiteral("key with spaces"), 1},
            {QStringLiteral("General/key"), 2},
            {QStringLiteral("general/key"), 3},
            {QStringLiteral("%25 ;=#[x]\\back"), 4},
            {QStringLiteral("schlüssel/键"), QStringLiteral("wert")},
            {QStringLiteral("OrrisHollows.promptSortMode.v1"), QStringLiteral("recent")}};
        QTest::newRow("written by this version") << SettingsIniFormat::encode(values).value();
    }
    void readsTextAsQSettingsDoes() {
        QFETCH(QByteArray, text);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        QVERIFY(writeFile(path, text));
        QVariantMap expected;
        const QSettings reference(path, QSettings::IniFormat);
        for (const QString& name : reference.allKeys()) {
            expected.insert(name, reference.value(name));
        }
        const SettingsIniFormat::Decoded read = SettingsIniFormat::decode(text);
        QCOMPARE(read.unreadKeys, QStringList());
        const QVariantMap& decoded = read.values;
        QCOMPARE(decoded.keys(), expected.keys());
        for (auto value = expected.cbegin(); value != expected.cend(); ++value) {
            QVERIFY2(
                sameValue(decoded.value(value.key()), value.value()),
                qPrintable(QStringLiteral("%1: %2, QSettings: %3")
                               .arg(value.key(), described(decoded.value(value.key())), described(value.value()))));
        }
    }

    // A BOM before a key on the first line is passed over with the blanks after it, as Qt 6.8 and
    // later read it (Qt 6.4's reader kept the blanks in the key, so it is no reference here).
    void passesOverABomBeforeAKey() {
        const QVariantMap expected{{QStringLiteral("k"), QStringLiteral("1")},
                                   {QStringLiteral("l"), QStringLiteral("2")}};
        QCOMPARE(SettingsIniFormat::decode(QByteArray("\xEF\xBB\xBF  k=1\nl=2\n")).values, expected);
    }

    // A serialised value that Qt would read by recursion past the bound, or that would make it
    // make room for more than its bytes hold, or of a type the settings never hold, is not read
    // (QSettings runs out of stack or memory on the first two); every other key is.
    void leavesUnsafeSerialisedValuesUnread_data() {
        QTest::addColumn<QByteArray>("value");
        for (const QByteArray kind : {"variant", "list", "map", "pair"}) {
            QTest::newRow(kind + " one past the bound")
                << nestedVariant(SettingsIniFormat::maximumValueDepth + 1, kind);
        }
        QTest::newRow("60,000 values deep") << nestedVariant(60000, "variant");
        QTest::newRow("30,000 lists deep, an item of a list")
            << QByteArray("x, ") + nestedVariant(30000, "list") + QByteArray(", y");
        // 0xFFFFFFF0 items, four bytes there.
        QTest::newRow("a list claiming billions of items") << QByteArray("@Variant(\\0\\0\\0\\t\\xff\\xff\\xff\\xf0)");
        QTest::newRow("a list of texts claiming billions")
            << QByteArray("@Variant(\\0\\0\\0\\xb\\xff\\xff\\xff\\xf0\\0\\0\\0\\0)");
        QTest::newRow("a list of texts inside a list claiming billions")
            << QByteArray("@Variant(\\0\\0\\0\\t\\0\\0\\0\\x1\\0\\0\\0\\xb\\xff\\xff\\xff\\xf0)");
        // QEasingCurve (29), which makes room for as many points as it is told.
        QTest::newRow("an easing curve") << QByteArray("@Variant(\\0\\0\\0\\x1d\\0\\0\\0\\0\\0\\0\\0\\0\\0\\x1)");
    }
    void leavesUnsafeSerialisedValuesUnread() {
        QFETCH(QByteArray, value);
        const QByteArray text = "[General]\nOrrisHollows.promptSortMode.v1=recent\nunsafe=" + value +
                                "\n[s]\nafter=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n";
        QVERIFY(text.size() < SettingsUserDefaults::maximumBytes);
        const SettingsIniFormat::Decoded decoded = SettingsIniFormat::decode(text);
        QCOMPARE(decoded.unreadKeys, QStringList{QStringLiteral("unsafe")});
        const QVariantMap expected{{key, QStringLiteral("recent")}, {QStringLiteral("s/after"), 5}};
        QCOMPARE(decoded.values, expected);
    }

    // QSettings reads every value written, also one a later line gives again: such a value is
    // checked too, and the key's later value is read.
    void checksAValueWrittenAgainLater() {
        const QByteArray text =
            "a=" + nestedVariant(60000, "variant") + "\na=1\n[s]\nb//c=" + nestedVariant(100, "list") + "\nd=2\n";
        const SettingsIniFormat::Decoded decoded = SettingsIniFormat::decode(text);
        QCOMPARE(decoded.unreadKeys, (QStringList{QStringLiteral("a"), QStringLiteral("s/b//c")}));
        const QVariantMap expected{{QStringLiteral("a"), QStringLiteral("1")},
                                   {QStringLiteral("s/b//c"), QVariant()},
                                   {QStringLiteral("s/d"), QStringLiteral("2")}};
        QCOMPARE(decoded.values, expected);
    }

    // A file with a value nested 60,000 deep: the settings start with what else it holds, the file
    // stays byte for byte, a copy of it is kept beside it once (also when read again), named in
    // the log and to the observer; the next change writes the file without that value.
    void keepsAFileWithAnUnreadableValueAndACopyOfIt() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        const QByteArray content = stored + "deep=" + nestedVariant(60000, "variant") + "\n";
        QVERIFY(content.size() < SettingsUserDefaults::maximumBytes);
        QVERIFY(writeFile(path, content));
        const QString before = describe(path);
        LogCapture log;
        QStringList heard;
        {
            SettingsUserDefaults defaults(path);
            QVERIFY(!defaults.refusal());
            QCOMPARE(defaults.stringValue(key), std::optional<QString>(QStringLiteral("recent")));
            QVERIFY(!defaults.contains(QStringLiteral("deep")));
            defaults.setKeptCopyObserver([&heard](const QString& copy) { heard << copy; });
            QVERIFY(defaults.sync().ok());
        }
        QCOMPARE(describe(path), before);
        QCOMPARE(heard.size(), 1);
        QCOMPARE(QFileInfo(heard.first()).absolutePath(), QFileInfo(path).absolutePath());
        QVERIFY2(QFileInfo(heard.first()).fileName().startsWith(QStringLiteral("settings.ini.unreadable-")),
                 qPrintable(heard.first()));
        QCOMPARE(contentOf(heard.first()), content);
        QCOMPARE(modeOf(heard.first()), mode_t(0600));
        QVERIFY2(log.contains(QFileInfo(heard.first()).fileName()), qPrintable(log.joined()));

        heard.clear();
        SettingsUserDefaults again(path);
        again.setKeptCopyObserver([&heard](const QString& copy) { heard << copy; });
        QCOMPARE(entriesOf(dir.path()).size(), 2);
        again.setString(QStringLiteral("OrrisHollows.hoverOpenEnabled.v1"), QStringLiteral("true"));
        QVERIFY(again.sync().ok());
        QVERIFY(!contentOf(path).contains("deep"));
        QCOMPARE(SettingsUserDefaults(path).stringValue(key), std::optional<QString>(QStringLiteral("recent")));
        QCOMPARE(heard.size(), 1);
        QCOMPARE(contentOf(heard.first()), content);
    }

    // Another process puts such a value in the file while the app runs: the app's next write,
    // on the background pool, keeps a copy first and tells the observer on the settings' thread;
    // the file then holds the change and the other's safe value, not the unsafe one.
    void keepsACopyWhenAWriteMeetsAnUnreadableValue() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        QVERIFY(writeFile(path, stored));
        SettingsUserDefaults defaults(path);
        QStringList heard;
        QList<QThread*> threads;
        defaults.setKeptCopyObserver([&](const QString& copy) {
            heard << copy;
            threads << QThread::currentThread();
        });
        const QByteArray outside = stored + "other=7\ndeep=" + nestedVariant(60000, "variant") + "\n";
        QVERIFY(writeFile(path, outside));
        defaults.setString(QStringLiteral("OrrisHollows.hoverOpenEnabled.v1"), QStringLiteral("true"));
        QTRY_COMPARE(heard.size(), 1);
        QCOMPARE(threads, QList<QThread*>{QThread::currentThread()});
        QCOMPARE(contentOf(heard.first()), outside);
        QTRY_VERIFY(contentOf(path).contains("hoverOpenEnabled"));
        QVERIFY(!contentOf(path).contains("deep"));
        QCOMPARE(defaults.stringValue(QStringLiteral("other")), std::optional<QString>(QStringLiteral("7")));
    }

    // Changes go to the file by themselves, together, once the event loop turns, and when the
    // settings are destroyed; the first start creates the file, owner-only in an owner-only folder.
    void writesSoonAfterAChangeAndWhenDestroyed() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("orris-hollows"));
        const QString path = folder + QStringLiteral("/settings.ini");
        auto defaults = std::make_unique<SettingsUserDefaults>(path);
        QTRY_VERIFY(QFileInfo::exists(path));
        QCOMPARE(modeOf(path), mode_t(0600));
        QCOMPARE(modeOf(folder), mode_t(0700));
        defaults->setString(key, QStringLiteral("recent"));
        defaults->setBool(QStringLiteral("OrrisHollows.hoverOpenEnabled.v1"), false);
        QTRY_VERIFY(contentOf(path).contains("hoverOpenEnabled"));
        QVERIFY(contentOf(path).contains("promptSortMode.v1=recent"));
        defaults->remove(key);
        defaults.reset();
        QVERIFY(!contentOf(path).contains("promptSortMode"));
    }

    // The thread that changes the settings never writes them: the read, the merge, the encoding
    // and the replacement run on the background pool.
    void writesOffTheThreadThatChangesThem() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        QVERIFY(writeFile(path, stored));
        const auto watch = std::make_shared<WriteWatch>();
        SettingsUserDefaults defaults(path, WriteWatch::faults(watch));
        defaults.setString(key, QStringLiteral("frequent"));
        QTRY_VERIFY(contentOf(path).contains("promptSortMode.v1=frequent"));
        QCOMPARE(watch->attempts(), 1);
        QVERIFY(!watch->anyOnThisThread());
    }

    // While a write waits for the disk, the settings go on in memory; everything changed meanwhile
    // goes in one write after it, and what someone else wrote to the file meanwhile stays there
    // and is read.
    void changesMadeDuringAWriteGoTogetherInTheNext() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        QVERIFY(writeFile(path, stored));
        const auto watch = std::make_shared<WriteWatch>();
        SettingsUserDefaults defaults(path, WriteWatch::faults(watch));
        watch->holdTheNext();
        defaults.setString(key, QStringLiteral("frequent"));
        QTRY_VERIFY(watch->isHolding());

        const QString count = QStringLiteral("OrrisHollows.count.v1");
        for (int i = 0; i < 50; ++i) {
            defaults.setValue(count, i);
            QCoreApplication::processEvents();
        }
        QCOMPARE(defaults.value(count), QVariant(49));
        const QString sound = QStringLiteral("OrrisHollows.copySoundName.v1");
        QVERIFY(writeFile(path, stored + "OrrisHollows.copySoundName.v1=Glass\n"));
        watch->letGo.release();

        QTRY_COMPARE(defaults.stringValue(sound), std::optional<QString>(QStringLiteral("Glass")));
        QTRY_VERIFY(contentOf(path).contains("OrrisHollows.count.v1=49"));
        const QSettings reread(path, QSettings::IniFormat);
        QCOMPARE(reread.value(key).toString(), QStringLiteral("frequent"));
        QCOMPARE(reread.value(sound).toString(), QStringLiteral("Glass"));
        // The held write, its second round after the file changed under it, one for all fifty.
        QVERIFY(defaults.sync().ok());
        QCOMPARE(watch->attempts(), 3);
        QVERIFY(!watch->anyOnThisThread());
    }

    // A write that fails keeps its changes: the next write, made for another change, takes them.
    void aFailedWritesChangesGoWithTheNext() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        QVERIFY(writeFile(path, stored));
        const auto watch = std::make_shared<WriteWatch>();
        SettingsUserDefaults defaults(path, WriteWatch::faults(watch));
        LogCapture log;
        watch->fail(AppError::posix(EIO));
        defaults.setString(key, QStringLiteral("frequent"));
        QTRY_VERIFY(log.contains(QStringLiteral("Save settings failed")));
        QCOMPARE(contentOf(path), stored);
        QCOMPARE(defaults.stringValue(key), std::optional<QString>(QStringLiteral("frequent")));

        watch->succeed();
        defaults.setBool(QStringLiteral("OrrisHollows.hoverOpenEnabled.v1"), true);
        QTRY_VERIFY(contentOf(path).contains("hoverOpenEnabled"));
        QVERIFY(contentOf(path).contains("promptSortMode.v1=frequent"));
        QCOMPARE(watch->attempts(), 2);
    }

    // At the end, the write under way is waited for and what changed meanwhile is written too.
    void theEndWaitsForTheWriteUnderWayAndWritesTheRest() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        QVERIFY(writeFile(path, stored));
        const auto watch = std::make_shared<WriteWatch>();
        auto defaults = std::make_unique<SettingsUserDefaults>(path, WriteWatch::faults(watch));
        watch->holdTheNext();
        defaults->setString(key, QStringLiteral("frequent"));
        QTRY_VERIFY(watch->isHolding());
        defaults->setBool(QStringLiteral("OrrisHollows.hoverOpenEnabled.v1"), true);
        QCoreApplication::processEvents();
        watch->letGo.release();
        defaults.reset();
        const QSettings reread(path, QSettings::IniFormat);
        QCOMPARE(reread.value(key).toString(), QStringLiteral("frequent"));
        QCOMPARE(reread.value(QStringLiteral("OrrisHollows.hoverOpenEnabled.v1")).toString(), QStringLiteral("true"));
    }

    // A disk that stops answering holds the end only so long; the write lands when it answers
    // again, touching nothing of the settings that are gone.
    void theEndGivesAHungWriteOnlySoLong() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        QVERIFY(writeFile(path, stored));
        const auto watch = std::make_shared<WriteWatch>();
        auto defaults = std::make_unique<SettingsUserDefaults>(path, WriteWatch::faults(watch));
        defaults->setLongestWaitAtEnd(std::chrono::milliseconds(50));
        watch->holdTheNext();
        defaults->setString(key, QStringLiteral("frequent"));
        QTRY_VERIFY(watch->isHolding());
        defaults.reset();
        watch->letGo.release();
        QTRY_VERIFY(contentOf(path).contains("promptSortMode.v1=frequent"));
        QVERIFY(!watch->wasHeldTooLong());
    }
};

QTEST_GUILESS_MAIN(SettingsUserDefaultsTest)
#include "tst_settingsuserdefaults.moc"
