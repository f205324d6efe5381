#include "panel/PromptPanelWidget.h"
#include "widgets/accessibility/AccessibleNotice.h"
#include "widgets/accessibility/AccessibleText.h"
#include "widgets/accessibility/ActiveItemAccessibility.h"
#include "widgets/BrandButton.h"

#include "model/environment/ShortcutSettingsStore.h"
#include "model/Localization.h"
#include "panel/EmptyPromptView.h"
#include "panel/FirstRunChecklistView.h"
#include "panel/header/ContextHeaderView.h"
#include "panel/header/SearchIslandView.h"
#include "panel/header/WorkspacePickerView.h"
#include "panel/OverlaySheetHost.h"
#include "panel/PromptVariableSheet.h"
#include "panel/tiles/PromptSectionsView.h"
#include "panel/tiles/PromptTileView.h"
#include "panel/tiles/TileCornerButton.h"
#include "services/FileRevealer.h"
#include "services/KeyInput.h"
#include "services/RequestBus.h"
#include "sheets/WorkspaceEditSheet.h"
#include "store/FirstRunChecklistStore.h"
#include "store/PromptStore.h"
#include "widgets/ConfigIssueBanner.h"
#include "widgets/ConfirmationSheet.h"
#include "widgets/InterfaceEnvironment.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The lowest the prompt stage gets before the panel's content scrolls: a row of tiles and the
// stage's top margin.
constexpr int stageMinimumHeight = 10 + 116;

QString text(const QString& key) {
    return L10n::string(key, std::nullopt);
}

BrandButton* toolbarButton(const QString& objectName, const QString& systemImage, bool primary, QWidget* parent) {
    auto* button = new BrandButton(ButtonLook::Kind::bottomToolbar, QString(), parent);
    button->setObjectName(objectName);
    button->setEmphasis(primary);
    button->setLabel(BrandButton::Label::bottomToolbar, systemImage, primary);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setFocusPolicy(Qt::TabFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The column of the panel's content inside its scroll area, always as wide as the island (the
// banners arrange their buttons for the width they are given). The minimum height its layout
// reports counts every wrapped text at a narrow width of Qt's choosing, far taller than at the
// column's own width: the scroll area is left to ask the height for the width it has.
class ContentColumn final : public QWidget {
public:
    using QWidget::QWidget;

    QSize minimumSizeHint() const override {
        const QLayout* column = layout();
        if (column != nullptr && column->hasHeightForWidth()) {
            return QSize(0, 0);
        }
        return QSize(0, QWidget::minimumSizeHint().height());
    }
};

// The prompt stage asks for no more than its lowest height: it takes whatever room the column has
// left, and the column scrolls only once the stage is down to that height.
class PromptStageArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override { return QSize(QScrollArea::sizeHint().width(), minimumHeight()); }
};

// Without a file manager seam "show in folder" does nothing.
class NullFileRevealer final : public FileRevealer {
public:
    void reveal(const QString&, std::function<void()>) override {}
};

} // namespace

