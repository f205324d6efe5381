#pragma once

#include <QImage>
#include <QMargins>
#include <QPoint>
#include <QRegion>
#include <QSizeF>

class QPainter;

// The island's soft drop shadow. Blurring is by far the dearest part of a frame, so it is done
// once per process: the shadow of one small panel, whose middle rows and columns are the same as
// those of any larger panel's (far enough from the corners, a straight edge's blur depends only
// on the distance to the edge). Larger panels are drawn from its corners, with copies of those
// middle rows and columns between them, and come out pixel for pixel as if blurred at their size.
// Smaller or fractional sizes, which the panel never has, are blurred at their size.
//
// The window ends a few pixels outside the panel, well inside the blur's reach: cut there, the
// shadow's edge is a hard dark line over a light window behind. So the shadow fades out across
// the room it has on each side and is clear at the window's edge.
class IslandShadow {
public:
    // Room around the panel for the larger shadow's blur and offset.
    static constexpr int margin = 64;

    // The room the panel's window leaves around the panel: its insets.
    static QMargins standardRoom();

    // The whole shadow of a panel of `panel` size, blurred at that size and faded out across
    // `room` on each side: the image is `margin` larger on every side.
    static QImage render(const QSizeF& panel, const QMargins& room = standardRoom());

    // Blurs the shared pieces now rather than on the first frame that shows a shadow. On any
    // thread: a frame that needs them meanwhile waits for them.
    static void prepare();

    // Paints the shadow of a panel of `panel` size whose image would lie at `origin` (the panel's
    // top left corner less `margin`), only where `visible` (in the painter's coordinates) lets it,
    // in a window that leaves `room` around the panel.
    void paint(QPainter& painter, const QSizeF& panel, QPoint origin, const QRegion& visible,
               const QMargins& room = standardRoom());

    // Drops what was blurred for an odd size.
    void releaseOddSize();

private:
    QImage m_oddSize;
    QSizeF m_oddSizeFor;
    QMargins m_oddSizeRoom;
};
