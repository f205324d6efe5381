#include "FileInspection.h"
#include "ForeignFiles.h"
#include "model/UtcTime.h"
#include "TestEnvironment.h"

#include "store/PromptUsageStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <limits>
#include <memory>
#include <sys/stat.h>

namespace {

const QString usageFile = QStringLiteral(".orris-hollows/prompt-usage.json");

QDateTime at(int seconds) {
    return QDateTime(QDate(2026, 1, 15), QTime(9, 30), UtcTime::zone()).addSecs(seconds);
}

// Puts a link to `target` at `path` in one step, over whatever is there, as `ln -sfT` does.
bool linkInPlace(const QString& target, const QString& path) {
    const QString link = path + QStringLiteral(".new-link");
    return QFile::link(target, link) &&
           ::rename(QFile::encodeName(link).constData(), QFile::encodeName(path).constData()) == 0;
}

QStringList unreadableCopies(const TestEnvironment& env) {
    return QDir(env.dataDirectory()).entryList({"prompt-usage.json.unreadable-*"}, QDir::AllEntries | QDir::Hidden);
}

// Clears the records and waits for the file to be written; the outcome the caller is told.
Status clearAndWait(PromptUsageStore& store) {
    std::optional<Status> outcome;
    store.removeAll(nullptr, [&outcome](const Status& status) { outcome = status; });
    store.waitForWrites();
    if (!outcome) {
        return AppError::make("Test", "test", 1, "no outcome was told");
    }
    return *outcome;
}

} // namespace

class PromptUsageStoreTest : public QObject {
    Q_OBJECT

private slots:
    void firstCopyCreatesFolderAndFile() {
        TestEnvironment env;
        PromptUsageStore store(env.environment());
        QVERIFY(store.records().isEmpty());
        QSignalSpy changed(&store, &PromptUsageStore::recordsChanged);
        store.recordSuccessfulCopy("b/1", at(0).addMSecs(250));
        QCOMPARE(changed.count(), 1); // taken at once, written off this thread
        store.waitForWrites();
        QCOMPARE(modeOf(env.dataDirectory()), mode_t(0700));
        QCOMPARE(modeOf(store.filePath()), mode_t(0600));
        QCOMPARE(env.readFile(usageFile), QByteArray("[\n  {\n    \"lastUsedAt\" : 790162200.25,\n"
                                                     "    \"promptID\" : \"b\\/1\",\n"
                                                     "    \"successfulCopyCount\" : 1\n  }\n]"));
        QCOMPARE(changed.count(), 1);

        store.recordSuccessfulCopy("a", at(5));
        store.recordSuccessfulCopy("b/1", at(9));
        QCOMPARE(store.records().value("b/1"), (PromptUsageRecord{"b/1", at(9), 2}));
        store.waitForWrites();
        PromptUsageStore reread(env.environment());
        QCOMPARE(reread.records(), store.records());
        // Ordered by id.
        const QByteArray text = env.readFile(usageFile);
        QVERIFY(text.indexOf("\"a\"") < text.indexOf("\"b\\/1\""));
    }

