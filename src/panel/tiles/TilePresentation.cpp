/*
 * Turns a prompt's state into a TilePresentation value that the tile widget paints as given. That
 * state covers copy feedback, selection, hover, editability, layout, typography and language.
 * make() calls shortcutTextFor, passes its result to accessibilityLabelFor, and reads localised
 * strings through a per-thread cache keyed by language. List rows take their height from
 * listTileHeight, which measures the title font once per typography per thread. The defaulted ==
 * lets two presentations be compared field by field.
 */
#include "panel/tiles/TilePresentation.h"

#include "widgets/IslandDesignTokens.h"

#include <QFontMetricsF>

namespace {

// The catalog texts of a tile, looked up once per language: a panel asks for them a thousand
// times per refresh.
struct TileTexts {
    AppLanguage language = AppLanguage::system;
    QString hint, copied, retry, selected, separator, pinned, shortcutFormat;
};

// A missing language resolves to the current interface language, and the texts are reloaded only
// when that language differs from the cached one. There is one slot per thread, so alternating
// between two languages reloads them each time. The returned reference holds until the next call
// on this thread with another language.
const TileTexts& textsFor(std::optional<AppLanguage> language) {
    const AppLanguage resolved = language ? *language : L10n::currentLanguage();
    static thread_local std::optional<TileTexts> cache;
    if (!cache || cache->language != resolved) {
        TileTexts texts;
        texts.language = resolved;
        texts.hint = L10n::string(L10N("accessibility.prompt.tile.hint"), resolved);
        texts.copied = L10n::string(L10N("prompt.copied"), resolved);
        texts.retry = L10n::string(L10N("action.retry.copy"), resolved);
        texts.selected = L10n::string(L10N("prompt.selected"), resolved);
        texts.separator = L10n::string(L10N("list.separator"), resolved);
        texts.pinned = L10n::string(L10N("prompt.pinned"), resolved);
        texts.shortcutFormat = L10n::string(L10N("accessibility.prompt.tile.shortcut"), resolved);
        cache = std::move(texts);
    }
    return *cache;
}

} // namespace

std::optional<QString> TilePresentation::shortcutTextFor(const PromptItem& prompt, std::optional<int> shortcutNumber,
                                                         const PromptTileShortcut& tileShortcut) {
    if (prompt.shortcut) {
        return prompt.shortcut->displayString();
    }
    if (shortcutNumber) {
        return tileShortcut.modifierDisplay() + QString::number(*shortcutNumber);
    }
    return std::nullopt;
}

QString TilePresentation::accessibilityLabelFor(const QString& title, const std::optional<QString>& shortcut,
                                                bool isPinned, std::optional<AppLanguage> language) {
    const TileTexts& texts = textsFor(language);
    QString label = title;
    // An empty shortcut string adds nothing, so the label never ends in a bare separator.
    if (shortcut && !shortcut->isEmpty()) {
        label += texts.separator + L10n::format(texts.shortcutFormat, {*shortcut});
    }
    if (isPinned) {
        label += texts.separator + texts.pinned;
    }
    return label;
}

int TilePresentation::listTileHeight(const TileTypography& typography) {
    // Three text sizes: a short list of what was measured serves every refresh after the first.
    static thread_local QList<std::pair<TileTypography, int>> measured;
    // Linear search over one entry per distinct typography seen on this thread; the list is never
    // cleared.
    for (const auto& [type, height] : measured) {
        if (type == typography) {
            return height;
        }
    }
    // Worked case: a line height of 17 with lineSpacing 2 gives title 36 and needed round(12 + 36
    // + 10 + 24 + 6) = 88, so rows grow past the designed 82.
    const qreal line = QFontMetricsF(typography.titleFont()).height();
    const qreal title = 2 * line + typography.lineSpacing;
    // Under the badge, half the padding: the room a two-line title leaves at the designed height.
    const int needed =
        qRound(listContentPadding + title + listColumnSpacing + shortcutBadgeHeight + listContentPadding / 2.0);
    const int height = std::max(listTileSize.height(), needed);
    measured.append({typography, height});
    return height;
}

