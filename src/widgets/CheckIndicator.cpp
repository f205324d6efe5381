#include "widgets/CheckIndicator.h"

#include "widgets/IslandDesignTokens.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace CheckIndicator {

namespace {

constexpr qreal outlineWidth = 1.5;

QPen outlinePen(const State& state) {
    if (!state.enabled) {
        return QPen(IslandDesignTokens::white(0.18), 1.2, Qt::DashLine);
    }
    return QPen(IslandDesignTokens::white(state.hovered ? 0.8 : outlineOpacity), outlineWidth);
}

} // namespace

void paintBox(QPainter& painter, const QRectF& rect, const State& state, const QColor& accent) {
    // Inset so that the outline's middle pixel row is covered whole, with a pixel of room around it.
    const QRectF box = rect.adjusted(1.5, 1.5, -1.5, -1.5);
    const qreal radius = box.width() * 0.22;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (state.mark == Mark::none || !state.enabled) {
        painter.setPen(outlinePen(state));
        painter.setBrush(state.enabled ? IslandDesignTokens::white(0.055) : QColor(Qt::transparent));
        painter.drawRoundedRect(box, radius, radius);
    } else {
        // As large as an unticked box with its outline.
        const qreal half = outlineWidth / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawRoundedRect(box.adjusted(-half, -half, half, half), radius + half, radius + half);
    }
    if (state.mark != Mark::none) {
        const QColor markColour = IslandDesignTokens::white(state.enabled ? 1.0 : 0.46);
        QPainterPath mark;
        if (state.mark == Mark::tick) {
            mark.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.52);
            mark.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.71);
            mark.lineTo(box.left() + box.width() * 0.77, box.top() + box.height() * 0.31);
        } else {
            mark.moveTo(box.left() + box.width() * 0.26, box.center().y());
            mark.lineTo(box.right() - box.width() * 0.26, box.center().y());
        }
        painter.setPen(QPen(markColour, std::max(1.5, box.width() / 7), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(mark);
    }
    painter.restore();
}

void paintRadio(QPainter& painter, const QRectF& rect, const State& state, const QColor& accent) {
    const qreal side = std::min(rect.width(), rect.height());
    const QRectF circle =
        QRectF(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side)).adjusted(1.5, 1.5, -1.5, -1.5);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const bool chosen = state.mark != Mark::none;
    if (!chosen || !state.enabled) {
        painter.setPen(outlinePen(state));
        painter.setBrush(state.enabled ? IslandDesignTokens::white(0.055) : QColor(Qt::transparent));
        painter.drawEllipse(circle);
    } else {
        const qreal half = outlineWidth / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawEllipse(circle.adjusted(-half, -half, half, half));
    }
    if (chosen) {
        const qreal dot = circle.width() * 0.4;
        painter.setPen(Qt::NoPen);
        painter.setBrush(IslandDesignTokens::white(state.enabled ? 1.0 : 0.46));
        painter.drawEllipse(QRectF(circle.center() - QPointF(dot / 2, dot / 2), QSizeF(dot, dot)));
    }
    painter.restore();
}

} // namespace CheckIndicator
