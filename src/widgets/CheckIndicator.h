#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The tick box and the radio mark of every check box and radio button of the app, drawn so that
// they can be seen on the dark surfaces: an unticked box is a light outline that stands out from
// any of our backgrounds by far more than 3:1 (the style's own box is dark on dark); a ticked one
// is filled with the accent and carries a white tick. A disabled one is only a faint dashed
// outline.
namespace CheckIndicator {

enum class Mark { none, tick, partial };

struct State {
    Mark mark = Mark::none;
    bool enabled = true;
    bool hovered = false;
};

// The unticked outline's colour (white at this opacity over the surface).
inline constexpr qreal outlineOpacity = 0.63;

void paintBox(QPainter& painter, const QRectF& rect, const State& state, const QColor& accent);
void paintRadio(QPainter& painter, const QRectF& rect, const State& state, const QColor& accent);

} // namespace CheckIndicator