PromptPanelWidget::PromptPanelWidget(PanelViewModel& model, PanelSheetFactories factories, PanelDesktopSeams seams,
                                     QWidget* parent)
    : QWidget(parent), m_model(model), m_factories(std::move(factories)), m_seams(seams) {
    setObjectName(QStringLiteral("promptPanel"));
    AccessibleText::setName(this, text(L10N("panel.accessibility.label")));
    m_sheetHost = std::make_unique<OverlaySheetHost>(this);
    m_sheetHost->onPresentingChanged = [this](bool presenting) {
        // What lies under a sheet is out of use, also for assistive technology, which would
        // otherwise offer it next to the sheet's own controls.
        for (QWidget* part :
             {static_cast<QWidget*>(m_toolbar), static_cast<QWidget*>(m_header), m_banners,
              static_cast<QWidget*>(m_search), static_cast<QWidget*>(m_picker), static_cast<QWidget*>(m_stage)}) {
            if (part != nullptr) {
                part->setEnabled(!presenting);
            }
        }
        if (!presenting && m_search != nullptr && window()->isActiveWindow()) {
            m_search->focusField();
        }
        if (!presenting && m_unspokenCopy) {
            // A copy from a form is told after the focus is back in the search field, whose own
            // announcement would cut it off.
            scheduleAnnouncement();
        }
        if (!presenting && m_model.openSheet() != PanelViewModel::Sheet::none) {
            m_model.sheetClosed();
        }
    };

    // Header, banners, search and stage stand in one column, which scrolls when even the panel at
    // its highest has too little room for them (several banners at a larger text size): no banner
    // is ever squeezed, and the stage keeps a row of tiles in view.
    m_contentScroll = new QScrollArea(this);
    m_contentScroll->setObjectName(QStringLiteral("panelContentScroll"));
    m_contentScroll->setFrameShape(QFrame::NoFrame);
    m_contentScroll->setWidgetResizable(true);
    m_contentScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel's own scroll bar stands for it (followScrollingBar): a bar of the area's would
    // narrow the column, and move the header, whenever it showed.
    m_contentScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_contentScroll->setFocusPolicy(Qt::NoFocus);
    m_column = new ContentColumn(m_contentScroll);
    m_column->setObjectName(QStringLiteral("panelContentColumn"));
    m_column->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_contentScroll);

    auto* layout = new QVBoxLayout(m_column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    m_columnLayout = layout;

    m_header = new ContextHeaderView(this);
    // The header and the banners keep their height; the prompt stage scrolls in what is left.
    m_header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_header->onTrustProjectConfig = [this](const QString& path) { m_model.trustProjectConfig(path); };
    m_header->onShowDebugDetailsChange = [this](bool show) { m_model.setShowDebugDetails(show); };
    layout->addWidget(m_header);

    m_banners = new QWidget(this);
    // Not Fixed: a fixed height is capped at the size hint, which Qt works out for wrapped texts at
    // a width of its own choosing, so at the panel's width a long message lost its last lines. The
    // stage, which stretches, still takes whatever room is left.
    m_banners->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    m_bannerLayout = new QVBoxLayout(m_banners);
    // In the column of the header and the search field.
    m_bannerLayout->setContentsMargins(28, 0, 28, 0);
    m_bannerLayout->setSpacing(8);
    layout->addWidget(m_banners);
    // A banner that places its buttons under its texts grows after it is laid out: the panel's
    // window hears of it through the layout requests that follow.
    m_header->installEventFilter(this);
    m_banners->installEventFilter(this);

    m_search = new SearchIslandView([this](const QString& query) { m_model.setSearchText(query); }, this);
    auto* searchRow = new QVBoxLayout();
    searchRow->setContentsMargins(28, 0, 28, 0);
    searchRow->setSpacing(10);
    searchRow->addWidget(m_search);
    m_picker = new WorkspacePickerView(m_model.promptStore(), this);
    m_picker->onBindWorkspace = [this](const QString& id) { m_model.bindWorkspace(id); };
    m_picker->onSelectWorkspace = [this](const QString& id) {
        m_model.promptStore().selectWorkspace(id, m_model.context());
    };
    m_picker->onCreateAndBindWorkspace = [this] { m_model.openWorkspaceEditor(); };
    m_picker->onOpenSettings = [this] { m_model.requestSettings(); };
    m_picker->onPopupOpenChanged = [this](bool open) { m_model.setPopupOpen(open); };
    searchRow->addWidget(m_picker);
    layout->addLayout(searchRow);

    m_stage = new PromptStageArea(this);
    m_stage->setObjectName(QStringLiteral("promptStage"));
    m_stage->setFrameShape(QFrame::NoFrame);
    m_stage->setWidgetResizable(true);
    m_stage->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only a container: the keyboard stays in the search field and the tiles are reached by keys.
    m_stage->setFocusPolicy(Qt::NoFocus);
    m_stage->setMinimumHeight(stageMinimumHeight);
    QPalette clear = m_stage->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    for (QAbstractScrollArea* area : std::initializer_list<QAbstractScrollArea*>{m_stage, m_contentScroll}) {
        area->setPalette(clear);
        area->setAutoFillBackground(false);
        area->viewport()->setPalette(clear);
        area->viewport()->setAutoFillBackground(false);
    }
    m_stageContent = new QWidget(m_stage);
    m_stageContent->setAutoFillBackground(false);
    m_stageLayout = new QVBoxLayout(m_stageContent);
    m_stageLayout->setContentsMargins(0, 10, 0, 10);
    m_stageLayout->setSpacing(12);
    if (m_model.checklist() != nullptr) {
        FirstRunChecklistView::Actions actions;
        actions.onOpenWorkspaceManager = [this] { m_model.requestWorkspaceManager(); };
        actions.onBindWorkspace = [this](const QString& workspaceID) { m_model.bindWorkspace(workspaceID); };
        actions.onDismiss = [this] { m_model.dismissChecklist(); };
        actions.popupOpenChanged = [this](bool open) { m_model.setPopupOpen(open); };
        m_checklist = new FirstRunChecklistView(&m_model.languageStore(), std::move(actions), m_stageContent);
        auto* checklistRow = new QHBoxLayout();
        checklistRow->setContentsMargins(PromptSectionsView::horizontalInset, 0, PromptSectionsView::horizontalInset,
                                         0);
        checklistRow->addWidget(m_checklist);
        m_checklist->installEventFilter(this);
        m_stageLayout->addLayout(checklistRow);
    }
    m_sections = new PromptSectionsView(m_stageContent);
    PromptSectionsView::Callbacks callbacks;
    callbacks.onSelect = [this](const PromptItem& prompt) { m_model.select(prompt.id); };
    callbacks.onCopy = [this](const PromptItem& prompt) { m_model.copyPrompt(prompt); };
    callbacks.onRetry = [this](const PromptItem& prompt) { m_model.retry(prompt.id); };
    callbacks.onEdit = [this](const PromptItem& prompt) { m_model.openPromptEditor(prompt); };
    callbacks.onDelete = [this](const PromptItem& prompt) { m_model.requestDelete(prompt); };
    callbacks.onTogglePinned = [this](const PromptItem& prompt) { m_model.togglePinned(prompt); };
    callbacks.canMove = [this](const PromptItem& prompt, PromptMoveDirection direction) {
        return m_model.canMove(prompt, direction);
    };
    callbacks.onMove = [this](const PromptItem& prompt, PromptMoveDirection direction) {
        m_model.move(prompt, direction);
    };
    callbacks.onTileHover = [this](const PromptItem& prompt, bool hovering) {
        m_model.handleTileHover(prompt, hovering);
    };
    callbacks.onLayoutModeChange = [this](PromptPanelLayoutMode mode) {
        m_model.setListLayout(mode == PromptPanelLayoutMode::list);
    };
    callbacks.onPreviewDismissed = [this](const QString&) { m_model.cancelHoverPreview(); };
    callbacks.onPopupOpenChange = [this](bool open) { m_model.setPopupOpen(open); };
    m_sections->setCallbacks(std::move(callbacks));
    // Nothing is in view until the stage is laid out on screen: no tile widgets before then.
    m_sections->setVisibleArea(QRect());
    m_stageLayout->addWidget(m_sections);
    EmptyPromptView::Actions emptyActions;
    emptyActions.installBuiltInPack = [this] { m_model.installBuiltInPack(); };
    emptyActions.clearSearch = [this] {
        m_search->focusField();
        m_search->setText(QString());
        m_model.setSearchText(QString());
    };
    emptyActions.manageWorkspaces = [this] { m_model.requestWorkspaceManager(); };
    emptyActions.createWorkspace = [this] { m_model.openWorkspaceEditor(); };
    emptyActions.createPrompt = [this] {
        if (m_model.canCreatePrompt()) {
            m_model.openPromptEditor(std::nullopt);
        }
    };
    emptyActions.importPrompts = [this] { m_model.openImporter(); };
    emptyActions.bindWorkspace = [this](const QString& id) { m_model.bindWorkspace(id); };
    emptyActions.popupOpenChanged = [this](bool open) { m_model.setPopupOpen(open); };
    m_emptyView = new EmptyPromptView(std::move(emptyActions), m_seams.urlOpener, m_stageContent);
    m_stageLayout->addWidget(m_emptyView);
    m_stageLayout->addStretch(1);
    m_stage->setWidget(m_stageContent);
    layout->addWidget(m_stage, 1);
    m_contentScroll->setWidget(m_column);
    m_column->installEventFilter(this);
    // The stage makes tiles for what is in view: it hears of every scroll, resize and move.
    connect(m_stage->verticalScrollBar(), &QScrollBar::valueChanged, this, &PromptPanelWidget::updateStageArea);
    connect(m_contentScroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &PromptPanelWidget::updateStageArea);
    m_stage->viewport()->installEventFilter(this);
    m_contentScroll->viewport()->installEventFilter(this);
    // In the trailing margin, outside every line of content, so the content keeps its width and
    // its edges line up whether or not anything scrolls.
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setObjectName(QStringLiteral("panelScrollBar"));
    m_scrollBar->setFocusPolicy(Qt::NoFocus);
    m_scrollBar->hide();
    followScrollingBar();
    m_stageContent->installEventFilter(this);
    m_sections->installEventFilter(this);

    // The island surface places the toolbar at its bottom edge; it is not part of this layout.
    m_toolbar = new QWidget();
    m_toolbar->setObjectName(QStringLiteral("panelToolbar"));
    // A row of 62 with the 40-high buttons centred, inset 28 at the sides and 10 above the
    // island's bottom edge.
    auto* toolbarLayout = new QHBoxLayout(m_toolbar);
    toolbarLayout->setContentsMargins(28, 11, 28, 21);
    toolbarLayout->setSpacing(8);
    m_newPromptButton = toolbarButton(QStringLiteral("newPromptButton"), QStringLiteral("plus"), true, m_toolbar);
    m_workspaceButton = toolbarButton(QStringLiteral("workspaceButton"), QStringLiteral("folder"), false, m_toolbar);
    m_importButton =
        toolbarButton(QStringLiteral("importButton"), QStringLiteral("tray.and.arrow.down"), false, m_toolbar);
    connect(m_newPromptButton, &QAbstractButton::clicked, this, [this] { m_model.openPromptEditor(std::nullopt); });
    connect(m_workspaceButton, &QAbstractButton::clicked, this, [this] { m_model.requestWorkspaceManager(); });
    connect(m_importButton, &QAbstractButton::clicked, this, [this] { m_model.openImporter(); });
    toolbarLayout->addWidget(m_newPromptButton);
    toolbarLayout->addWidget(m_workspaceButton);
    toolbarLayout->addWidget(m_importButton);

    connect(&m_model, &PanelViewModel::changed, this, &PromptPanelWidget::render);
    connect(&m_model, &PanelViewModel::searchTextChanged, m_search, &SearchIslandView::setText);
    connect(&m_model, &PanelViewModel::searchFocusRequested, this, [this] {
        if (m_openSheet == nullptr) {
            m_search->focusField();
        }
    });
    connect(&m_model, &PanelViewModel::sheetChanged, this, &PromptPanelWidget::showSheet);
    connect(&m_model, &PanelViewModel::tileMenuRequested, this, &PromptPanelWidget::openTileMenu);
    connect(&m_model, &PanelViewModel::pendingDeletionChanged, this, &PromptPanelWidget::showPendingDeletion);
    m_copyNotice = new AccessibleNotice(this);
    connect(&m_model, &PanelViewModel::copyFinished, this,
            [this](const PromptCopyFeedback& feedback, const QString& title) {
                m_unspokenCopy = std::make_pair(feedback, title);
                scheduleAnnouncement();
            });
    m_countNotice = new AccessibleNotice(this);
    m_countNotice->setObjectName(QStringLiteral("searchCountNotice"));
    connect(&m_model, &PanelViewModel::searchCountSettled, this, [this](const QString& count) {
        // Only to a reader in the panel: a sheet over it has the reader's attention.
        if (isVisible() && isActiveWindow() && !m_sheetHost->isPresenting()) {
            m_countNotice->announce(count, QString());
        }
    });
    m_search->setText(m_model.searchText());
    retranslate();
    render();
}

