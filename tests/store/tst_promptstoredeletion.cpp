/*
 * Drives PromptStore::deleteWorkspaces against real files in a PromptStoreFileHarness home and
 * checks what each batch leaves on disk and in memory: workspace files, both binding files, prompt
 * usage, the last edited selection, the status and the error text. Several tests rebuild the
 * harness with a FinalRemoval hook, which is handed each file after it was moved aside under
 * isolatedFilePrefix, so a removal can be made to fail or to kill the process at that point. Each
 * batch comes back as a WorkspaceBatchDeletionResult whose entries are sorted by name, then by id,
 * whatever order the ids were passed in.
 */
#include "PromptFixtures.h"
#include "PromptStoreFileHarness.h"

#include "config/PromptConfigLoader.h"
#include "config/StartupFileRecovery.h"
#include "context/ContextBindingStore.h"
#include "store/PromptUsageStore.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Agent bindings file, relative to the test home; the unreadable-bindings test writes damaged
// bytes here and checks they survive byte for byte.
const QString agentFile = QStringLiteral(".orris-hollows/agent-workspace-bindings.json");
// Older bindings file filled with entries built by legacyJson; a deletion must drop the entries of
// deleted workspaces from it too.
const QString legacyFile = QStringLiteral(".orris-hollows/context-bindings.json");

// Expected messages are compared in English, so every lookup uses that language.
QString english(const QString& key) {
    return L10n::string(key, AppLanguage::english);
}

// Builds one legacy binding entry as a JSON object; only id, windowKeyword and workspaceID vary,
// so a test can tie each entry to a workspace and see which ones survive.
QByteArray legacyJson(const QString& id, const QString& keyword, const QString& workspace) {
    return QStringLiteral(R"({"id":"%1","appName":"Notes","windowKeyword":"%2","workspaceID":"%3",)"
                          R"("createdAt":"2024-01-01T00:00:00Z"})")
        .arg(id, keyword, workspace)
        .toUtf8();
}

// Removes isolated files for good, except those of the workspaces named, which fail with EIO.
PromptPersistenceService::FinalRemoval failingRemovalFor(const QStringList& workspaceIDs) {
    return [workspaceIDs](const QString& path) -> Status {
        for (const QString& id : workspaceIDs) {
            // The trailing "-" keeps id "b" from matching a workspace "bx" as well: a name built
            // from prefix + "bx-" does not start with prefix + "b-".
            if (QFileInfo(path).fileName().startsWith(PromptPersistenceService::isolatedFilePrefix + id + "-")) {
                return AppError::posix(EIO);
            }
        }
        // Every other isolated file is really unlinked, so a deletion that succeeds leaves nothing
        // for isolatedLeftovers to find; errno is read right after the failed call.
        if (::unlink(QFile::encodeName(path).constData()) != 0) {
            return AppError::posix(errno);
        }
        return {};
    };
}

// Keeps the batch's order, so a comparison checks the sorting as well as the set of names.
QStringList names(const QList<WorkspaceDeletionResult>& results) {
    QStringList list;
    for (const WorkspaceDeletionResult& result : results) {
        list.append(result.name);
    }
    return list;
}

// Lists files in the workspaces folder whose names start with isolatedFilePrefix; QDir::Hidden is
// set so a name beginning with a dot is listed too. An empty list means no file was left aside
// after the batch.
QStringList isolatedLeftovers(const PromptStoreFileHarness& h) {
    return QDir(QDir(h.env.home()).filePath(".orris-hollows/workspaces"))
        .entryList({PromptPersistenceService::isolatedFilePrefix + "*"}, QDir::Files | QDir::Hidden);
}

} // namespace

