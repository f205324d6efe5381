/*
 * Tests how the prompt store handles agent-to-workspace bindings: reading the bindings file during
 * a reload, creating and deleting bindings, and refusing changes when a write fails or the file
 * cannot be read. Each test builds a PromptStoreFileHarness, writes files into its home, and
 * drives the store through its loader. It then compares the store's in-memory bindings with a
 * fresh ContextBindingStore read from disk, so each check covers both what is held and what was
 * saved. Status text, error text and log lines are checked against English strings from L10n.
 */
#include "HeldBackgroundPool.h"
#include "PromptStoreFileHarness.h"

#include "context/ContextBindingStore.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

namespace {

// Path relative to the harness home. Tests use it both to plant a bindings file and to compare its
// bytes before and after an operation that must fail.
const QString agentFile = QStringLiteral(".orris-hollows/agent-workspace-bindings.json");

QString english(const QString& key) {
    return L10n::string(key, AppLanguage::english);
}

// Builds the English "bound" status message with the agent name filled in, so it can be compared
// with statusMessage().
QString bound(const QString& agentName) {
    return L10n::string(L10N("status.bound.agent"), AppLanguage::english, agentName);
}

// Reads the bindings through a new ContextBindingStore built on the harness environment, so the
// result shows what was written to the file rather than what the store holds. Each binding becomes
// "type:workspaceID", with "*" added for the default; a default binding for w comes out as
// "cursor:w*".
QStringList bindingsOnDisk(const PromptStoreFileHarness& h) {
    QStringList list;
    const ContextBindingStore onDisk(h.env.environment());
    for (const AgentWorkspaceBinding& binding : onDisk.agentWorkspaceBindings()) {
        list.append(AgentTypes::rawValue(binding.agentType) + ":" + binding.workspaceID +
                    (binding.isDefault ? "*" : ""));
    }
    return list;
}

// Same format as bindingsOnDisk, but taken from the store's own binding store, so a test can show
// the two agree or that nothing has been published yet.
QStringList bindingsHeld(const PromptStoreFileHarness& h) {
    QStringList list;
    for (const AgentWorkspaceBinding& binding : h.store->bindingStore().agentWorkspaceBindings()) {
        list.append(AgentTypes::rawValue(binding.agentType) + ":" + binding.workspaceID +
                    (binding.isDefault ? "*" : ""));
    }
    return list;
}

// Another program's agent bindings file: cursor bound to the workspace as its default.
void writeCursorBinding(PromptStoreFileHarness& h, const QString& workspaceID) {
    // Replaces the whole bindings file with one default binding for the given workspace. The store
    // does not see it until a reload reads it.
    h.env.writeFile(agentFile, QStringLiteral(R"({"bindings": [{"agentType": "cursor", "appName": "Cursor",
        "createdAt": 0, "id": "B", "isDefault": true, "workspaceID": "%1"}],
        "lastSelectedWorkspaceIDs": {}, "migratedFromContextBindings": false, "version": 3})")
                                   .arg(workspaceID)
                                   .toUtf8());
}

// Selects which store call the data-driven unreadable-file test makes. Q_DECLARE_METATYPE below is
// needed because QTest::addColumn<Operation> requires a registered metatype.
enum class Operation { bindContext, bindAgent, deleteBinding };

} // namespace

Q_DECLARE_METATYPE(Operation)

class PromptStoreBindingsTest : public QObject {
    Q_OBJECT

private slots:
    // A reload reads the binding files on the background pool, beside the prompt files, and
    // publishes nothing before both are in: what is published comes with its bindings.
    void theBindingFilesAreReadOffThisThreadAndPublishedWithTheLoad() {
        // The first load happens before the bindings file exists, so the starting point has no
        // bindings held.
        PromptStoreFileHarness h;
        h.writeWorkspaceFile("w", "W", {"p"});
        h.loadHome();
        QVERIFY(bindingsHeld(h).isEmpty());
        writeCursorBinding(h, "w");
        // The sentinel value shows whether contentChanged fired at all. The lambda records the
        // bindings held at the moment of publishing, which proves the bindings arrive together
        // with the content.
        QStringList boundWhenPublished{"nothing published"};
        connect(h.store.get(), &PromptStore::contentChanged, h.store.get(),
                [&] { boundWhenPublished = bindingsHeld(h); });

        // While `held` is alive and not released, the test expects background reads to stay
        // queued. Only the prompt load can finish at this point.
        HeldBackgroundPool held;
        h.store->reload();
        h.loader->finish(h.loader->loadCount() - 1, h.readHome());
        // The event loop is pumped twice so that queued follow-up work gets a chance to run. The
        // checks after this show nothing was published only because the binding read is still
        // held.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(h.store->isReloading());
        QCOMPARE(boundWhenPublished, QStringList{"nothing published"});
        QVERIFY(bindingsHeld(h).isEmpty());

        // Releasing the pool lets the binding read run. After that, the reload completes and
        // publishes in one step.
        held.release();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(!h.store->isReloading());
        QCOMPARE(boundWhenPublished, QStringList{"cursor:w*"});
        QCOMPARE(bindingsHeld(h), QStringList{"cursor:w*"});
    }

