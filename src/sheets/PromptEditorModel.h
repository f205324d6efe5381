#pragma once

#include "model/AgentContext.h"
#include "model/PromptModels.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class PromptStore;

// The form of the prompt editor: a new prompt (no editing prompt) or an edit of one, saved into a
// user workspace through the store. Filled from its inputs at construction; the sheet shows it.
//
// A save that loses against a change of the workspace's file on disk offers two ways out that
// keep the form as typed: reload the library, after which Save writes the edit into the file as
// it is then, or save the workspace with the edit in it as a new workspace. A reload that a file
// which cannot be read keeps from being taken in says so, naming that file, and keeps both ways
// out. Main thread.
class PromptEditorModel : public QObject {
    Q_OBJECT
public:
    struct WorkspaceChoice {
        QString id;
        QString name;
    };

    // `targetWorkspaceID` preselects the workspace (empty: none); the context is kept for the
    // caller and fills no field.
    PromptEditorModel(PromptStore& store, AgentContext context, QString targetWorkspaceID,
                      std::optional<PromptItem> editingPrompt, QObject* parent = nullptr);
    ~PromptEditorModel() override;

    // Whether a prompt can be created at all: some workspace is a user workspace.
    static bool canCreatePrompt(const QList<PromptWorkspace>& workspaces);

    bool isEditing() const { return m_editingPrompt.has_value(); }
    const AgentContext& context() const { return m_context; }

    // The user workspaces of the store, in store order (the picker's choices after "none").
    QList<WorkspaceChoice> workspaceChoices() const;
    // The distinct trimmed group names of the chosen workspace, in order of first appearance.
    QStringList availableGroups() const;

    const QString& selectedTargetWorkspaceID() const { return m_selectedTargetWorkspaceID; }
    AgentType selectedAgent() const { return m_selectedAgent; }
    const QString& title() const { return m_title; }
    const QString& group() const { return m_group; }
    const QString& text() const { return m_text; }
    const std::optional<PromptKeyboardShortcut>& shortcut() const { return m_shortcut; }

    void setSelectedTargetWorkspaceID(const QString& id);
    void setSelectedAgent(AgentType agent);
    void setTitle(const QString& title);
    void setGroup(const QString& group);
    void setText(const QString& text);
    void setShortcut(const std::optional<PromptKeyboardShortcut>& shortcut);

    // A workspace is chosen, the trimmed title and body are not empty and no reload is under way.
    bool canSave() const;
    // The prompt the form would save now (a new id for each new prompt).
    PromptItem makePrompt() const;
    // Saves through the store. On failure the form stays as typed and errorMessage() holds the
    // store's last error, else its status.
    bool save();
    // The outcome of the last failed save; none after a success or before any save.
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    // What became of the form that is no failure: the edit kept over a reload.
    const std::optional<QString>& noticeMessage() const { return m_noticeMessage; }

    // The ways out after a save that lost against the disk: from that failure until a reload finds
    // the workspace and the edited prompt again, or a save succeeds.
    bool showsConflictActions() const { return m_showsConflictActions; }
    // A reload from disk is under way: nothing can be saved until its result is in.
    bool isReloading() const { return m_reloading; }
    // Starts the store's reload and keeps the form as typed; reloadFinished() follows once the
    // result is applied.
    void reloadDiskVersion();
    // Saves the chosen workspace, its prompts as the store holds them (or held them at the
    // failure, when a reload found its file gone) with the form's prompt in them, as a new
    // workspace of the same name and match paths. True on success: the edit is kept there.
    bool saveAsNewWorkspace();

signals:
    // A field, the outcome or the store's workspaces changed.
    void changed();
    // The store's workspaces changed (the picker's choices and the groups may differ).
    void workspacesChanged();
    void reloadFinished();

private:
    const PromptWorkspace* chosenWorkspace() const;
    // Whether the chosen workspace no longer holds the prompt being edited.
    bool editedPromptMissing() const;
    void takeReloadedState();

    PromptStore& m_store;
    AgentContext m_context;
    std::optional<PromptItem> m_editingPrompt;
    QString m_selectedTargetWorkspaceID;
    AgentType m_selectedAgent = AgentType::unknown;
    QString m_title;
    QString m_group;
    QString m_text;
    std::optional<PromptKeyboardShortcut> m_shortcut;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_noticeMessage;
    // The chosen workspace as the store held it when a save first lost against the disk.
    std::optional<PromptWorkspace> m_conflictWorkspace;
    bool m_showsConflictActions = false;
    bool m_reloading = false;
};