class PromptStoreDeletionTest : public QObject {
    Q_OBJECT

private slots:
    // Five ids in scrambled order: a and c succeed, b fails when its isolated file cannot be
    // removed, the global pseudo-workspace is read-only and nope does not exist. The failed one
    // must be rolled back in every store it touched, while the two others are gone everywhere.
    void aFailedDeletionIsUndoneEverywhereAndTheOthersGo() {
        PromptStoreFileHarness h;
        h.env.writeFile(".orris-hollows/global.yaml", "prompts:\n  - id: \"g1\"\n    title: \"G\"\n    text: \"T\"\n");
        h.writeWorkspaceFile("a", "Charlie", {"a1", "a2"});
        h.writeWorkspaceFile("b", "Alpha", {"b1"});
        h.writeWorkspaceFile("c", "Bravo", {"c1"});
        // Legacy entries L1 and L2 point at b and a, so after the batch only L1 should remain.
        h.env.writeFile(legacyFile,
                        "[" + legacyJson("L1", "roadmap", "b") + "," + legacyJson("L2", "notes", "a") + "]");
        // Removal of b's isolated file fails with EIO; every other removal goes through.
        h.rebuild(failingRemovalFor({"b"}));
        h.loadHome();
        QCOMPARE(h.store->workspaces().size(), 3);
        // Six agent bindings, two per workspace; only the pair for b should be left.
        for (const QString id : {"a", "b", "c"}) {
            QVERIFY(h.store->bindAgent(AgentType::cursor, id, false));
            QVERIFY(h.store->bindAgent(AgentType::terminal, id, false));
        }
        for (const QString id : {"a1", "a2", "b1", "c1", "g1"}) {
            h.store->usageStore().recordSuccessfulCopy(id, QDateTime::currentDateTimeUtc());
        }
        // The selection is on b, the workspace that will fail, so the rollback must keep it.
        h.store->setLastEditedWorkspaceID(QString("b"));
        // Bytes before the batch, compared after the rollback to prove the file came back
        // unchanged.
        const QByteArray bFile = h.env.readFile(".orris-hollows/workspaces/b.yaml");
        LogCapture log;

        const WorkspaceBatchDeletionResult batch =
            h.store->deleteWorkspaces({"c", "b", "a", "nope", PromptStore::globalWorkspaceID});

        // Sorted by name: Alpha (b), Bravo (c), Charlie (a), Global Prompts, then nope, whose name
        // falls back to its id because no workspace carries it.
        QCOMPARE(names(batch.results), (QStringList{"Alpha", "Bravo", "Charlie", "Global Prompts", "nope"}));
        // Two successes (a and c) against three failures (b, global and nope).
        QCOMPARE(batch.successCount(), 2);
        QCOMPARE(batch.failureCount(), 3);
        const QString ioError = QString::fromLocal8Bit(strerror(EIO));
        QCOMPARE(batch.results.at(0), (WorkspaceDeletionResult{"b", "Alpha", false, false, ioError}));
        QCOMPARE(batch.results.at(1),
                 (WorkspaceDeletionResult{"c", "Bravo", true, false, english("workspace.manager.deleted.directly")}));
        QCOMPARE(batch.results.at(3).message, english("workspace.manager.readonly.global"));
        QCOMPARE(batch.results.at(4).message, english("error.workspace.not.found"));
        // The error joins each failure as name, colon and message, separated by commas, in the
        // same order as the results.
        QCOMPARE(h.store->lastErrorMessage(),
                 std::optional<QString>("Alpha: " + ioError +
                                        ", Global Prompts: " + english("workspace.manager.readonly.global") +
                                        ", nope: " + english("error.workspace.not.found")));
        QCOMPARE(h.store->statusMessage(),
                 L10n::string("workspace.manager.delete.result", AppLanguage::english, QString("2"), QString("3")));

        // The failed one: file, list entry, selection and both binding files as they were.
        QCOMPARE(PromptFixtures::ids(h.store->workspaces()), QStringList{"b"});
        QCOMPARE(h.env.readFile(".orris-hollows/workspaces/b.yaml"), bFile);
        QCOMPARE(h.store->lastEditedWorkspaceID(), std::optional<QString>("b"));
        QVERIFY(!QFile::exists(h.workspaceFile("a")));
        QVERIFY(!QFile::exists(h.workspaceFile("c")));
        QVERIFY(isolatedLeftovers(h).isEmpty());
        ContextBindingStore onDisk(h.env.environment());
        QStringList boundWorkspaces;
        for (const AgentWorkspaceBinding& binding : onDisk.agentWorkspaceBindings()) {
            boundWorkspaces.append(binding.workspaceID);
        }
        // Of the six agent bindings, only b's cursor and terminal entries remain on disk.
        QCOMPARE(boundWorkspaces, (QStringList{"b", "b"}));
        QCOMPARE(onDisk.bindings().size(), 1);
        QCOMPARE(onDisk.bindings().first().workspaceID, QString("b"));

        // The usage of the deleted workspaces' prompts is gone, on disk too.
        h.store->usageStore().waitForWrites();
        PromptUsageStore usage(h.env.environment());
        QStringList used = usage.records().keys();
        used.sort();
        // a1, a2 and c1 belonged to deleted workspaces; b1 from the rolled-back one and g1 from
        // the global prompts stay.
        QCOMPARE(used, (QStringList{"b1", "g1"}));

        QVERIFY(log.contains("Delete workspace failed workspaceID=b file=workspaces/b.yaml "
                             "error=PosixError domain=posix code=5"));

        // What the files hold now is what the store shows.
        h.loadHome();
        QCOMPARE(PromptFixtures::ids(h.store->workspaces()), QStringList{"b"});
    }

