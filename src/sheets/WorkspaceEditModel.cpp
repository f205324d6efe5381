/*
 * Keeps the edit form's state for one workspace: a copy of the workspace, the typed name and the
 * set of selected agents, seeded from the store's bindings when built. save() writes the name
 * through the store, guarded by the held file version, then visits each bindable agent to add or
 * delete its binding. saveAsNewWorkspace() asks the store for a copy instead. reloadDiskVersion()
 * sets m_reloading, which blocks both saves until the store's settled callback runs
 * takeReloadedValues(). Each state change ends in changed(), so the sheet can redraw.
 */
#include "sheets/WorkspaceEditModel.h"

#include "context/ContextBindingStore.h"
#include "model/TextPrimitives.h"
#include "sheets/AgentChoices.h"
#include "store/PromptStore.h"

WorkspaceEditModel::WorkspaceEditModel(PromptStore& store, PromptWorkspace workspace, QObject* parent)
    : QObject(parent), m_store(store), m_workspace(std::move(workspace)) {
    m_name = m_workspace.name;
    // Seeds the selection from the bindings the store holds now, so the toggles open showing the
    // current bindings.
    m_selectedAgents = boundAgents(m_workspace.id);
}

WorkspaceEditModel::~WorkspaceEditModel() = default;

QList<AgentType> WorkspaceEditModel::agentChoices() const {
    return AgentChoices::bindable(L10n::currentLanguage());
}

QString WorkspaceEditModel::filePathText() const {
    return m_workspace.fileURL ? *m_workspace.fileURL
                               : L10n::string(L10N("workspace.not.saved"), L10n::currentLanguage());
}

QSet<AgentType> WorkspaceEditModel::boundAgents(const QString& workspaceID) const {
    QSet<AgentType> bound;
    // The language only orders the list; the result is a set, so any fixed language yields the
    // same members.
    for (const AgentType agent : AgentChoices::bindable(AppLanguage::english)) {
        if (m_store.bindingStore().agentWorkspaceBinding(agent, workspaceID)) {
            bound.insert(agent);
        }
    }
    return bound;
}

const PromptWorkspace* WorkspaceEditModel::storedWorkspace() const {
    // Linear search by id; null when the store no longer holds this workspace.
    for (const PromptWorkspace& candidate : m_store.workspaces()) {
        if (candidate.id == m_workspace.id) {
            return &candidate;
        }
    }
    return nullptr;
}

QString WorkspaceEditModel::storeMessage(const QString& fallbackKey) const {
    // The store's own last error wins; the localized fallback key is used only when the store
    // reports none.
    return m_store.lastErrorMessage().value_or(L10n::string(fallbackKey, L10n::currentLanguage()));
}

void WorkspaceEditModel::setName(const QString& name) {
    if (name != m_name) {
        m_name = name;
        emit changed();
    }
}

void WorkspaceEditModel::setAgentSelected(AgentType agent, bool selected) {
    // Selecting changes the set only when the agent was missing; for deselecting, QSet::remove
    // returns true only if the agent was there, so the removal happens inside this expression.
    // Unchecking an agent that was never selected removes nothing and emits nothing.
    const bool changedNow = selected ? !m_selectedAgents.contains(agent) : m_selectedAgents.remove(agent);
    if (selected) {
        m_selectedAgents.insert(agent);
    }
    if (changedNow) {
        emit changed();
    }
}

bool WorkspaceEditModel::canSave() const {
    // Whitespace-only names count as empty: a name of two spaces and a newline keeps Save
    // disabled.
    return !m_reloading && !Text::trimWhitespaceAndNewlines(m_name).isEmpty();
}

