/*
 * Tests exporting and installing prompt packs, and importing prompts into a workspace, against a
 * real temporary home. Export writes a pack file for a saved user workspace with its match paths
 * emptied. It refuses other workspace kinds and any destination that is not a regular file or a
 * link to one. Install writes a new workspace file from a parsed or built-in pack, gives fresh ids
 * to prompts whose ids are taken, and binds a known agent when given one. Each test checks the
 * status and error messages, the failure log line and the files on disk, and finishLatestFromHome
 * confirms the outcome after a reload from the files.
 */
#include "FileInspection.h"
#include "PromptFixtures.h"
#include "PromptStoreFileHarness.h"

#include "config/PromptPackService.h"
#include "context/ContextBindingStore.h"
#include "store/PromptUsageStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

using PromptFixtures::ids;

namespace {

// Two match paths, one absolute and one under the home folder. The first prompt carries a
// shortcut, the pinned flag, tags and multi-line block text; the second uses a {{ module | ... }}
// placeholder.
const QByteArray webYaml = R"(workspace:
  name: "Web App"
  match_paths:
    - "/home/dev/src/web"
    - "~/src/web-admin"

prompts:
  - id: "review-diff"
    title: "Review the current diff"
    group: "Review"
    agent: "codex"
    pinned: true
    shortcut: "15:1048576"
    tags:
      - "review"
      - "git"
    text: |
      Review the staged changes.

      Point out bugs first.
  - id: "write-tests"
    title: "Add tests for {{ module | the changed module }}"
    group: "Testing"
    agent: "claude-code"
    text: "Write unit tests for {{ module }}."
)";

// Looks the key up in English so message checks do not depend on the app language.
QString english(const QString& key) {
    return L10n::string(key, AppLanguage::english);
}

// The prompts without their ids, which a load makes unique across files.
QList<PromptItem> withoutIDs(QList<PromptItem> prompts) {
    for (PromptItem& prompt : prompts) {
        prompt.id.clear();
    }
    return prompts;
}

// Sets the process umask for its lifetime; umask returns the old mask, which the destructor puts
// back.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : m_previous(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

// The kinds of workspace export must refuse, one per data row.
enum class Refused { sample, project, inMemory, missing };

} // namespace

// Needed so QTest can hold Refused in a data column.
Q_DECLARE_METATYPE(Refused)

class PromptStorePacksTest : public QObject {
    Q_OBJECT

private slots:
    void anExportedPackInstallsWithItsPromptsAndNoMatchPaths() {
        // With umask 022 a file created as 0666 ends up 0644, the mode checked below.
        ScopedUmask umask(022);
        PromptStoreFileHarness h;
        h.env.writeFile(".orris-hollows/workspaces/web.yaml", webYaml);
        h.loadHome();
        const PromptWorkspace web = *h.workspace("web");
        QCOMPARE(web.prompts.size(), 2);
        QVERIFY(web.prompts.first().shortcut && web.prompts.first().isPinned);
        // The workspace reads the second prompt's "claude-code" agent as terminal.
        QCOMPARE(web.prompts.last().agent, std::optional<AgentType>(AgentType::terminal));

        // An existing file at the destination is replaced.
        const QString destination = h.env.writeFile("Exports/web.orris-hollows-pack.yaml", "old content");
        QVERIFY(h.store->exportPromptPack("web", destination));
        QCOMPARE(h.store->statusMessage(), L10n::string(L10N("status.exported.pack"), AppLanguage::english,
                                                        QString("web.orris-hollows-pack.yaml")));
        QCOMPARE(h.store->lastErrorMessage(), std::nullopt);
        const QByteArray exported = h.env.readFile("Exports/web.orris-hollows-pack.yaml");
        // The header holds pack metadata, then the workspace with match_paths emptied, so no local
        // path leaves the machine.
        QVERIFY(exported.startsWith("pack:\n  id: \"web\"\n  name: \"Web App\"\n  description: \"" +
                                    english("pack.export.description").toUtf8() +
                                    "\"\n  version: \"1.0.0\"\n  author: \"Orris Hollows User\"\n"
                                    "workspace:\n  name: \"Web App\"\n  match_paths: []\n"));
        QVERIFY(!exported.contains("/home/dev/src/web"));
        // A document of the user's, not a private state file.
        QCOMPARE(modeOf(destination), mode_t(0644));
        // Only the destination remains in the folder, with nothing left beside it.
        QVERIFY(QDir(QFileInfo(destination).absolutePath()).entryList(QDir::Files | QDir::Hidden).size() == 1);
        // Export changes nothing else and reloads nothing.
        QCOMPARE(h.loader->loadCount(), 1);

        // The exported file is parsed back as an import would read it.
        const Result<PromptPackImportPreview> preview = h.store->promptPackService().parseImportPreview(destination);
        QVERIFY(preview.ok());
        QVERIFY(h.store->installPromptPack(preview->pack));
        // The name "Web App" gives the id "web-app", and the existing "web" stays apart.
        const PromptWorkspace* installed = h.workspace("web-app");
        QVERIFY(installed);
        QCOMPARE(withoutIDs(installed->prompts), withoutIDs(web.prompts));
        QVERIFY(installed->matchPaths.isEmpty());
        QCOMPARE(h.store->lastEditedWorkspaceID(), std::optional<QString>("web-app"));

        // Read back from its file, the same prompts under fresh ids ("web-app.yaml" loads before
        // "web.yaml"); the original keeps its ids.
        h.finishLatestFromHome();
        QCOMPARE(withoutIDs(h.workspace("web-app")->prompts), withoutIDs(web.prompts));
        QVERIFY(h.workspace("web-app")->matchPaths.isEmpty());
        QCOMPARE(h.workspace("web")->matchPaths, web.matchPaths);
    }

