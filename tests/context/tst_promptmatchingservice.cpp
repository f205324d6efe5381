/*
 * Tests how PromptMatchingService picks a workspace for the frontmost agent context and reports
 * why it picked it. The precedence case is table-driven: each row switches the inputs on or off,
 * then checks the chosen workspace id, the detection source, and which binding decided. The inputs
 * are an agent binding, automatic matching, a legacy binding file, project configs, a project file
 * and a detected folder. The agentBindingChoice case covers one agent with several bindings, some
 * stale, and how defaults and the last choice pick among them.
 */
#include "context/ContextBindingStore.h"
#include "context/PromptMatchingService.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Builds a bare workspace; a workspace with no match paths can only be reached by a binding, a
// project file or its name.
PromptWorkspace workspace(const QString& id, const QString& name, const QStringList& matchPaths = {}) {
    PromptWorkspace result;
    result.id = id;
    result.name = name;
    result.matchPaths = matchPaths;
    return result;
}

// How the faked file system answers about a project file: none reports no path; untrusted reports
// a path without trust; trusted also supplies a loaded workspace; trustedUnloadable reports a
// trusted path but leaves projectWorkspace empty.
enum class ProjectFile { none, untrusted, trusted, trustedUnloadable };

} // namespace

// Needed so QTest::addColumn and QFETCH can carry ProjectFile values.
Q_DECLARE_METATYPE(ProjectFile)

class PromptMatchingServiceTest : public QObject {
    Q_OBJECT

private slots:
    void precedence_data() {
        QTest::addColumn<bool>("agentBinding");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<bool>("legacyBinding");
        QTest::addColumn<bool>("projectConfigs");
        QTest::addColumn<ProjectFile>("projectFile");
        QTest::addColumn<bool>("detectedFolder"); // else the title alone
        QTest::addColumn<QString>("workspace");   // "-" for none
        QTest::addColumn<ContextDetectionSource>("source");
        QTest::addColumn<QString>("decidedBy"); // "agent", "legacy" or ""

        using S = ContextDetectionSource;
        using P = ProjectFile;
        // Each row enables more sources than the one expected to win, so it checks that the winner
        // beats every lower source still present.
        QTest::newRow("agent binding beats everything")
            << true << true << true << true << P::trusted << true << "bound" << S::manualBinding << "agent";
        QTest::newRow("agent binding with automatic matching off")
            << true << false << true << true << P::trusted << true << "bound" << S::manualBinding << "agent";
        QTest::newRow("automatic matching off ignores legacy, project file and folder")
            << false << false << true << true << P::trusted << true << "-" << S::unknown << "";
        QTest::newRow("legacy keyword binding")
            << false << true << true << true << P::trusted << true << "legacy" << S::manualBinding << "legacy";
        QTest::newRow("trusted project file")
            << false << true << false << true << P::trusted << true << "project" << S::projectConfig << "";
        QTest::newRow("untrusted project file stops matching")
            << false << true << false << true << P::untrusted << true << "-" << S::projectConfig << "";
        // The project file is untrusted here, yet matching falls through to the folder, so the
        // switch hides the file entirely rather than stopping at it.
        QTest::newRow("project files switched off")
            << false << true << false << false << P::untrusted << true << "folder" << S::environment << "";
        QTest::newRow("trusted project file that cannot be loaded")
            << false << true << false << true << P::trustedUnloadable << true << "folder" << S::environment << "";
        QTest::newRow("detected folder") << false << true << false << true << P::none << true << "folder"
                                         << S::environment << "";
        QTest::newRow("title inference reports the window title")
            << false << true << false << true << P::none << false << "title" << S::windowTitle << "";
    }