bool WorkspaceEditModel::save() {
    if (!canSave()) {
        return false;
    }
    // Match paths are not edited here; they are sent back newline-joined as held, with the held
    // file version as the guard against a changed file.
    const bool saved = m_store.updateWorkspace(m_workspace.id, m_name, m_workspace.matchPaths.join(QLatin1Char('\n')),
                                               m_workspace.fileVersion);
    if (!saved) {
        m_errorMessage = storeMessage(L10N("status.save.failed"));
        // Only a save issue recorded by the store shows the Reload and Save-as-new row; other
        // failures show just the message.
        m_showsConflictActions = m_store.lastWorkspaceSaveIssue().has_value();
        emit changed();
        return false;
    }
    // The file now holds what was just written: that is the version a later Save expects.
    if (const PromptWorkspace* written = storedWorkspace()) {
        m_workspace.name = written->name;
        m_workspace.matchPaths = written->matchPaths;
        m_workspace.fileURL = written->fileURL;
        m_workspace.fileVersion = written->fileVersion;
    }

    bool allSaved = true;
    // Every bindable agent is visited, not only changed ones: selected agents are bound and
    // unselected ones lose any existing binding. A failed step does not stop the remaining agents.
    for (const AgentType agent : AgentChoices::bindable(AppLanguage::english)) {
        bool stepSaved = true;
        if (m_selectedAgents.contains(agent)) {
            stepSaved = m_store.bindAgent(agent, m_workspace.id, false);
        } else if (const auto binding = m_store.bindingStore().agentWorkspaceBinding(agent, m_workspace.id)) {
            stepSaved = m_store.deleteBinding(binding->id);
        }
        allSaved = allSaved && stepSaved;
    }
    if (!allSaved) {
        m_errorMessage = storeMessage(L10N("status.save.binding.failed"));
        emit changed();
        return false;
    }
    m_errorMessage.reset();
    emit changed();
    return true;
}

bool WorkspaceEditModel::saveAsNewWorkspace() {
    if (m_reloading) {
        return false;
    }
    // The copy takes the typed name and the current match paths; the returned workspace is not
    // kept, so the form still refers to the original id.
    const std::optional<PromptWorkspace> copy =
        m_store.saveWorkspaceAsNewCopy(m_workspace.id, m_name, m_workspace.matchPaths.join(QLatin1Char('\n')));
    if (!copy) {
        m_errorMessage = storeMessage(L10N("status.create.workspace.failed"));
        emit changed();
        return false;
    }
    m_errorMessage.reset();
    emit changed();
    return true;
}

void WorkspaceEditModel::reloadDiskVersion() {
    if (m_reloading) {
        return;
    }
    // Set before the request so Save and both conflict buttons are disabled while waiting; the
    // early return above stops a second click from starting another reload.
    m_reloading = true;
    emit changed();
    m_store.reloadAndWhenSettled(this, [this] { takeReloadedValues(); });
}

void WorkspaceEditModel::takeReloadedValues() {
    // Cleared first on every outcome, so Save is possible again even when the reload ends in an
    // error.
    m_reloading = false;
    const PromptWorkspace* reloaded = storedWorkspace();
    const AppLanguage language = L10n::currentLanguage();
    if (reloaded == nullptr) {
        // The workspace is gone from the store: the message names the held path, and the form
        // keeps the typed values.
        m_errorMessage = L10n::string(L10N("error.workspace.save.deleted"), language, filePathText());
    } else if (!m_store.issuesKeepingPreviousState().isEmpty()) {
        // The store kept the library as it was before: its values are the ones Save was refused
        // with, so the form keeps what was typed and the ways out stay.
        m_errorMessage = L10n::string(L10N("error.workspace.reload.held"), language, filePathText(),
                                      m_store.filesKeepingPreviousStateText(language));
    } else {
        // Only this branch takes the disk values, so a later Save expects the version just read;
        // the conflict row is hidden.
        m_workspace = *reloaded;
        m_name = reloaded->name;
        m_selectedAgents = boundAgents(reloaded->id);
        m_errorMessage.reset();
        m_showsConflictActions = false;
    }
    emit changed();
    // Sent after changed(), so listeners see the refreshed state.
    emit reloadFinished();
}