    // Installing or importing prompts whose ids the library holds changes nothing that was there:
    // the new prompts get fresh ids, the originals keep theirs and their usage, also after the
    // next load (where the copy's file comes first) and a save of the original.
    void aCopyOfTakenIDsLeavesTheOriginalsIDsAndUsage() {
        PromptStoreFileHarness h;
        h.env.writeFile(".orris-hollows/workspaces/web.yaml", webYaml);
        h.loadHome();
        const QStringList originalIDs = PromptFixtures::ids(h.workspace("web")->prompts);
        for (const QString& id : originalIDs) {
            // One copy per original prompt, checked after the install, import and save below.
            h.store->usageStore().recordSuccessfulCopy(id, QDateTime::currentDateTimeUtc());
        }
        const QString destination = h.env.home() + "/web.orris-hollows-pack.yaml";
        QVERIFY(h.store->exportPromptPack("web", destination));
        const Result<PromptPackImportPreview> preview = h.store->promptPackService().parseImportPreview(destination);
        QVERIFY(preview.ok());
        QVERIFY(h.store->installPromptPack(preview->pack));
        // Importing the original prompts into the installed workspace gives it two more, so it
        // holds twice as many as the original.
        QVERIFY(h.store->importPrompts(h.workspace("web")->prompts, "web-app"));
        h.finishLatestFromHome();

        QCOMPARE(PromptFixtures::ids(h.workspace("web")->prompts), originalIDs);
        const QStringList copyIDs = PromptFixtures::ids(h.workspace("web-app")->prompts);
        QCOMPARE(copyIDs.size(), 2 * originalIDs.size());
        for (const QString& id : copyIDs) {
            QVERIFY2(!originalIDs.contains(id), qPrintable(id));
        }
        // Saving the original must not rename its ids to clear the clash with the copies.
        QVERIFY(h.store->updateWorkspace("web", "Web App, renamed", "/home/dev/src/web", std::nullopt));
        h.finishLatestFromHome();
        QCOMPARE(PromptFixtures::ids(h.workspace("web")->prompts), originalIDs);
        for (const QString& id : originalIDs) {
            // Exactly one copy each: usage is neither reset nor moved to the copies.
            QCOMPARE(h.store->usageStore().records().value(id).successfulCopyCount, qint64(1));
        }
    }

    void onlySavedUserWorkspacesAreExported_data() {
        QTest::addColumn<Refused>("refused");
        QTest::newRow("sample") << Refused::sample;
        QTest::newRow("project") << Refused::project;
        QTest::newRow("in memory") << Refused::inMemory;
        QTest::newRow("missing id") << Refused::missing;
    }
    // Each row builds a workspace export must refuse and expects one shared error and no file.
    void onlySavedUserWorkspacesAreExported() {
        QFETCH(Refused, refused);
        PromptStoreFileHarness h;
        QString id;
        if (refused == Refused::sample) {
            // An empty home loads a transient sample workspace first.
            h.loadHome();
            id = h.store->workspaces().first().id;
            QCOMPARE(h.store->workspaces().first().source, PromptWorkspaceSource::transientSample);
        } else {
            h.env.writeFile(".orris-hollows/workspaces/web.yaml", webYaml);
            h.loadHome();
            PromptWorkspace other = PromptFixtures::workspace("other", {PromptFixtures::prompt("o")});
            if (refused == Refused::project) {
                other.source = PromptWorkspaceSource::projectConfig;
                other.fileURL = h.env.writeFile("src/app/.orris-hollows.yaml", webYaml);
            }
            if (refused != Refused::missing) {
                // The in-memory row publishes without a file; the project row carries a fileURL
                // but is sourced from a project config.
                h.store->publishPersistedWorkspace(other);
            }
            // The global workspace id names no saved user workspace.
            id = refused == Refused::missing ? PromptStore::globalWorkspaceID : other.id;
        }
        const QString destination = QDir(h.env.home()).filePath("pack.yaml");
        QVERIFY(!h.store->exportPromptPack(id, destination));
        QVERIFY(!QFile::exists(destination));
        QCOMPARE(h.store->lastErrorMessage(),
                 std::optional<QString>(english("error.export.saved.user.workspace.only")));
        QCOMPARE(h.store->statusMessage(), english("status.export.failed"));
    }

