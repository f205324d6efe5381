/*
 * Builds the Shortcuts page as one card holding two recorder rows. The first records the panel's
 * hot key, which goes to the store as a request and has a status line under it. The second records
 * the tile shortcut, which is set in the store directly. Below each recorder sit a row showing its
 * default and a row that holds either a using-default mark or a reset button. The recorders reach
 * the store only through the lambdas given to RecorderState::forValue. Four store and language
 * signals rerun render, which rereads everything and decides what is visible.
 */
#include "windows/settings/SettingsShortcutsPage.h"

#include "model/environment/AppLanguageStore.h"
#include "model/environment/ShortcutSettingsStore.h"
#include "model/environment/TextSizeStore.h"
#include "widgets/BrandButton.h"
#include "widgets/InterfaceEnvironment.h"
#include "widgets/IslandDesignTokens.h"
#include "widgets/IslandIcons.h"
#include "widgets/ShortcutRecorderButton.h"
#include "windows/settings/SettingsLook.h"
#include "windows/settings/SettingsModel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The default's display text, semibold, at the window's text size.
QLabel* makeDefaultValue(QWidget* parent, const QString& objectName) {
    // The label starts empty; render writes the default's display string into it.
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    QFont font;
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

// "Using default": a check-mark circle and the text, in the secondary colour.
QWidget* makeUsingDefault(QWidget* parent, const QString& objectName) {
    auto* holder = new QWidget(parent);
    holder->setObjectName(objectName);
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(5);
    auto* icon = new QLabel(holder);
    // The pixmap is 32 by 32 pixels at device ratio 2, so it lays out as 16 by 16 and stays sharp
    // on a 2x screen. The mark fills the 14-point square inset by 1.
    QPixmap pixmap(QSize(16, 16) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    IslandIcons::paint(painter, QStringLiteral("checkmark.circle"), QRectF(1, 1, 14, 14),
                       SettingsLook::secondaryText());
    // Painting is ended before the pixmap is handed to the label.
    painter.end();
    icon->setPixmap(pixmap);
    auto* text = new QLabel(holder);
    text->setObjectName(objectName + QStringLiteral("Text"));
    QFont font;
    font.setWeight(QFont::Medium);
    text->setFont(font);
    SettingsLook::setTextColor(text, SettingsLook::secondaryText());
    SettingsLook::setTextKey(text, L10N("settings.shortcut.using.default"));
    line->addWidget(icon);
    line->addWidget(text);
    return holder;
}

} // namespace

SettingsShortcutsPage::SettingsShortcutsPage(const SettingsDependencies& dependencies, QWidget* parent)
    : QWidget(parent), m_deps(dependencies) {
    setObjectName(QStringLiteral("settingsShortcutsPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    const SettingsLook::Section section = SettingsLook::makeSection(this, L10N("settings.shortcut"));
    column->addWidget(section.frame);
    // The stretch after the card keeps it at the top of the page.
    column->addStretch(1);
    QWidget* card = section.rows->parentWidget();
    QVBoxLayout* rows = section.rows;
    ShortcutSettingsStore* store = &m_deps.shortcutStore;

    ShortcutRecorderButton::Options hotKeyOptions;
    hotKeyOptions.titleKey = L10N("shortcut.record.none");
    hotKeyOptions.recordHelpKey = L10N("shortcut.record.help");
    hotKeyOptions.invalidMessageKey = L10N("shortcut.record.invalid");
    hotKeyOptions.minimumWidth = 174;
    hotKeyOptions.messageBelow = true;
    // The four lambdas read the current shortcut, format it, build one from a key event and hand a
    // recorded one back. They capture the store pointer, not the page. Only this recorder is given
    // m_deps.hotKeys; the tile recorder below gets nullptr.
    m_hotKeyRecorder = new ShortcutRecorderButton(
        RecorderState::forValue<PromptKeyboardShortcut>(
            [store] { return std::optional<PromptKeyboardShortcut>(store->togglePanelShortcut()); },
            [](const PromptKeyboardShortcut& shortcut) { return shortcut.displayString(); },
            [](const KeyEventInfo& key) { return PromptKeyboardShortcut::fromEvent(key); },
            [store](const std::optional<PromptKeyboardShortcut>& shortcut) {
                // An empty result is dropped, so recording can never clear the hot key. A recorded
                // shortcut goes to the store as a request, unlike the tile shortcut, which is set
                // outright.
                if (shortcut) {
                    store->requestTogglePanelShortcut(*shortcut);
                }
            }),
        hotKeyOptions, m_deps.hotKeys, card);
    m_hotKeyRecorder->setObjectName(QStringLiteral("settingsHotKeyRecorder"));
    // The recorder's message sits under the row, so the row keeps its height while recording.
    rows->addWidget(SettingsLook::makeRow(
        card,
        SettingsLook::makeRowLabel(card, QStringLiteral("settingsHotKeyLabel"), L10N("settings.current.shortcut")),
        m_hotKeyRecorder));

    m_hotKeyDefault = makeDefaultValue(card, QStringLiteral("settingsHotKeyDefaultValue"));
    rows->addWidget(SettingsLook::makeRow(card,
                                          SettingsLook::makeRowLabel(card, QStringLiteral("settingsHotKeyDefaultLabel"),
                                                                     L10N("settings.default.shortcut")),
                                          m_hotKeyDefault));

    m_status = new QLabel(card);
    m_status->setObjectName(QStringLiteral("settingsHotKeyStatus"));
    m_status->setWordWrap(true);
    InterfaceEnvironment::setTextStyle(m_status, PromptPanelTextSizes::TextStyle::caption);
    rows->addWidget(m_status);

    // Builds the row under each recorder. The using-default mark and the reset button are moved
    // into it side by side, followed by a stretch and the right-aligned help. render keeps just
    // one of the mark and the button visible.
    const auto resetRow = [card](QWidget* usingDefault, BrandButton* reset, const QString& helpName) {
        auto* row = new QWidget(card);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        usingDefault->setParent(row);
        reset->setParent(row);
        line->addWidget(usingDefault, 0, Qt::AlignVCenter);
        line->addWidget(reset, 0, Qt::AlignVCenter);
        line->addStretch(1);
        QLabel* help = SettingsLook::makeHelpLabel(row, helpName, L10N("settings.shortcut.record.help"));
        help->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The help and the stretch before it both have factor 1, so they share the spare width
        // equally.
        line->addWidget(help, 1);
        return row;
    };
    m_hotKeyUsingDefault = makeUsingDefault(card, QStringLiteral("settingsHotKeyUsingDefault"));
    m_hotKeyReset = SettingsLook::makeActionButton(card, QStringLiteral("settingsHotKeyResetButton"),
                                                   L10N("action.reset.shortcut"));
    rows->addWidget(resetRow(m_hotKeyUsingDefault, m_hotKeyReset, QStringLiteral("settingsHotKeyRecordHelp")));

    auto* divider = new QFrame(card);
    divider->setObjectName(QStringLiteral("settingsShortcutDivider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    SettingsLook::setTextColor(divider, IslandDesignTokens::white(0.14));
    rows->addWidget(divider);

    // The tile help sits under the divider, above the tile rows it explains.
    rows->addWidget(SettingsLook::makeHelpLabel(card, QStringLiteral("settingsTileShortcutHelp"),
                                                L10N("settings.prompt.tile.shortcut.help")));

    ShortcutRecorderButton::Options tileOptions;
    tileOptions.titleKey = L10N("shortcut.record.none");
    tileOptions.recordHelpKey = L10N("shortcut.tile.record.help");
    tileOptions.invalidMessageKey = L10N("shortcut.tile.record.invalid");
    tileOptions.minimumWidth = 174;
    tileOptions.messageBelow = true;
    m_tileRecorder = new ShortcutRecorderButton(
        RecorderState::forValue<PromptTileShortcut>(
            [store] { return std::optional<PromptTileShortcut>(store->promptTileShortcut()); },
            [](const PromptTileShortcut& shortcut) { return shortcut.displayString(); },
            [](const KeyEventInfo& key) { return PromptTileShortcut::fromEvent(key); },
            [store](const std::optional<PromptTileShortcut>& shortcut) {
                // As with the hot key, an empty result is ignored.
                if (shortcut) {
                    store->setPromptTileShortcut(*shortcut);
                }
            }),
        tileOptions, nullptr, card);
    m_tileRecorder->setObjectName(QStringLiteral("settingsTileRecorder"));
    rows->addWidget(SettingsLook::makeRow(
        card,
        SettingsLook::makeRowLabel(card, QStringLiteral("settingsTileLabel"), L10N("settings.prompt.tile.shortcut")),
        m_tileRecorder));

    m_tileDefault = makeDefaultValue(card, QStringLiteral("settingsTileDefaultValue"));
    rows->addWidget(SettingsLook::makeRow(card,
                                          SettingsLook::makeRowLabel(card, QStringLiteral("settingsTileDefaultLabel"),
                                                                     L10N("settings.default.tile.shortcut")),
                                          m_tileDefault));

    m_tileUsingDefault = makeUsingDefault(card, QStringLiteral("settingsTileUsingDefault"));
    m_tileReset =
        SettingsLook::makeActionButton(card, QStringLiteral("settingsTileResetButton"), L10N("action.reset.shortcut"));
    rows->addWidget(resetRow(m_tileUsingDefault, m_tileReset, QStringLiteral("settingsTileRecordHelp")));

    // Reset writes the default through the same paths recording uses: a request for the hot key, a
    // direct set for the tile.
    connect(m_hotKeyReset, &BrandButton::clicked, this,
            [store] { store->requestTogglePanelShortcut(PromptKeyboardShortcut::defaultTogglePanel()); });
    connect(m_tileReset, &BrandButton::clicked, this,
            [store] { store->setPromptTileShortcut(PromptTileShortcut::defaultShortcut()); });
    // A change to either shortcut, to the hot-key status or to the language selection redraws the
    // whole page.
    connect(store, &ShortcutSettingsStore::togglePanelShortcutChanged, this, &SettingsShortcutsPage::render);
    connect(store, &ShortcutSettingsStore::promptTileShortcutChanged, this, &SettingsShortcutsPage::render);
    connect(store, &ShortcutSettingsStore::hotKeyStatusChanged, this, &SettingsShortcutsPage::render);
    connect(&m_deps.languageStore, &AppLanguageStore::selectionChanged, this, &SettingsShortcutsPage::render);
    // The first render fills in the texts, colours and visibilities the widgets were built
    // without.
    render();
}

void SettingsShortcutsPage::render() {
    const ShortcutSettingsStore& store = m_deps.shortcutStore;
    // Each recorder is named by its row, so the two are told apart.
    const AppLanguage language = L10n::currentLanguage();
    m_hotKeyRecorder->setAccessibleLabel(L10n::string(L10N("settings.current.shortcut"), language));
    m_tileRecorder->setAccessibleLabel(L10n::string(L10N("settings.prompt.tile.shortcut"), language));
    m_hotKeyRecorder->refresh();
    m_tileRecorder->refresh();
    SettingsLook::setText(m_hotKeyDefault, PromptKeyboardShortcut::defaultTogglePanel().displayString());
    SettingsLook::setText(m_tileDefault, PromptTileShortcut::defaultShortcut().displayString());

    const QString message = store.hotKeyStatusMessage();
    SettingsLook::setText(m_status, message);
    // Text and tone are taken from the store separately, so an empty message hides the line
    // whatever its tone.
    SettingsLook::setTextColor(m_status,
                               SettingsLook::toneColor(SettingsModel::hotKeyStatusTone(store.hotKeyStatus())));
    m_status->setVisible(!message.isEmpty());

    // Exactly one of each pair shows: the using-default mark while the shortcut equals its
    // default, the reset button otherwise. For the tile, only the modifiers are compared.
    const bool hotKeyIsDefault = SettingsModel::isDefaultToggleShortcut(store.togglePanelShortcut());
    m_hotKeyUsingDefault->setVisible(hotKeyIsDefault);
    m_hotKeyReset->setVisible(!hotKeyIsDefault);
    const bool tileIsDefault = SettingsModel::isDefaultTileShortcut(store.promptTileShortcut());
    m_tileUsingDefault->setVisible(tileIsDefault);
    m_tileReset->setVisible(!tileIsDefault);
}
