/*
 * Builds the checklist card's widgets once, from the rows of an empty card model, and keeps them
 * in m_rows in row order; setState then swaps in a model built from a snapshot and the workspaces
 * and redraws. render pairs the model's rows with those widgets by index and sets texts, tick
 * icons and control states in the resolved language. It then rebuilds the bind menu only when its
 * workspaces changed. Clicks and menu events go out through the Actions callbacks, each checked
 * for emptiness before it is called, and language, palette and font changes each lead to a redraw
 * or a font update.
 */
#include "panel/FirstRunChecklistView.h"
#include "widgets/InterfaceEnvironment.h"

#include "model/environment/AppLanguageStore.h"
#include "model/Localization.h"
#include "widgets/accessibility/AccessibleText.h"
#include "widgets/FirstRunLook.h"
#include "widgets/InterfaceEnvironment.h"
#include "widgets/IslandIcons.h"
#include "widgets/OrrisHollowsStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Edge length in pixels of each step's icon label, and the logical size its pixmap is drawn at.
constexpr int symbolSize = 14;

// For example, a workspace named "R&D" becomes "R&&D", which the menu shows as "R&D" with no
// underlined letter.
QString escapedForMenu(QString text) {
    // A menu reads "&" as a mnemonic marker; a workspace name shows as written.
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

// The model starts from an empty snapshot and no workspaces; its rows decide which widgets exist,
// and later models are only matched against them by position.
FirstRunChecklistView::FirstRunChecklistView(const AppLanguageStore* languageStore, Actions actions, QWidget* parent)
    : FirstRunRoundedFrame(10, 0.1, 0.18, parent), m_languageStore(languageStore), m_actions(std::move(actions)),
      m_model({}, {}) {
    setObjectName(QStringLiteral("firstRunChecklistCard"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("firstRunChecklistTitle"));
    m_doneButton = new QPushButton(this);
    m_doneButton->setObjectName(QStringLiteral("firstRunChecklistDoneButton"));
    m_doneButton->setAutoDefault(false);
    OrrisHollowsStyle::setBrandLook(m_doneButton, ButtonLook::Kind::secondary);
    // The callback is looked up at click time, so an empty onDismiss makes the button do nothing.
    connect(m_doneButton, &QPushButton::clicked, this, [this] {
        if (m_actions.onDismiss) {
            m_actions.onDismiss();
        }
    });
    head->addWidget(m_title);
    head->addStretch(1);
    head->addWidget(m_doneButton);
    column->addLayout(head);

    for (const FirstRunChecklistRow& row : m_model.rows()) {
        const QString raw = FirstRunSteps::rawValue(row.step);
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        RowWidgets widgets;
        widgets.icon = new QLabel(this);
        // Object names carry the step's raw value, so each row's widgets can be found by name.
        widgets.icon->setObjectName(QStringLiteral("firstRunChecklistStepIcon.") + raw);
        widgets.icon->setFixedSize(symbolSize, symbolSize);
        widgets.title = new QLabel(this);
        widgets.title->setObjectName(QStringLiteral("firstRunChecklistStepTitle.") + raw);
        widgets.title->setWordWrap(true);
        line->addWidget(widgets.icon, 0, Qt::AlignVCenter);
        line->addWidget(widgets.title, 1, Qt::AlignVCenter);
        // Only the workspace and binding steps get a control; any other step keeps a null control,
        // which render and applyFonts skip.
        if (row.step == FirstRunStep::workspace) {
            widgets.control = new QPushButton(this);
            widgets.control->setObjectName(QStringLiteral("firstRunChecklistCreateWorkspaceButton"));
            connect(widgets.control, &QPushButton::clicked, this, [this] {
                if (m_actions.onOpenWorkspaceManager) {
                    m_actions.onOpenWorkspaceManager();
                }
            });
        } else if (row.step == FirstRunStep::binding) {
            widgets.control = new QPushButton(this);
            widgets.control->setObjectName(QStringLiteral("firstRunChecklistBindMenuButton"));
            // The menu is parented to its button, so it is deleted with it; the button opens it
            // through setMenu.
            m_bindMenu = new QMenu(widgets.control);
            m_bindMenu->setObjectName(QStringLiteral("firstRunChecklistBindMenu"));
            // Each show is reported as true and each hide as false, so the owner hears both halves
            // of every opening.
            connect(m_bindMenu, &QMenu::aboutToShow, this, [this] {
                if (m_actions.popupOpenChanged) {
                    m_actions.popupOpenChanged(true);
                }
            });
            connect(m_bindMenu, &QMenu::aboutToHide, this, [this] {
                if (m_actions.popupOpenChanged) {
                    m_actions.popupOpenChanged(false);
                }
            });
            widgets.control->setMenu(m_bindMenu);
        }
        if (widgets.control) {
            widgets.control->setAutoDefault(false);
            OrrisHollowsStyle::setBrandLook(widgets.control, ButtonLook::Kind::secondary);
            line->addWidget(widgets.control, 0, Qt::AlignVCenter);
        }
        column->addLayout(line);
        m_rows.append(widgets);
    }

    // With no store the card has no signal for language changes and picks up a new language only
    // on its next redraw.
    if (m_languageStore) {
        connect(m_languageStore, &AppLanguageStore::selectionChanged, this, [this] { render(); });
    }
    // Both run once here so the card is complete before it is first shown; later calls come from
    // setState and changeEvent.
    applyFonts();
    render();
}

void FirstRunChecklistView::setState(const FirstRunChecklistSnapshot& snapshot,
                                     const QList<PromptWorkspace>& workspaces) {
    // Only the model is replaced; the row widgets stay and are redrawn.
    m_model = FirstRunChecklistCardModel(snapshot, workspaces);
    render();
}

void FirstRunChecklistView::changeEvent(QEvent* event) {
    FirstRunRoundedFrame::changeEvent(event);
    // A pending step's icon colour is taken from the palette, so a palette change needs a new
    // pixmap.
    if (event->type() == QEvent::PaletteChange) {
        render();
    } else if (event->type() == QEvent::FontChange) {
        // A new interface text size reaches the card as a font change.
        applyFonts();
    }
}

void FirstRunChecklistView::render() {
    // Every text below is fetched again in this language, so a language change needs only this
    // call.
    const AppLanguage lang = language();
    m_title->setText(L10n::string(L10N("first.checklist.title"), lang));
    AccessibleText::setName(m_title, m_title->text());
    m_doneButton->setText(L10n::string(L10N("action.done.tip"), lang));
    AccessibleText::setName(m_doneButton, m_doneButton->text());

    const QList<FirstRunChecklistRow> rows = m_model.rows();
    // Stops at the shorter list: a model with more rows than the widgets built at construction
    // leaves the extra rows undrawn.
    for (qsizetype i = 0; i < rows.size() && i < m_rows.size(); ++i) {
        const FirstRunChecklistRow& row = rows.at(i);
        const RowWidgets& widgets = m_rows.at(i);
        const QString title = L10n::string(row.titleKey, lang);
        widgets.title->setText(title);
        AccessibleText::setName(widgets.title, title);
        // Done steps get a filled checkmark in the success colour, pending steps an empty circle
        // in the palette's secondary colour, drawn at the screen's pixel ratio.
        const QColor color = row.done ? FirstRunLook::success() : FirstRunLook::secondary(palette());
        widgets.icon->setPixmap(
            IslandIcons::pixmap(row.done ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), color,
                                symbolSize, devicePixelRatioF(), {.style = IslandIcons::Style::guide}));
        // The icon's accessible name states the step's title with its state, so a screen reader
        // hears whether each step is done.
        AccessibleText::setName(widgets.icon, row.done
                                                  ? L10n::string(L10N("first.checklist.step.done"), lang, title)
                                                  : L10n::string(L10N("first.checklist.step.pending"), lang, title));
        if (widgets.control) {
            // A row whose model control is none hides its button; text and enabled state are set
            // only while it shows.
            const bool shown = row.control != FirstRunChecklistRow::Control::none;
            widgets.control->setVisible(shown);
            if (shown) {
                widgets.control->setText(L10n::string(row.controlTitleKey, lang));
                AccessibleText::setName(widgets.control, widgets.control->text());
                widgets.control->setEnabled(row.controlEnabled);
            }
        }
    }
    // Runs on every render, including palette and language changes; the entry check inside leaves
    // the menu alone when its workspaces are the same.
    rebuildBindMenu();
}

void FirstRunChecklistView::rebuildBindMenu() {
    // Null when no binding row was built; then there is no menu to fill.
    if (!m_bindMenu) {
        return;
    }
    const QList<PromptWorkspace> workspaces = m_model.bindableWorkspaces();
    QStringList entries;
    for (const PromptWorkspace& workspace : workspaces) {
        // Ids and names alternate in one flat list: workspaces a "Work" and b "Home" give ["a",
        // "Work", "b", "Home"], so renaming, adding or reordering a workspace changes the list and
        // rebuilds the menu.
        entries << workspace.id << workspace.name;
    }
    // The card redraws with every change of the panel, also while the menu is open (the open menu
    // itself holds the panel, which redraws): the same entries keep the actions the menu shows.
    if (entries == m_bindMenuEntries) {
        return;
    }
    m_bindMenuEntries = entries;
    // The old actions are dropped before the new ones are added, one per bindable workspace in the
    // model's order.
    m_bindMenu->clear();
    for (const PromptWorkspace& workspace : workspaces) {
        QAction* action = m_bindMenu->addAction(escapedForMenu(workspace.name));
        action->setObjectName(QStringLiteral("firstRunChecklistBindAction.") + workspace.id);
        // The id is captured by value, so each action binds its own workspace whatever the model
        // holds when it fires.
        const QString id = workspace.id;
        connect(action, &QAction::triggered, this, [this, id] {
            if (m_actions.onBindWorkspace) {
                m_actions.onBindWorkspace(id);
            }
        });
    }
}

void FirstRunChecklistView::applyFonts() {
    using FirstRunLook::TextRole;
    // Drawn for the system text size; the panel's root scales them to the chosen one.
    InterfaceEnvironment::setScaledFont(m_title, FirstRunLook::font(TextRole::checklistTitle, font()));
    // All rows share one font derived from the card's current font, so an interface text-size
    // change reaches every row and control together.
    const QFont rowFont = FirstRunLook::font(TextRole::checklistRow, font());
    for (const RowWidgets& widgets : m_rows) {
        InterfaceEnvironment::setScaledFont(widgets.title, rowFont);
        if (widgets.control) {
            InterfaceEnvironment::setScaledFont(widgets.control, rowFont);
        }
    }
}

AppLanguage FirstRunChecklistView::language() const {
    // Falls back to the application-wide current language when the card was given no store.
    return m_languageStore ? m_languageStore->resolvedLanguage() : L10n::currentLanguage();
}
