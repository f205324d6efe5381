/*
 * Builds the workspace edit sheet's widgets around a WorkspaceEditModel and keeps them in step
 * with it. Input goes one way into the model (typed name, agent toggles, the conflict buttons),
 * and every changed() from the model calls refresh(), which writes the model's name, path,
 * selection, error and reload state back into the widgets. retranslate() sets the fixed texts for
 * the current language and ends in refresh(), so the constructor calls it last, after the signal
 * is connected. From top to bottom: heading, name row, a scrolling form with the file path and
 * agent toggles, then the error label, the conflict row and Cancel/Save.
 */
#include "sheets/WorkspaceEditSheet.h"

#include "services/SheetHost.h"
#include "store/PromptStore.h"
#include "widgets/IslandDesignTokens.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The size handed to the base sheet.
constexpr QSize sheetSize(520, 460);

} // namespace

WorkspaceEditSheet::WorkspaceEditSheet(PromptStore& store, SheetHost& host, PromptWorkspace workspace, QWidget* parent)
    : EditingSheetBase(host, SheetLook::textSize(*store.environment().defaults), QStringLiteral("workspaceEditSheet"),
                       sheetSize, parent),
      m_model(store, std::move(workspace)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(14);

    addHeading(layout, QStringLiteral("workspaceEditHeading"));

    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(10);
    m_nameLabel = new QLabel(this);
    m_nameLabel->setObjectName(QStringLiteral("workspaceEditNameLabel"));
    m_nameField = new QLineEdit(this);
    m_nameField->setObjectName(QStringLiteral("workspaceEditName"));
    // Filled before the textEdited connection; setText does not emit textEdited, so this does not
    // reach the model.
    m_nameField->setText(m_model.name());
    m_nameLabel->setBuddy(m_nameField);
    nameRow->addWidget(m_nameLabel);
    nameRow->addWidget(m_nameField, 1);
    layout->addLayout(nameRow);
    // textEdited rather than textChanged: refresh() writes the name back with setText, which would
    // otherwise echo into setName.
    connect(m_nameField, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.setName(text); });

    QScrollArea* scroll = makeFormScroll(QStringLiteral("workspaceEditScroll"));
    auto* content = new QWidget(scroll);
    auto* form = new QVBoxLayout(content);
    form->setContentsMargins(0, 2, 8, 2);
    form->setSpacing(14);

    auto* fileBox = new QVBoxLayout;
    fileBox->setSpacing(4);
    m_fileCaption = new QLabel(content);
    m_fileCaption->setObjectName(QStringLiteral("workspaceEditFileCaption"));
    setSheetFont(m_fileCaption, SheetLook::captionFont(SheetLook::TextSize::system));
    SheetLook::setTextColour(m_fileCaption, IslandDesignTokens::secondaryText);
    m_filePath = new QLabel(content);
    m_filePath->setObjectName(QStringLiteral("workspaceEditFilePath"));
    setSheetFont(m_filePath, SheetLook::captionFont(SheetLook::TextSize::system));
    m_filePath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Selectable by the pointer for copying; Tab never reaches it, so it takes no focus.
    m_filePath->setFocusPolicy(Qt::NoFocus);
    m_filePath->setWordWrap(true);
    SheetLook::setTextColour(m_filePath, IslandDesignTokens::secondaryText);
    fileBox->addWidget(m_fileCaption);
    fileBox->addWidget(m_filePath);
    form->addLayout(fileBox);

    auto* agentBox = new QVBoxLayout;
    agentBox->setSpacing(8);
    m_bindCaption = new QLabel(content);
    m_bindCaption->setObjectName(QStringLiteral("workspaceEditBindCaption"));
    setSheetFont(m_bindCaption, SheetLook::captionFont(SheetLook::TextSize::system));
    SheetLook::setTextColour(m_bindCaption, IslandDesignTokens::secondaryText);
    agentBox->addWidget(m_bindCaption);
    m_agentToggles =
        addAgentToggles(agentBox, content, QStringLiteral("workspaceEditAgent_"), m_model.agentChoices(),
                        [this](AgentType agent, bool checked) { m_model.setAgentSelected(agent, checked); });
    form->addLayout(agentBox);
    form->addStretch(1);
    scroll->setWidget(content);
    // The form lies on the card: a scroll area's content would fill its background.
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    // Below the scrolling part, so that a failure is seen without scrolling.
    m_errorLabel = addErrorLabel(layout, QStringLiteral("workspaceEditError"));

    const ConflictActions conflict = addConflictActions(
        layout, QStringLiteral("workspaceEdit"), [this] { m_model.reloadDiskVersion(); },
        [this] { return m_model.saveAsNewWorkspace(); });
    m_conflictActions = conflict.row;
    m_reloadButton = conflict.reload;
    m_saveAsNewButton = conflict.saveAsNew;

    std::tie(m_cancelButton, m_saveButton) =
        addButtonRow(layout, QStringLiteral("workspaceEditCancel"), QStringLiteral("workspaceEditSave"));

    // Connected before retranslate(), so the first refresh and every later model change take the
    // same path.
    connect(&m_model, &WorkspaceEditModel::changed, this, &WorkspaceEditSheet::refresh);
    retranslate();
    setFirstField(m_nameField);
}