    void precedence() {
        QFETCH(bool, agentBinding);
        QFETCH(bool, automatic);
        QFETCH(bool, legacyBinding);
        QFETCH(bool, projectConfigs);
        QFETCH(ProjectFile, projectFile);
        QFETCH(bool, detectedFolder);
        QFETCH(QString, workspace);
        QFETCH(ContextDetectionSource, source);
        QFETCH(QString, decidedBy);

        TestEnvironment env;
        QVERIFY(QDir(env.home()).mkpath(QStringLiteral("projects/demo")));
        // The same resolved path is later given both to the context and to the faked facts.
        const QString folder = QFileInfo(env.home() + QStringLiteral("/projects/demo")).canonicalFilePath();
        if (legacyBinding) {
            // The binding names the app Terminal and the text Roadmap, both present in the context
            // built below, and points at the workspace legacy.
            const ContextBinding legacy{QStringLiteral("L1"),      QStringLiteral("Terminal"), std::nullopt,
                                        QStringLiteral("Roadmap"), QStringLiteral("legacy"),   env.clock().now()};
            env.writeFile(QStringLiteral(".orris-hollows/context-bindings.json"),
                          ContextBindingStore::encodeLegacyBindings({legacy}));
        }
        ContextBindingStore store(env.environment());
        // A non-default binding for the terminal agent to the workspace bound.
        if (agentBinding) {
            QVERIFY(store.addAgentWorkspaceBinding(AgentType::terminal, QStringLiteral("Terminal"), std::nullopt,
                                                   QStringLiteral("bound"), false));
        }

        const QString projectFilePath = folder + QStringLiteral("/.orris-hollows.yaml");
        PromptWorkspace projectWorkspace = ::workspace(QStringLiteral("project"), QStringLiteral("Project"));
        // projectWorkspace is only handed out by the faked facts when the row says the file is
        // trusted and loadable.
        projectWorkspace.fileURL = projectFilePath;
        projectWorkspace.source = PromptWorkspaceSource::projectConfig;

        PromptMatchingService service;
        // Each workspace is reachable by one route only: bound by the agent binding and legacy by
        // the legacy binding. folder is reached through its match path ~/projects, which covers
        // the detected folder. title is reached through its name, which appears in the window
        // title.
        service.workspaces = {
            ::workspace(QStringLiteral("bound"), QStringLiteral("Bound")),
            ::workspace(QStringLiteral("legacy"), QStringLiteral("Legacy")),
            ::workspace(QStringLiteral("folder"), QStringLiteral("Folder"), {QStringLiteral("~/projects")}),
            ::workspace(QStringLiteral("title"), QStringLiteral("Quarterly"))};
        service.bindingStore = &store;
        service.advancedAutomaticMatchingEnabled = automatic;
        service.projectConfigsEnabled = projectConfigs;
        service.homePath = env.home();
        // What the file system says of the folder: it lies under "~/projects", and may hold a
        // project file.
        service.contextFiles = [=](const AgentContext& context) -> std::optional<ContextFileFacts> {
            ContextFileFacts facts;
            if (!context.workspacePath) {
                // With no detected folder, an empty set of facts is returned rather than nullopt.
                return facts;
            }
            facts.folder = *context.workspacePath;
            facts.pathWorkspaceID = QStringLiteral("folder");
            if (projectFile != ProjectFile::none) {
                facts.projectConfigPath = projectFilePath;
                facts.projectConfigTrusted = projectFile != ProjectFile::untrusted;
                if (projectFile == ProjectFile::trusted) {
                    // trustedUnloadable stops here with no workspace, and its row expects the
                    // folder to win instead.
                    facts.projectWorkspace = projectWorkspace;
                }
            }
            return facts;
        };

        AgentContext context = AgentContext::unknown();
        context.frontmostAppName = QStringLiteral("Terminal");
        context.agent = AgentType::terminal;
        context.frontWindowTitle = QStringLiteral("Roadmap: quarterly review");
        // Without this block, the context holds only the app, agent and window title.
        if (detectedFolder) {
            context.workspacePath = folder;
            context.workspaceName = QStringLiteral("demo");
            context.detectionSource = ContextDetectionSource::environment;
        }

        const ContextMatchDetails details = service.matchDetails(context);
        QCOMPARE(details.workspace ? details.workspace->id : QStringLiteral("-"), workspace);
        QCOMPARE(details.detectionSource, source);
        QCOMPARE(details.agentBinding.has_value(), decidedBy == QLatin1String("agent"));
        QCOMPARE(details.legacyBinding.has_value(), decidedBy == QLatin1String("legacy"));
        if (decidedBy == QLatin1String("agent")) {
            QCOMPARE(details.agentBinding->workspaceID, QStringLiteral("bound"));
        }
        if (decidedBy == QLatin1String("legacy")) {
            QCOMPARE(details.legacyBinding->id, QStringLiteral("L1"));
        }
        // Only the untrusted-file row has a project-config source with no workspace, so it alone
        // should report that trust is required. The trusted row has the same source but yields the
        // workspace project, so it reports false.
        const bool waitsForTrust = source == ContextDetectionSource::projectConfig && workspace == QLatin1String("-");
        QCOMPARE(details.projectConfigRequiresTrust, waitsForTrust);
        // The project file path is reported only when the project file is named as the source.
        QCOMPARE(details.projectConfigPath,
                 source == ContextDetectionSource::projectConfig ? std::optional(projectFilePath) : std::nullopt);
    }