PromptPanelWidget::~PromptPanelWidget() {
    if (m_filterInstalled) {
        qApp->removeEventFilter(this);
    }
    // The stage outlives this part of the panel: a preview it closes on its way must not call back.
    m_sections->setCallbacks({});
    // Never handed to a surface (tests build the widget alone): it is ours to delete.
    if (m_toolbar != nullptr && m_toolbar->parent() == nullptr) {
        delete m_toolbar;
    }
}

void PromptPanelWidget::retranslate() {
    m_newPromptButton->setText(text(L10N("panel.toolbar.prompt")));
    AccessibleText::setName(m_newPromptButton, m_newPromptButton->text());
    m_workspaceButton->setText(text(L10N("field.workspace")));
    AccessibleText::setName(m_workspaceButton, m_workspaceButton->text());
    m_workspaceButton->setToolTip(text(L10N("action.manage.workspaces")));
    m_importButton->setText(text(L10N("action.import")));
    AccessibleText::setName(m_importButton, m_importButton->text());
    m_importButton->setToolTip(text(L10N("help.import")));
    m_search->retranslate();
}

void PromptPanelWidget::renderHeader() {
    const PanelRenderSnapshot& snapshot = m_model.snapshot();
    const PromptStore& store = m_model.promptStore();
    ContextHeaderView::Input input;
    input.context = m_model.context();
    input.workspace = snapshot.activeWorkspace;
    input.promptCount = m_model.promptCount();
    input.errorMessage = store.lastErrorMessage();
    input.matchDetails = snapshot.matchDetails;
    input.needsAutomationPermission = m_model.needsAutomationPermission();
    input.detectionErrorMessage = m_model.lastDetectionError();
    input.missingPiece = m_model.missingPiece();
    input.statusMessage = store.statusMessage();
    input.showDebugDetails = m_model.showDebugDetails();
    m_header->setInput(input);
    m_picker->refresh(m_model.context());
}

