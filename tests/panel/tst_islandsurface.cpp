/*
 * Drives the island surface through a fake clock and scheduler and checks its geometry, its
 * animation timeline, its input and opacity rules, the pictures it paints and the life of its
 * glass image. A Harness puts an IslandSurfaceView in a window and shares one ManualClock between
 * the scheduler, the morph state and the view. Time moves only through advance, so every timeline
 * assertion lands on an exact instant. picture composes what a screen would show over a fixed
 * desktop colour, clipped to the mask when no compositor is assumed. Several tests save these
 * pictures and test pixel colours in them.
 */
#include "IslandSurfaceContent.h"
#include "TestEnvironment.h"

#include "config/BackgroundWork.h"
#include "panel/header/EnvironmentInfoPopoverView.h"
#include "panel/island/IslandGeometry.h"
#include "panel/island/IslandMorphAnimator.h"
#include "panel/island/IslandMorphState.h"
#include "panel/island/IslandSurfaceView.h"
#include "panel/tiles/FullPromptPreviewCard.h"
#include "widgets/OrrisHollowsAppearance.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// Light enough that isDark never holds for it: its grey value is about 204, against the threshold
// of 60.
const QColor desktopColour(196, 205, 220);

// Members are built in declaration order: the scheduler needs the clock, and the morph state needs
// the scheduler. Reordering them would use a member not yet built.
struct Harness {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
    IslandMorphState state{scheduler};
    QWidget window;
    // Owned by the window's layout once added; kept here only to reach it.
    IslandSurfaceView* surface = nullptr;

    // Shows the window and runs pending events once, so the layout has given the surface its size
    // before any test reads geometry.
    explicit Harness(QSize size = QSize(520, 480)) {
        window.setObjectName(QStringLiteral("panelWindow"));
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        surface = new IslandSurfaceView(state, IslandSurfaceContent::makeContent(), IslandSurfaceContent::makeToolbar(),
                                        clock);
        layout->addWidget(surface);
        window.resize(size);
        window.show();
        QCoreApplication::processEvents();
    }

    // The scheduler moves the shared clock first, then tick makes the animator take that new time.
    // Tests read the presentation only after this pair.
    void advance(std::chrono::milliseconds by) {
        scheduler->advance(by);
        surface->animator().tick();
    }

    // The island opened with its glass alone (no content or toolbar, whose focus could differ from
    // one picture to the next), and what it shows once the glass's image is made.
    QImage openGlassAlone() {
        // With compositing on, picture draws the whole grab rather than clipping it to the mask.
        surface->setCompositing(true);
        surface->content()->hide();
        surface->toolbar()->hide();
        state.open(false);
        // 400 ms brings the open timeline to rest, as openTimeline checks.
        advance(400ms);
        // The first frame at this size draws the glass itself, and its picture is discarded; the
        // one returned below uses the glass's image.
        picture();
        QCoreApplication::processEvents(); // the image is made once the first frame is done
        return picture();
    }

    // What the screen shows: the desktop, and the island over it; without a compositor only the
    // window's masked shape.
    QImage picture() const {
        // Premultiplied, so drawImage blends the grab's translucent edges and shadow over the
        // desktop colour.
        QImage screen(surface->size(), QImage::Format_ARGB32_Premultiplied);
        screen.fill(desktopColour);
        const QImage grabbed = surface->grab().toImage();
        QPainter painter(&screen);
        // Without a compositor only the masked region of the window shows, so everything outside
        // it stays desktop colour.
        if (!surface->isCompositing()) {
            painter.setClipRegion(surface->currentMask());
        }
        painter.drawImage(0, 0, grabbed);
        return screen;
    }

    // Writes beside the test binary, in a screenshots folder one level up. A failed save fails the
    // test through QVERIFY, which returns only from this function.
    static void save(const QImage& image, const QString& name) {
        QDir dir(QCoreApplication::applicationDirPath());
        dir.mkpath(QStringLiteral("../screenshots"));
        QVERIFY(image.save(dir.filePath(QStringLiteral("../screenshots/") + name)));
    }
};

// Threshold on grey value: the dark island's body falls below it, while the desktop (about 204)
// stays well above.
bool isDark(QRgb pixel) {
    return qGray(pixel) < 60;
}

} // namespace