TilePresentation TilePresentation::make(const Input& input) {
    using Kind = PromptCopyFeedback::Kind;
    // An empty feedback counts as neither copied nor failed.
    const bool copied = input.feedback == Kind::copied;
    const bool failed = input.feedback == Kind::failed;
    const bool grid = input.layoutMode == PromptPanelLayoutMode::grid;

    TilePresentation p;
    p.shortcutText = shortcutTextFor(input.prompt, input.shortcutNumber, input.tileShortcut);
    p.accessibilityLabel =
        accessibilityLabelFor(input.prompt.title.toString(), p.shortcutText, input.prompt.isPinned, input.language);
    const TileTexts& texts = textsFor(input.language);
    p.accessibilityHint = texts.hint;
    if (copied) {
        p.accessibilityValue = texts.copied;
        p.nonColorIndicator = PromptTileNonColorIndicator::copied;
    } else if (failed) {
        p.accessibilityValue = texts.retry;
        p.nonColorIndicator =
            input.isSelected ? PromptTileNonColorIndicator::selected : PromptTileNonColorIndicator::none;
    } else if (input.isSelected) {
        p.accessibilityValue = texts.selected;
        p.nonColorIndicator = PromptTileNonColorIndicator::selected;
    }

    const TileTypography& type = input.typography;
    p.titleFont = type.titleFont();
    p.bodyFont = type.bodyFont();
    p.lineSpacing = type.lineSpacing;
    p.titleLineLimit = 2;
    // A grid takes its body line limit from the typography; a list row always allows two.
    p.bodyLineLimit = grid ? type.gridBodyLineLimit : 2;
    // The top-trailing corner holds the copied badge on every tile, and the more button (with the
    // pin beside it) on an editable one: the title keeps clear of them.
    p.titleTrailingPadding = input.isEditable && input.prompt.isPinned ? 38 : 20;

    p.tileSize = grid ? gridTileSize : QSize(listTileSize.width(), listTileHeight(type));
    p.contentPadding = grid ? 14 : listContentPadding;
    // Precedence is copied, then selected, then hovered, then idle, so a copied and selected tile
    // fills at 0.15.
    p.fillOpacity = copied ? 0.15 : input.isSelected ? 0.11 : input.isHovered ? 0.105 : 0.07;
    // Selection wins the border even while copied, so the white copied border shows only on an
    // unselected tile.
    if (input.isSelected) {
        p.borderColor = IslandDesignTokens::Brand::accent;
        p.borderWidth = 1.6;
        p.borderInset = 1;
    } else {
        p.borderColor =
            copied ? IslandDesignTokens::white(0.26)
                   : IslandDesignTokens::withOpacity(IslandDesignTokens::Brand::steel, input.isHovered ? 0.7 : 0.5);
        p.borderWidth = 1;
        p.borderInset = 0;
    }
    p.copiedRingOpacity = copied ? 0.42 : 0;
    // The slight press-in shrink of a copied tile is skipped when reduceMotion is set.
    p.scale = copied && !input.reduceMotion ? 0.992 : 1;
    p.glowOpacity = input.isSelected ? 0.22 : 0;
    p.liftOpacity = input.isHovered || input.isSelected ? 0.1 : 0;
    p.shortcutBadgeAccented = input.isSelected;

    // Copy feedback takes the corner before the editable accessory row. A non-editable tile with
    // no feedback keeps Corner::none.
    if (copied) {
        p.corner = Corner::copiedBadge;
    } else if (failed) {
        p.corner = Corner::retryBadge;
    } else if (input.isEditable) {
        p.corner = Corner::accessoryRow;
    }
    // Exactly one pin mark: beside the edit menu on editable tiles, in the meta row otherwise.
    p.showsAccessoryPin = p.corner == Corner::accessoryRow && input.prompt.isPinned;
    p.showsMetaPin = !input.isEditable && input.prompt.isPinned;
    p.showsSelectedBadge = p.nonColorIndicator == PromptTileNonColorIndicator::selected;

    // Each move direction needs both the panel-wide ordering switch and its own flag from the
    // input.
    for (size_t i = 0; i < p.moveEnabled.size(); ++i) {
        p.moveEnabled[i] = input.allowsOrdering && input.canMove[i];
    }
    p.isPinned = input.prompt.isPinned;
    return p;
}
