/*
 * Trims a context and its workspaces down to what matching reads, and answers such a query from
 * the disk. find works in a fixed order: the workspace an IDE points to, then the validated
 * folder, then the workspace holding it, then the project file, its trust and its workspace. When
 * a step finds nothing, find returns the facts gathered so far.
 */
#include "context/ContextFileFacts.h"

#include "config/ProjectConfigTrustStore.h"
#include "config/ProjectPromptConfigLoader.h"
#include "context/IDEWorkspaceDetector.h"
#include "context/WorkspaceMatcher.h"
#include "model/AppLog.h"

#include <QDir>

// True for a non-empty workspace path, and for any IDE even without one, since its title alone may
// point at a workspace.
bool ContextFileQuery::needsFiles(const AgentContext& context) {
    return (context.workspacePath && !context.workspacePath->isEmpty()) ||
           IDEWorkspaceDetector::isIDEApp(context.frontmostAppName);
}

AgentContext ContextFileQuery::keptContext(const AgentContext& context) {
    AgentContext kept;
    kept.workspacePath = context.workspacePath;
    // Outside an IDE only the path is kept, so two contexts that differ only in app or title make
    // equal queries and share one answer.
    if (IDEWorkspaceDetector::isIDEApp(context.frontmostAppName)) {
        kept.frontmostAppName = context.frontmostAppName;
        kept.frontWindowTitle = context.frontWindowTitle;
        kept.workspaceName = context.workspaceName;
    }
    return kept;
}

QList<PromptWorkspace> ContextFileQuery::keptWorkspaces(const QList<PromptWorkspace>& workspaces) {
    QList<PromptWorkspace> kept;
    kept.reserve(workspaces.size());
    // Each copy keeps only id, name and match paths, so editing a workspace's prompts leaves the
    // query equal.
    for (const PromptWorkspace& workspace : workspaces) {
        PromptWorkspace paths;
        paths.id = workspace.id;
        paths.name = workspace.name;
        paths.matchPaths = workspace.matchPaths;
        kept.append(std::move(paths));
    }
    return kept;
}

ContextFileFacts ContextFileFacts::find(const ContextFileQuery& query, const AppEnvironment& environment) {
    ContextFileFacts facts;
    const WorkspaceMatcher matcher(query.workspaces, query.homePath);
    // The inferred workspace is looked for even when there is no valid folder, so it is set before
    // the early return below.
    if (IDEWorkspaceDetector::isIDEApp(query.context.frontmostAppName)) {
        if (const auto workspace = matcher.inferredWorkspace(query.context)) {
            facts.inferredWorkspaceID = workspace->id;
        }
    }
    facts.folder = matcher.validatedContextWorkspacePath(query.context);
    if (!facts.folder) {
        return facts;
    }
    if (const auto workspace = matcher.explicitPathWorkspace(query.context)) {
        facts.pathWorkspaceID = workspace->id;
    }
    if (!query.projectConfigs) {
        return facts;
    }

    const AppLanguage language = query.language;
    const ProjectPromptConfigLoader loader(environment, [language] { return language; });
    const std::optional<QString> found = loader.configURL(*facts.folder);
    if (!found) {
        return facts;
    }
    const QString path = QDir::cleanPath(*found);
    facts.projectConfigPath = path;
    ProjectConfigTrustStore trust(environment, ProjectConfigTrustStore::Loading::later);
    // Trust is judged against the hashes carried by the query.
    trust.adopt(LoadedProjectConfigTrust{query.trustedConfigHashes, false});
    facts.projectConfigTrusted = trust.isTrusted(path);
    if (!facts.projectConfigTrusted) {
        return facts;
    }
    ProjectConfigLoad load = loader.loadWorkspace(path, *facts.folder);
    if (!load.workspace) {
        return facts;
    }
    // The trust check read the file a moment ago; what was loaded now must be those same bytes, or
    // a file changed in between would be shown as trusted.
    if (!load.workspace->fileVersion || !trust.isTrusted(path, load.workspace->fileVersion->contentHash)) {
        qCWarning(lcPrompts).noquote() << "Load project config refused file=" + AppLog::fileContext(path)
                                       << "reason=changedSinceTrustCheck";
        return facts;
    }
    facts.projectWorkspace = std::move(load.workspace);
    return facts;
}
