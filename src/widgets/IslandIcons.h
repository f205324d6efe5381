#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

// Every icon of the app, painted from paths and named like the symbols the views ask for ("plus",
// "gearshape", "checkmark.circle.fill", "pin.fill"...), so nothing depends on an icon theme.
//
// A few symbols are drawn in more than one style: each view keeps the drawing it was laid out
// with. A name the line style does not know paints a small dot; the other styles paint nothing.
namespace IslandIcons {

enum class Style {
    // Strokes on a 16-point grid scaled into the box, the line growing with the box: the panel's
    // header, buttons and empty state, the popovers and the settings window.
    line,
    // The prompt tiles' glyphs and the layout switch: mostly filled, strokes as wide as asked.
    tile,
    // The welcome guide and the getting-started checklist: strokes that grow with the size.
    guide,
    // The workspace manager's small buttons and notes: thin strokes as wide as asked.
    outline,
    // The workspace manager's large placeholder symbols: strokes in proportion to the size.
    placeholder,
};

struct Options {
    Style style = Style::line;
    // Multiplies the line style's own line width (1 regular, more is bolder).
    qreal weight = 1.0;
    // A line width of the caller's; 0 keeps the style's own.
    qreal lineWidth = 0;
};

bool isKnown(const QString& name, Style style = Style::line);
// Every name the style draws.
QStringList names(Style style);
// Paints the icon into the square centred in `box` (the guide, outline and placeholder styles
// take the box's top-left corner and its width).
void paint(QPainter& painter, const QString& name, const QRectF& box, const QColor& color, const Options& options = {});
// The icon alone on a transparent square of `size` points at the device pixel ratio.
QPixmap pixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio, const Options& options = {});

} // namespace IslandIcons