void PromptPanelWidget::render() {
    // Nothing of a hidden panel renders: it catches up when its size is asked for showing, or
    // when it shows.
    if (!isVisible() && m_rendered) {
        m_stale = true;
        return;
    }
    m_rendered = true;
    m_stale = false;
    // Texts are looked up on every render, so a change of language shows at once.
    retranslate();
    renderHeader();

    const bool canCreate = m_model.canCreatePrompt();
    m_newPromptButton->setEnabled(canCreate);
    m_newPromptButton->setToolTip(text(canCreate ? L10N("help.add.prompt.enabled") : L10N("help.add.prompt.disabled")));

    // One banner per configuration issue, in the store's order; rebuilt only when they change.
    QStringList issueKeys{QString::number(int(L10n::currentLanguage()))};
    for (const PromptConfigIssue& issue : m_model.promptStore().configIssues()) {
        issueKeys << issue.id << issue.displayName << issue.message << issue.fileURL;
    }
    if (issueKeys != m_shownIssueKeys) {
        m_shownIssueKeys = issueKeys;
        rebuildBanners();
    }
    renderStage();
    reportHeaderLinesHeight();
    if (isVisible()) {
        settleLayouts();
        // The stage is laid out now: the selection comes into view in this frame, not in one
        // of its own after it.
        if (m_revealPending) {
            m_revealPending = false;
            revealSelection();
            settleLayouts();
        }
        // A widget shown by this render (a tile brought into view, the search's clear button)
        // asks for its first paint with a posted event of its own, which would arrive after the
        // frame and paint a second one: deliver those now, so the change paints in one frame.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
        scheduleAnnouncement();
    }
    if (!m_model.copyFeedback()) {
        m_copyNotice->withdraw();
    }
    placeTileMenuTabStop();
}

void PromptPanelWidget::scheduleAnnouncement() {
    // Once the event that changed things is over: a copy moves the selection and reports its
    // outcome in one go, and only the outcome is told.
    if (!m_announcementScheduled) {
        m_announcementScheduled = true;
        QMetaObject::invokeMethod(this, &PromptPanelWidget::announce, Qt::QueuedConnection);
    }
}

void PromptPanelWidget::announce() {
    m_announcementScheduled = false;
    if (m_sheetHost->isPresenting()) {
        // The sheet has the reader's attention; what changed under it is told once it is gone.
        return;
    }
    const std::optional<QString> selected = m_model.selectedPromptID();
    const bool selectionMoved = selected != m_spokenSelection;
    m_spokenSelection = selected;
    const bool speaking = isVisible() && isActiveWindow();
    if (m_unspokenCopy) {
        const auto [feedback, title] = *m_unspokenCopy;
        m_unspokenCopy.reset();
        if (speaking && m_model.copyFeedback() == feedback) {
            m_copyNotice->announce(text(feedback.kind == PromptCopyFeedback::Kind::copied
                                            ? L10N("prompt.copied")
                                            : L10N("accessibility.prompt.copy.failed")),
                                   title);
        }
    } else if (selectionMoved && selected && !m_model.isOpeningSelection() && speaking) {
        ActiveItemAccessibility::present(m_sections->tile(*selected));
    }
}

void PromptPanelWidget::settleLayouts() {
    // A new text (the header's count, say) resizes a label, then its capsule, then the header,
    // one posted layout request after another, and the window would paint between them: settle
    // them now, until a pass delivers none, so a change paints once. Bounded, should a layout
    // keep asking.
    for (int pass = 0; pass < 16; ++pass) {
        m_layoutRequestsDelivered = 0;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (m_layoutRequestsDelivered == 0) {
            return;
        }
    }
}

void PromptPanelWidget::bringUpToDate() {
    if (m_stale) {
        m_rendered = false; // render now, shown or not
        render();
    }
}

