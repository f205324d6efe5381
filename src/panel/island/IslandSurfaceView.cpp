#include "panel/island/IslandSurfaceView.h"

#include "config/BackgroundWork.h"
#include "panel/island/IslandMorphState.h"
#include "panel/island/IslandShadow.h"
#include "widgets/InterfaceEnvironment.h"
#include "widgets/IslandDesignTokens.h"

#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

namespace {

void setEffectOpacity(QGraphicsOpacityEffect* effect, qreal opacity) {
    // A full-opacity effect would still render through an extra pixmap.
    const bool needed = opacity < 0.999;
    effect->setEnabled(needed);
    if (needed) {
        effect->setOpacity(opacity);
    }
}

} // namespace

IslandSurfaceView::IslandSurfaceView(IslandMorphState& state, QWidget* content, QWidget* toolbar,
                                     std::shared_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent), m_state(state), m_shadow(std::make_unique<IslandShadow>()) {
    setObjectName(QStringLiteral("islandSurface"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    if (!clock) {
        clock = std::make_shared<SystemClock>();
    }
    m_animator = new IslandMorphAnimator(state, std::move(clock), this);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("islandPanel"));
    m_panel->setAttribute(Qt::WA_TranslucentBackground);
    connect(m_animator, &IslandMorphAnimator::presentationChanged, this, &IslandSurfaceView::applyPresentation);
    setContent(content, toolbar);
}

IslandSurfaceView::IslandSurfaceView(IslandMorphState& state, ContentBuilder builder, std::shared_ptr<Clock> clock,
                                     QWidget* parent)
    : IslandSurfaceView(state, nullptr, nullptr, std::move(clock), parent) {
    m_builder = std::move(builder);
}

IslandSurfaceView::~IslandSurfaceView() = default;

void IslandSurfaceView::setContent(QWidget* content, QWidget* toolbar) {
    m_content = content;
    m_toolbar = toolbar;
    if (m_content) {
        m_content->setParent(m_panel);
        m_contentEffect = new QGraphicsOpacityEffect(m_content);
        m_content->setGraphicsEffect(m_contentEffect);
        m_content->show();
    }
    if (m_toolbar) {
        m_toolbar->setParent(m_panel);
        m_toolbarEffect = new QGraphicsOpacityEffect(m_toolbar);
        m_toolbar->setGraphicsEffect(m_toolbarEffect);
        m_toolbar->show();
    }
    applyPresentation();
}

void IslandSurfaceView::buildContent() {
    if (!m_builder) {
        return;
    }
    const ContentBuilder builder = std::exchange(m_builder, {});
    const auto [content, toolbar] = builder(*this);
    setContent(content, toolbar);
    emit contentBuilt();
}
void IslandSurfaceView::setInsets(IslandGeometry::Insets insets) {
    m_insets = insets;
    m_glass = {};
    applyPresentation();
}

void IslandSurfaceView::setCompositing(bool compositing) {
    if (m_compositing == compositing) {
        return;
    }
    m_compositing = compositing;
    update();
}

IslandGeometry IslandSurfaceView::islandGeometry() const {
    return IslandGeometry::forWindow(QSizeF(size()), m_insets);
}

QRegion IslandSurfaceView::currentMask() const {
    return m_mask;
}

QRectF IslandSurfaceView::currentShapeRect() const {
    return islandGeometry().shapeRect(m_animator->presentation().expansion);
}

void IslandSurfaceView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The glass is given up while the surface hides: a megabyte for a panel of the usual size,
    // held while the app waits in the tray. The next opening has it made beside the interface
    // thread (prepareGlass). A shadow blurred for an odd size goes too.
    m_glass = {};
    m_glassForSize = {};
    m_glassFirstPaintedFor = {};
    m_preparedGlass = {};
    m_preparedGlassFor = {};
    m_shadow->releaseOddSize();
}

void IslandSurfaceView::prepareGlass() {
    const QSize panelSize = islandGeometry().panelRect().size().toSize();
    if ((!m_glass.isNull() && m_glassForSize == panelSize) ||
        (m_preparedGlass.valid() && m_preparedGlassFor == panelSize) || panelSize.isEmpty()) {
        return;
    }
    auto task = std::make_shared<std::packaged_task<QImage()>>([panelSize] { return renderGlass(panelSize); });
    m_preparedGlass = task->get_future().share();
    m_preparedGlassFor = panelSize;
    BackgroundWork::pool()->start([task] { (*task)(); });
}

