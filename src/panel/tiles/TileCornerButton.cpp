/*
 * Paints the small round button in a tile's top-trailing corner in one of two looks fixed at
 * construction: a red retry disc with a clockwise arrow, or a more button with an ellipsis. The
 * more button draws a faint circle on hover, a stronger one while pressed, and a ring when it has
 * focus. The size set in the constructor is repeated in sizeHint, so the two must change together.
 */
#include "panel/tiles/TileCornerButton.h"

#include "widgets/IslandDesignTokens.h"
#include "widgets/IslandIcons.h"

#include <QPainter>

TileCornerButton::TileCornerButton(Kind kind, QWidget* parent) : QAbstractButton(parent), m_kind(kind) {
    // Neither clicks nor Tab give it focus, so hasFocus() in paintEvent is true only after an
    // explicit setFocus call.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    const QSize size = kind == Kind::retry ? QSize(22, 22) : QSize(20, 20);
    setFixedSize(size);
}

QSize TileCornerButton::sizeHint() const {
    return m_kind == Kind::retry ? QSize(22, 22) : QSize(20, 20);
}

void TileCornerButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    if (m_kind == Kind::retry) {
        painter.setPen(Qt::NoPen);
        // The only press feedback on the retry disc: its fill drops from 0.9 to 0.75 opacity while
        // held.
        painter.setBrush(IslandDesignTokens::withOpacity(IslandDesignTokens::systemRed, isDown() ? 0.75 : 0.9));
        painter.drawEllipse(bounds);
        IslandIcons::paint(painter, QStringLiteral("arrow.clockwise"), bounds.adjusted(5.5, 5.5, -5.5, -5.5),
                           IslandDesignTokens::white(), {.style = IslandIcons::Style::tile, .lineWidth = 1.8});
        return;
    }
    if (isDown() || underMouse()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(IslandDesignTokens::white(isDown() ? 0.16 : 0.08));
        painter.drawEllipse(bounds);
    }
    if (hasFocus()) {
        // A light ring, apart from the accent border of the selected tile it stands on.
        painter.setPen(QPen(IslandDesignTokens::Brand::textPrimary, 1.5));
        painter.setBrush(IslandDesignTokens::white(0.12));
        painter.drawEllipse(bounds.adjusted(0.75, 0.75, -0.75, -0.75));
    }
    IslandIcons::paint(painter, QStringLiteral("ellipsis"), bounds.adjusted(4, 4, -4, -4),
                       IslandDesignTokens::white(0.72), {.style = IslandIcons::Style::tile});
}