int PromptPanelWidget::headerLinesHeight(int width) {
    bringUpToDate();
    if (!isVisible()) {
        // Measured for the first frame of a window not shown yet: Qt brings a layout nested in
        // another up to date with its items (a font set on a button since the last measure) only
        // as the window shows, and the lines would be measured to the old sizes until then.
        for (QWidget* widget : findChildren<QWidget*>()) {
            if (QLayout* layout = widget->layout()) {
                layout->activate();
            }
        }
    }
    int height = m_header->optionalLinesHeight(width);
    if (!m_banners->isHidden()) {
        const int wanted =
            m_banners->hasHeightForWidth() ? m_banners->heightForWidth(width) : m_banners->sizeHint().height();
        height += m_columnLayout->spacing() + wanted;
    }
    // The getting-started card stands above the first tiles; without its height they would start
    // below the fold.
    if (m_checklist != nullptr && !m_checklist->isHidden()) {
        const int cardWidth = width - 2 * PromptSectionsView::horizontalInset;
        const int wanted = m_checklist->hasHeightForWidth() ? m_checklist->heightForWidth(cardWidth)
                                                            : m_checklist->sizeHint().height();
        height += m_stageLayout->spacing() + wanted;
    }
    return height;
}

TileTypography PromptPanelWidget::typography() const {
    return TileTypography::forBaseFontSize(PromptPanelTextSizes::basePixelSize(InterfaceEnvironment::textSize(this)));
}

int PromptPanelWidget::listRowHeight() const {
    return TilePresentation::listTileHeight(typography());
}

void PromptPanelWidget::reportHeaderLinesHeight() {
    const int height = headerLinesHeight(width());
    if (height != m_reportedHeaderLinesHeight) {
        m_reportedHeaderLinesHeight = height;
        emit headerLinesHeightChanged();
    }
}

void PromptPanelWidget::rebuildBanners() {
    while (QLayoutItem* item = m_bannerLayout->takeAt(0)) {
        if (QWidget* banner = item->widget()) {
            // A banner's own button may be what led here: delete it once its click is over.
            banner->hide();
            banner->setParent(nullptr);
            banner->deleteLater();
        }
        delete item;
    }
    static NullFileRevealer noRevealer;
    FileRevealer& revealer = m_seams.fileRevealer != nullptr ? *m_seams.fileRevealer : noRevealer;
    for (const PromptConfigIssue& issue : m_model.promptStore().configIssues()) {
        auto* banner =
            new ConfigIssueBanner(issue, m_model.promptStore(), revealer, &m_model.requests(), true, m_banners);
        connect(banner, &ConfigIssueBanner::actionTaken, &m_model, &PanelViewModel::configIssueActionTaken);
        m_bannerLayout->addWidget(banner);
        banner->show();
    }
    m_banners->setVisible(!m_model.promptStore().configIssues().isEmpty());
    // Tab meets the banners' actions where they stand: after the header, before the search.
    QWidget* previous = m_header->findChild<QWidget*>(QStringLiteral("debugToggle"));
    for (QPushButton* action : m_banners->findChildren<QPushButton*>()) {
        if (previous != nullptr && action->parent() != nullptr && action->parentWidget()->parent() == m_banners) {
            QWidget::setTabOrder(previous, action);
            previous = action;
        }
    }
    if (previous != nullptr) {
        QWidget::setTabOrder(previous, m_search->field());
    }
}

void PromptPanelWidget::renderStage() {
    const PanelRenderSnapshot& snapshot = m_model.snapshot();
    if (m_checklist != nullptr) {
        FirstRunChecklistStore& checklist = *m_model.checklist();
        PromptStore& store = m_model.promptStore();
        m_checklist->setVisible(!checklist.isDismissed());
        if (!checklist.isDismissed()) {
            m_checklist->setState(checklist.snapshot(store.workspaces(), m_model.context(), store.bindingStore()),
                                  store.workspaces());
        }
    }
    PromptSectionsView::State state;
    state.editableWorkspaceID = m_model.editableWorkspaceID();
    state.copyFeedback = m_model.copyFeedback();
    state.selectedPromptID = m_model.selectedPromptID();
    state.previewPrompt = m_model.previewPrompt();
    state.tileShortcut = m_model.shortcutStore().promptTileShortcut();
    state.layoutMode = m_model.listLayout() ? PromptPanelLayoutMode::list : PromptPanelLayoutMode::grid;
    state.reduceMotion = InterfaceEnvironment::reduceMotion(this);
    state.typography = typography();
    // Measured before the new snapshot moves the tiles.
    const bool selectionWasInView = state.selectedPromptID && state.selectedPromptID == m_revealedSelection &&
                                    isTileInView(*state.selectedPromptID);
    m_sections->setState(snapshot, state);
    m_sections->setVisible(!snapshot.sections.isEmpty());
    // The selection is what Return copies: when it moves (keys, the first selection, a search),
    // bring it into view once the stage has laid itself out, and keep it in view when the order
    // moves it. Prompts that only went away (a deletion) leave the stage where the user scrolled
    // it, even when the selection went with them and fell back to the first prompt.
    QStringList visibleIDs;
    visibleIDs.reserve(snapshot.visiblePrompts.size());
    for (const PromptItem& prompt : snapshot.visiblePrompts) {
        visibleIDs << prompt.id;
    }
    const bool selectionMoved = state.selectedPromptID != m_revealedSelection;
    const bool orderChanged = visibleIDs != m_revealedOrder;
    if (selectionMoved || orderChanged) {
        const bool onlyRemoved =
            orderChanged && m_model.searchText() == m_revealedSearch && isOrderedSubset(visibleIDs, m_revealedOrder);
        const bool reveal = state.selectedPromptID && !onlyRemoved && (selectionMoved || selectionWasInView);
        m_revealedSelection = state.selectedPromptID;
        m_revealedOrder = visibleIDs;
        m_revealedSearch = m_model.searchText();
        if (reveal && isVisible()) {
            m_revealPending = true; // at the end of this render, once the stage is laid out
        } else if (reveal) {
            QMetaObject::invokeMethod(this, &PromptPanelWidget::revealSelection, Qt::QueuedConnection);
        }
    }
    m_emptyView->setVisible(snapshot.visiblePrompts.isEmpty());
    if (snapshot.visiblePrompts.isEmpty()) {
        m_emptyView->setState({snapshot.emptyReason, snapshot.emptyActions}, m_model.promptStore().workspaces(),
                              m_model.canInstallBuiltInPack());
    }
}