bool IslandSurfaceView::glassStillComing(QSize panelSize) {
    if (!m_preparedGlass.valid() || m_preparedGlassFor != panelSize) {
        return false;
    }
    if (m_preparedGlass.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return true;
    }
    m_glass = m_preparedGlass.get();
    m_glassForSize = panelSize;
    m_preparedGlass = {};
    m_preparedGlassFor = {};
    return false;
}

void IslandSurfaceView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyPresentation();
}

void IslandSurfaceView::applyPresentation() {
    const auto presentation = m_animator->presentation();
    InterfaceEnvironment::setReduceMotion(this, presentation.reduceMotion);
    layoutChildren(presentation);

    const IslandGeometry geometry = islandGeometry();
    const QRegion mask = geometry.maskRegion(presentation.expansion);
    // The panel's children are clipped to the shape as well; the glass is clipped when painted.
    m_panel->setMask(mask.translated(-m_panel->pos()));
    if (mask != m_mask) {
        m_mask = mask;
        emit maskChanged(m_mask);
    }
    update();
}

void IslandSurfaceView::layoutChildren(const IslandMorphAnimator::Presentation& presentation) {
    const IslandGeometry geometry = islandGeometry();
    const QRect panel = geometry.panelRect().toAlignedRect();
    m_panel->setGeometry(panel);
    const int toolbarHeight = m_toolbar ? std::max(0, m_toolbar->sizeHint().height()) : 0;
    const int contentHeight = std::max(0, panel.height() - toolbarHeight);
    if (m_content) {
        m_content->setGeometry(0, int(std::lround(presentation.contentOffset)), panel.width(), contentHeight);
        m_content->setAttribute(Qt::WA_TransparentForMouseEvents, !presentation.contentAcceptsInput);
        setEffectOpacity(m_contentEffect, presentation.contentOpacity * presentation.islandOpacity);
    }
    if (m_toolbar) {
        m_toolbar->setGeometry(0, contentHeight + int(std::lround(presentation.toolbarOffset)), panel.width(),
                               toolbarHeight);
        m_toolbar->setAttribute(Qt::WA_TransparentForMouseEvents, !presentation.toolbarAcceptsInput);
        setEffectOpacity(m_toolbarEffect, presentation.toolbarOpacity * presentation.islandOpacity);
    }
}

