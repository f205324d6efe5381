/*
 * Builds the sheet that names a new workspace and picks the agents to bind to it, over a model
 * that holds the name, the agent choices and any error. Typing in the name field and ticking a
 * toggle go straight into the model. Each change the model signals runs refresh, which copies the
 * agent selection, name editability, Create permission and error back into the widgets.
 * retranslate sets every text and then calls refresh, so it must run after every widget exists,
 * which the constructor's order ensures.
 */
#include "sheets/WorkspaceEditorSheet.h"

#include "services/SheetHost.h"
#include "store/PromptStore.h"
#include "widgets/IslandDesignTokens.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr QSize sheetSize(500, 440);
// The cap on the agent list's scroll area, so that a long list of agents scrolls inside it instead
// of pushing the sheet's other rows out of its fixed size.
constexpr int agentListMaximumHeight = 300;

} // namespace

// The text size comes from the user defaults of the store's environment. The binding context,
// which may be empty, goes to the model unchanged.
WorkspaceEditorSheet::WorkspaceEditorSheet(PromptStore& store, SheetHost& host,
                                           std::optional<AgentContext> bindingContext, QWidget* parent)
    : EditingSheetBase(host, SheetLook::textSize(*store.environment().defaults), QStringLiteral("workspaceEditorSheet"),
                       sheetSize, parent),
      m_model(store, std::move(bindingContext)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    addHeading(layout, QStringLiteral("workspaceEditorHeading"));

    m_nameField = new QLineEdit(this);
    m_nameField->setObjectName(QStringLiteral("workspaceEditorName"));
    layout->addWidget(m_nameField);
    // textEdited fires only for the user's own edits and not for setText, so the model hears
    // typing but nothing the sheet writes into the field itself.
    connect(m_nameField, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.setName(text); });

    QScrollArea* scroll = makeFormScroll(QStringLiteral("workspaceEditorAgents"));
    scroll->setMaximumHeight(agentListMaximumHeight);
    m_agentList = new QWidget(scroll);
    auto* list = new QVBoxLayout(m_agentList);
    list->setContentsMargins(0, 0, 8, 0);
    list->setSpacing(8);
    m_bindCaption = new QLabel(m_agentList);
    m_bindCaption->setObjectName(QStringLiteral("workspaceEditorBindCaption"));
    setSheetFont(m_bindCaption, SheetLook::captionFont(SheetLook::TextSize::system));
    SheetLook::setTextColour(m_bindCaption, IslandDesignTokens::secondaryText);
    list->addWidget(m_bindCaption);
    // Each toggle reports its agent and new state to the model. The returned map, keyed by agent,
    // is how refresh and retranslate reach every box later.
    m_agentToggles =
        addAgentToggles(list, m_agentList, QStringLiteral("workspaceEditorAgent_"), m_model.agentChoices(),
                        [this](AgentType agent, bool checked) { m_model.setAgentSelected(agent, checked); });
    list->addStretch(1);
    scroll->setWidget(m_agentList);
    // The list lies on the card: a scroll area's content would fill its background.
    m_agentList->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    m_errorLabel = addErrorLabel(layout, QStringLiteral("workspaceEditorError"));
    // The second button of the row is Create. Its enabled state follows the model's canCreate,
    // which refresh reads.
    std::tie(m_cancelButton, m_createButton) =
        addButtonRow(layout, QStringLiteral("workspaceEditorCancel"), QStringLiteral("workspaceEditorCreate"));

    // Connected before retranslate, so every later model change redraws the sheet. retranslate
    // itself calls refresh once to show the initial state.
    connect(&m_model, &WorkspaceCreateModel::changed, this, &WorkspaceEditorSheet::refresh);
    retranslate();
    setFirstField(m_nameField);
}

void WorkspaceEditorSheet::retranslate() {
    const AppLanguage language = L10n::currentLanguage();
    setHeadingText(L10n::string(L10N("title.new.workspace"), language));
    m_nameField->setPlaceholderText(L10n::string(L10N("field.workspace.name.example"), language));
    // The placeholder also serves as the accessible name, because the field has no visible label
    // of its own.
    m_nameField->setAccessibleName(m_nameField->placeholderText());
    m_bindCaption->setText(L10n::string(L10N("field.bind.to.agent"), language));
    retranslateAgentToggles(m_agentToggles, language);
    setButtonText(m_cancelButton, L10n::string(L10N("action.cancel"), language));
    setButtonText(m_createButton, L10n::string(L10N("action.create"), language));
    refresh();
}

// Pulls the model's state into the widgets: the toggle states, whether the name may still be
// edited, whether Create is enabled, and the current error.
void WorkspaceEditorSheet::refresh() {
    syncAgentToggles(m_agentToggles, [this](AgentType agent) { return m_model.isAgentSelected(agent); });
    // The workspace exists after a partly failed Create: its name can no longer change here.
    m_nameField->setReadOnly(m_model.createdWorkspace().has_value());
    m_createButton->setEnabled(m_model.canCreate());
    showError(m_errorLabel, m_model.errorMessage());
}
