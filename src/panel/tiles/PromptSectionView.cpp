#include "panel/tiles/PromptSectionView.h"
#include "widgets/ElidedTextBlock.h"

#include "panel/tiles/PromptPanelLayoutPicker.h"
#include "panel/tiles/PromptStageLayout.h"
#include "panel/tiles/PromptTileView.h"
#include "widgets/accessibility/AccessibleText.h"
#include "widgets/IslandDesignTokens.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPaintEvent>

namespace {

QFont headerFont() {
    QFont font;
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

PromptSectionView::PromptSectionView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("promptSection"));
}

PromptPanelLayoutPicker* PromptSectionView::layoutPicker() const {
    return m_picker && !m_picker->isHidden() ? m_picker : nullptr;
}

void PromptSectionView::setOnLayoutModeChange(std::function<void(PromptPanelLayoutMode)> onChange) {
    m_onLayoutModeChange = std::move(onChange);
}

void PromptSectionView::setHeader(const QString& title, bool showsLayoutPicker, PromptPanelLayoutMode mode,
                                  std::optional<AppLanguage> language) {
    if (showsLayoutPicker) {
        if (!m_picker) {
            m_picker = new PromptPanelLayoutPicker(this);
            m_picker->setOnChange([this](PromptPanelLayoutMode chosen) {
                if (m_onLayoutModeChange) {
                    m_onLayoutModeChange(chosen);
                }
            });
        }
        m_picker->setSelection(mode, language);
        // It ends where the tiles end: the header and the tiles keep to one column.
        m_picker->move(blockWidth - m_picker->width(), 0);
        m_picker->show();
    } else if (m_picker) {
        m_picker->hide();
    }
    const qreal available = blockWidth - (showsLayoutPicker ? m_picker->width() + spacing : 0);
    const QString elided = ElidedText::right(QFontMetricsF(headerFont()), title, available);
    if (title != m_title || elided != m_elidedTitle) {
        m_title = title;
        m_elidedTitle = elided;
        AccessibleText::setName(this, title);
        update();
    }
}

int PromptSectionView::headerHeight() const {
    const int text = int(std::ceil(QFontMetricsF(headerFont()).height()));
    return layoutPicker() ? std::max(text, m_picker->height()) : text;
}

void PromptSectionView::setBlock(int count, PromptPanelLayoutMode mode, int listTileHeight) {
    m_count = count;
    m_mode = mode;
    m_listTileHeight = listTileHeight;
    const QSize size = sizeHint();
    if (this->size() != size) {
        setFixedSize(size);
    }
}

void PromptSectionView::setShownTiles(const QList<PromptTileView*>& tiles) {
    if (tiles == m_tiles) {
        return;
    }
    m_tiles = tiles;
    update();
}

QSize PromptSectionView::sizeHint() const {
    return QSize(blockWidth, PromptStageLayout::sectionHeight({headerHeight(), m_count}, m_mode, m_listTileHeight));
}

void PromptSectionView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = headerFont();
    painter.setFont(font);
    painter.setPen(IslandDesignTokens::Brand::textPrimary);
    painter.drawText(QRectF(0, 0, blockWidth, headerHeight()), Qt::AlignLeft | Qt::AlignVCenter, m_elidedTitle);

    // The tiles' glow and lift fall outside their own bounds, so the section draws them under the tiles.
    for (PromptTileView* tile : m_tiles) {
        const TilePresentation& p = tile->presentation();
        if ((p.glowOpacity <= 0 && p.liftOpacity <= 0) ||
            !event->rect().intersects(tile->geometry().adjusted(-8, -8, 8, 10))) {
            continue;
        }
        const QRectF bounds = QRectF(tile->geometry());
        const qreal radius = TilePresentation::cornerRadius;
        painter.setBrush(Qt::NoBrush);
        for (int step = 1; step <= 6; ++step) {
            const qreal fade = 1.0 - (step - 0.5) / 6.0;
            if (p.glowOpacity > 0) {
                painter.setPen(QPen(
                    IslandDesignTokens::withOpacity(IslandDesignTokens::Brand::accent, p.glowOpacity * fade * 0.5), 1));
                painter.drawRoundedRect(bounds.adjusted(-step + 0.5, -step + 0.5, step - 0.5, step - 0.5),
                                        radius + step, radius + step);
            }
            if (p.liftOpacity > 0 && step <= 3) {
                painter.setPen(QPen(IslandDesignTokens::black(p.liftOpacity * (1.0 - (step - 0.5) / 3.0)), 1));
                painter.drawRoundedRect(bounds.adjusted(-step + 0.5, -step + 2.5, step - 0.5, step + 1.5),
                                        radius + step, radius + step);
            }
        }
    }
}
