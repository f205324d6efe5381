/*
 * Tests a workspace deletion that is killed part way through, by running the test binary again as
 * a child process. When the step variable is set, main runs deleteAndDie instead of the tests.
 * That function loads the home and deletes one workspace, then ends the process with _exit at the
 * named step, through the write-fault hook or the removal callback. The parent seeds two
 * workspaces and bindings that name them, starts the child, then performs the next start: startup
 * recovery, a load and dropBindingsOfMissingWorkspaces. It then checks the files and bindings that
 * are left. The three environment variables are the only data passed from parent to child.
 */
#include "FileInspection.h"
#include "model/UtcTime.h"
#include "PromptStoreFileHarness.h"
#include "TestEnvironment.h"

#include "config/StartupFileRecovery.h"
#include "context/ContextBindingStore.h"
#include "model/environment/Clock.h"
#include "store/PromptStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTimeZone>

#include <unistd.h>

// A deletion killed at each of its steps: after the next start, which recovers the data folder,
// loads the library and drops the bindings of missing workspaces, no binding names a workspace
// that no file holds, the other workspace keeps its bindings, and a file that was put back keeps
// its bindings under its whole id, however long.
namespace {

// The step, home path and workspace id reach the child only through these variables. The presence
// of the step variable alone makes main run the child path.
const char* const stepVariable = "ORRIS_DELETION_CRASH_STEP";
const char* const homeVariable = "ORRIS_DELETION_CRASH_HOME";
const char* const idVariable = "ORRIS_DELETION_CRASH_ID";

// Builds an environment from nothing but a home path: in-memory defaults, the system clock and
// English as the only preferred language. This is what the child process needs to build a store.
AppEnvironment environmentFor(const QString& home) {
    AppEnvironment environment;
    environment.homePath = home;
    environment.defaults = std::make_shared<MemoryUserDefaults>();
    environment.clock = std::make_shared<SystemClock>();
    environment.preferredLanguages = [] { return QStringList{QStringLiteral("en")}; };
    return environment;
}

// Returns once the reload's future is finished. Processing events in 50 ms slices meanwhile lets
// the work that comes back to this thread run instead of blocking it.
void loadAndWait(PromptStore& store) {
    const QFuture<void> loaded = store.reloadAndWait();
    while (!loaded.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

// The child: loads the home and deletes the workspace, ending the process at the step named.
int deleteAndDie() {
    // The steps come from the data rows: "isolated", "removed", "agent", "legacy" and "none".
    // "none" matches no branch below, so the deletion runs to its end.
    const QByteArray step = qgetenv(stepVariable);
    const auto english = [] { return AppLanguage::english; };
    // _exit ends the process at once, without destructors or further writes, the way a crash
    // would. Its status 0 is the same one a completed deletion returns, so the parent tells the
    // cases apart only by what is on disk.
    const auto die = [] { ::_exit(0); };
    AppEnvironment environment = environmentFor(qEnvironmentVariable(homeVariable));
    // The hook is asked about each path that is written, and returning nullopt lets the write go
    // ahead. The child dies when the write of the agent or the legacy bindings file reaches the
    // hook, depending on the step.
    environment.writeFaults.failure = [step, die](const QString& path) -> std::optional<AppError> {
        if ((step == "agent" && path.endsWith(ContextBindingStore::agentBindingsFileName)) ||
            (step == "legacy" && path.endsWith(ContextBindingStore::legacyBindingsFileName))) {
            die();
        }
        return std::nullopt;
    };
    PromptStore::Services services;
    // The removal callback receives the path of the file that was set aside. Dying before the
    // unlink leaves that file in place, dying after it leaves the file gone, and otherwise an
    // empty Status is returned.
    services.persistence = std::make_shared<PromptPersistenceService>(
        environment, english, [step, die](const QString& isolated) -> Status {
            if (step == "isolated") {
                die();
            }
            ::unlink(QFile::encodeName(isolated).constData());
            if (step == "removed") {
                die();
            }
            return {};
        });
    // With false the store does not start loading by itself, so loadAndWait starts the first load.
    PromptStore store(environment, english, false, services);
    loadAndWait(store);
    const WorkspaceBatchDeletionResult result = store.deleteWorkspaces({qEnvironmentVariable(idVariable)}, {});
    // Status 3 marks a deletion that finished without exactly one success; the parent only accepts
    // status 0.
    return result.successCount() == 1 ? 0 : 3;
}

} // namespace

class DeletionCrashTest : public QObject {
    Q_OBJECT
private slots:
    void noBindingNamesAMissingWorkspaceAfterTheNextStart_data() {
        QTest::addColumn<QByteArray>("step");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("filePutBack");
        // 5 characters of "long-" plus 200 of 'x' give 205.
        const QString longID = QStringLiteral("long-") + QString(200, u'x'); // 205 bytes: over the isolated name's room
        for (const QString& id : {QStringLiteral("doomed"), longID}) {
            // The size test only names the rows: 205 is over 100, so that id gives "long id" and
            // "doomed" gives "short id".
            const QByteArray kind = id.size() > 100 ? "long id" : "short id";
            // Only a kill after the file is set aside and before it is removed leaves something
            // for recovery to put back, so only this row expects the file to exist again.
            QTest::newRow(kind + ", killed once the file is set aside") << QByteArray("isolated") << id << true;
            QTest::newRow(kind + ", killed once the file is removed") << QByteArray("removed") << id << false;
            QTest::newRow(kind + ", killed before the agent bindings are saved") << QByteArray("agent") << id << false;
            QTest::newRow(kind + ", killed before the legacy bindings are saved")
                << QByteArray("legacy") << id << false;
            QTest::newRow(kind + ", not killed") << QByteArray("none") << id << false;
        }
    }
    void noBindingNamesAMissingWorkspaceAfterTheNextStart() {
        QFETCH(QByteArray, step);
        QFETCH(QString, id);
        QFETCH(bool, filePutBack);
        TestEnvironment env;
        const QString workspaces = env.dataDirectory() + QStringLiteral("/workspaces");
        const QByteArray yaml = "workspace:\n  name: W\nprompts:\n  - id: p\n    title: P\n    text: T\n";
        // Both workspaces get the same content. Only their file names, and so their ids, differ.
        env.writeFile(".orris-hollows/workspaces/" + id + ".yaml", yaml);
        env.writeFile(".orris-hollows/workspaces/keep.yaml", yaml);
        {
            // The block ends this store before the child starts, so the child and the later checks
            // see the bindings only through the files.
            ContextBindingStore bindings(env.environment());
            // The doomed id ends up named three times: by this Cursor binding, by the terminal's
            // last selection and by the legacy binding L1. "keep" is named twice: by the Code
            // binding and by L2. These are the counts 3 and 2 checked at the end.
            QVERIFY(bindings.addAgentWorkspaceBinding(AgentType::cursor, "Cursor", std::nullopt, id, true));
            QVERIFY(bindings.addAgentWorkspaceBinding(AgentType::vscode, "Code", std::nullopt, "keep", true));
            QVERIFY(bindings.setLastSelectedWorkspaceID(id, PromptStoreFileHarness::contextFor(AgentType::terminal)));
            // Both legacy bindings share one fixed instant in UTC, so nothing in them depends on
            // the current time.
            const QDateTime at = QDateTime::fromSecsSinceEpoch(1700000000, UtcTime::zone());
            env.writeFile(
                ".orris-hollows/" + ContextBindingStore::legacyBindingsFileName,
                ContextBindingStore::encodeLegacyBindings({{"L1", "Notes", std::nullopt, "plan", id, at},
                                                           {"L2", "Notes", std::nullopt, "keep", "keep", at}}));
        }

        QProcess child;
        QProcessEnvironment childEnvironment = QProcessEnvironment::systemEnvironment();
        childEnvironment.insert(stepVariable, QString::fromLatin1(step));
        childEnvironment.insert(homeVariable, env.home());
        childEnvironment.insert(idVariable, id);
        child.setProcessEnvironment(childEnvironment);
        // Starts this same executable with no arguments. The step variable in its environment
        // sends main to deleteAndDie.
        child.start(QCoreApplication::applicationFilePath(), {});
        // Gives the child up to 120 000 ms.
        QVERIFY(child.waitForFinished(120'000));
        // 0 is the status both for a kill at a step and for a deletion that succeeded once.
        QCOMPARE(child.exitCode(), 0);

        // The next start, as the app makes it.
        StartupFileRecovery::run(env.environment());
        {
            PromptStore store(
                env.environment(), [] { return AppLanguage::english; }, false);
            loadAndWait(store);
            store.dropBindingsOfMissingWorkspaces();
        }

        // Only the "isolated" row expects the doomed file back; every other row expects it gone.
        QCOMPARE(QFile::exists(workspaces + "/" + id + ".yaml"), filePutBack);
        // Nothing set aside is left behind, no folder of a long id's isolation either.
        QStringList expected{QStringLiteral("keep.yaml")};
        if (filePutBack) {
            expected.prepend(id + ".yaml");
        }
        expected.sort();
        // entriesOf must list exactly these names, so any leftover file or folder in the
        // workspaces folder fails the test.
        QCOMPARE(entriesOf(workspaces), expected);
        const ContextBindingStore bindings(env.environment());
        // A workspace counts as present only if its file is on disk now, after recovery and the
        // drop.
        const auto present = [&](const QString& workspaceID) {
            return QFile::exists(workspaces + "/" + workspaceID + ".yaml");
        };
        QStringList named;
        for (const AgentWorkspaceBinding& binding : bindings.agentWorkspaceBindings()) {
            named.append(binding.workspaceID);
        }
        for (const ContextBinding& binding : bindings.bindings()) {
            named.append(binding.workspaceID);
        }
        const QString lastSelected =
            bindings.lastSelectedWorkspaceID(PromptStoreFileHarness::contextFor(AgentType::terminal))
                .value_or(QString());
        // An empty value means no selection, so it is not checked as a missing workspace.
        if (!lastSelected.isEmpty()) {
            named.append(lastSelected);
        }
        for (const QString& workspaceID : std::as_const(named)) {
            // left(20) keeps the message short for the 205-character id.
            QVERIFY2(present(workspaceID), qPrintable("a binding names a missing workspace: " + workspaceID.left(20)));
        }
        // The last selection named the doomed id, not "keep", so the only names of "keep" are the
        // Code binding and L2.
        QCOMPARE(named.count("keep"), 2);
        // Put back under its whole id, with everything that named it.
        QCOMPARE(named.count(id), filePutBack ? 3 : 0);
    }

    // Only a load that read every file decides that a workspace is gone; the drop is logged.
    void onlyACleanLoadDropsBindings() {
        // broken.yaml holds a byte that is not valid UTF-8, so loading the folder reports an
        // issue. While that is so, the binding to "gone" must stay, even though no file holds that
        // id.
        TestEnvironment env;
        env.writeFile(".orris-hollows/workspaces/keep.yaml", "workspace:\n  name: Keep\nprompts: []\n");
        env.writeFile(".orris-hollows/workspaces/broken.yaml", "workspace:\n  name: \xff\n");
        {
            ContextBindingStore bindings(env.environment());
            QVERIFY(bindings.addAgentWorkspaceBinding(AgentType::cursor, "Cursor", std::nullopt, "gone", true));
            QVERIFY(bindings.addAgentWorkspaceBinding(AgentType::vscode, "Code", std::nullopt, "keep", true));
        }
        // Each call builds a new store, loads it and returns how many bindings the drop removed.
        const auto dropOnce = [&env] {
            PromptStore store(
                env.environment(), [] { return AppLanguage::english; }, false);
            loadAndWait(store);
            return store.dropBindingsOfMissingWorkspaces();
        };
        QCOMPARE(dropOnce(), 0);
        QCOMPARE(ContextBindingStore(env.environment()).agentWorkspaceBindings().size(), 2);

        // Without the broken file the load is clean, so the drop removes exactly the one binding
        // that names "gone".
        QVERIFY(QFile::remove(env.dataDirectory() + "/workspaces/broken.yaml"));
        // The log line checked below has to be written after this point, during the second drop.
        LogCapture log;
        QCOMPARE(dropOnce(), 1);
        QVERIFY(
            log.contains("Removed bindings of missing workspaces agentBindings=1 lastSelections=0 legacyBindings=0"));
        const QList<AgentWorkspaceBinding> left = ContextBindingStore(env.environment()).agentWorkspaceBindings();
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().workspaceID, QStringLiteral("keep"));
    }
};

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    // The test process has no step variable set, so it runs the test class; the child sees the
    // variable and deletes instead.
    if (qEnvironmentVariableIsSet(stepVariable)) {
        return deleteAndDie();
    }
    DeletionCrashTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_deletioncrash.moc"