    // Ties on name fall back to the id: x and y, both named Same, come out x before y, whatever
    // order they were passed in.
    void resultsAreSortedByNameThenID() {
        PromptStoreFileHarness h;
        h.writeWorkspaceFile("a", "B", {"p1"});
        h.writeWorkspaceFile("b", "A", {"p2"});
        h.writeWorkspaceFile("y", "Same", {"p3"});
        h.writeWorkspaceFile("x", "Same", {"p4"});
        h.writeWorkspaceFile("z", "\U0001F600 emoji", {"p5"});
        h.writeWorkspaceFile("w", "\uFF21 wide", {"p6"});
        h.loadHome();
        const WorkspaceBatchDeletionResult batch = h.store->deleteWorkspaces({"a", "b", "x", "y", "z", "w"});
        QStringList order;
        for (const WorkspaceDeletionResult& result : batch.results) {
            order.append(result.id);
        }
        // Code-point order puts U+FF21 before U+1F600, which UTF-16 order would not.
        QCOMPARE(order, (QStringList{"b", "a", "x", "y", "w", "z"}));
        QCOMPARE(batch.successCount(), 6);
        QCOMPARE(h.store->lastErrorMessage(), std::nullopt);
        QVERIFY(h.store->workspaces().isEmpty());
    }

    // A workspace whose file differs from the version the store loaded is refused and its file
    // left alone, while the other workspace in the same batch is still deleted.
    void aFileChangedSinceItWasLoadedIsNotDeleted() {
        PromptStoreFileHarness h;
        h.writeWorkspaceFile("a", "A", {"p1"});
        h.writeWorkspaceFile("b", "B", {"p2"});
        h.loadHome();
        // Someone adds a prompt to a.yaml after the store read it.
        const QByteArray edited = h.env.readFile(".orris-hollows/workspaces/a.yaml") +
                                  "  - id: \"theirs\"\n    title: \"Theirs\"\n    text: \"Kept\"\n";
        h.env.writeFile(".orris-hollows/workspaces/a.yaml", edited);

        const WorkspaceBatchDeletionResult batch = h.store->deleteWorkspaces({"a", "b"});
        QCOMPARE(batch.successCount(), 1);
        QCOMPARE(batch.results.at(0).id, QString("a"));
        QVERIFY(!batch.results.at(0).succeeded);
        QCOMPARE(batch.results.at(0).message,
                 QString("The file a.yaml changed on disk since it was loaded, so the workspace was kept. "
                         "Reload and try again."));
        // The outside edit survives byte for byte, so no isolated copy replaced it.
        QCOMPARE(h.env.readFile(".orris-hollows/workspaces/a.yaml"), edited);
        QCOMPARE(PromptFixtures::ids(h.store->workspaces()), QStringList{"a"});
        QVERIFY(!QFile::exists(h.workspaceFile("b")));
        QVERIFY(isolatedLeftovers(h).isEmpty());
    }

