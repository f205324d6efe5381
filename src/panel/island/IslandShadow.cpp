#include "panel/island/IslandShadow.h"

#include "panel/island/IslandGeometry.h"
#include "widgets/IslandDesignTokens.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

struct ShadowLayer {
    qreal opacity;
    qreal blurRadius;
    qreal offsetY;
};
constexpr ShadowLayer shadowLayers[] = {{0.36, 28, 18}, {0.18, 6, 3}};
constexpr qreal cornerRadius = IslandGeometry::shadowCornerRadius;

// The radius of each of the three box passes that stand in for a Gaussian of the given blur
// radius (which spans about two standard deviations).
int boxRadius(qreal blur) {
    const qreal sigma = blur / 2.0;
    return std::max(0, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
}

// How far from the panel's edge the shadow still changes along that edge: the corner, the reach
// of the three passes and the layer's offset, and a pixel either side for the antialiased outline.
int cornerReach() {
    int reach = 0;
    for (const ShadowLayer& layer : shadowLayers) {
        reach = std::max(reach, 3 * boxRadius(layer.blurRadius) + int(std::ceil(std::abs(layer.offsetY))));
    }
    return int(std::ceil(cornerRadius)) + reach + 2;
}

// One pass of a running-sum box blur over an 8-bit alpha plane, along rows or columns.
void boxBlurPass(std::vector<uint8_t>& plane, int width, int height, int radius, bool horizontal) {
    if (radius <= 0) {
        return;
    }
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const int stride = horizontal ? 1 : width;
    const int window = 2 * radius + 1;
    std::vector<uint8_t> line(static_cast<size_t>(length));
    for (int l = 0; l < lines; ++l) {
        uint8_t* base = plane.data() + (horizontal ? size_t(l) * size_t(width) : size_t(l));
        for (int i = 0; i < length; ++i) {
            line[size_t(i)] = base[size_t(i) * size_t(stride)];
        }
        int sum = 0;
        for (int i = -radius; i <= radius; ++i) {
            sum += (i >= 0 && i < length) ? line[size_t(i)] : 0;
        }
        for (int i = 0; i < length; ++i) {
            base[size_t(i) * size_t(stride)] = uint8_t(sum / window);
            const int out = i - radius;
            const int in = i + radius + 1;
            sum += (in < length ? line[size_t(in)] : 0) - (out >= 0 ? line[size_t(out)] : 0);
        }
    }
}

// A soft shadow: the shape's coverage blurred by three box passes, which approach a Gaussian.
std::vector<uint8_t> blurredCoverage(const QSize& size, const QRectF& shape, qreal radius, qreal blur) {
    QImage coverage(size, QImage::Format_Alpha8);
    coverage.fill(0);
    {
        QPainter p(&coverage);
        p.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath path;
        path.addRoundedRect(shape, radius, radius);
        p.fillPath(path, IslandDesignTokens::black());
    }
    std::vector<uint8_t> plane(size_t(size.width()) * size_t(size.height()));
    for (int y = 0; y < size.height(); ++y) {
        std::copy_n(coverage.constScanLine(y), size.width(), plane.data() + size_t(y) * size_t(size.width()));
    }
    const int box = boxRadius(blur);
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurPass(plane, size.width(), size.height(), box, true);
        boxBlurPass(plane, size.width(), size.height(), box, false);
    }
    return plane;
}