void IslandSurfaceView::paintEvent(QPaintEvent* event) {
    if (m_builder && !m_buildPosted) {
        // The content is built once this first frame is on its way to the screen.
        m_buildPosted = true;
        QTimer::singleShot(0, this, &IslandSurfaceView::buildContent);
    }
    const auto presentation = m_animator->presentation();
    if (presentation.islandOpacity <= 0) {
        return;
    }
    const IslandGeometry geometry = islandGeometry();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setOpacity(presentation.islandOpacity);
    if (m_compositing && presentation.shadowOpacity > 0) {
        paintShadow(painter, geometry, presentation.shadowOpacity * presentation.islandOpacity, presentation.expansion,
                    presentation.islandOpacity >= 1.0, event->region());
        painter.setOpacity(presentation.islandOpacity);
    }
    const QRectF panel = geometry.panelRect();
    const QSize panelSize = panel.size().toSize();
    const bool coming = glassStillComing(panelSize);
    const bool kept = !m_glass.isNull() && m_glassForSize == panelSize;
    if (presentation.islandOpacity >= 1.0 && !kept && m_glassFirstPaintedFor != panelSize) {
        // The first frame at a size draws the glass straight onto the window, within the shape:
        // a new image the panel's size costs more than this one frame (its memory is new to the
        // process), and the opening's first frame shows little of it. The frames that follow use
        // the image: the one prepareGlass is making if it is ready by then, else one made here
        // once this frame is on its way (or by the next frame). At full opacity the two look the
        // same but for the rounded corners' edge pixels; below it the layers would blend one by
        // one, so a fading island always uses the image.
        m_glassFirstPaintedFor = panelSize;
        painter.setClipPath(geometry.shapePath(presentation.expansion), Qt::IntersectClip);
        painter.translate(panel.topLeft());
        paintGlass(painter, QRectF(QPointF(0, 0), panel.size()));
        if (!coming) {
            QTimer::singleShot(0, this, [this] {
                // Not for a panel that closed meanwhile: a hidden surface holds no glass.
                if (isVisible()) {
                    makeGlass(islandGeometry().panelRect().size().toSize());
                }
            });
        }
        return;
    }
    // Otherwise the glass is drawn once per size; each frame fills the shape with it in one pass.
    makeGlass(panelSize);
    QBrush glass(m_glass);
    glass.setTransform(QTransform::fromTranslate(panel.left(), panel.top()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glass);
    painter.drawPath(geometry.shapePath(presentation.expansion));
}

void IslandSurfaceView::paintShadow(QPainter& painter, const IslandGeometry& geometry, qreal opacity, qreal expansion,
                                    bool excludeShape, const QRegion& exposed) {
    const QRectF panel = geometry.panelRect();
    const QPoint origin = QPointF(panel.left() - IslandShadow::margin, panel.top() - IslandShadow::margin).toPoint();
    const QSize extent = QSizeF(panel.size()).toSize() + QSize(2 * IslandShadow::margin, 2 * IslandShadow::margin);
    // Only what this paint covers: a key that repaints a tile draws none of the shadow.
    QRegion visible = QRegion(QRect(origin, extent)) & exposed;
    if (excludeShape) {
        // The opaque glass will cover the shape's inside (all but its rounded corners), so the
        // shadow under it need not be blended.
        const QRectF shape = geometry.shapeRect(expansion);
        const qreal r = geometry.cornerRadius(expansion);
        visible -= QRegion(shape.adjusted(r, 1, -r, -1).toRect());
        visible -= QRegion(shape.adjusted(1, r, -1, -r).toRect());
    }
    // What the window leaves around the panel, across which the shadow fades out.
    const QRect frame = panel.toAlignedRect();
    const QMargins room(frame.left(), frame.top(), width() - frame.right() - 1, height() - frame.bottom() - 1);
    painter.save();
    painter.setOpacity(opacity);
    m_shadow->paint(painter, panel.size(), origin, visible, room);
    painter.restore();
}

void IslandSurfaceView::makeGlass(QSize panelSize) {
    glassStillComing(panelSize);
    if (!m_glass.isNull() && m_glassForSize == panelSize) {
        return;
    }
    // One still being made is not waited for: the pool may be busy with a load.
    m_preparedGlass = {};
    m_preparedGlassFor = {};
    m_glass = renderGlass(panelSize);
    m_glassForSize = panelSize;
}

QImage IslandSurfaceView::renderGlass(QSize panelSize) {
    QImage glass(panelSize, QImage::Format_ARGB32_Premultiplied);
    glass.fill(Qt::transparent);
    QPainter painter(&glass);
    painter.setRenderHint(QPainter::Antialiasing, true);
    paintGlass(painter, QRectF(QPointF(0, 0), QSizeF(panelSize)));
    return glass;
}

void IslandSurfaceView::paintGlass(QPainter& painter, const QRectF& panel) {
    const qreal radius = IslandGeometry::glassCornerRadius;
    QPainterPath shape;
    shape.addRoundedRect(panel, radius, radius);
    painter.setClipPath(shape, Qt::IntersectClip);

    // No backdrop blur here: an opaque dark fill stands in for the translucent material (with a
    // compositor, a window behind would otherwise read through the island).
    painter.fillRect(panel, IslandDesignTokens::Surface::island);
    painter.fillRect(panel, IslandDesignTokens::blackAlpha(int(0.74 * 255)));

    QLinearGradient sheen(panel.topLeft(), panel.bottomRight());
    sheen.setColorAt(0.0, IslandDesignTokens::whiteAlpha(int(0.07 * 255)));
    sheen.setColorAt(0.5, IslandDesignTokens::blackAlpha(0));
    sheen.setColorAt(1.0, IslandDesignTokens::blackAlpha(int(0.2 * 255)));
    painter.fillRect(panel, sheen);

    const QRectF highlightRect(panel.left(), panel.top(), panel.width(), std::min<qreal>(150, panel.height()));
    QLinearGradient highlight(highlightRect.topLeft(), QPointF(highlightRect.left(), panel.top() + 150));
    highlight.setColorAt(0.0, IslandDesignTokens::whiteAlpha(int(0.16 * 255)));
    highlight.setColorAt(0.5, IslandDesignTokens::whiteAlpha(int(0.045 * 255)));
    highlight.setColorAt(1.0, IslandDesignTokens::whiteAlpha(0));
    painter.fillRect(highlightRect, highlight);

    QLinearGradient edge(panel.topLeft(), panel.bottomLeft());
    edge.setColorAt(0.0, IslandDesignTokens::whiteAlpha(int(0.24 * 255)));
    edge.setColorAt(0.5, IslandDesignTokens::whiteAlpha(int(0.12 * 255)));
    edge.setColorAt(1.0, IslandDesignTokens::whiteAlpha(int(0.04 * 255)));
    QPainterPath border;
    border.addRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    painter.setPen(QPen(QBrush(edge), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(border);
}