    void countsSaturateAndNeverGoNegative() {
        TestEnvironment env;
        const qint64 largest = std::numeric_limits<qint64>::max();
        env.writeFile(usageFile, QStringLiteral(R"([{"lastUsedAt": 1, "promptID": "max", "successfulCopyCount": %1},
                                                   {"lastUsedAt": 1, "promptID": "neg", "successfulCopyCount": -4}])")
                                     .arg(largest)
                                     .toUtf8());
        PromptUsageStore store(env.environment());
        QCOMPARE(store.records().value("max").successfulCopyCount, largest);
        QCOMPARE(store.records().value("neg").successfulCopyCount, 0);
        store.recordSuccessfulCopy("max", at(0));
        store.recordSuccessfulCopy("neg", at(0));
        QCOMPARE(store.records().value("max").successfulCopyCount, largest);
        QCOMPARE(store.records().value("neg").successfulCopyCount, 1);
        store.waitForWrites();
        QVERIFY(env.readFile(usageFile).contains("\"successfulCopyCount\" : 9223372036854775807"));
        PromptUsageStore reread(env.environment());
        QCOMPARE(reread.records().value("max").successfulCopyCount, largest);
    }

    void duplicateIdsMerge_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("later date first")
            << QByteArray(R"([{"lastUsedAt": 900, "promptID": "p", "successfulCopyCount": 2},
                                                            {"lastUsedAt": 100, "promptID": "p", "successfulCopyCount": 5}])");
        QTest::newRow("later date second")
            << QByteArray(R"([{"successfulCopyCount": 5, "promptID": "p", "lastUsedAt": 100},
                                                             {"successfulCopyCount": 2, "promptID": "p", "lastUsedAt": 900}])");
    }
    void duplicateIdsMerge() {
        QFETCH(QByteArray, json);
        TestEnvironment env;
        env.writeFile(usageFile, json);
        PromptUsageStore store(env.environment());
        QCOMPARE(store.records().size(), 1);
        const QDateTime later = QDateTime(QDate(2001, 1, 1), QTime(0, 0), UtcTime::zone()).addSecs(900);
        QCOMPARE(store.records().value("p"), (PromptUsageRecord{"p", later, 5}));
    }

    void callsThatChangeNothingWriteNothing() {
        TestEnvironment env;
        PromptUsageStore empty(env.environment());
        empty.remove("x");
        QVERIFY(clearAndWait(empty));
        empty.retain({});
        QVERIFY(!empty.isWriting());
        QVERIFY(!QFileInfo::exists(env.dataDirectory()));

        PromptUsageStore store(env.environment());
        store.recordSuccessfulCopy("a", at(0));
        store.recordSuccessfulCopy("b", at(1));
        store.waitForWrites();
        const QByteArray before = env.readFile(usageFile);
        QSignalSpy changed(&store, &PromptUsageStore::recordsChanged);
        ScopedWriteFault fault(env); // any write would fail loudly
        store.remove("missing");
        store.retain({"a", "b", "c"});
        QVERIFY(!store.isWriting());
        store.waitForWrites();
        QCOMPARE(fault.hits(), 0);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(env.readFile(usageFile), before);
    }

    void forgettingPrompts() {
        TestEnvironment env;
        PromptUsageStore store(env.environment());
        for (const QString id : {"a", "b", "c"}) {
            store.recordSuccessfulCopy(id, at(0));
        }
        store.remove("b");
        QCOMPARE(store.records().keys().size(), 2);
        store.retain({"a", "z"});
        QCOMPARE(store.records().keys(), QList<QString>{"a"});
        QVERIFY(clearAndWait(store));
        QVERIFY(store.records().isEmpty());
        QCOMPARE(env.readFile(usageFile), QByteArray("[\n\n]"));
        // Nothing to clear is a success that writes nothing.
        QVERIFY(clearAndWait(store));
        QVERIFY(PromptUsageStore(env.environment()).records().isEmpty());
    }

    void failedWritesChangeNothing() {
        TestEnvironment env;
        PromptUsageStore store(env.environment());
        store.recordSuccessfulCopy("a", at(0));
        store.recordSuccessfulCopy("b", at(0));
        store.waitForWrites();
        const auto before = store.records();
        const QByteArray fileBefore = env.readFile(usageFile);
        ScopedWriteFault fault(env);
        LogCapture log;
        QSignalSpy undone(&store, &PromptUsageStore::changesUndone);
        // Each change is seen at once and undone once its write has failed.
        store.recordSuccessfulCopy("a", at(10));
        QCOMPARE(store.records().value("a").successfulCopyCount, 2);
        store.waitForWrites();
        QCOMPARE(store.records(), before);
        store.remove("a");
        store.waitForWrites();
        store.retain({"b"});
        store.waitForWrites();
        QCOMPARE(undone.count(), 3);
        const Status cleared = clearAndWait(store);
        QVERIFY(!cleared);
        QCOMPARE(cleared.error(), AppError::posix(5));
        QCOMPARE(fault.hits(), 4);
        QCOMPARE(store.records(), before);
        QCOMPARE(env.readFile(usageFile), fileBefore);
        QVERIFY(log.contains("Save prompt usage failed recordCount=2 error=PosixError domain=posix code=5"));
    }

    // The writes run one at a time in the order of the changes: while the first is held, the
    // changes made meanwhile wait behind it and only the newest of them is written, so the file
    // ends with the last state and is never overtaken by an earlier one.
    void writesStayInOrderAndTheFileEndsWithTheLastState() {
        TestEnvironment env;
        PromptUsageStore store(env.environment());
        QSemaphore entered;
        QSemaphore release;
        std::atomic<int> writes = 0;
        ScopedWriteFault gate(env, [&](const QString& path) {
            if (path.endsWith(PromptUsageStore::fileName) && writes.fetch_add(1) == 0) {
                entered.release();
                release.acquire();
            }
            return false;
        });
        store.recordSuccessfulCopy("p", at(0));
        entered.acquire(); // the first write, of one copy, is under way
        for (int copy = 1; copy < 20; ++copy) {
            store.recordSuccessfulCopy("p", at(copy));
        }
        QCOMPARE(store.records().value("p"), (PromptUsageRecord{"p", at(19), 20}));
        QVERIFY(store.isWriting());
        release.release();
        store.waitForWrites();
        QVERIFY(!store.isWriting());
        QCOMPARE(writes.load(), 2);
        QCOMPARE(store.records().value("p"), (PromptUsageRecord{"p", at(19), 20}));
        QCOMPARE(PromptUsageStore(env.environment()).records(), store.records());
    }

    // A failed write is not undone while a newer write carries its change: the newer one's
    // outcome is the one told, and memory goes back to the file only when that fails too.
    void aFailedWriteIsLeftToTheNewerOneThatCarriesItsChange_data() {
        QTest::addColumn<bool>("newerFails");
        QTest::newRow("the newer write succeeds") << false;
        QTest::newRow("the newer write fails too") << true;
    }
    void aFailedWriteIsLeftToTheNewerOneThatCarriesItsChange() {
        QFETCH(bool, newerFails);
        TestEnvironment env;
        PromptUsageStore store(env.environment());
        store.recordSuccessfulCopy("a", at(0));
        store.waitForWrites();
        QSemaphore entered;
        QSemaphore release;
        std::atomic<int> writes = 0;
        ScopedWriteFault fault(env, [&](const QString& path) {
            if (!path.endsWith(PromptUsageStore::fileName)) {
                return false;
            }
            if (writes.fetch_add(1) == 0) {
                entered.release();
                release.acquire();
                return true;
            }
            return newerFails;
        });
        QSignalSpy undone(&store, &PromptUsageStore::changesUndone);
        QList<bool> outcomes;
        store.removeAll(nullptr, [&outcomes](const Status& status) { outcomes.append(status.ok()); });
        entered.acquire(); // the clear's write is under way, and fails
        store.recordSuccessfulCopy("b", at(1));
        release.release();
        store.waitForWrites();
        QCOMPARE(writes.load(), 2);
        QCOMPARE(outcomes, QList<bool>{!newerFails});
        const QStringList expected{newerFails ? "a" : "b"};
        QCOMPARE(store.records().keys(), expected);
        QCOMPARE(PromptUsageStore(env.environment()).records().keys(), expected);
        QCOMPARE(undone.count(), newerFails ? 1 : 0);
    }

    // The clear's outcome goes to whoever asked, unless it is gone by then.
    void anOutcomeIsToldOnlyWhileItsReceiverLives() {
        TestEnvironment env;
        PromptUsageStore store(env.environment());
        store.recordSuccessfulCopy("a", at(0));
        int told = 0;
        auto receiver = std::make_unique<QObject>();
        store.removeAll(receiver.get(), [&told](const Status&) { ++told; });
        receiver.reset();
        store.waitForWrites();
        QCOMPARE(told, 0);
        QVERIFY(store.records().isEmpty());
    }

    // Loaded later, the file is read apart from the store and handed over; a change made before
    // that reads the file first, so no record of it is dropped, and the late read is refused.
    void aStoreLoadedLaterKeepsTheRecordsOfTheFile_data() {
        QTest::addColumn<bool>("changedFirst");
        QTest::newRow("handed over first") << false;
        QTest::newRow("changed first") << true;
    }
    void aStoreLoadedLaterKeepsTheRecordsOfTheFile() {
        QFETCH(bool, changedFirst);
        TestEnvironment env;
        env.writeFile(usageFile, R"([{"lastUsedAt": 1, "promptID": "a", "successfulCopyCount": 3}])");
        PromptUsageStore store(env.environment(), nullptr, PromptUsageStore::Loading::later);
        QVERIFY(!store.isLoaded());
        QVERIFY(store.records().isEmpty());
        const LoadedPromptUsage read = PromptUsageStore::read(store.filePath());
        if (changedFirst) {
            store.recordSuccessfulCopy("b", at(0));
            QVERIFY(!store.adopt(read));
        } else {
            QVERIFY(store.adopt(read));
            store.recordSuccessfulCopy("b", at(0));
        }
        store.waitForWrites();
        QCOMPARE(store.records().value("a").successfulCopyCount, 3);
        QCOMPARE(store.records().value("b").successfulCopyCount, 1);
        QCOMPARE(PromptUsageStore(env.environment()).records(), store.records());
    }

    // A fault set for one environment fails the writes of the code given that environment, and no
    // other's.
    void aFaultStaysWithItsEnvironment() {
        TestEnvironment failing;
        TestEnvironment other;
        PromptUsageStore broken(failing.environment());
        PromptUsageStore working(other.environment());
        {
            ScopedWriteFault fault(failing);
            broken.recordSuccessfulCopy("a", at(0));
            working.recordSuccessfulCopy("a", at(0));
            broken.waitForWrites();
            working.waitForWrites();
            QCOMPARE(fault.hits(), 1);
        }
        QVERIFY(broken.records().isEmpty());
        QCOMPARE(working.records().keys(), QList<QString>{"a"});
        broken.recordSuccessfulCopy("a", at(1));
        broken.waitForWrites();
        QCOMPARE(broken.records().keys(), QList<QString>{"a"});
    }

    void missingFolderCannotBeCreated() {
        TestEnvironment env;
        env.writeFile(".orris-hollows", "a file where the folder belongs");
        PromptUsageStore store(env.environment());
        store.recordSuccessfulCopy("a", at(0));
        store.waitForWrites();
        QVERIFY(store.records().isEmpty());
    }

    void unreadableFilesStartEmptyAndAreKeptAside_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not a list") << QByteArray(R"({"promptID": "p"})");
        QTest::newRow("record without a count") << QByteArray(R"([{"lastUsedAt": 1, "promptID": "p"}])");
        QTest::newRow("not JSON") << QByteArray("[{");
        QTest::newRow("empty") << QByteArray();
    }
    void unreadableFilesStartEmptyAndAreKeptAside() {
        QFETCH(QByteArray, content);
        TestEnvironment env;
        env.writeFile(usageFile, content);
        LogCapture log;
        PromptUsageStore store(env.environment());
        QVERIFY(store.records().isEmpty());
        QVERIFY(log.contains("Load prompt usage failed error="));
        QCOMPARE(env.readFile(usageFile), content); // loading touches nothing

        // The next change writes a fresh file and keeps the old one beside it.
        store.recordSuccessfulCopy("q", at(0));
        store.waitForWrites();
        QCOMPARE(store.records().size(), 1);
        const QStringList copies = unreadableCopies(env);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(copies.at(0), QStringLiteral("prompt-usage.json.unreadable-20260115T093000Z"));
        QCOMPARE(env.readFile(".orris-hollows/" + copies.at(0)), content);
        store.recordSuccessfulCopy("q", at(1));
        store.waitForWrites();
        QCOMPARE(unreadableCopies(env).size(), 1);
        QCOMPARE(PromptUsageStore(env.environment()).records().value("q").successfulCopyCount, 2);
    }

    // What is not a regular file is not ours to move aside or replace: it stays as it is, with
    // nothing beside it, and the usage is counted in memory for the session.
    void specialFilesAreRefusedAndUsageLivesInMemory_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<mode_t>("type");
        QTest::newRow("fifo") << "fifo" << mode_t(S_IFIFO);
        QTest::newRow("directory") << "directory" << mode_t(S_IFDIR);
        QTest::newRow("socket") << "socket" << mode_t(S_IFSOCK);
        QTest::newRow("device") << "device" << mode_t(S_IFCHR);
    }
    void specialFilesAreRefusedAndUsageLivesInMemory() {
        QFETCH(QString, kind);
        QFETCH(mode_t, type);
        TestEnvironment env;
        QVERIFY(QDir().mkpath(env.dataDirectory()));
        const QString path = QDir(env.home()).filePath(usageFile);
        if (!makeSpecialFile(path, kind)) {
            QVERIFY2(kind == "device", "could not make the special file");
            QSKIP("making a device needs root");
        }
        LogCapture log;
        PromptUsageStore store(env.environment());
        QVERIFY(store.refusesFile());
        QVERIFY(store.records().isEmpty());
        QVERIFY(log.contains("Refuse prompt usage file: not a regular file file="));

        QSignalSpy changed(&store, &PromptUsageStore::recordsChanged);
        store.recordSuccessfulCopy("q", at(0));
        store.recordSuccessfulCopy("q", at(1));
        store.recordSuccessfulCopy("r", at(2));
        store.remove("r");
        QCOMPARE(store.records().value("q"), (PromptUsageRecord{"q", at(1), 2}));
        QCOMPARE(store.records().size(), 1);
        QCOMPARE(changed.count(), 4);
        QVERIFY(!store.isWriting());
        QVERIFY(clearAndWait(store));
        QVERIFY(store.records().isEmpty());

        QCOMPARE(fileTypeOf(path), type);
        QCOMPARE(entriesOf(env.dataDirectory()), QStringList{"prompt-usage.json"});
        QVERIFY(!log.contains("Save prompt usage failed"));
    }

    // A link to a file that holds no usage records, made before the start or while the app runs:
    // that file is neither read nor replaced nor moved aside, byte for byte, the link stays, the
    // store says so once, and the usage goes on in memory.
    void aLinkToAFileOfSomethingElseIsRefused_data() {
        QTest::addColumn<bool>("atStart");
        QTest::addColumn<QByteArray>("content");
        for (const auto& [name, content] : foreignFiles()) {
            QTest::addRow("%s at start", qPrintable(name)) << true << content;
            QTest::addRow("%s while running", qPrintable(name)) << false << content;
        }
    }
    void aLinkToAFileOfSomethingElseIsRefused() {
        QFETCH(bool, atStart);
        QFETCH(QByteArray, content);
        TestEnvironment env;
        const QString path = QDir(env.home()).filePath(usageFile);
        const QString theirs = env.writeFile(QStringLiteral("theirs"), content);
        if (atStart) {
            QVERIFY(QDir().mkpath(env.dataDirectory()) && QFile::link(theirs, path));
        } else {
            env.writeFile(usageFile, R"([{"lastUsedAt": 1, "promptID": "p", "successfulCopyCount": 4}])");
        }
        LogCapture log;
        PromptUsageStore store(env.environment());
        QSignalSpy refused(&store, &PromptUsageStore::fileRefused);
        QCOMPARE(store.refusesFile(), atStart);
        QCOMPARE(store.refusesForeignFile(), atStart);
        if (!atStart) {
            QVERIFY(linkInPlace(theirs, path));
        }
        store.recordSuccessfulCopy("q", at(0));
        store.waitForWrites();
        store.recordSuccessfulCopy("q", at(1));
        store.waitForWrites();
        QVERIFY(store.refusesFile());
        QVERIFY(store.refusesForeignFile());
        QCOMPARE(refused.count(), atStart ? 0 : 1);
        QCOMPARE(store.records().value("q"), (PromptUsageRecord{"q", at(1), 2}));
        QCOMPARE(store.records().value("p").successfulCopyCount, atStart ? 0 : 4);
        QVERIFY(clearAndWait(store));
        QVERIFY(store.records().isEmpty());

        QCOMPARE(env.readFile(QStringLiteral("theirs")), content);
        QCOMPARE(fileTypeOf(path), mode_t(S_IFLNK));
        QCOMPARE(QFile::symLinkTarget(path), theirs);
        QCOMPARE(entriesOf(env.dataDirectory()), QStringList{"prompt-usage.json"});
        QCOMPARE(log.lines().filter("Refuse prompt usage file: a link to a file that holds no usage records").size(),
                 1);
        QVERIFY(!log.contains("Save prompt usage failed"));
    }

    // A link to the usage file itself (a dotfiles folder), or to an empty file, is read and
    // written through; the link stays.
    void aLinkToItsOwnFileIsWrittenThrough_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<qint64>("count");
        QTest::newRow("empty") << QByteArray() << qint64(1);
        QTest::newRow("no records") << QByteArray("[\n\n]") << qint64(1);
        QTest::newRow("records") << PromptUsageStore::encode({{"q", PromptUsageRecord{"q", at(-5), 6}}}) << qint64(7);
    }
    void aLinkToItsOwnFileIsWrittenThrough() {
        QFETCH(QByteArray, content);
        QFETCH(qint64, count);
        TestEnvironment env;
        const QString path = QDir(env.home()).filePath(usageFile);
        const QString own = env.writeFile(QStringLiteral("dotfiles/prompt-usage.json"), content);
        QVERIFY(QDir().mkpath(env.dataDirectory()) && QFile::link(own, path));
        PromptUsageStore store(env.environment());
        QVERIFY(!store.refusesFile());
        store.recordSuccessfulCopy("q", at(0));
        store.waitForWrites();
        QVERIFY(!store.refusesFile());
        QCOMPARE(fileTypeOf(path), mode_t(S_IFLNK));
        QCOMPARE(PromptUsageStore::decode(env.readFile(QStringLiteral("dotfiles/prompt-usage.json")))->value("q"),
                 (PromptUsageRecord{"q", at(0), count}));
    }
};

QTEST_GUILESS_MAIN(PromptUsageStoreTest)
#include "tst_promptusagestore.moc"
