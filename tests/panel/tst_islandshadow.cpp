#include "panel/island/IslandShadow.h"

#include <QPainter>
#include <QTest>

#include <cstdlib>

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
        QVERIFY(qAlpha(expected.pixel(expected.width() / 2, expected.height() - IslandShadow::margin + 20)) > 20);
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