bool PromptPanelWidget::isOrderedSubset(const QStringList& fewer, const QStringList& more) {
    if (fewer.size() >= more.size()) {
        return false;
    }
    qsizetype next = 0;
    for (const QString& id : fewer) {
        while (next < more.size() && more.at(next) != id) {
            ++next;
        }
        if (next == more.size()) {
            return false;
        }
        ++next;
    }
    return true;
}

bool PromptPanelWidget::isTileInView(const QString& promptID) const {
    const std::optional<QRect> rect = m_sections->tileRect(promptID);
    if (!rect || m_sections->isHidden()) {
        return false;
    }
    const QRect tile(m_sections->mapTo(m_stageContent, rect->topLeft()), rect->size());
    return visibleStageRect().intersects(tile);
}

QRect PromptPanelWidget::visibleStageRect() const {
    const QWidget* stage = m_stage->viewport();
    const QWidget* column = m_contentScroll->viewport();
    const QRect inStage(m_stageContent->mapFrom(stage, QPoint(0, 0)), stage->size());
    return inStage.intersected(QRect(m_stageContent->mapFrom(column, QPoint(0, 0)), column->size()));
}

QScrollBar* PromptPanelWidget::scrollingBar() const {
    return m_columnScrolls ? m_contentScroll->verticalScrollBar() : m_stage->verticalScrollBar();
}

void PromptPanelWidget::scheduleScrollModeUpdate() {
    if (m_scrollModePending) {
        return;
    }
    m_scrollModePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_scrollModePending = false;
            updateScrollMode();
        },
        Qt::QueuedConnection);
}

void PromptPanelWidget::updateScrollMode() {
    const QWidget* viewport = m_contentScroll->viewport();
    const int width = viewport->width();
    if (width <= 0) {
        return;
    }
    // What the header, the banners and the search row take, the stage left out: it does not
    // depend on the mode, so the choice settles at once.
    const int total = m_columnLayout->hasHeightForWidth() ? m_columnLayout->totalHeightForWidth(width)
                                                          : m_columnLayout->totalSizeHint().height();
    const int aboveStage = total - m_stage->sizeHint().height();
    const bool columnScrolls = aboveStage + stageMinimumHeight > viewport->height();
    int stageHeight = stageMinimumHeight;
    if (columnScrolls) {
        const int contentWidth = m_stage->viewport()->width();
        const int content = m_stageLayout->hasHeightForWidth() ? m_stageLayout->totalHeightForWidth(contentWidth)
                                                               : m_stageLayout->totalSizeHint().height();
        stageHeight = std::max(stageMinimumHeight, content);
    }
    if (m_stage->minimumHeight() != stageHeight) {
        m_stage->setMinimumHeight(stageHeight);
    }
    if (columnScrolls != m_columnScrolls) {
        m_columnScrolls = columnScrolls;
        // The stage shows all of itself now, or scrolls on its own again from its top.
        m_stage->verticalScrollBar()->setValue(0);
        m_contentScroll->verticalScrollBar()->setValue(0);
        followScrollingBar();
    }
    placeScrollBar();
}

void PromptPanelWidget::followScrollingBar() {
    QScrollBar* source = scrollingBar();
    if (m_followedBar == source) {
        return;
    }
    for (const QMetaObject::Connection& connection : std::as_const(m_followConnections)) {
        disconnect(connection);
    }
    m_followConnections.clear();
    m_followedBar = source;
    m_followConnections << connect(source, &QScrollBar::rangeChanged, this, &PromptPanelWidget::placeScrollBar);
    m_followConnections << connect(source, &QScrollBar::valueChanged, this, [this](int value) {
        const QSignalBlocker blocker(m_scrollBar);
        m_scrollBar->setValue(value);
    });
    m_followConnections << connect(m_scrollBar, &QScrollBar::valueChanged, source, &QScrollBar::setValue);
    placeScrollBar();
}

void PromptPanelWidget::placeScrollBar() {
    QScrollBar* source = m_followedBar;
    if (source == nullptr || m_scrollBar == nullptr) {
        return;
    }
    {
        const QSignalBlocker blocker(m_scrollBar);
        m_scrollBar->setRange(source->minimum(), source->maximum());
        m_scrollBar->setPageStep(source->pageStep());
        m_scrollBar->setSingleStep(source->singleStep());
        m_scrollBar->setValue(source->value());
    }
    const QWidget* area = m_columnScrolls ? m_contentScroll->viewport() : m_stage->viewport();
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scrollBar);
    const int margin = PromptSectionsView::horizontalInset;
    const QPoint top = area->mapTo(this, QPoint(0, 0));
    // The whole column starts at the island's rounded top edge: the bar starts below the curve.
    const int below = m_columnScrolls ? margin / 2 : 0;
    m_scrollBar->setGeometry(width() - margin + (margin - extent) / 2, top.y() + below, extent, area->height() - below);
    const bool shown = source->maximum() > source->minimum();
    if (m_scrollBar->isVisibleTo(this) != shown) {
        m_scrollBar->setVisible(shown);
    }
    m_scrollBar->raise();
}