    // An empty list still finishes the batch: one contentChanged emission, a status reporting zero
    // of each, no error, and nothing removed.
    void anEmptySelectionReportsZeroAndZero() {
        PromptStoreFileHarness h;
        h.writeWorkspaceFile("a", "A", {"p1"});
        h.loadHome();
        h.store->setLastEditedWorkspaceID(QString("a"));
        QSignalSpy changed(h.store.get(), &PromptStore::contentChanged);
        const WorkspaceBatchDeletionResult batch = h.store->deleteWorkspaces({});
        QVERIFY(batch.results.isEmpty());
        QCOMPARE(h.store->lastErrorMessage(), std::nullopt);
        QCOMPARE(h.store->statusMessage(), QString("0 deleted, 0 failed"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(h.store->workspaces().size(), 1);
    }

    void readOnlyWorkspacesAreRefused() {
        // The samples: the global pseudo-workspace and the sample workspace are samples.
        PromptStoreFileHarness h;
        h.loadHome();
        // A home with no files shows transient samples, so the first listed workspace is the
        // sample one.
        QVERIFY(h.store->showsTransientSamples());
        const QString sampleID = h.store->workspaces().first().id;
        WorkspaceBatchDeletionResult batch = h.store->deleteWorkspaces({sampleID, PromptStore::globalWorkspaceID});
        QCOMPARE(batch.failureCount(), 2);
        for (const WorkspaceDeletionResult& result : batch.results) {
            // Both refusals carry the sample message, the global pseudo-workspace included, while
            // samples are shown.
            QCOMPARE(result.message, english("workspace.manager.readonly.sample"));
        }
        // Sorted first, the global entry is named after the localized sample global prompts
        // string.
        QCOMPARE(batch.results.first().name, english("sample.global.prompts"));
        QCOMPARE(h.store->workspaces().size(), 1);

        // Without global prompts the pseudo-workspace is not there at all.
        PromptStoreFileHarness empty;
        empty.writeWorkspaceFile("a", "A", {"p1"});
        empty.loadHome();
        batch = empty.store->deleteWorkspaces({PromptStore::globalWorkspaceID});
        // With no workspace of that id, the result's name falls back to the id itself.
        QCOMPARE(batch.results.first().name, PromptStore::globalWorkspaceID);
        QCOMPARE(batch.results.first().message, english("error.workspace.not.found"));
    }

    // A deletion killed while its file is aside, even one with a long id: the next start puts the
    // file back under its id, and its bindings are still there.
    void aDeletionKilledMidwayComesBackWithItsIDAndBindings() {
        PromptStoreFileHarness h;
        const QString longID = QString(150, u'w');
        h.writeWorkspaceFile(longID, "Long", {"p1"});
        // The removal hook kills the process, so the deletion stops after its file was moved aside
        // and before it was removed.
        h.rebuild([](const QString&) -> Status {
            ::raise(SIGKILL);
            return {};
        });
        h.loadHome();
        QVERIFY(h.store->bindAgent(AgentType::cursor, longID, true));
        const QByteArray file = h.env.readFile(".orris-hollows/workspaces/" + longID + ".yaml");

        // The deletion runs in a forked child, so the kill ends only the child, and the parent
        // then checks what the files hold.
        const pid_t child = ::fork();
        if (child == 0) {
            h.store->deleteWorkspaces({longID});
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // The child must have died by the signal; a normal exit would mean the hook was never
        // reached.
        QVERIFY(WIFSIGNALED(status));

        // Startup recovery finds exactly one file aside and restores it with its original bytes.
        QCOMPARE(StartupFileRecovery::run(h.env.environment()).restoredWorkspaceFiles, 1);
        QCOMPARE(h.env.readFile(".orris-hollows/workspaces/" + longID + ".yaml"), file);
        ContextBindingStore onDisk(h.env.environment());
        // The binding made before the kill is still on disk and names the long id.
        QCOMPARE(onDisk.agentWorkspaceBindings().size(), 1);
        QCOMPARE(onDisk.agentWorkspaceBindings().first().workspaceID, longID);
    }

    // A bindings file that cannot be parsed stops the deletion before the workspace file is moved:
    // the error names that file, and the damaged bytes, the workspace file, the list entry and the
    // prompt's usage all stay.
    void anUnreadableBindingsFileStopsTheDeletionAndIsNotOverwritten() {
        PromptStoreFileHarness h;
        h.writeWorkspaceFile("a", "A", {"p1"});
        const QByteArray damaged = "{\"bindings\": [ this is not JSON";
        h.env.writeFile(agentFile, damaged);
        // The store is rebuilt after the damaged file is written, so it meets those bytes.
        h.rebuild();
        h.loadHome();
        const QByteArray aFile = h.env.readFile(".orris-hollows/workspaces/a.yaml");
        h.store->usageStore().recordSuccessfulCopy("p1", QDateTime::currentDateTimeUtc());

        const WorkspaceBatchDeletionResult batch = h.store->deleteWorkspaces({"a"});
        QCOMPARE(batch.failureCount(), 1);
        QVERIFY(batch.results.first().message.contains(h.store->bindingStore().agentBindingsFilePath()));
        QCOMPARE(h.env.readFile(agentFile), damaged);
        QCOMPARE(h.env.readFile(".orris-hollows/workspaces/a.yaml"), aFile);
        QVERIFY(isolatedLeftovers(h).isEmpty());
        QCOMPARE(PromptFixtures::ids(h.store->workspaces()), QStringList{"a"});
        QVERIFY(h.store->usageStore().records().contains("p1"));
    }

    // A workspace whose file lies outside the workspaces folder cannot be moved aside, so its
    // deletion fails and its binding stays beside the other one.
    void aFileThatCannotBeMovedAsideStaysWithItsBindings() {
        PromptStoreFileHarness h;
        h.writeWorkspaceFile("a", "A", {"p1"});
        h.loadHome();
        QVERIFY(h.store->bindAgent(AgentType::cursor, "a", true));
        // Binding an id the store does not list still succeeds here, leaving two entries in the
        // agent file.
        QVERIFY(h.store->bindAgent(AgentType::cursor, "elsewhere", false));
        const QByteArray bindings = h.env.readFile(agentFile);
        // A user workspace whose file lies outside the workspaces folder is never moved.
        PromptWorkspace elsewhere = PromptFixtures::workspace("elsewhere", {PromptFixtures::prompt("e1")});
        elsewhere.fileURL = QDir(h.env.home()).filePath("Documents/elsewhere.yaml");
        h.env.writeFile("Documents/elsewhere.yaml", "workspace:\n  name: \"E\"\n");

        // The second argument passes the elsewhere record along with its id, since the loaded
        // store does not list it.
        const WorkspaceBatchDeletionResult batch = h.store->deleteWorkspaces({"elsewhere"}, {elsewhere});
        QCOMPARE(batch.failureCount(), 1);
        QCOMPARE(batch.results.first().name, elsewhere.name);
        QVERIFY(QFile::exists(*elsewhere.fileURL));
        // The agent file keeps its bytes, so the bindings of the refused workspace were not
        // rewritten.
        QCOMPARE(h.env.readFile(agentFile), bindings);
        QCOMPARE(h.store->bindingStore().agentWorkspaceBindings().size(), 2);
    }

    // A workspace whose file was already removed still counts as deleted: it leaves the list, its
    // binding and the selection go, and no error is set.
    void aWorkspaceWhoseFileIsGoneIsStillDeleted() {
        PromptStoreFileHarness h;
        h.writeWorkspaceFile("a", "A", {"p1"});
        h.writeWorkspaceFile("b", "B", {"p2"});
        h.loadHome();
        QVERIFY(h.store->bindAgent(AgentType::cursor, "a", true));
        h.store->setLastEditedWorkspaceID(QString("a"));
        QVERIFY(QFile::remove(h.workspaceFile("a")));

        const WorkspaceBatchDeletionResult batch = h.store->deleteWorkspaces({"a"});
        QCOMPARE(batch.successCount(), 1);
        QCOMPARE(PromptFixtures::ids(h.store->workspaces()), QStringList{"b"});
        QVERIFY(h.store->bindingStore().agentWorkspaceBindings().isEmpty());
        // Cleared because it named the deleted workspace; another selection would have stayed.
        QCOMPARE(h.store->lastEditedWorkspaceID(), std::nullopt);
        QCOMPARE(h.store->lastErrorMessage(), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(PromptStoreDeletionTest)
#include "tst_promptstoredeletion.moc"