class IslandSurfaceTest : public QObject {
    Q_OBJECT

private slots:
    // Applied once before all tests; the pixel checks rely on a dark island over a light desktop.
    void initTestCase() {
        OrrisHollowsAppearance::applyDark(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    }

    // The rows agree with a shape centred with its top at 10 that grows linearly from a 156×28
    // capsule to the full 484×460. For half open, the width is 156 + 0.5×(484−156) = 320 at x =
    // (520−320)/2 = 100, and the height is 28 + 0.5×(460−28) = 244. Expansions outside 0 to 1 give
    // the end shapes, and the radius is 14 wherever the height is 28 and 30 otherwise.
    void geometry_data() {
        QTest::addColumn<QSizeF>("window");
        QTest::addColumn<qreal>("expansion");
        QTest::addColumn<QRectF>("shape");
        QTest::addColumn<qreal>("radius");
        QTest::newRow("half open") << QSizeF(520, 480) << 0.5 << QRectF(100, 10, 320, 244) << 30.0;
        QTest::newRow("full") << QSizeF(520, 480) << 1.0 << QRectF(18, 10, 484, 460) << 30.0;
        QTest::newRow("overshoot clamps") << QSizeF(520, 480) << 1.2 << QRectF(18, 10, 484, 460) << 30.0;
        QTest::newRow("negative clamps") << QSizeF(520, 480) << -0.1 << QRectF(182, 10, 156, 28) << 14.0;
        QTest::newRow("capsule") << QSizeF(520, 720) << 0.0 << QRectF(182, 10, 156, 28) << 14.0;
        QTest::newRow("narrow window keeps minimum width")
            << QSizeF(150, 300) << 1.0 << QRectF(13, 10, 124, 280) << 30.0;
        QTest::newRow("low window keeps the capsule height")
            << QSizeF(520, 40) << 1.0 << QRectF(18, 10, 484, 28) << 14.0;
    }
    // The mask must cover exactly the aligned shape rectangle, so a mask larger or smaller than
    // the shape shows in its bounding box.
    void geometry() {
        QFETCH(QSizeF, window);
        QFETCH(qreal, expansion);
        QFETCH(QRectF, shape);
        QFETCH(qreal, radius);
        const IslandGeometry g = IslandGeometry::forWindow(window);
        QCOMPARE(g.shapeRect(expansion), shape);
        QCOMPARE(g.cornerRadius(expansion), radius);
        QCOMPARE(g.maskRegion(expansion).boundingRect(), shape.toAlignedRect());
    }

    // Steps through the open timeline at 50, 110 and 400 ms, checking the shape's expansion and
    // the staggered content and toolbar fades and offsets.
    void openTimeline() {
        Harness h;
        auto& animator = h.surface->animator();
        QVERIFY(!animator.isAnimating());
        h.state.open(false);
        QVERIFY(animator.isAnimating());
        // Nothing has advanced yet, so opening starts from the capsule.
        QCOMPARE(animator.presentation().expansion, 0.0);

        h.advance(50ms);
        auto p = animator.presentation();
        QVERIFY(p.expansion > 0.0 && p.expansion < 0.5);
        QCOMPARE(p.contentOpacity, 0.0); // the content waits 0.06 s
        QCOMPARE(p.contentOffset, -8.0);
        QCOMPARE(p.toolbarOffset, 8.0);

        h.advance(60ms); // 0.11 s: content half way, toolbar not yet
        p = animator.presentation();
        QVERIFY(p.contentOpacity > 0.2 && p.contentOpacity < 1.0);
        QVERIFY(p.contentOffset < 0 && p.contentOffset > -8);
        QCOMPARE(p.toolbarOpacity, 0.0);

        h.advance(290ms); // 0.4 s
        p = animator.presentation();
        QCOMPARE(p.expansion, 1.0);
        QCOMPARE(p.contentOpacity, 1.0);
        QCOMPARE(p.toolbarOffset, 0.0);
        QVERIFY(!animator.isAnimating());
        // At rest the shape fills 520×480, less 18 on each side and 10 above and below.
        QCOMPARE(h.surface->currentShapeRect(), QRectF(18, 10, 484, 460));
        QCOMPARE(h.surface->currentMask().boundingRect(), QRect(18, 10, 484, 460));
        // Content and toolbar stand at full width inside the island, the toolbar at the bottom.
        QCOMPARE(h.surface->content()->width(), 484);
        // The toolbar's bottom edge maps to 470: the island's top at 10 plus its height of 460.
        QCOMPARE(h.surface->toolbar()->mapTo(h.surface, QPoint(0, h.surface->toolbar()->height())).y(), 470);
    }

    // Closes after a full open: the fade starts first and the shape follows. The completion
    // callback fires exactly once, by 300 ms (30 + 130 + 140).
    void closeSequenceComesToRest() {
        Harness h;
        h.state.open(false);
        h.advance(400ms);
        const QSize contentSize = h.surface->content()->size();
        int completions = 0;
        h.state.close(false, [&completions] { ++completions; });
        h.advance(30ms);
        auto p = h.surface->animator().presentation();
        QCOMPARE(p.expansion, 1.0); // the shape waits 0.04 s
        QVERIFY(p.contentOpacity < 1.0);
        QVERIFY(!p.contentAcceptsInput && !p.toolbarAcceptsInput);
        h.advance(130ms);
        QVERIFY(h.surface->animator().presentation().expansion < 1.0);
        QCOMPARE(h.surface->content()->size(), contentSize); // only clipped, never re-laid out
        h.advance(140ms);                                    // 0.3 s
        QCOMPARE(completions, 1);
        p = h.surface->animator().presentation();
        QCOMPARE(p.expansion, 0.0);
        QCOMPARE(p.contentOpacity, 0.0);
        // At rest: no ticker, nothing scheduled.
        QVERIFY(!h.surface->animator().isAnimating());
        // No scheduled work remains, so a closed panel runs nothing until the next open.
        QCOMPARE(h.scheduler->pendingCount(), 0);
        // The resting mask is the capsule again: 156 wide, centred at (520 − 156)/2 = 182.
        QCOMPARE(h.surface->currentMask().boundingRect(), QRect(182, 10, 156, 28));

        // A reset in the middle of an opening stops the ticker at once.
        h.state.open(false);
        h.advance(100ms);
        QVERIFY(h.surface->animator().isAnimating());
        h.state.resetCollapsed();
        QVERIFY(!h.surface->animator().isAnimating());
        QCOMPARE(h.surface->animator().presentation().expansion, 0.0);
    }

    // Reopening during a close must pick up the current expansion rather than jump; the 0.05
    // tolerance allows for 1 ms of movement.
    void openDuringCloseContinuesFromWhereItIs() {
        Harness h;
        h.state.open(false);
        h.advance(400ms);
        h.state.close(false, {});
        h.advance(150ms);
        const qreal midway = h.surface->animator().presentation().expansion;
        QVERIFY(midway > 0.0 && midway < 1.0);
        h.state.open(false);
        h.advance(1ms);
        const qreal resumed = h.surface->animator().presentation().expansion;
        QVERIFY(qAbs(resumed - midway) < 0.05);
        h.advance(400ms);
        QCOMPARE(h.surface->animator().presentation().expansion, 1.0);
        QVERIFY(!h.surface->animator().isAnimating());
    }

    // With reduced motion the shape is full at once and only opacity animates: islandOpacity
    // reaches 1 by 110 ms. Closing keeps the full shape at 50 ms and drops to the capsule by 100
    // ms.
    void reducedMotionOnlyFades() {
        Harness h;
        h.state.open(true);
        auto p = h.surface->animator().presentation();
        QCOMPARE(p.expansion, 1.0);
        QCOMPARE(p.islandOpacity, 0.0);
        h.advance(50ms);
        p = h.surface->animator().presentation();
        QVERIFY(p.islandOpacity > 0.3 && p.islandOpacity < 1.0);
        QCOMPARE(p.contentOpacity, 1.0);
        QCOMPARE(p.contentOffset, 0.0);
        QCOMPARE(p.toolbarOffset, 0.0);
        h.advance(60ms);
        QCOMPARE(h.surface->animator().presentation().islandOpacity, 1.0);
        QVERIFY(!h.surface->animator().isAnimating());

        h.state.close(true, {});
        h.advance(50ms);
        QCOMPARE(h.surface->animator().presentation().expansion, 1.0);
        h.advance(50ms);
        QCOMPARE(h.surface->animator().presentation().expansion, 0.0);
        QVERIFY(!h.surface->animator().isAnimating());
    }

    // The builder is called lazily. Resizing a hidden view and processing events builds nothing,
    // showing it builds once, and a later buildContent does not rebuild.
    void contentFromABuilderFollowsTheFirstFrame() {
        auto clock = std::make_shared<ManualClock>();
        IslandMorphState state{std::make_shared<ManualScheduler>(clock)};
        int builds = 0;
        const auto builder = [&builds](IslandSurfaceView&) {
            ++builds;
            return std::pair<QWidget*, QWidget*>(IslandSurfaceContent::makeContent(),
                                                 IslandSurfaceContent::makeToolbar());
        };

        IslandSurfaceView shown(state, builder, clock);
        shown.resize(520, 480);
        QCoreApplication::processEvents();
        QCOMPARE(builds, 0);
        shown.show();
        // QTRY_COMPARE spins the event loop, since the build follows the first frame rather than
        // show itself.
        QTRY_COMPARE(builds, 1);
        QVERIFY(shown.content() != nullptr && shown.content()->isVisible());
        QVERIFY(shown.toolbar() != nullptr && shown.toolbar()->isVisible());
        // The content sits one wrapper widget below the view.
        QCOMPARE(shown.content()->parentWidget()->parentWidget(), &shown);
        shown.buildContent();
        QCOMPARE(builds, 1);

        // Asked for, it is built at once, shown or not.
        IslandSurfaceView hidden(state, builder, clock);
        // buildContent builds at once even on a view never shown; it shares the same builder and
        // so the same counter.
        hidden.buildContent();
        QCOMPARE(builds, 2);
        QVERIFY(hidden.content() != nullptr);
    }

    // Closing takes the content out of hit testing at once, before any time passes, so clicks
    // during the fade never reach it.
    void hiddenContentTakesNoClicks() {
        Harness h;
        h.state.open(false);
        h.advance(400ms);
        const QPoint inContent(260, 60);
        QWidget* hit = h.surface->childAt(inContent);
        QVERIFY(hit != nullptr);
        QVERIFY(h.surface->content()->isAncestorOf(hit) || hit == h.surface->content());
        h.state.close(false, {});
        hit = h.surface->childAt(inContent);
        QVERIFY(hit == nullptr || !(h.surface->content()->isAncestorOf(hit) || hit == h.surface->content()));
    }

    void surfacesOverOtherContentAreOpaque() {
        // Without a backdrop blur, whatever lies under a surface would read through a translucent
        // fill: the island's body, the hover preview and the environment popover cover it whole.
        auto alphaAt = [](QWidget& widget, QPoint point) {
            // render with only DrawChildren leaves out the window background. An alpha of 255 on
            // the transparent image therefore means the widget paints an opaque fill itself.
            QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return qAlpha(image.pixel(point));
        };
        Harness h(QSize(520, 480));
        h.surface->setCompositing(true);
        h.state.open(false);
        h.advance(400ms);
        // Points in the middle and towards both sides of the open island.
        for (const QPoint point : {QPoint(260, 240), QPoint(40, 100), QPoint(480, 400)}) {
            QCOMPARE(alphaAt(*h.surface, point), 255);
        }

        FullPromptPreviewCard card;
        card.resize(FullPromptPreviewCard::cardSize);
        QCOMPARE(alphaAt(card, QPoint(card.width() / 2, card.height() / 2)), 255);
        QCOMPARE(alphaAt(card, QPoint(30, card.height() - 30)), 255);

        QWidget parent;
        // The popover is given a parent widget, but only the popover itself is rendered.
        EnvironmentInfoPopoverView popover(&parent);
        popover.resize(360, 240);
        QCOMPARE(alphaAt(popover, QPoint(180, 120)), 255);
        QCOMPARE(alphaAt(popover, QPoint(30, 200)), 255);
    }

    void pictures_data() {
        QTest::addColumn<bool>("compositing");
        QTest::newRow("without compositor") << false;
        QTest::newRow("with compositor") << true;
    }
    // Runs once masked and once composited, saving the pictures at 50 and 400 ms for each.
    void pictures() {
        QFETCH(bool, compositing);
        const QString suffix = compositing ? QStringLiteral("composited") : QStringLiteral("masked");
        Harness h(QSize(520, 480));
        h.surface->setCompositing(compositing);
        h.state.open(false);
        h.advance(50ms);
        Harness::save(h.picture(), QStringLiteral("island-open-50ms-%1.png").arg(suffix));
        h.advance(350ms);
        const QImage open = h.picture();
        Harness::save(open, QStringLiteral("island-open-400ms-%1.png").arg(suffix));

        // The dark island, 484 wide, 10 below the top; outside its rounded corners the desktop.
        QVERIFY(isDark(open.pixel(260, 12)));
        // 19 lies just inside the island's left edge at 18, and 16 outside it. Likewise 500 and
        // 504 bracket the right edge at 501, and 8 lies above the top at 10.
        QVERIFY(isDark(open.pixel(19, 240)));
        QVERIFY(isDark(open.pixel(500, 240)));
        QVERIFY(!isDark(open.pixel(16, 240)));
        QVERIFY(!isDark(open.pixel(504, 240)));
        QVERIFY(!isDark(open.pixel(260, 8)));
        QVERIFY(!isDark(open.pixel(19, 11)));  // outside the top-left corner's curve
        QVERIFY(!isDark(open.pixel(500, 11))); // and the top-right one
        if (!compositing) {
            // Without a compositor the clip leaves the exact desktop colour outside the mask,
            // including at (10, 470), left of and below the island's last row 469.
            QCOMPARE(QColor(open.pixel(19, 11)), desktopColour);
            QCOMPARE(QColor(open.pixel(10, 470)), desktopColour);
        } else {
            // The shadow darkens the desktop below the island.
            QVERIFY(qGray(open.pixel(260, 476)) < qGray(desktopColour.rgb()));
        }
    }

    void theFirstFrameAtASizeLooksAsTheFramesAfterIt() {
        // The first frame at a size draws the glass without the image the frames after it use:
        // the two pictures differ at most in the rounded corners' edge pixels, and only a little.
        Harness h(QSize(520, 480));
        h.surface->setCompositing(true);
        h.state.open(false);
        h.advance(400ms);
        // Resizing and then delivering only the posted layout requests gives the surface its new
        // size before the first picture. No other events run, so the glass image is not yet made.
        h.window.resize(520, 560);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCOMPARE(h.surface->size(), QSize(520, 560));
        const QImage first = h.picture();
        QCoreApplication::processEvents(); // the image is made once the first frame is done
        const QImage later = h.picture();
        Harness::save(first, QStringLiteral("island-first-frame-at-a-size.png"));

        // Pixels differing by more than 2 in any colour channel must lie in a corner square whose
        // side is maximumCornerRadius. Fewer than 200 may differ, and by at most 24.
        const QRect shape = h.surface->currentShapeRect().toRect();
        const int radius = int(IslandGeometry::maximumCornerRadius);
        const auto inACorner = [&](int x, int y) {
            return (x < shape.left() + radius || x > shape.right() - radius) &&
                   (y < shape.top() + radius || y > shape.bottom() - radius);
        };
        int worst = 0;
        int different = 0;
        for (int y = 0; y < first.height(); ++y) {
            for (int x = 0; x < first.width(); ++x) {
                const QRgb a = first.pixel(x, y);
                const QRgb b = later.pixel(x, y);
                const int difference = std::max(
                    {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
                if (difference > 2) {
                    QVERIFY2(inACorner(x, y), qPrintable(QStringLiteral("(%1, %2) differs").arg(x).arg(y)));
                    ++different;
                }
                worst = std::max(worst, difference);
            }
        }
        QVERIFY2(worst <= 24, qPrintable(QStringLiteral("a pixel differs by %1").arg(worst)));
        QVERIFY2(different < 200, qPrintable(QStringLiteral("%1 pixels differ").arg(different)));
        // The body is drawn dark in the first frame, so the pictures compared are not both empty.
        QVERIFY(isDark(first.pixel(260, 280)));
    }

    // A hidden panel holds no glass (an image its size), even one closed right after its first
    // frame; the glass made again beside the interface thread before the next opening's first
    // paint is the one made on it before.
    void theGlassIsGivenUpWhileHiddenAndMadeAgainAlike() {
        // holdsGlass turns false as soon as the window hides, with no event processing between.
        Harness h(QSize(520, 480));
        const QImage before = h.openGlassAlone();
        QVERIFY(h.surface->holdsGlass());
        h.window.hide();
        QVERIFY(!h.surface->holdsGlass());

        // Closed right after its first frame, the panel makes no glass for itself.
        h.window.show();
        // One frame then an immediate hide: events are processed after hiding, and still no glass
        // is held.
        h.picture();
        h.window.hide();
        QCoreApplication::processEvents();
        QVERIFY(!h.surface->holdsGlass());

        h.window.show();
        // prepareGlass hands the work to the background pool and returns without holding the
        // glass. Waiting for the pool lets the next picture take the finished image, which must
        // equal the one made during the earlier opening.
        h.surface->prepareGlass();
        QVERIFY(!h.surface->holdsGlass());
        BackgroundWork::pool()->waitForDone();
        const QImage after = h.picture();
        QVERIFY(h.surface->holdsGlass());
        QCOMPARE(after, before);
    }

    // Frames never wait for the glass being made beside them (the pool may be busy with a load):
    // the first draws the glass itself, the next makes the image.
    void aFrameNeverWaitsForTheGlassBeingMade() {
        Harness h(QSize(520, 480));
        const QImage made = h.openGlassAlone();
        h.window.hide();
        h.window.show();

        QThreadPool* pool = BackgroundWork::pool();
        QSemaphore started;
        QSemaphore gate;
        // Every pool thread gets a task that blocks on the gate, and started.acquire waits until
        // all of them run. The glass job queued by prepareGlass therefore cannot start.
        const int busy = pool->maxThreadCount();
        for (int i = 0; i < busy; ++i) {
            pool->start([&started, &gate] {
                started.release();
                gate.acquire();
            });
        }
        started.acquire(busy);
        h.surface->prepareGlass();
        // The first frame draws the glass itself, dark where the body is, and holds no image; the
        // second frame makes the image and matches the earlier one.
        const QImage first = h.picture();
        QVERIFY(!h.surface->holdsGlass());
        QVERIFY(isDark(first.pixel(260, 240)));
        const QImage second = h.picture();
        QVERIFY(h.surface->holdsGlass());
        QCOMPARE(second, made);
        // The blocked tasks capture the semaphores by reference, so they are released and the pool
        // drained before the semaphores leave scope.
        gate.release(busy);
        pool->waitForDone();
    }

    // Advances in 2 ms steps until the expansion first reaches 0.15, then saves that picture and
    // the finished one. In a 720-high window the full shape is 700 high.
    void picturesOfTheMorph() {
        Harness h(QSize(520, 720));
        h.surface->setCompositing(true);
        h.state.open(false);
        while (h.surface->animator().presentation().expansion < 0.15) {
            h.advance(2ms);
        }
        Harness::save(h.picture(), QStringLiteral("island-expansion-0.15.png"));
        h.advance(400ms);
        Harness::save(h.picture(), QStringLiteral("island-expansion-1.0.png"));
        QCOMPARE(h.surface->currentShapeRect(), QRectF(18, 10, 484, 700));
    }

    // With reduced motion the mask already covers the full shape at 50 ms. The half-faded body at
    // y 460 is at least 40 grey levels darker than the desktop.
    void reducedMotionShowsTheWholeShapeAt50ms() {
        Harness h;
        h.state.open(true);
        h.advance(50ms);
        const QImage picture = h.picture();
        Harness::save(picture, QStringLiteral("island-open-50ms-reduce-motion.png"));
        QCOMPARE(h.surface->currentMask().boundingRect(), QRect(18, 10, 484, 460));
        QVERIFY(qGray(picture.pixel(260, 460)) < qGray(desktopColour.rgb()) - 40);
    }
};

QTEST_MAIN(IslandSurfaceTest)
#include "tst_islandsurface.moc"