void PromptPanelWidget::revealSelection() {
    const std::optional<QString> selected = m_model.selectedPromptID();
    if (!selected) {
        return;
    }
    // Where the whole column scrolls (banners that fill the panel), the panel opens on its header
    // and banners; only a selection the keys moved scrolls it.
    if (m_columnScrolls && m_model.isOpeningSelection()) {
        return;
    }
    // Either bar moves the stage's content by as many pixels as its value changes.
    QScrollBar* bar = scrollingBar();
    const QRect visible = visibleStageRect();
    if (!m_revealedOrder.isEmpty() && m_revealedOrder.first() == *selected) {
        // The first tile: the whole top of the stage, its section's title included.
        bar->setValue(bar->value() - visible.top());
        return;
    }
    m_stageContent->layout()->activate();
    const std::optional<QRect> rect = m_sections->tileRect(*selected);
    if (!rect || m_sections->isHidden()) {
        return;
    }
    // The tile's place in the scrolled content, with a margin of half a row gap, so the selected
    // tile's ring is not cut at the stage's edge. The tile itself may not exist until it is in view.
    QRect target(m_sections->mapTo(m_stageContent, rect->topLeft()), rect->size());
    if (visible.contains(target)) {
        return;
    }
    target.adjust(0, -8, 0, 8);
    if (target.height() > visible.height()) {
        bar->setValue(bar->value() + target.center().y() - visible.center().y());
    } else if (target.bottom() > visible.bottom()) {
        bar->setValue(bar->value() + target.bottom() - visible.bottom());
    } else if (target.top() < visible.top()) {
        bar->setValue(bar->value() + target.top() - visible.top());
    }
}

void PromptPanelWidget::openTileMenu(const QString& promptID) {
    // The tile may be out of view (the pointer scrolled the stage), and then it has no widget.
    revealSelection();
    updateStageArea();
    if (PromptTileView* tile = m_sections->tile(promptID)) {
        tile->openEditMenu();
    }
}

void PromptPanelWidget::placeTileMenuTabStop() {
    const std::optional<QString> selected = m_model.selectedPromptID();
    PromptTileView* tile = selected ? m_sections->tile(*selected) : nullptr;
    QWidget* button = tile != nullptr ? tile->moreButton() : nullptr;
    if (button == nullptr || m_newPromptButton->window() != button->window()) {
        return;
    }
    // After the stop that comes before the toolbar now (Qt orders only widgets that take focus).
    QWidget* before = m_newPromptButton->previousInFocusChain();
    while (before != button && before != m_newPromptButton && (before->focusPolicy() & Qt::TabFocus) == 0) {
        before = before->previousInFocusChain();
    }
    if (before != button && before != m_newPromptButton) {
        QWidget::setTabOrder(before, button);
    }
}

bool PromptPanelWidget::isMenuKey(const QKeyEvent& event) {
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    return (event.key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
           (event.key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
}

void PromptPanelWidget::updateStageArea() {
    const QRect visible = visibleStageRect();
    m_sections->setVisibleArea(QRect(m_sections->mapFrom(m_stageContent, visible.topLeft()), visible.size()));
    placeScrollBar();
    // A tile brought into view may have made its menu button just now.
    placeTileMenuTabStop();
}

void PromptPanelWidget::showSheet(PanelViewModel::Sheet sheet) {
    if (m_openSheet != nullptr) {
        QWidget* open = m_openSheet;
        m_openSheet = nullptr;
        m_sheetHost->dismiss(open);
    }
    QWidget* made = nullptr;
    switch (sheet) {
    case PanelViewModel::Sheet::none:
        return;
    case PanelViewModel::Sheet::variableForm:
        if (const std::optional<PromptVariableForm>& form = m_model.pendingVariableForm()) {
            made = new PromptVariableSheet(
                *form, [this](const QHash<QString, QString>& values) { return m_model.confirmVariables(values); },
                [this] { m_model.cancelVariables(); });
        }
        break;
    case PanelViewModel::Sheet::promptEditor:
        made = m_factories.promptEditor ? m_factories.promptEditor(*m_sheetHost, m_model) : nullptr;
        break;
    case PanelViewModel::Sheet::workspaceEditor:
        made = m_factories.workspaceEditor ? m_factories.workspaceEditor(*m_sheetHost, m_model) : nullptr;
        break;
    case PanelViewModel::Sheet::importer:
        made = m_factories.importer ? m_factories.importer(*m_sheetHost, m_model) : nullptr;
        break;
    case PanelViewModel::Sheet::workspaceEdit:
        if (const std::optional<PromptWorkspace>& workspace = m_model.editingWorkspace()) {
            made = new WorkspaceEditSheet(m_model.promptStore(), *m_sheetHost, *workspace);
        }
        break;
    }
    if (made == nullptr) {
        m_model.sheetClosed();
        return;
    }
    m_openSheet = made;
    m_sheetHost->present(made);
}

void PromptPanelWidget::showPendingDeletion() {
    const std::optional<PendingPromptDeletion>& pending = m_model.pendingDeletion();
    if (!pending) {
        if (m_openSheet != nullptr && m_openSheet->objectName() == QStringLiteral("confirmationSheet")) {
            QWidget* open = m_openSheet;
            m_openSheet = nullptr;
            m_sheetHost->dismiss(open);
        }
        return;
    }
    auto* sheet = new ConfirmationSheet(
        text(L10N("title.confirm.delete.prompt")), pending->prompt.title.toString(), text(L10N("action.delete")),
        text(L10N("action.cancel")), [this] { m_model.confirmDelete(); }, [this] { m_model.cancelDelete(); });
    m_openSheet = sheet;
    m_sheetHost->present(sheet);
}

// ---- keys ----

void PromptPanelWidget::pointerCrossed(QObject* watched, bool entered) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != window() || (!entered && widget != window())) {
        return;
    }
    // Onto a tile (or a control of one), the tile's own report decides; onto anything else of the
    // panel, or out of its window, the pointer is on no tile, whatever a tile last heard.
    for (const QWidget* part = widget; entered && part != nullptr && part != window(); part = part->parentWidget()) {
        if (qobject_cast<const PromptTileView*>(part) != nullptr) {
            return;
        }
    }
    m_sections->pointerLeftTiles();
}

void PromptPanelWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_sheetHost->isPresenting() && !window()->isActiveWindow()) {
        // The window gives its focus to this field as it becomes active; without it, the first
        // control would take the focus for a moment, and a screen reader would announce it.
        m_search->focusField();
    }
    bringUpToDate();
    if (!m_filterInstalled) {
        qApp->installEventFilter(this);
        m_filterInstalled = true;
    }
    m_model.appeared();
}

void PromptPanelWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new text size reaches the panel as a font change: the tiles take their sizes from it.
    if (event->type() == QEvent::FontChange) {
        render();
    }
}

void PromptPanelWidget::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_copyNotice->withdraw();
    m_countNotice->withdraw();
    m_spokenSelection.reset();
    m_unspokenCopy.reset();
    if (m_filterInstalled) {
        qApp->removeEventFilter(this);
        m_filterInstalled = false;
    }
    m_model.disappeared();
}

bool PromptPanelWidget::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        ++m_layoutRequestsDelivered;
    }
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        pointerCrossed(watched, event->type() == QEvent::Enter);
        return false;
    }
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Move) &&
        (watched == m_stage->viewport() || watched == m_stageContent || watched == m_sections ||
         watched == m_contentScroll->viewport())) {
        if (watched == m_stage->viewport() && event->type() == QEvent::Resize) {
            // Never wider than the stage: a view that asks for more at a larger text size (the empty
            // state's two buttons) gives up some of its own margin rather than push the card and
            // the tiles past the panel's edge.
            m_stageContent->setMaximumWidth(m_stage->viewport()->width());
        }
        updateStageArea();
        if (watched == m_contentScroll->viewport() && event->type() == QEvent::Resize) {
            scheduleScrollModeUpdate();
        }
        return false;
    }
    if (event->type() == QEvent::LayoutRequest && watched == m_stageContent && m_columnScrolls) {
        // The stage shows all its content while the column scrolls: it follows the content's height.
        scheduleScrollModeUpdate();
    }
    if (event->type() == QEvent::LayoutRequest && watched == m_column) {
        scheduleScrollModeUpdate();
        // The scroll area measures the column again only when told; after the column's layout has
        // run, so it measures the new heights.
        QCoreApplication::postEvent(m_contentScroll, new QEvent(QEvent::LayoutRequest));
        return false;
    }
    if (event->type() == QEvent::LayoutRequest &&
        (watched == m_header || watched == m_banners || (m_checklist != nullptr && watched == m_checklist))) {
        // After the layout has run, so the banners report their new heights.
        QMetaObject::invokeMethod(this, &PromptPanelWidget::reportHeaderLinesHeight, Qt::QueuedConnection);
        return false;
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride &&
        event->type() != QEvent::ContextMenu) {
        return false;
    }
    // Only keys meant for this panel's window; a menu of ours that is open has its own keys.
    auto* target = qobject_cast<QWidget*>(watched);
    if (target == nullptr || target->window() != window() || QApplication::activePopupWidget() != nullptr) {
        return false;
    }
    if (event->type() == QEvent::ContextMenu) {
        // The Menu key, which the X11 platform also sends as a context-menu request to the focused
        // control: on the search field it is the selected tile's, not the field's own menu, also
        // when the tile has none (as Shift+F10).
        return static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard &&
               (m_model.openSelectedTileMenu() || m_model.selectionTakesMenuKeys());
    }
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    if (event->type() == QEvent::KeyPress && isMenuKey(*keyEvent)) {
        if (m_model.openSelectedTileMenu() || m_model.selectionTakesMenuKeys()) {
            keyEvent->accept();
            return true;
        }
        return false;
    }
    const std::optional<KeyEventInfo> key = KeyInput::fromKeyEvent(*keyEvent);
    if (!key) {
        return false;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // Claim the key as a key press, so no window shortcut takes it before the panel sees it.
        return false;
    }
    if (m_model.handleKey(*key)) {
        keyEvent->accept();
        return true;
    }
    // A combination with Alt or the logo key that the panel passes on is a command for someone
    // else, never text: the search field would otherwise take Ctrl+Alt+1 as "1".
    const Qt::KeyboardModifiers commandModifiers = keyEvent->modifiers() & (Qt::AltModifier | Qt::MetaModifier);
    if (watched == m_search->field() && commandModifiers != Qt::NoModifier && !keyEvent->text().isEmpty() &&
        keyEvent->text().at(0).isPrint()) {
        keyEvent->ignore();
        return true;
    }
    return false;
}