    // Reloads that overlap publish the bindings of the latest one only, whichever finishes first.
    void onlyTheBindingsReadByTheLatestReloadArePublished_data() {
        QTest::addColumn<bool>("latestFirst");
        QTest::newRow("latest finishes first") << true;
        QTest::newRow("latest finishes last") << false;
    }
    void onlyTheBindingsReadByTheLatestReloadArePublished() {
        QFETCH(bool, latestFirst);
        PromptStoreFileHarness h;
        h.writeWorkspaceFile("old", "Old", {"o"});
        h.writeWorkspaceFile("new", "New", {"n"});
        h.loadHome();
        writeCursorBinding(h, "old");
        h.store->reload();
        // Loader indices are taken right after each reload so each one can be finished separately
        // and out of order.
        const int first = h.loader->loadCount() - 1;
        // Waiting here makes the first reload's binding read finish before the file is rewritten.
        // The two reloads therefore read different contents: "old" for the first, "new" for the
        // second.
        BackgroundWork::pool()->waitForDone(); // the first reload has read "old"
        writeCursorBinding(h, "new");
        h.store->reload();
        const int second = h.loader->loadCount() - 1;
        BackgroundWork::pool()->waitForDone();
        const PromptLoadResult home = h.readHome();
        if (latestFirst) {
            h.finish(second, home);
            QCOMPARE(bindingsHeld(h), QStringList{"cursor:new*"});
            // Finishing the older reload after the newer one must not replace the newer bindings.
            // The final check confirms this.
            h.finish(first, home);
        } else {
            h.finish(first, home);
            // If the older reload finishes first, nothing is published and the store stays
            // reloading, because a newer reload is still pending.
            QVERIFY(h.store->isReloading());
            QVERIFY(bindingsHeld(h).isEmpty());
            h.finish(second, home);
        }
        QVERIFY(!h.store->isReloading());
        QCOMPARE(bindingsHeld(h), QStringList{"cursor:new*"});
    }

    // A binding made while a reload's read of the files is under way is kept: the read began
    // before it and is older than what the store wrote.
    void aBindingMadeWhileTheFilesAreReadIsKept() {
        PromptStoreFileHarness h;
        h.writeWorkspaceFile("w", "W", {"p"});
        h.loadHome();
        h.store->reload();
        // The reload's read finishes here and sees no bindings. The bindAgent call below writes
        // after that read, so the read is stale.
        BackgroundWork::pool()->waitForDone(); // read: nothing bound
        QVERIFY(h.store->bindAgent(AgentType::cursor, "w", true));
        h.finishLatestFromHome();
        QCOMPARE(bindingsHeld(h), QStringList{"cursor:w*"});
        QCOMPARE(bindingsOnDisk(h), QStringList{"cursor:w*"});
        // A fresh full load from disk shows the binding was saved and not just kept in memory.
        h.loadHome();
        QCOMPARE(bindingsHeld(h), QStringList{"cursor:w*"});
    }

    void bindingClaudeCodeStoresATerminalBinding() {
        PromptStoreFileHarness h;
        h.writeWorkspaceFile("w", "W", {"p"});
        h.loadHome();
        // A failure before is cleared by the success.
        QVERIFY(!h.store->bindContext(PromptStoreFileHarness::contextFor(AgentType::unknown, "Notes"), "w"));
        QVERIFY(h.store->lastErrorMessage());

        QSignalSpy changed(h.store.get(), &PromptStore::bindingsChanged);
        const AgentContext claude = PromptStoreFileHarness::contextFor(AgentType::claudeCode, "Terminal");
        QVERIFY(h.store->bindContext(claude, "w"));
        // The binding is stored under the terminal type, not the context's own agent type, and it
        // has no "*" because bindContext is not asked to make it the default.
        QCOMPARE(bindingsOnDisk(h), QStringList{"terminal:w"});
        QCOMPARE(h.store->statusMessage(), bound("Claude Code"));
        QCOMPARE(h.store->lastErrorMessage(), std::nullopt);
        QCOMPARE(changed.count(), 1);
        // The choice is remembered for the context, and for a plain terminal, which it stands for.
        const ContextBindingStore onDisk(h.env.environment());
        QCOMPARE(onDisk.lastSelectedWorkspaceID(claude), std::optional<QString>("w"));
        QCOMPARE(onDisk.lastSelectedWorkspaceID(PromptStoreFileHarness::contextFor(AgentType::terminal)),
                 std::optional<QString>("w"));
        // Prompts and selection are not the binding's business.
        QCOMPARE(h.store->lastEditedWorkspaceID(), std::nullopt);
    }