    void aFailedExportWriteIsReported() {
        PromptStoreFileHarness h;
        h.env.writeFile(".orris-hollows/workspaces/web.yaml", webYaml);
        h.loadHome();
        LogCapture log;
        // A folder that does not exist, and a folder where the file should be.
        QVERIFY(!h.store->exportPromptPack("web", QDir(h.env.home()).filePath("missing/web.yaml")));
        QCOMPARE(h.store->statusMessage(), english("status.export.failed"));
        QVERIFY(h.store->lastErrorMessage() && !h.store->lastErrorMessage()->isEmpty());
        // The log gives the path relative to home, the prompt count and the underlying error.
        QVERIFY(log.contains("Export prompt pack failed workspaceID=web file=missing/web.yaml promptCount=2 "
                             "error=PosixError domain=posix code=2"));
        // A folder standing where the file should be written.
        QVERIFY(QDir(h.env.home()).mkpath("taken/web.yaml"));
        QVERIFY(!h.store->exportPromptPack("web", QDir(h.env.home()).filePath("taken/web.yaml")));
        // The folder is left as it was, with nothing new next to it.
        QVERIFY(QFileInfo(QDir(h.env.home()).filePath("taken/web.yaml")).isDir());
        QCOMPARE(QDir(QDir(h.env.home()).filePath("taken"))
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"web.yaml"});
    }

    // An export goes to a new name, over a regular file or through a link to one; anything else
    // there is refused with a message naming it, and stays as it was.
    void anExportReplacesOnlyARegularFile_data() {
        // One row for each non-regular node type the export must leave alone.
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"fifo", "device", "directory", "socket"}) {
            QTest::newRow(kind) << QString::fromLatin1(kind);
        }
    }
    void anExportReplacesOnlyARegularFile() {
        QFETCH(QString, kind);
        PromptStoreFileHarness h;
        h.env.writeFile(".orris-hollows/workspaces/web.yaml", webYaml);
        h.loadHome();
        const QString folder = QDir(h.env.home()).filePath("exports");
        QVERIFY(QDir().mkpath(folder));
        const QString node = folder + "/pack.yaml";
        QVERIFY(makeSpecialFile(node, kind));
        // Recorded to prove the refused export left the node's type unchanged.
        const mode_t type = fileTypeOf(node);
        LogCapture log;
        QVERIFY(!h.store->exportPromptPack("web", node));
        QCOMPARE(h.store->statusMessage(), english("status.export.failed"));
        QCOMPARE(h.store->lastErrorMessage(), std::optional<QString>(L10n::string("error.export.not.regular.file",
                                                                                  AppLanguage::english, "pack.yaml")));
        QVERIFY(log.contains("Export prompt pack failed workspaceID=web"));
        QCOMPARE(fileTypeOf(node), type);
        // No temporary file is left behind in the folder.
        QCOMPARE(entriesOf(folder), QStringList{"pack.yaml"});

        // The same through a link; a link to a regular file is written through and stays a link.
        const QString link = folder + "/linked.yaml";
        QVERIFY(QFile::link(node, link));
        // A link to a special file is refused just like the file itself.
        QVERIFY(!h.store->exportPromptPack("web", link));
        QCOMPARE(fileTypeOf(node), type);
        const QString regular = h.env.writeFile("exports/old.yaml", "old");
        QVERIFY(QFile::remove(link));
        QVERIFY(QFile::link(regular, link));
        QVERIFY(h.store->exportPromptPack("web", link));
        // The write goes through the link: the link stays a link and its target gets the pack.
        QCOMPARE(fileTypeOf(link), mode_t(S_IFLNK));
        QVERIFY(contentOf(regular).contains("Web"));
        // A name that does not exist yet is simply created.
        QVERIFY(h.store->exportPromptPack("web", folder + "/new.yaml"));
        QVERIFY(contentOf(folder + "/new.yaml").contains("Web"));
    }

    void installingABuiltInPackTwiceGivesASecondWorkspace() {
        PromptStoreFileHarness h;
        h.loadHome();
        const PromptPack pack = PromptPackService::builtInPacks(AppLanguage::english).first();
        QVERIFY(h.store->installPromptPack(pack));
        const QString first = *h.store->lastEditedWorkspaceID();
        // The second install takes the first id plus "-2", gets its own file, and binds nothing
        // for an unknown agent.
        QVERIFY(h.store->installPromptPack(pack, PromptStoreFileHarness::contextFor(AgentType::unknown, "Notes")));
        const QString second = *h.store->lastEditedWorkspaceID();
        QCOMPARE(second, first + "-2");
        QVERIFY(QFile::exists(h.workspaceFile(second)));
        QCOMPARE(h.store->statusMessage(),
                 L10n::string(L10N("status.installed.pack"), AppLanguage::english, pack.metadata.name));
        // The unknown agent was not bound.
        QVERIFY(h.store->bindingStore().agentWorkspaceBindings().isEmpty());

        h.finishLatestFromHome();
        // Files load in path order, where "-2.yaml" comes before ".yaml".
        QCOMPARE(ids(h.store->workspaces()), (QStringList{second, first}));
        // After the reload, the last edited workspace and the install message are still the second
        // install's.
        QCOMPARE(h.store->lastEditedWorkspaceID(), std::optional<QString>(second));
        QCOMPARE(h.store->statusMessage(),
                 L10n::string(L10N("status.installed.pack"), AppLanguage::english, pack.metadata.name));
    }

    void installingForAKnownAgentBindsItAndSaysSo() {
        PromptStoreFileHarness h;
        h.loadHome();
        // A known agent is given, so the install records one binding to the new workspace.
        const PromptPack pack = PromptPackService::builtInPacks(AppLanguage::english).last();
        QVERIFY(h.store->installPromptPack(pack, PromptStoreFileHarness::contextFor(AgentType::cursor, "Cursor")));
        const QString installed = *h.store->lastEditedWorkspaceID();
        const QList<AgentWorkspaceBinding> bindings = h.store->bindingStore().agentWorkspaceBindings();
        QCOMPARE(bindings.size(), 1);
        QCOMPARE(bindings.first().workspaceID, installed);
        QCOMPARE(bindings.first().agentType, AgentType::cursor);
        const QString bound = L10n::string(L10N("status.bound.agent"), AppLanguage::english, QString("Cursor"));
        // The message says the agent was bound, not just that the pack was installed, and it stays
        // the same after a reload.
        QCOMPARE(h.store->statusMessage(), bound);
        h.finishLatestFromHome();
        QCOMPARE(h.store->statusMessage(), bound);
    }

    void aFailedInstallChangesNothing() {
        PromptStoreFileHarness h;
        h.env.writeFile(".orris-hollows/workspaces/web.yaml", webYaml);
        h.loadHome();
        const QList<PromptWorkspace> before = h.store->workspaces();
        const int loads = h.loader->loadCount();
        LogCapture log;
        {
            // Writes fail while the fault is in scope, so the install must fail during its write.
            ScopedWriteFault fault(h.env);
            QVERIFY(!h.store->installPromptPack(PromptPackService::builtInPacks(AppLanguage::english).first(),
                                                PromptStoreFileHarness::contextFor(AgentType::cursor, "Cursor")));
        }
        QCOMPARE(h.store->statusMessage(), english("status.install.pack.failed"));
        QVERIFY(h.store->lastErrorMessage() && !h.store->lastErrorMessage()->isEmpty());
        // A failed install leaves the workspaces, the load count, the bindings and the workspace
        // folder unchanged.
        QCOMPARE(h.store->workspaces(), before);
        QCOMPARE(h.loader->loadCount(), loads);
        QVERIFY(h.store->bindingStore().agentWorkspaceBindings().isEmpty());
        QVERIFY(log.contains("Install prompt pack failed packID="));
        QCOMPARE(QDir(QDir(h.env.home()).filePath(".orris-hollows/workspaces")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"web.yaml"});
    }
};

QTEST_GUILESS_MAIN(PromptStorePacksTest)
#include "tst_promptstorepacks.moc"
