#include "widgets/IslandIcons.h"

#include "widgets/IslandDesignTokens.h"

#include <QPainter>

#include <algorithm>
#include <iterator>

namespace {

using IslandIcons::Options;
using IslandIcons::Style;

template <typename Drawing> const Drawing* find(const Drawing* begin, const Drawing* end, const QString& name) {
    const auto found = std::find_if(begin, end, [&name](const Drawing& drawing) { return name == drawing.name; });
    return found == end ? nullptr : found;
}

template <typename Drawing, size_t count> QStringList namesOf(const Drawing (&drawings)[count]) {
    QStringList names;
    for (const Drawing& drawing : drawings) {
        names.append(drawing.name);
    }
    return names;
}

// ---- the line style: every icon designed on a 16 x 16 grid and scaled into its box ----

void chainLink(QPainterPath& p) {
    p.addRoundedRect(QRectF(1.5, 6, 7, 4), 2, 2);
    p.addRoundedRect(QRectF(7.5, 6, 7, 4), 2, 2);
}

void plusAt(QPainterPath& p, qreal x, qreal y) {
    p.moveTo(x, y - 2.5);
    p.lineTo(x, y + 2.5);
    p.moveTo(x - 2.5, y);
    p.lineTo(x + 2.5, y);
}

void trayWithArrowDown(QPainterPath& p) {
    p.moveTo(1.5, 9.5);
    p.lineTo(1.5, 14.5);
    p.lineTo(14.5, 14.5);
    p.lineTo(14.5, 9.5);
    p.moveTo(8, 1.5);
    p.lineTo(8, 10.5);
    p.moveTo(5, 7.5);
    p.lineTo(8, 10.5);
    p.lineTo(11, 7.5);
}

struct LineDrawing {
    QLatin1String name;
    void (*build)(QPainterPath& p);
};

const LineDrawing lineDrawings[] = {
    {QLatin1String("plus"),
     [](QPainterPath& p) {
         p.moveTo(8, 2.5);
         p.lineTo(8, 13.5);
         p.moveTo(2.5, 8);
         p.lineTo(13.5, 8);
     }},
    {QLatin1String("xmark"),
     [](QPainterPath& p) {
         p.moveTo(3.5, 3.5);
         p.lineTo(12.5, 12.5);
         p.moveTo(12.5, 3.5);
         p.lineTo(3.5, 12.5);
     }},
    {QLatin1String("checkmark"),
     [](QPainterPath& p) {
         p.moveTo(2.5, 8.5);
         p.lineTo(6.5, 12.5);
         p.lineTo(13.5, 3.5);
     }},
    {QLatin1String("gearshape"),
     [](QPainterPath& p) {
         p.addEllipse(QPointF(8, 8), 2.2, 2.2);
         p.addEllipse(QPointF(8, 8), 5.2, 5.2);
         for (int i = 0; i < 8; ++i) {
             QTransform t;
             t.translate(8, 8);
             t.rotate(i * 45.0);
             p.moveTo(t.map(QPointF(0, -5.2)));
             p.lineTo(t.map(QPointF(0, -7.2)));
         }
     }},
    {QLatin1String("square.grid.2x2"),
     [](QPainterPath& p) {
         p.addRoundedRect(QRectF(2, 2, 5, 5), 1.2, 1.2);
         p.addRoundedRect(QRectF(9, 2, 5, 5), 1.2, 1.2);
         p.addRoundedRect(QRectF(2, 9, 5, 5), 1.2, 1.2);
         p.addRoundedRect(QRectF(9, 9, 5, 5), 1.2, 1.2);
     }},
    {QLatin1String("list.bullet"),
     [](QPainterPath& p) {
         for (const qreal y : {3.5, 8.0, 12.5}) {
             p.addEllipse(QPointF(3, y), 0.9, 0.9);
             p.moveTo(6, y);
             p.lineTo(14, y);
         }
     }},
    {QLatin1String("folder"),
     [](QPainterPath& p) {
         p.moveTo(1.5, 4);
         p.lineTo(6, 4);
         p.lineTo(7.5, 5.5);
         p.lineTo(14.5, 5.5);
         p.lineTo(14.5, 13);
         p.lineTo(1.5, 13);
         p.closeSubpath();
     }},
    {QLatin1String("doc.on.doc"),
     [](QPainterPath& p) {
         p.addRoundedRect(QRectF(5, 4.5, 8.5, 10), 1.5, 1.5);
         p.moveTo(3, 11.5);
         p.lineTo(3, 3);
         p.quadTo(3, 1.5, 4.5, 1.5);
         p.lineTo(10.5, 1.5);
     }},
    {QLatin1String("trash"),
     [](QPainterPath& p) {
         p.moveTo(2, 4);
         p.lineTo(14, 4);
         p.moveTo(6, 4);
         p.lineTo(6, 2);
         p.lineTo(10, 2);
         p.lineTo(10, 4);
         p.moveTo(3.5, 4);
         p.lineTo(4.5, 14);
         p.lineTo(11.5, 14);
         p.lineTo(12.5, 4);
     }},
    {QLatin1String("magnifyingglass"),
     [](QPainterPath& p) {
         p.addEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
         p.moveTo(10, 10);
         p.lineTo(14, 14);
     }},
    {QLatin1String("arrow.clockwise"),
     [](QPainterPath& p) {
         p.arcMoveTo(QRectF(2.5, 2.5, 11, 11), 80);
         p.arcTo(QRectF(2.5, 2.5, 11, 11), 80, -300);
         p.moveTo(8.5, 0.8);
         p.lineTo(11.2, 2.8);
         p.lineTo(8.6, 5);
     }},
    {QLatin1String("link"), chainLink},
    {QLatin1String("link.badge.plus"),
     [](QPainterPath& p) {
         p.addRoundedRect(QRectF(1.5, 7, 6, 4), 2, 2);
         p.addRoundedRect(QRectF(6.5, 7, 6, 4), 2, 2);
         plusAt(p, 12.5, 3.5);
     }},
    {QLatin1String("folder.badge.plus"),
     [](QPainterPath& p) {
         p.moveTo(1.5, 4);
         p.lineTo(6, 4);
         p.lineTo(7.5, 5.5);
         p.lineTo(10, 5.5);
         p.moveTo(14.5, 9.5);
         p.lineTo(14.5, 13);
         p.lineTo(1.5, 13);
         p.lineTo(1.5, 4);
         plusAt(p, 13, 4.5);
     }},
    {QLatin1String("xmark.circle"),
     [](QPainterPath& p) {
         p.addEllipse(QPointF(8, 8), 6.5, 6.5);
         p.moveTo(5.5, 5.5);
         p.lineTo(10.5, 10.5);
         p.moveTo(10.5, 5.5);
         p.lineTo(5.5, 10.5);
     }},
    {QLatin1String("square.grid.3x3"),
     [](QPainterPath& p) {
         for (const qreal x : {1.5, 6.5, 11.5}) {
             for (const qreal y : {1.5, 6.5, 11.5}) {
                 p.addRoundedRect(QRectF(x, y, 3, 3), 0.8, 0.8);
             }
         }
     }},
    {QLatin1String("lock.open"),
     [](QPainterPath& p) {
         p.addRoundedRect(QRectF(2.5, 7.5, 9, 7), 1.5, 1.5);
         p.moveTo(9.5, 7.5);
         p.lineTo(9.5, 4.5);
         p.arcTo(QRectF(9.5, 1.5, 5, 6), 180, -180);
         p.lineTo(14.5, 6);
     }},
    {QLatin1String("tray.and.arrow.down"), trayWithArrowDown},
    {QLatin1String("square.and.arrow.down"), trayWithArrowDown},
    {QLatin1String("globe"),
     [](QPainterPath& p) {
         p.addEllipse(QPointF(8, 8), 6.5, 6.5);
         p.addEllipse(QPointF(8, 8), 2.8, 6.5);
         p.moveTo(1.5, 8);
         p.lineTo(14.5, 8);
     }},
    {QLatin1String("rectangle"), [](QPainterPath& p) { p.addRoundedRect(QRectF(1.5, 3, 13, 10), 1.5, 1.5); }},
    {QLatin1String("macwindow"),
     [](QPainterPath& p) {
         p.addRoundedRect(QRectF(1.5, 3, 13, 10), 1.5, 1.5);
         p.moveTo(1.5, 6);
         p.lineTo(14.5, 6);
     }},
    {QLatin1String("shippingbox"),
     [](QPainterPath& p) {
         p.addRoundedRect(QRectF(2, 5, 12, 9), 1, 1);
         p.moveTo(2, 5);
         p.lineTo(4, 2);
         p.lineTo(12, 2);
         p.lineTo(14, 5);
         p.moveTo(8, 2);
         p.lineTo(8, 8);
     }},
    {QLatin1String("antenna.radiowaves.left.and.right"),
     [](QPainterPath& p) {
         p.addEllipse(QPointF(8, 7), 1.3, 1.3);
         p.moveTo(8, 8.5);
         p.lineTo(8, 14.5);
         p.arcMoveTo(QRectF(3.5, 2.5, 9, 9), 135);
         p.arcTo(QRectF(3.5, 2.5, 9, 9), 135, 90);
         p.arcMoveTo(QRectF(3.5, 2.5, 9, 9), -45);
         p.arcTo(QRectF(3.5, 2.5, 9, 9), -45, 90);
     }},
    {QLatin1String("sparkles"),
     [](QPainterPath& p) {
         // A large four-point star and a small one.
         const auto star = [&p](qreal x, qreal y, qreal r) {
             const qreal k = r * 0.28;
             p.moveTo(x, y - r);
             p.quadTo(x + k, y - k, x + r, y);
             p.quadTo(x + k, y + k, x, y + r);
             p.quadTo(x - k, y + k, x - r, y);
             p.quadTo(x - k, y - k, x, y - r);
         };
         star(6.5, 9, 5.5);
         star(12.5, 3.5, 2.5);
     }},
    {QLatin1String("text.bubble"),
     [](QPainterPath& p) {
         p.moveTo(4, 2.5);
         p.lineTo(12, 2.5);
         p.quadTo(14.5, 2.5, 14.5, 5);
         p.lineTo(14.5, 9);
         p.quadTo(14.5, 11.5, 12, 11.5);
         p.lineTo(7, 11.5);
         p.lineTo(4, 14);
         p.lineTo(4, 11.5);
         p.quadTo(1.5, 11.5, 1.5, 9);
         p.lineTo(1.5, 5);
         p.quadTo(1.5, 2.5, 4, 2.5);
         for (const qreal y : {5.5, 8.5}) {
             p.moveTo(4.5, y);
             p.lineTo(11.5, y);
         }
     }},
    {QLatin1String("keyboard"),
     [](QPainterPath& p) {
         p.addRoundedRect(QRectF(1, 3.5, 14, 9), 1.5, 1.5);
         for (const qreal x : {3.5, 6.5, 9.5, 12.5}) {
             p.addEllipse(QPointF(x, 6.2), 0.4, 0.4);
         }
         p.moveTo(5, 9.8);
         p.lineTo(11, 9.8);
     }},
    {QLatin1String("arrow.triangle.2.circlepath"),
     [](QPainterPath& p) {
         p.arcMoveTo(QRectF(2, 2, 12, 12), 160);
         p.arcTo(QRectF(2, 2, 12, 12), 160, -150);
         p.moveTo(14.8, 5.2);
         p.lineTo(13.9, 8.3);
         p.lineTo(11, 7.2);
         p.arcMoveTo(QRectF(2, 2, 12, 12), -20);
         p.arcTo(QRectF(2, 2, 12, 12), -20, -150);
         p.moveTo(1.2, 10.8);
         p.lineTo(2.1, 7.7);
         p.lineTo(5, 8.8);
     }},
    {QLatin1String("checkmark.circle"),
     [](QPainterPath& p) {
         p.addEllipse(QPointF(8, 8), 6.5, 6.5);
         p.moveTo(5, 8.2);
         p.lineTo(7.2, 10.4);
         p.lineTo(11, 5.8);
     }},
    {QLatin1String("menubar.rectangle"),
     [](QPainterPath& p) {
         p.addRoundedRect(QRectF(1.5, 2.5, 13, 11), 1.5, 1.5);
         p.moveTo(1.5, 5.5);
         p.lineTo(14.5, 5.5);
     }},
};

QPainterPath linePath(const QString& name, const QRectF& box) {
    QPainterPath p;
    if (const LineDrawing* drawing = find(std::begin(lineDrawings), std::end(lineDrawings), name)) {
        drawing->build(p);
    } else {
        p.addEllipse(QPointF(8, 8), 2.5, 2.5);
    }
    const qreal side = std::min(box.width(), box.height());
    QTransform t;
    t.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    t.scale(side / 16.0, side / 16.0);
    return t.map(p);
}

void paintLine(QPainter& painter, const QString& name, const QRectF& box, const QColor& color, const Options& options) {
    const qreal side = std::min(box.width(), box.height());
    const qreal width = options.lineWidth > 0 ? options.lineWidth : std::max(1.0, side / 11.0) * options.weight;
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(linePath(name, box));
    painter.restore();
}

// ---- the tile style: each glyph fills the square centred in its rectangle ----

QRectF square(const QRectF& rect) {
    const qreal side = std::min(rect.width(), rect.height());
    return QRectF(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
}

QPen roundPen(const QColor& color, qreal width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

struct TileDrawing {
    QLatin1String name;
    void (*draw)(QPainter& painter, const QRectF& rect, const QColor& color, qreal lineWidth);
};

const TileDrawing tileDrawings[] = {
    {QLatin1String("checkmark"),
     [](QPainter& painter, const QRectF& rect, const QColor& color, qreal lineWidth) {
         const QRectF r = square(rect);
         QPainterPath path;
         path.moveTo(r.left() + r.width() * 0.18, r.top() + r.height() * 0.52);
         path.lineTo(r.left() + r.width() * 0.42, r.top() + r.height() * 0.76);
         path.lineTo(r.left() + r.width() * 0.84, r.top() + r.height() * 0.26);
         painter.save();
         painter.setPen(roundPen(color, lineWidth));
         painter.setBrush(Qt::NoBrush);
         painter.drawPath(path);
         painter.restore();
     }},
    {QLatin1String("arrow.clockwise"),
     [](QPainter& painter, const QRectF& rect, const QColor& color, qreal lineWidth) {
         const QRectF r = square(rect).adjusted(rect.width() * 0.14, rect.height() * 0.14, -rect.width() * 0.14,
                                                -rect.height() * 0.14);
         QPainterPath arc;
         arc.arcMoveTo(r, 80);
         arc.arcTo(r, 80, -300);
         const QPointF end = arc.pointAtPercent(0);
         QPainterPath head;
         const qreal h = r.width() * 0.32;
         head.moveTo(end + QPointF(-h * 0.9, -h * 0.45));
         head.lineTo(end);
         head.lineTo(end + QPointF(-h * 0.35, h * 0.85));
         painter.save();
         painter.setPen(roundPen(color, lineWidth));
         painter.setBrush(Qt::NoBrush);
         painter.drawPath(arc);
         painter.drawPath(head);
         painter.restore();
     }},
    {QLatin1String("pin.fill"),
     [](QPainter& painter, const QRectF& rect, const QColor& color, qreal) {
         const QRectF r = square(rect);
         const qreal w = r.width();
         QPainterPath body;
         // The head, a tapering body and a needle, tilted like a pushed-in pin.
         body.addRoundedRect(QRectF(r.left() + w * 0.3, r.top() + w * 0.08, w * 0.4, w * 0.14), w * 0.05, w * 0.05);
         body.moveTo(r.left() + w * 0.36, r.top() + w * 0.22);
         body.lineTo(r.left() + w * 0.64, r.top() + w * 0.22);
         body.lineTo(r.left() + w * 0.74, r.top() + w * 0.58);
         body.lineTo(r.left() + w * 0.26, r.top() + w * 0.58);
         body.closeSubpath();
         painter.save();
         painter.translate(r.center());
         painter.rotate(35);
         painter.translate(-r.center());
         painter.setPen(Qt::NoPen);
         painter.setBrush(color);
         painter.drawPath(body);
         painter.setPen(roundPen(color, std::max<qreal>(1.2, w * 0.09)));
         painter.drawLine(QPointF(r.center().x(), r.top() + w * 0.58), QPointF(r.center().x(), r.top() + w * 0.94));
         painter.restore();
     }},
    {QLatin1String("ellipsis"),
     [](QPainter& painter, const QRectF& rect, const QColor& color, qreal) {
         const QRectF r = square(rect);
         const qreal dot = r.width() * 0.16;
         painter.save();
         painter.setPen(Qt::NoPen);
         painter.setBrush(color);
         for (int i = -1; i <= 1; ++i) {
             const QPointF c(r.center().x() + i * r.width() * 0.3, r.center().y());
             painter.drawEllipse(c, dot / 2 + 0.4, dot / 2 + 0.4);
         }
         painter.restore();
     }},
    {QLatin1String("circle.inset.filled"),
     [](QPainter& painter, const QRectF& rect, const QColor& color, qreal) {
         const QRectF r = square(rect);
         painter.save();
         painter.setPen(QPen(color, r.width() * 0.1));
         painter.setBrush(Qt::NoBrush);
         const qreal ring = r.width() * 0.05;
         painter.drawEllipse(r.adjusted(ring, ring, -ring, -ring));
         painter.setPen(Qt::NoPen);
         painter.setBrush(color);
         const qreal inset = r.width() * 0.27;
         painter.drawEllipse(r.adjusted(inset, inset, -inset, -inset));
         painter.restore();
     }},
    {QLatin1String("square.grid.2x2"),
     [](QPainter& painter, const QRectF& rect, const QColor& color, qreal) {
         const QRectF r = square(rect);
         const qreal gap = r.width() * 0.14;
         const qreal cell = (r.width() - gap) / 2;
         painter.save();
         painter.setPen(Qt::NoPen);
         painter.setBrush(color);
         for (int row = 0; row < 2; ++row) {
             for (int column = 0; column < 2; ++column) {
                 painter.drawRoundedRect(
                     QRectF(r.left() + column * (cell + gap), r.top() + row * (cell + gap), cell, cell), cell * 0.22,
                     cell * 0.22);
             }
         }
         painter.restore();
     }},
    {QLatin1String("list.bullet"),
     [](QPainter& painter, const QRectF& rect, const QColor& color, qreal) {
         const QRectF r = square(rect);
         const qreal dot = r.width() * 0.16;
         painter.save();
         for (int i = 0; i < 3; ++i) {
             const qreal y = r.top() + r.height() * (0.18 + 0.32 * i);
             painter.setPen(Qt::NoPen);
             painter.setBrush(color);
             painter.drawEllipse(QPointF(r.left() + dot / 2, y), dot / 2, dot / 2);
             painter.setPen(roundPen(color, r.width() * 0.12));
             painter.drawLine(QPointF(r.left() + r.width() * 0.32, y), QPointF(r.right(), y));
         }
         painter.restore();
     }},
};

// ---- the guide style: drawn into a square of side `s` at the origin ----

struct GuideDrawing {
    QLatin1String name;
    // `m` is the width of the pen the drawing starts with.
    void (*draw)(QPainter& painter, const QColor& color, qreal s, qreal m);
};

const GuideDrawing guideDrawings[] = {
    {QLatin1String("checkmark.circle.fill"),
     [](QPainter& painter, const QColor& color, qreal s, qreal m) {
         painter.setPen(Qt::NoPen);
         painter.setBrush(color);
         painter.drawEllipse(QRectF(m / 2, m / 2, s - m, s - m));
         QPainterPath tick;
         tick.moveTo(s * 0.28, s * 0.52);
         tick.lineTo(s * 0.44, s * 0.68);
         tick.lineTo(s * 0.72, s * 0.36);
         QPen tickPen(IslandDesignTokens::white(), qMax(1.5, s / 9.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
         painter.setPen(tickPen);
         painter.setBrush(Qt::NoBrush);
         painter.drawPath(tick);
     }},
    {QLatin1String("circle"), [](QPainter& painter, const QColor&, qreal s,
                                 qreal m) { painter.drawEllipse(QRectF(m, m, s - 2 * m, s - 2 * m)); }},
    {QLatin1String("menubar.rectangle"),
     [](QPainter& painter, const QColor&, qreal s, qreal m) {
         const QRectF frame(m, s * 0.18, s - 2 * m, s * 0.64);
         painter.drawRoundedRect(frame, s * 0.1, s * 0.1);
         painter.drawLine(QPointF(frame.left(), frame.top() + s * 0.16),
                          QPointF(frame.right(), frame.top() + s * 0.16));
     }},
    {QLatin1String("folder.badge.plus"),
     [](QPainter& painter, const QColor&, qreal s, qreal m) {
         QPainterPath folder;
         folder.moveTo(m, s * 0.22);
         folder.lineTo(s * 0.36, s * 0.22);
         folder.lineTo(s * 0.44, s * 0.32);
         folder.lineTo(s * 0.78, s * 0.32);
         folder.lineTo(s * 0.78, s * 0.5);
         folder.moveTo(s * 0.56, s * 0.8);
         folder.lineTo(m, s * 0.8);
         folder.lineTo(m, s * 0.22);
         painter.drawPath(folder);
         painter.drawLine(QPointF(s * 0.78, s * 0.58), QPointF(s * 0.78, s * 0.94));
         painter.drawLine(QPointF(s * 0.6, s * 0.76), QPointF(s * 0.96, s * 0.76));
     }},
    {QLatin1String("doc.on.doc"),
     [](QPainter& painter, const QColor&, qreal s, qreal m) {
         // The back page is clipped where the front one lies over it.
         const QRectF front(s * 0.34, s * 0.3, s * 0.52, s * 0.66);
         QPainterPath visible;
         visible.addRect(QRectF(0, 0, s, s));
         QPainterPath covered;
         covered.addRect(front.adjusted(-m, -m, m, m));
         painter.save();
         painter.setClipPath(visible.subtracted(covered), Qt::IntersectClip);
         painter.drawRoundedRect(QRectF(s * 0.16, m, s * 0.52, s * 0.66), s * 0.08, s * 0.08);
         painter.restore();
         painter.drawRoundedRect(front, s * 0.08, s * 0.08);
     }},
    {QLatin1String("lock.shield"),
     [](QPainter& painter, const QColor& color, qreal s, qreal m) {
         QPainterPath shield;
         shield.moveTo(s * 0.5, m);
         shield.cubicTo(s * 0.66, s * 0.12, s * 0.8, s * 0.14, s * 0.88, s * 0.14);
         shield.cubicTo(s * 0.9, s * 0.6, s * 0.72, s * 0.84, s * 0.5, s - m);
         shield.cubicTo(s * 0.28, s * 0.84, s * 0.1, s * 0.6, s * 0.12, s * 0.14);
         shield.cubicTo(s * 0.2, s * 0.14, s * 0.34, s * 0.12, s * 0.5, m);
         painter.drawPath(shield);
         painter.setPen(Qt::NoPen);
         painter.setBrush(color);
         painter.drawRoundedRect(QRectF(s * 0.36, s * 0.46, s * 0.28, s * 0.22), s * 0.04, s * 0.04);
         painter.setPen(QPen(color, qMax(1.0, s / 16.0)));
         painter.setBrush(Qt::NoBrush);
         painter.drawArc(QRectF(s * 0.4, s * 0.32, s * 0.2, s * 0.26), 0, 180 * 16);
     }},
};

void paintGuide(QPainter& painter, const GuideDrawing& drawing, const QRectF& box, const QColor& color) {
    const qreal s = box.width();
    painter.save();
    if (!box.topLeft().isNull()) {
        painter.translate(box.topLeft());
    }
    QPen pen(color, qMax(1.2, s / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    drawing.draw(painter, color, s, pen.widthF());
    painter.restore();
}

// ---- the outline and placeholder styles: paths in a square of side `s` at the origin ----

struct OutlineDrawing {
    QLatin1String name;
    void (*build)(QPainterPath& path, qreal s);
};

void folderOutline(QPainterPath& path, qreal s) {
    path.moveTo(0.1 * s, 0.25 * s);
    path.lineTo(0.4 * s, 0.25 * s);
    path.lineTo(0.48 * s, 0.35 * s);
    path.lineTo(0.9 * s, 0.35 * s);
    path.lineTo(0.9 * s, 0.8 * s);
    path.lineTo(0.1 * s, 0.8 * s);
    path.closeSubpath();
}

// A padlock whose body has corners of `radius`.
void padlock(QPainterPath& path, qreal s, qreal radius) {
    path.addRoundedRect(QRectF(0.22 * s, 0.45 * s, 0.56 * s, 0.42 * s), radius, radius);
    path.moveTo(0.34 * s, 0.45 * s);
    path.arcTo(QRectF(0.34 * s, 0.15 * s, 0.32 * s, 0.5 * s), 180, -180);
}

const OutlineDrawing outlineDrawings[] = {
    {QLatin1String("arrow.clockwise"),
     [](QPainterPath& path, qreal s) {
         path.arcMoveTo(QRectF(0.2 * s, 0.2 * s, 0.6 * s, 0.6 * s), 60);
         path.arcTo(QRectF(0.2 * s, 0.2 * s, 0.6 * s, 0.6 * s), 60, 300);
         path.moveTo(0.62 * s, 0.12 * s);
         path.lineTo(0.66 * s, 0.26 * s);
         path.lineTo(0.52 * s, 0.32 * s);
     }},
    {QLatin1String("pencil"),
     [](QPainterPath& path, qreal s) {
         path.moveTo(0.2 * s, 0.8 * s);
         path.lineTo(0.25 * s, 0.6 * s);
         path.lineTo(0.65 * s, 0.2 * s);
         path.lineTo(0.8 * s, 0.35 * s);
         path.lineTo(0.4 * s, 0.75 * s);
         path.closeSubpath();
     }},
    {QLatin1String("trash"),
     [](QPainterPath& path, qreal s) {
         path.moveTo(0.2 * s, 0.28 * s);
         path.lineTo(0.8 * s, 0.28 * s);
         path.moveTo(0.4 * s, 0.28 * s);
         path.lineTo(0.42 * s, 0.16 * s);
         path.lineTo(0.58 * s, 0.16 * s);
         path.lineTo(0.6 * s, 0.28 * s);
         path.moveTo(0.28 * s, 0.28 * s);
         path.lineTo(0.32 * s, 0.84 * s);
         path.lineTo(0.68 * s, 0.84 * s);
         path.lineTo(0.72 * s, 0.28 * s);
     }},
    {QLatin1String("lock"), [](QPainterPath& path, qreal s) { padlock(path, s, 1.5); }},
};

const OutlineDrawing placeholderDrawings[] = {
    {QLatin1String("folder"), folderOutline},
    {QLatin1String("folder.badge.plus"),
     [](QPainterPath& path, qreal s) {
         folderOutline(path, s);
         path.moveTo(0.5 * s, 0.45 * s);
         path.lineTo(0.5 * s, 0.7 * s);
         path.moveTo(0.375 * s, 0.575 * s);
         path.lineTo(0.625 * s, 0.575 * s);
     }},
    {QLatin1String("line.3.horizontal.decrease.circle"),
     [](QPainterPath& path, qreal s) {
         path.addEllipse(QPointF(0.5 * s, 0.5 * s), 0.4 * s, 0.4 * s);
         path.moveTo(0.3 * s, 0.38 * s);
         path.lineTo(0.7 * s, 0.38 * s);
         path.moveTo(0.37 * s, 0.5 * s);
         path.lineTo(0.63 * s, 0.5 * s);
         path.moveTo(0.44 * s, 0.62 * s);
         path.lineTo(0.56 * s, 0.62 * s);
     }},
    {QLatin1String("plus.square"),
     [](QPainterPath& path, qreal s) {
         path.addRoundedRect(QRectF(0.15 * s, 0.15 * s, 0.7 * s, 0.7 * s), 0.12 * s, 0.12 * s);
         path.moveTo(0.5 * s, 0.33 * s);
         path.lineTo(0.5 * s, 0.67 * s);
         path.moveTo(0.33 * s, 0.5 * s);
         path.lineTo(0.67 * s, 0.5 * s);
     }},
    {QLatin1String("lock"), [](QPainterPath& path, qreal s) { padlock(path, s, 0.06 * s); }},
};

void strokeOutline(QPainter& painter, const OutlineDrawing& drawing, const QRectF& box, const QColor& color,
                   qreal lineWidth) {
    QPainterPath path;
    drawing.build(path, box.width());
    if (!box.topLeft().isNull()) {
        path.translate(box.topLeft());
    }
    painter.save();
    painter.setPen(QPen(color, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

} // namespace

namespace IslandIcons {

bool isKnown(const QString& name, Style style) {
    return names(style).contains(name);
}

QStringList names(Style style) {
    switch (style) {
    case Style::line:
        return namesOf(lineDrawings);
    case Style::tile:
        return namesOf(tileDrawings);
    case Style::guide:
        return namesOf(guideDrawings);
    case Style::outline:
        return namesOf(outlineDrawings);
    case Style::placeholder:
        break;
    }
    return namesOf(placeholderDrawings);
}

void paint(QPainter& painter, const QString& name, const QRectF& box, const QColor& color, const Options& options) {
    switch (options.style) {
    case Style::line:
        paintLine(painter, name, box, color, options);
        return;
    case Style::tile:
        if (const TileDrawing* drawing = find(std::begin(tileDrawings), std::end(tileDrawings), name)) {
            drawing->draw(painter, box, color, options.lineWidth > 0 ? options.lineWidth : 1.0);
        }
        return;
    case Style::guide:
        if (const GuideDrawing* drawing = find(std::begin(guideDrawings), std::end(guideDrawings), name)) {
            paintGuide(painter, *drawing, box, color);
        }
        return;
    case Style::outline:
        if (const OutlineDrawing* drawing = find(std::begin(outlineDrawings), std::end(outlineDrawings), name)) {
            strokeOutline(painter, *drawing, box, color, options.lineWidth > 0 ? options.lineWidth : 1.4);
        }
        return;
    case Style::placeholder:
        if (const OutlineDrawing* drawing =
                find(std::begin(placeholderDrawings), std::end(placeholderDrawings), name)) {
            strokeOutline(painter, *drawing, box, color,
                          options.lineWidth > 0 ? options.lineWidth : box.width() / 14.0);
        }
        return;
    }
}

QPixmap pixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio, const Options& options) {
    QPixmap result(qRound(size * devicePixelRatio), qRound(size * devicePixelRatio));
    result.setDevicePixelRatio(devicePixelRatio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, name, QRectF(0, 0, size, size), color, options);
    return result;
}

} // namespace IslandIcons
