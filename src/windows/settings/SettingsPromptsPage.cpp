/*
 * Builds the Prompts page, one card for each section the model gives the prompts category. The
 * cards hold a button that asks for the workspace manager, a sort picker with buttons that clear
 * usage and remembered values, and a button that opens a menu of built-in packs to install. The
 * store's sortModeChanged and the language store's selectionChanged both rerun render, which
 * relabels the sort items in the resolved language and reselects the store's mode. The packs menu
 * is rebuilt on every click. Clearing usage asks for confirmation first, then waits for the
 * store's asynchronous result to hide or fill the error line.
 */
#include "windows/settings/SettingsPromptsPage.h"

#include "model/AppLog.h"
#include "model/environment/AppLanguageStore.h"
#include "services/Confirmer.h"
#include "services/RequestBus.h"
#include "store/PromptStore.h"
#include "store/PromptUsageStore.h"
#include "store/PromptVariableValueStore.h"
#include "widgets/accessibility/AccessibleText.h"
#include "widgets/accessibility/NamedComboBoxAccessible.h"
#include "widgets/BrandButton.h"
#include "windows/settings/SettingsLook.h"
#include "windows/settings/SettingsModel.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QVBoxLayout>

SettingsPromptsPage::SettingsPromptsPage(const SettingsDependencies& dependencies, QWidget* parent)
    : QWidget(parent), m_deps(dependencies) {
    setObjectName(QStringLiteral("settingsPromptsPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    // Each card is chosen by its section's title key. Any section that is neither binding nor
    // usage gets the pack button, which with the present list is only the packs section. The
    // connections after the loop use widgets built here, so the usage and packs sections must stay
    // in the prompts category.
    for (const SettingsSection& section : SettingsModel::sectionsFor(SettingsCategory::prompts)) {
        const SettingsLook::Section built = SettingsLook::makeSection(this, section.titleKey);
        column->addWidget(built.frame);
        QWidget* card = built.rows->parentWidget();
        if (section.titleKey == QLatin1String("settings.environment.binding")) {
            BrandButton* manage =
                SettingsLook::makeActionButton(card, QStringLiteral("settingsManageWorkspacesButton"),
                                               L10N("action.manage.workspaces"), QStringLiteral("folder"));
            // Left alignment keeps the button at its own width rather than the card's.
            built.rows->addWidget(manage, 0, Qt::AlignLeft);
            connect(manage, &BrandButton::clicked, this,
                    [this] { emit m_deps.requests.requestOpenWorkspaceManager(std::nullopt); });
        } else if (section.titleKey == QLatin1String("settings.usage.title")) {
            NamedComboBoxAccessible::install();
            m_sort = new QComboBox(card);
            m_sort->setObjectName(QStringLiteral("settingsSortPicker"));
            m_sort->setSizeAdjustPolicy(QComboBox::AdjustToContents);
            m_sort->setMinimumWidth(160);
            for (const PromptSortMode mode : PromptSortModes::allCases()) {
                // Items start with empty text and carry the mode's raw value. render fills the
                // texts by index, so item i must stay the i-th mode of allCases.
                m_sort->addItem(QString(), PromptSortModes::rawValue(mode));
            }
            built.rows->addWidget(SettingsLook::makeRow(
                card,
                SettingsLook::makeRowLabel(card, QStringLiteral("settingsSortLabel"), L10N("settings.usage.sort")),
                m_sort));

            m_clearUsage = SettingsLook::makeActionButton(card, QStringLiteral("settingsClearUsageButton"),
                                                          L10N("settings.usage.clear"), {}, true);
            built.rows->addWidget(m_clearUsage, 0, Qt::AlignLeft);
            m_clearUsageError = SettingsLook::makeHelpLabel(card, QStringLiteral("settingsClearUsageError"));
            SettingsLook::setTextColor(m_clearUsageError, SettingsLook::failure());
            // Stays hidden until a clear fails; a later successful clear hides it again.
            m_clearUsageError->hide();
            built.rows->addWidget(m_clearUsageError);

            m_clearValues = SettingsLook::makeActionButton(card, QStringLiteral("settingsClearRememberedValuesButton"),
                                                           L10N("settings.variable.recent.clear"), {}, true);
            built.rows->addWidget(m_clearValues, 0, Qt::AlignLeft);
        } else {
            m_packs =
                SettingsLook::makeActionButton(card, QStringLiteral("settingsInstallPackButton"),
                                               L10N("action.install.builtin.pack"), QStringLiteral("shippingbox"));
            built.rows->addWidget(m_packs, 0, Qt::AlignLeft);
            // The menu is a child of the button and is deleted with it.
            m_packsMenu = new QMenu(m_packs);
            m_packsMenu->setObjectName(QStringLiteral("settingsInstallPackMenu"));
        }
    }
    column->addStretch(1);

    connect(m_sort, &QComboBox::activated, this, [this](int index) {
        // activated comes only from a user's pick. A raw value that no mode accepts is ignored and
        // the store is left alone.
        if (const auto mode = PromptSortModes::fromRawValue(m_sort->itemData(index).toString())) {
            m_deps.promptStore.setSortMode(*mode);
        }
    });
    connect(m_clearUsage, &BrandButton::clicked, this, &SettingsPromptsPage::clearUsage);
    connect(m_clearValues, &BrandButton::clicked, this, [this] { m_deps.variableValues.removeAll(); });
    connect(m_packs, &BrandButton::clicked, this, [this] {
        // Rebuilt on each click, so the menu lists the packs for the language at that moment; it
        // opens 2 px below the button's bottom edge.
        rebuildPacksMenu();
        m_packsMenu->popup(m_packs->mapToGlobal(QPoint(0, m_packs->height() + 2)));
    });
    connect(&m_deps.promptStore, &PromptStore::sortModeChanged, this, &SettingsPromptsPage::render);
    connect(&m_deps.languageStore, &AppLanguageStore::selectionChanged, this, &SettingsPromptsPage::render);
    // Built once up front so the menu already has its actions before the first click.
    rebuildPacksMenu();
    render();
}

void SettingsPromptsPage::render() {
    const AppLanguage language = m_deps.languageStore.resolvedLanguage();
    // The picker's signals stay blocked while its texts and selection are rewritten, so no
    // listener hears a change made here.
    const QSignalBlocker blocker(m_sort);
    const QList<PromptSortMode>& modes = PromptSortModes::allCases();
    for (int i = 0; i < modes.size(); ++i) {
        m_sort->setItemText(i, PromptSortModes::label(modes[i], language));
    }
    // findData gives -1 when no item holds the store's mode, which leaves the picker with no
    // selection.
    m_sort->setCurrentIndex(m_sort->findData(PromptSortModes::rawValue(m_deps.promptStore.sortMode())));
    AccessibleText::setName(m_sort, L10n::string(L10N("settings.usage.sort"), language));
    AccessibleText::setName(m_packsMenu, L10n::string(L10N("action.install.builtin.pack"), language));
}

void SettingsPromptsPage::rebuildPacksMenu() {
    // Clearing first keeps repeated rebuilds from stacking duplicate entries.
    m_packsMenu->clear();
    const AppLanguageStore& languages = m_deps.languageStore;
    // Resolved here, so a system choice follows the preferred languages the store was given.
    const QList<PromptPack>& packs = SettingsModel::builtInPacksFor(languages.resolvedLanguage());
    for (const PromptPack& pack : packs) {
        QAction* action = m_packsMenu->addAction(pack.metadata.name);
        action->setObjectName(QStringLiteral("settingsInstallPack.") + pack.metadata.id);
        // The pack is captured by value, so each action keeps its own copy whatever later happens
        // to the list.
        connect(action, &QAction::triggered, this,
                [this, pack] { m_deps.promptStore.installPromptPack(pack, std::nullopt); });
    }
}

void SettingsPromptsPage::clearUsage() {
    const AppLanguage language = m_deps.languageStore.resolvedLanguage();
    const bool confirmed = m_deps.confirmer.confirm(
        this, L10n::string(L10N("settings.usage.clear.confirm.title"), language),
        L10n::string(L10N("settings.usage.clear.confirm.message"), language),
        L10n::string(L10N("settings.usage.clear"), language), L10n::string(L10N("action.cancel"), language), true);
    // Cancelling leaves the records and the error line as they were.
    if (!confirmed) {
        return;
    }
    // The file is written off this thread; the outcome comes back here.
    m_deps.promptStore.usageStore().removeAll(this, [this](const Status& cleared) {
        if (cleared) {
            // What is shown sorted by usage is redrawn without it. A failed clear puts the records
            // back, and the store redraws what showed them as gone.
            m_deps.promptStore.announceUsageChange();
            m_clearUsageError->hide();
            return;
        }
        // The records are back as they were; say why, so the button does not seem to have done nothing.
        const AppError& error = cleared.error();
        // An error with no message of its own falls back to the log summary, so the line always
        // names a reason.
        const QString reason = error.message.isEmpty() ? AppLog::errorSummary(error) : error.message;
        SettingsLook::setText(m_clearUsageError, L10n::string(L10N("settings.usage.clear.failed"),
                                                              m_deps.languageStore.resolvedLanguage(), reason));
        m_clearUsageError->show();
    });
}
