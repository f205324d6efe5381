#pragma once

#include "model/environment/Clock.h"
#include "panel/island/IslandGeometry.h"
#include "panel/island/IslandMorphAnimator.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <future>
#include <memory>
#include <utility>

class IslandMorphState;
class IslandShadow;
class QGraphicsOpacityEffect;

// The island: a dark glass slab that grows from a capsule at the top centre of its window into
// the full panel, with the panel's content above its bottom toolbar. Content and toolbar keep
// their full-size geometry throughout; they only slide and fade, and take input only while their
// flag says they are visible. Fill the panel window with it.
//
// Without a compositor the window shows only the island's shape: connect maskChanged to the
// window's setMask. With one, call setCompositing(true) on a translucent window and the shadow
// shows.
class IslandSurfaceView : public QWidget {
    Q_OBJECT
public:
    // Makes the content and toolbar, which become children of the surface.
    using ContentBuilder = std::function<std::pair<QWidget*, QWidget*>(IslandSurfaceView& surface)>;

    // `content` and `toolbar` become children of the surface. Without a clock the system's is used.
    IslandSurfaceView(IslandMorphState& state, QWidget* content, QWidget* toolbar, std::shared_ptr<Clock> clock = {},
                      QWidget* parent = nullptr);
    // The content is built by `builder` right after the surface's first frame (or by
    // buildContent()): the glass can show before the content's widgets, fonts and text layouts
    // are made, which they need not be while it is still a capsule with its content faded out.
    IslandSurfaceView(IslandMorphState& state, ContentBuilder builder, std::shared_ptr<Clock> clock = {},
                      QWidget* parent = nullptr);
    ~IslandSurfaceView() override;

    // Builds the content now if it waits to be built.
    void buildContent();
    // Starts making the glass for the surface's size off the interface thread, ahead of the first
    // paint: the image the panel's size that the frames fill the shape with, given up whenever the
    // surface hides. Frames painted before it is ready draw the glass themselves; without it, the
    // first frame does so and the image is made right after that frame.
    void prepareGlass();
    bool holdsGlass() const { return !m_glass.isNull(); }

    void setInsets(IslandGeometry::Insets insets);
    // Whether a compositor draws the window with its alpha channel: then the shadow is painted.
    void setCompositing(bool compositing);
    bool isCompositing() const { return m_compositing; }

    IslandGeometry islandGeometry() const;
    // The island's shape now, in this widget's coordinates (the window's, when it fills it).
    QRegion currentMask() const;
    QRectF currentShapeRect() const;
    IslandMorphAnimator& animator() { return *m_animator; }
    const IslandMorphAnimator& animator() const { return *m_animator; }

    QWidget* content() const { return m_content; }
    QWidget* toolbar() const { return m_toolbar; }

signals:
    // The shape changed; `mask` as currentMask().
    void maskChanged(const QRegion& mask);
    // The content the builder makes was built.
    void contentBuilt();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setContent(QWidget* content, QWidget* toolbar);
    void applyPresentation();
    void layoutChildren(const IslandMorphAnimator::Presentation& presentation);
    void paintShadow(QPainter& painter, const IslandGeometry& geometry, qreal opacity, qreal expansion,
                     bool excludeShape, const QRegion& exposed);
    void makeGlass(QSize panelSize);
    // Whether the glass prepareGlass started for the size is still being made; one that is ready
    // becomes the glass.
    bool glassStillComing(QSize panelSize);
    static QImage renderGlass(QSize panelSize);
    static void paintGlass(QPainter& painter, const QRectF& panel);

    IslandMorphState& m_state;
    ContentBuilder m_builder;
    bool m_buildPosted = false;
    IslandMorphAnimator* m_animator = nullptr;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_toolbar;
    QWidget* m_panel = nullptr;
    QGraphicsOpacityEffect* m_contentEffect = nullptr;
    QGraphicsOpacityEffect* m_toolbarEffect = nullptr;
    IslandGeometry::Insets m_insets;
    bool m_compositing = false;
    QRegion m_mask;
    std::unique_ptr<IslandShadow> m_shadow;
    QImage m_glass;
    QSize m_glassForSize;
    // The glass prepareGlass started, for its size.
    std::shared_future<QImage> m_preparedGlass;
    QSize m_preparedGlassFor;
    // The size whose first frame drew the glass without the image.
    QSize m_glassFirstPaintedFor;
};
