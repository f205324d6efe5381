#include "panel/island/IslandShadow.h"

#include <QMargins>
#include <QPainter>
#include <QTest>

#include <cstdlib>
#include <thread>

namespace {

// The shadow as IslandShadow::paint draws it on a clear image, wholly visible.
QImage painted(IslandShadow& shadow, const QSize& panel, const QRegion& visible = {}) {
    const QSize size = panel + QSize(2 * IslandShadow::margin, 2 * IslandShadow::margin);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    shadow.paint(painter, QSizeF(panel), QPoint(0, 0), visible.isEmpty() ? QRegion(image.rect()) : visible);
    return image;
}

int largestAlphaDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            largest = std::max(largest, std::abs(qAlpha(rowA[x]) - qAlpha(rowB[x])));
        }
    }
    return largest;
}

} // namespace

class IslandShadowTest : public QObject {
    Q_OBJECT

private slots:
    // First, while nothing has blurred the pieces: the app prepares them on a worker thread, and a
    // frame that comes meanwhile draws with the same pieces.
    void piecesPreparedOnAnotherThreadWhileAFrameNeedsThem() {
        std::thread worker([] { IslandShadow::prepare(); });
        IslandShadow shadow;
        const QImage actual = painted(shadow, QSize(484, 460));
        worker.join();
        QCOMPARE(largestAlphaDifference(actual, IslandShadow::render(QSizeF(484, 460))), 0);
    }

    void piecesMatchTheShadowBlurredAtSize_data() {
        QTest::addColumn<QSize>("panel");
        QTest::newRow("the panel at its lowest") << QSize(484, 460);
        QTest::newRow("the panel at its highest") << QSize(484, 700);
        QTest::newRow("on a small screen") << QSize(484, 280);
        QTest::newRow("one pixel above the pieces") << QSize(198, 198);
        QTest::newRow("wide and low") << QSize(1200, 210);
        QTest::newRow("smaller than the pieces") << QSize(150, 120);
    }

    void piecesMatchTheShadowBlurredAtSize() {
        QFETCH(QSize, panel);
        IslandShadow shadow;
        const QImage expected = IslandShadow::render(QSizeF(panel));
        const QImage actual = painted(shadow, panel);
        QCOMPARE(actual.size(), expected.size());
        QCOMPARE(largestAlphaDifference(actual, expected), 0);
        // Not an empty picture that matches an empty one: the shadow shows below the panel.
        QVERIFY(qAlpha(expected.pixel(expected.width() / 2, expected.height() - IslandShadow::margin + 4)) > 20);
    }

    // Over a light window behind the panel, a shadow cut by its window's edge is a hard dark line.
    void fadesOutWithinTheWindow_data() {
        QTest::addColumn<QSize>("panel");
        QTest::addColumn<QMargins>("room");
        QTest::newRow("the panel's window") << QSize(484, 460) << IslandShadow::standardRoom();
        QTest::newRow("more room below") << QSize(484, 300) << QMargins(18, 10, 18, 40);
        QTest::newRow("little room") << QSize(300, 300) << QMargins(4, 3, 6, 5);
    }

    void fadesOutWithinTheWindow() {
        QFETCH(QSize, panel);
        QFETCH(QMargins, room);
        const QImage image = IslandShadow::render(QSizeF(panel), room);
        const QRect panelRect(IslandShadow::margin, IslandShadow::margin, panel.width(), panel.height());
        const QRect window = panelRect.marginsAdded(room);
        int edge = 0;
        int outside = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const int alpha = qAlpha(image.pixel(x, y));
                if (!window.contains(x, y)) {
                    outside = std::max(outside, alpha);
                } else if (x == window.left() || x == window.right() || y == window.top() || y == window.bottom()) {
                    edge = std::max(edge, alpha);
                }
            }
        }
        QCOMPARE(outside, 0);
        QVERIFY2(edge <= 2, qPrintable(QStringLiteral("alpha %1 at the window's edge").arg(edge)));
        // It still shows below the panel, and lightens steadily towards the edge.
        const int x = panelRect.center().x();
        QVERIFY(qAlpha(image.pixel(x, panelRect.bottom() + 2)) > 40);
        for (int y = panelRect.bottom() + 1; y < window.bottom(); ++y) {
            QVERIFY2(qAlpha(image.pixel(x, y + 1)) <= qAlpha(image.pixel(x, y)), qPrintable(QString::number(y)));
        }
    }

    void paintsOnlyWhereVisible() {
        IslandShadow shadow;
        const QSize panel(484, 460);
        // A band across the bottom edge, which crosses the corners and the stretched middle.
        const QRect band(0, 460 + IslandShadow::margin - 10, 484 + 2 * IslandShadow::margin, 40);
        const QImage partial = painted(shadow, panel, QRegion(band));
        const QImage whole = IslandShadow::render(QSizeF(panel));
        QCOMPARE(largestAlphaDifference(partial.copy(band), whole.copy(band)), 0);
        QCOMPARE(qAlpha(partial.pixel(IslandShadow::margin + 200, band.top() - 1)), 0);
        QCOMPARE(qAlpha(partial.pixel(IslandShadow::margin + 200, band.bottom() + 1)), 0);
    }
};

QTEST_MAIN(IslandShadowTest)
#include "tst_islandshadow.moc"