    // An unknown agent type that carries an identifier the store recognizes is stored under the
    // recognized type. Without one, the bind fails, the file bytes stay the same, and the error is
    // logged with the binding store's error domain.
    void anUnknownAgentIsBoundByItsIdentityOrNotAtAll() {
        PromptStoreFileHarness h;
        h.loadHome();
        const AgentContext byIdentity =
            PromptStoreFileHarness::contextFor(AgentType::unknown, "Some Editor", QString("com.cursorlabs.cursor"));
        QVERIFY(h.store->bindContext(byIdentity, "w"));
        QCOMPARE(bindingsOnDisk(h), QStringList{"cursor:w"});

        // Capture starts after the successful bind, so the log check only covers the failing call.
        LogCapture log;
        const QByteArray before = h.env.readFile(agentFile);
        QVERIFY(!h.store->bindContext(PromptStoreFileHarness::contextFor(AgentType::unknown, "Notes"), "w"));
        QCOMPARE(h.store->statusMessage(), english("status.bind.failed"));
        QCOMPARE(h.store->lastErrorMessage(), std::optional<QString>(english("error.binding.unknown.agent")));
        QCOMPARE(h.env.readFile(agentFile), before);
        QVERIFY(log.contains("Bind context failed agent=unknown workspaceID=w error=AgentWorkspaceBindingStoreError "
                             "domain=orris-hollows.bindings code=2"));
    }

    // Binding the same agent to a second workspace as default moves the "*" to it, and the first
    // binding stays without the marker. The clock advance gives the two bindings different
    // creation times, so their order is fixed and first() is the one for "a".
    void bindAgentMovesTheDefaultAndDeleteBindingRemovesOne() {
        PromptStoreFileHarness h;
        h.loadHome();
        QVERIFY(h.store->bindAgent(AgentType::cursor, "a", true));
        h.env.clock().advance(std::chrono::seconds(1));
        QVERIFY(h.store->bindAgent(AgentType::cursor, "b", true));
        QCOMPARE(h.store->statusMessage(), bound("Cursor"));
        QCOMPARE(bindingsOnDisk(h), (QStringList{"cursor:a", "cursor:b*"}));
        // The default identity of the agent is stored with it.
        const AgentWorkspaceBinding first = h.store->bindingStore().agentWorkspaceBindings().first();
        QCOMPARE(first.appName, AgentTypes::defaultAppName(AgentType::cursor));
        QCOMPARE(first.bundleIdentifier, AgentTypes::defaultBundleIdentifier(AgentType::cursor));

        // The spy is created after the binds, so the count of 1 covers only the delete.
        QSignalSpy changed(h.store.get(), &PromptStore::bindingsChanged);
        QVERIFY(h.store->deleteBinding(first.id));
        QCOMPARE(bindingsOnDisk(h), QStringList{"cursor:b*"});
        QCOMPARE(h.store->statusMessage(), english("status.deleted.binding"));
        QCOMPARE(changed.count(), 1);

        // An unknown agent cannot be bound through bindAgent either. The remaining binding is left
        // untouched.
        QVERIFY(!h.store->bindAgent(AgentType::unknown, "a", false));
        QCOMPARE(h.store->statusMessage(), english("status.bind.failed"));
        QCOMPARE(bindingsOnDisk(h), QStringList{"cursor:b*"});
    }