// How much of the shadow is left at a pixel `distance` into the room of `room` pixels that the
// window has beyond the panel's edge on one side (negative: over the panel): none at the window's
// edge, all of it at the panel's, easing in and out so the fade shows no edge of its own.
qreal fadeAt(qreal distance, int room) {
    if (room <= 0) {
        return distance < 0 ? 1.0 : 0.0;
    }
    const qreal t = std::clamp(1.0 - distance / room, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// One fade factor per pixel along an axis of `length` pixels, where the panel spans
// [IslandShadow::margin, IslandShadow::margin + panel).
std::vector<qreal> fades(int length, qreal panel, int roomBefore, int roomAfter) {
    std::vector<qreal> result(size_t(length), 1.0);
    const qreal start = IslandShadow::margin;
    const qreal end = IslandShadow::margin + panel;
    for (int i = 0; i < length; ++i) {
        const qreal centre = i + 0.5;
        result[size_t(i)] = fadeAt(start - centre, roomBefore) * fadeAt(centre - end, roomAfter);
    }
    return result;
}

// How many identical middle rows and columns the pieces hold: a stretched edge is drawn as plain
// copies of them, which is several times cheaper than scaling one row or column.
constexpr int repeatLength = 32;

// The shadow of a small panel whose middle rows and columns are those of every larger one.
const QImage& sharedPieces() {
    static const QImage pieces = [] {
        const int side = 2 * cornerReach() + repeatLength;
        return IslandShadow::render(QSizeF(side, side));
    }();
    return pieces;
}

// One band of the target along an axis: the part before the middle, the middle stretched (its
// length filled with copies of the pieces' repeated middle), or the part after it.
struct Band {
    int target;
    int length;
    int source;
    bool stretched;
};

std::array<Band, 3> bands(int panelLength) {
    const int middle = IslandShadow::margin + cornerReach();
    const int stretch = panelLength + 2 * IslandShadow::margin - 2 * middle;
    return {Band{0, middle, 0, false}, Band{middle, stretch, middle, true},
            Band{middle + stretch, middle, middle + repeatLength, false}};
}

// The stretches of a target span [from, from + length) within a band, each with where it comes from.
template <typename Function> void forEachRun(const Band& band, int from, int length, Function&& draw) {
    if (!band.stretched) {
        draw(from, length, band.source + from - band.target);
        return;
    }
    for (int at = from; at < from + length; at += repeatLength) {
        draw(at, std::min(repeatLength, from + length - at), band.source);
    }
}

} // namespace

QMargins IslandShadow::standardRoom() {
    const IslandGeometry::Insets insets;
    const int horizontal = int(insets.expandedHorizontalInset);
    const int vertical = int(insets.expandedVerticalInset);
    return QMargins(horizontal, vertical, horizontal, vertical);
}

QImage IslandShadow::render(const QSizeF& full, const QMargins& room) {
    const QSize size(int(std::ceil(full.width())) + 2 * margin, int(std::ceil(full.height())) + 2 * margin);
    std::vector<int> alpha(size_t(size.width()) * size_t(size.height()), 0);
    for (const ShadowLayer& layer : shadowLayers) {
        const QRectF shape(margin, margin + layer.offsetY, full.width(), full.height());
        const auto plane = blurredCoverage(size, shape, cornerRadius, layer.blurRadius);
        for (size_t i = 0; i < plane.size(); ++i) {
            // "Over" of two black layers: a + b(1 - a).
            const int a = alpha[i];
            const int b = int(std::lround(plane[i] * layer.opacity));
            alpha[i] = a + b * (255 - a) / 255;
        }
    }
    const auto across = fades(size.width(), full.width(), room.left(), room.right());
    const auto down = fades(size.height(), full.height(), room.top(), room.bottom());
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const qreal fade = across[size_t(x)] * down[size_t(y)];
            row[x] = qRgba(0, 0, 0, int(std::lround(alpha[size_t(y) * size_t(size.width()) + size_t(x)] * fade)));
        }
    }
    // The plate itself is all but invisible.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(margin, margin, full.width(), full.height()), cornerRadius, cornerRadius);
    p.fillPath(plate, IslandDesignTokens::blackAlpha(3));
    return image;
}

void IslandShadow::prepare() {
    sharedPieces();
}

void IslandShadow::paint(QPainter& painter, const QSizeF& panel, QPoint origin, const QRegion& visible,
                         const QMargins& room) {
    const int smallest = 2 * cornerReach() + 1;
    const QSize whole = panel.toSize();
    if (QSizeF(whole) != panel || whole.width() < smallest || whole.height() < smallest || room != standardRoom()) {
        if (m_oddSize.isNull() || m_oddSizeFor != panel || m_oddSizeRoom != room) {
            m_oddSize = render(panel, room);
            m_oddSizeFor = panel;
            m_oddSizeRoom = room;
        }
        for (const QRect& target : visible) {
            painter.drawImage(target, m_oddSize, target.translated(-origin));
        }
        return;
    }
    const QImage& pieces = sharedPieces();
    const auto columns = bands(whole.width());
    const auto rows = bands(whole.height());
    for (const QRect& area : visible) {
        const QRect local = area.translated(-origin);
        for (const Band& row : rows) {
            for (const Band& column : columns) {
                const QRect target = local & QRect(column.target, row.target, column.length, row.length);
                if (target.isEmpty()) {
                    continue;
                }
                forEachRun(row, target.y(), target.height(), [&](int y, int height, int sourceY) {
                    forEachRun(column, target.x(), target.width(), [&](int x, int width, int sourceX) {
                        painter.drawImage(QPoint(x, y) + origin, pieces, QRect(sourceX, sourceY, width, height));
                    });
                });
            }
        }
    }
}

void IslandShadow::releaseOddSize() {
    m_oddSize = {};
    m_oddSizeFor = {};
    m_oddSizeRoom = {};
}