void WorkspaceEditSheet::retranslate() {
    const AppLanguage language = L10n::currentLanguage();
    const auto text = [language](const QString& key) { return L10n::string(key, language); };
    setHeadingText(text(L10N("title.edit.workspace")));
    m_nameLabel->setText(text(L10N("field.workspace.name")));
    // The accessible name follows the label, so it is translated along with it.
    m_nameField->setAccessibleName(m_nameLabel->text());
    m_fileCaption->setText(text(L10N("field.config.file")));
    m_bindCaption->setText(text(L10N("field.bind.to.agent")));
    retranslateAgentToggles(m_agentToggles, language);
    setButtonText(m_reloadButton, text(L10N("action.reload.disk.version")));
    setButtonText(m_saveAsNewButton, text(L10N("action.save.as.new.workspace")));
    setButtonText(m_cancelButton, text(L10N("action.cancel")));
    setButtonText(m_saveButton, text(L10N("action.save")));
    // Ends in refresh() so texts taken from the model, such as the path and the error, follow the
    // new language.
    refresh();
}

void WorkspaceEditSheet::refresh() {
    // Compared first so a refresh while the user types does not call setText, which would move the
    // cursor to the end.
    if (m_nameField->text() != m_model.name()) {
        m_nameField->setText(m_model.name());
    }
    // The full path, elided in the middle when it needs more than two lines.
    const QString path = m_model.filePathText();
    const QFontMetrics metrics(m_filePath->font());
    // About two lines' width less four average characters of slack, with 200 pixels as the floor
    // while the label is still narrow. Width 300 and an average character width of 7 give 600 - 28
    // = 572 pixels; a wider path is cut in the middle.
    const int available = std::max(200, m_filePath->width()) * 2 - metrics.averageCharWidth() * 4;
    m_filePath->setText(metrics.elidedText(path, Qt::ElideMiddle, available));
    // The tooltip and accessible name keep the full path when the shown text is elided.
    m_filePath->setToolTip(path);
    m_filePath->setAccessibleName(path);
    syncAgentToggles(m_agentToggles, [this](AgentType agent) { return m_model.isAgentSelected(agent); });
    showError(m_errorLabel, m_model.errorMessage());
    // The row appears only after a Save refused with a recorded store issue and hides after a
    // reload that took the disk values.
    m_conflictActions->setVisible(m_model.showsConflictActions());
    // Both conflict buttons are disabled during a reload, matching the model's own early returns.
    m_reloadButton->setEnabled(!m_model.isReloading());
    m_saveAsNewButton->setEnabled(!m_model.isReloading());
    // canSave() already folds in the reload state and the trimmed-name check.
    m_saveButton->setEnabled(m_model.canSave());
}