    // While the write fault is in scope, both a bind and a delete fail. Afterwards, the file and
    // the held bindings both equal the snapshot taken before, and the status shows the last
    // failure, which is the delete.
    void aFailedSaveChangesNothingAndIsLoggedTwice() {
        PromptStoreFileHarness h;
        h.loadHome();
        QVERIFY(h.store->bindAgent(AgentType::cursor, "a", true));
        const QByteArray before = h.env.readFile(agentFile);
        const QList<AgentWorkspaceBinding> bindings = h.store->bindingStore().agentWorkspaceBindings();
        LogCapture log;
        {
            ScopedWriteFault fault(h.env);
            QVERIFY(!h.store->bindAgent(AgentType::windsurf, "a", false));
            QVERIFY(!h.store->deleteBinding(bindings.first().id));
        }
        QCOMPARE(h.env.readFile(agentFile), before);
        QCOMPARE(h.store->bindingStore().agentWorkspaceBindings(), bindings);
        QCOMPARE(h.store->statusMessage(), english("status.delete.binding.failed"));
        // The binding store's own line comes first, then the store's.
        QStringList lines = log.lines();
        // The fault also produces lines from the lower write layer. These are dropped so that
        // exactly four lines remain: for each operation, the binding store's save failure followed
        // by the store's own failure line.
        lines.removeIf([](const QString& line) { return line.contains("Secure data write failed"); });
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines.at(0).contains("Save agent workspace bindings failed file=.orris-hollows/"
                                     "agent-workspace-bindings.json error=PosixError domain=posix code=5"));
        QVERIFY(lines.at(1).contains("Bind agent failed agent=windsurf workspaceID=a error=PosixError"));
        QVERIFY(lines.at(2).contains("Save agent workspace bindings failed"));
        QVERIFY(lines.at(3).contains("Delete binding failed bindingID=" + bindings.first().id + " error=PosixError"));
    }

    // A project workspace's id holds the absolute path of its file: a failed binding logs it by
    // the file's context, so the home path stays out of the log.
    void aFailedProjectBindingKeepsTheHomePathOutOfTheLog() {
        PromptStoreFileHarness h;
        // A truncated bindings file, followed by rebuild(), gives a store whose bindings cannot be
        // read, so both project binds below fail. This exercises the failure logging.
        h.env.writeFile(agentFile, R"({"bindings": [)");
        h.rebuild();
        h.loadHome();
        // The id embeds the harness home's absolute path. The log checks below expect the relative
        // form "shop/…" and no occurrence of the home path.
        const QString projectID = "project:" + h.env.home() + "/shop/.orris-hollows.yaml";
        LogCapture log;
        QVERIFY(!h.store->bindContext(PromptStoreFileHarness::contextFor(AgentType::claudeCode), projectID));
        QVERIFY(!h.store->bindAgent(AgentType::cursor, projectID, true));
        QVERIFY(log.contains("Bind context failed agent=claude-code workspaceID=project:shop/.orris-hollows.yaml"));
        QVERIFY(log.contains("Bind agent failed agent=cursor workspaceID=project:shop/.orris-hollows.yaml"));
        QVERIFY(!log.contains(h.env.home()));
    }

    // Three rows, one per Operation. Each row gives the status key and the expected log prefix;
    // the error suffix checked in the test body is the same for all three.
    void anUnreadableBindingsFileRefusesEveryChange_data() {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("bind context") << Operation::bindContext << "status.bind.failed"
                                      << "Bind context failed agent=claude-code workspaceID=w error=";
        QTest::newRow("bind agent") << Operation::bindAgent << "status.bind.failed"
                                    << "Bind agent failed agent=cursor workspaceID=w error=";
        QTest::newRow("delete binding") << Operation::deleteBinding << "status.delete.binding.failed"
                                        << "Delete binding failed bindingID=B1 error=";
    }
    void anUnreadableBindingsFileRefusesEveryChange() {
        QFETCH(Operation, operation);
        QFETCH(QString, status);
        QFETCH(QString, logLine);
        PromptStoreFileHarness h;
        // JSON cut off mid-object. The rebuilt store loads with an "unreadable" status instead of
        // treating the file as empty, so no change may overwrite it.
        const QByteArray damaged = R"({"bindings": [{"id": "B1", "agentType": "cursor", "workspaceID": "w")";
        h.env.writeFile(agentFile, damaged);
        h.rebuild();
        h.loadHome();
        QCOMPARE(h.store->statusMessage(), english("status.binding.file.unreadable"));
        LogCapture log;
        bool succeeded = true;
        switch (operation) {
        case Operation::bindContext:
            succeeded = h.store->bindContext(PromptStoreFileHarness::contextFor(AgentType::claudeCode), "w");
            break;
        case Operation::bindAgent:
            succeeded = h.store->bindAgent(AgentType::cursor, "w", true);
            break;
        case Operation::deleteBinding:
            succeeded = h.store->deleteBinding("B1");
            break;
        }
        QVERIFY(!succeeded);
        // The damaged bytes must still be on disk. An empty or fresh file written over them would
        // lose the binding for B1.
        QCOMPARE(h.env.readFile(agentFile), damaged);
        QCOMPARE(h.store->statusMessage(), english(status));
        QVERIFY(h.store->lastErrorMessage());
        // The error text names the bindings file path so the user can find the damaged file.
        QVERIFY(h.store->lastErrorMessage()->contains(h.store->bindingStore().agentBindingsFilePath()));
        QVERIFY(log.contains(logLine + "AgentWorkspaceBindingStoreError domain=orris-hollows.bindings code=1"));
    }
};

// Generates a main() that runs on a QCoreApplication, without any GUI.
QTEST_GUILESS_MAIN(PromptStoreBindingsTest)
#include "tst_promptstorebindings.moc"
