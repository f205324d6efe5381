/*
 * Decides which workspace a context belongs to by trying sources in a fixed order and returning
 * the first that names a workspace still in `workspaces`. matchDetails drives the walk: first the
 * user's agent bindings, filtered by validAgentBindings and picked by selectedAgentBinding. Only
 * with automatic matching on does it then try a legacy binding, the project file, the folder the
 * file system resolved, and finally a workspace inferred from names. IDs from bindings and file
 * facts go through workspaceWithID, so one pointing at a removed workspace is skipped rather than
 * returned. An empty ContextMatchDetails means no match.
 */
#include "context/PromptMatchingService.h"

#include "context/ContextBindingStore.h"
#include "context/IDEWorkspaceDetector.h"
#include "context/WorkspaceMatcher.h"

// A linear search; the returned pointer points into `workspaces` and stays valid only while that
// list is left unchanged.
const PromptWorkspace* PromptMatchingService::workspaceWithID(const QString& id) const {
    for (const PromptWorkspace& workspace : workspaces) {
        if (workspace.id == id) {
            return &workspace;
        }
    }
    return nullptr;
}

// Bindings whose workspace was removed are dropped here, so selectedAgentBinding only chooses
// among workspaces that exist.
QList<AgentWorkspaceBinding> PromptMatchingService::validAgentBindings(const AgentContext& context) const {
    QList<AgentWorkspaceBinding> valid;
    for (const AgentWorkspaceBinding& binding : bindingStore->agentWorkspaceBindings(context)) {
        if (workspaceWithID(binding.workspaceID)) {
            valid.append(binding);
        }
    }
    return valid;
}

std::optional<AgentWorkspaceBinding>
PromptMatchingService::selectedAgentBinding(const AgentContext& context,
                                            const QList<AgentWorkspaceBinding>& bindings) const {
    if (bindings.isEmpty()) {
        return std::nullopt;
    }
    // A last-selected ID with no binding in the list falls through to the default binding, then to
    // the first one.
    if (const auto lastSelected = bindingStore->lastSelectedWorkspaceID(context)) {
        for (const AgentWorkspaceBinding& binding : bindings) {
            if (binding.workspaceID == *lastSelected) {
                return binding;
            }
        }
    }
    for (const AgentWorkspaceBinding& binding : bindings) {
        if (binding.isDefault) {
            return binding;
        }
    }
    return bindings.first();
}

ContextMatchDetails PromptMatchingService::matchDetails(const AgentContext& context) const {
    if (const auto selected = selectedAgentBinding(context, validAgentBindings(context))) {
        if (const PromptWorkspace* workspace = workspaceWithID(selected->workspaceID)) {
            ContextMatchDetails details;
            details.workspace = *workspace;
            details.detectionSource = ContextDetectionSource::manualBinding;
            details.agentBinding = selected;
            return details;
        }
    }

    // With automatic matching off, only a user-chosen agent binding can produce a match.
    if (!advancedAutomaticMatchingEnabled) {
        return {};
    }

    if (const auto legacy = bindingStore->binding(context)) {
        if (const PromptWorkspace* workspace = workspaceWithID(legacy->workspaceID)) {
            ContextMatchDetails details;
            details.workspace = *workspace;
            details.detectionSource = ContextDetectionSource::manualBinding;
            details.legacyBinding = legacy;
            return details;
        }
    }

    // The file facts are fetched once and shared by the project-file, path and IDE steps. They are
    // none while the lookup is pending, so those steps are skipped and matching can end in name
    // inference or in no match.
    const std::optional<ContextFileFacts> files =
        ContextFileQuery::needsFiles(context) ? contextFiles(context) : std::nullopt;
    if (projectConfigsEnabled && files && files->projectConfigPath) {
        if (!files->projectConfigTrusted) {
            // An untrusted project file stops matching: the user decides first.
            ContextMatchDetails details;
            details.detectionSource = ContextDetectionSource::projectConfig;
            details.projectConfigPath = files->projectConfigPath;
            details.projectConfigRequiresTrust = true;
            return details;
        }
        // A trusted project file that names no workspace does not end the search; the detected
        // folder is tried next.
        if (files->projectWorkspace) {
            ContextMatchDetails details;
            details.workspace = files->projectWorkspace;
            details.detectionSource = ContextDetectionSource::projectConfig;
            details.projectConfigPath = files->projectWorkspace->fileURL;
            return details;
        }
    }

    if (files && files->pathWorkspaceID) {
        if (const PromptWorkspace* workspace = workspaceWithID(*files->pathWorkspaceID)) {
            ContextMatchDetails details;
            details.workspace = *workspace;
            details.detectionSource = context.detectionSource;
            return details;
        }
    }
    std::optional<PromptWorkspace> inferred;
    if (IDEWorkspaceDetector::isIDEApp(context.frontmostAppName)) {
        // The title may name a path, which only the file system can compare.
        if (files && files->inferredWorkspaceID) {
            if (const PromptWorkspace* workspace = workspaceWithID(*files->inferredWorkspaceID)) {
                inferred = *workspace;
            }
        }
    } else {
        // Outside an IDE only names are compared: no path is resolved.
        inferred = WorkspaceMatcher(workspaces, homePath, QStringLiteral("/")).inferredWorkspace(context);
    }
    if (inferred) {
        ContextMatchDetails details;
        details.workspace = inferred;
        // A context whose source is unknown is reported as matched by its window title; any other
        // source is kept as the context gave it.
        details.detectionSource = context.detectionSource == ContextDetectionSource::unknown
                                      ? ContextDetectionSource::windowTitle
                                      : context.detectionSource;
        return details;
    }
    return {};
}