    void agentBindingChoice() {
        TestEnvironment env;
        ContextBindingStore store(env.environment());
        // The clock advances one second before each add, so the three bindings get distinct,
        // ordered creation times. The workspaces deleted and default are both marked default.
        for (const auto& [id, isDefault] : {std::pair{"deleted", true}, {"first", false}, {"default", true}}) {
            env.clock().advance(1s);
            QVERIFY(store.addAgentWorkspaceBinding(AgentType::cursor, QStringLiteral("Cursor"), std::nullopt,
                                                   QString::fromLatin1(id), isDefault));
        }
        PromptMatchingService service;
        // deleted is left out of the known workspaces, so its binding points nowhere.
        service.workspaces = {workspace(QStringLiteral("default"), QStringLiteral("Default")),
                              workspace(QStringLiteral("first"), QStringLiteral("First"))};
        service.bindingStore = &store;
        service.homePath = env.home();

        AgentContext context = AgentContext::unknown();
        context.frontmostAppName = QStringLiteral("Cursor");
        context.agent = AgentType::cursor;

        // The binding to a deleted workspace is skipped; the default one decides.
        const QList<AgentWorkspaceBinding> valid = service.validAgentBindings(context);
        // Of the three bindings, only first and default refer to known workspaces. first is listed
        // first because it was added before default.
        QCOMPARE(valid.size(), 2);
        QCOMPARE(valid.at(0).workspaceID, QStringLiteral("first"));
        QCOMPARE(service.matchDetails(context).workspace->id, QStringLiteral("default"));

        // The workspace last chosen wins over the default.
        QVERIFY(store.setLastSelectedWorkspaceID(QStringLiteral("first"), context));
        QCOMPARE(service.matchDetails(context).workspace->id, QStringLiteral("first"));

        // A remembered choice without a valid binding does not count.
        QVERIFY(store.setLastSelectedWorkspaceID(QStringLiteral("deleted"), context));
        // The remembered choice deleted has no valid binding, so the pick reverts to the valid
        // default binding.
        QCOMPARE(service.matchDetails(context).workspace->id, QStringLiteral("default"));

        // Without a default, the first valid binding.
        QVERIFY(store.deleteAgentWorkspaceBinding(
            store.agentWorkspaceBinding(AgentType::cursor, QStringLiteral("default"))->id));
        // After the default binding is deleted, only first remains valid, so it is chosen.
        QCOMPARE(service.matchDetails(context).workspace->id, QStringLiteral("first"));

        // An unknown agent has no bindings at all.
        context.agent = AgentType::unknown;
        QVERIFY(service.validAgentBindings(context).isEmpty());
        // An unknown agent yields the default-constructed details: no workspace and no binding.
        QCOMPARE(service.matchDetails(context), ContextMatchDetails());
    }
};

QTEST_GUILESS_MAIN(PromptMatchingServiceTest)
#include "tst_promptmatchingservice.moc"
