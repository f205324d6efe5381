// The island's scroll bars: arrowless, a handle sized by the visible share, a click on the track
// jumps there, and a real scroll area still scrolls with them. Check boxes and radio buttons can
// be seen on every dark surface, and ticking one keeps its size. An icon button shows where the
// keyboard is.

#include "widgets/OrrisHollowsAppearance.h"
#include "widgets/OrrisHollowsStyle.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QStyleOptionToolButton>
#include <QTest>

#include <cmath>

class TestOrrisHollowsStyle : public QObject {
    Q_OBJECT

private:
    static QStyleOptionSlider optionFor(QScrollBar& bar) {
        QStyleOptionSlider option;
        option.initFrom(&bar);
        option.orientation = bar.orientation();
        option.minimum = bar.minimum();
        option.maximum = bar.maximum();
        option.sliderPosition = bar.sliderPosition();
        option.sliderValue = bar.value();
        option.pageStep = bar.pageStep();
        option.singleStep = bar.singleStep();
        option.upsideDown = bar.invertedAppearance();
        return option;
    }

    static double luminance(QRgb rgb) {
        const auto channel = [](int value) {
            const double c = value / 255.0;
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
    }

    // The strongest contrast (the WCAG ratio) between a pixel of the image and the surface.
    static double strongestContrast(const QImage& image, QColor surface) {
        const double base = luminance(surface.rgb());
        double strongest = 1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const double l = luminance(image.pixel(x, y));
                strongest = std::max(strongest, (std::max(l, base) + 0.05) / (std::min(l, base) + 0.05));
            }
        }
        return strongest;
    }

    // The smallest rectangle holding every pixel with any ink.
    static QRect inked(const QImage& image) {
        QRect found;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, y)) > 0) {
                    found |= QRect(x, y, 1, 1);
                }
            }
        }
        return found;
    }

private slots:
    void initTestCase() {
        OrrisHollowsAppearance::applyDark(*static_cast<QApplication*>(QCoreApplication::instance()));
    }

    void handleFollowsTheVisibleShare_data() {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("pageStep");
        QTest::addColumn<int>("value");
        QTest::addColumn<QRect>("handle");
        // A 10x400 track: a page of 100 in 400 is a quarter of it, at the start, the middle or the end.
        QTest::newRow("start") << 300 << 100 << 0 << QRect(0, 0, 10, 100);
        QTest::newRow("middle") << 300 << 100 << 150 << QRect(0, 150, 10, 100);
        QTest::newRow("end") << 300 << 100 << 300 << QRect(0, 300, 10, 100);
        // A huge list keeps a handle that can still be grabbed.
        QTest::newRow("minimum length") << 1'000'000 << 10 << 0
                                        << QRect(0, 0, 10, OrrisHollowsStyle::minimumHandleLength);
        // Nothing to scroll: the handle fills the track.
        QTest::newRow("no range") << 0 << 100 << 0 << QRect(0, 0, 10, 400);
    }

    void handleFollowsTheVisibleShare() {
        QFETCH(int, maximum);
        QFETCH(int, pageStep);
        QFETCH(int, value);
        QFETCH(QRect, handle);
        QScrollBar bar(Qt::Vertical);
        bar.resize(10, 400);
        bar.setRange(0, maximum);
        bar.setPageStep(pageStep);
        bar.setValue(value);
        const QStyleOptionSlider option = optionFor(bar);
        QStyle* style = bar.style();
        QCOMPARE(style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar), handle);
        QVERIFY(style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, &bar).isEmpty());
        QVERIFY(style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSubLine, &bar).isEmpty());
    }

    void indicatorsStandOutFromTheDarkSurfaces_data() {
        QTest::addColumn<int>("element");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QColor>("surface");
        // The windows' and sheets' backgrounds, a field's, and the panel's darkest glass.
        const QList<QPair<const char*, QColor>> surfaces{{"window", QColor(30, 31, 36)},
                                                         {"sheet", QColor(0x1E, 0x20, 0x27)},
                                                         {"field", QColor(21, 22, 27)},
                                                         {"glass", QColor(10, 11, 13)}};
        for (const auto& [name, colour] : surfaces) {
            for (const bool on : {false, true}) {
                const QByteArray state = on ? " ticked" : " unticked";
                QTest::newRow(QByteArray("check box on ") + name + state)
                    << int(QStyle::PE_IndicatorCheckBox) << on << colour;
                QTest::newRow(QByteArray("radio button on ") + name + state)
                    << int(QStyle::PE_IndicatorRadioButton) << on << colour;
                QTest::newRow(QByteArray("list check on ") + name + state)
                    << int(QStyle::PE_IndicatorItemViewItemCheck) << on << colour;
            }
        }
    }

    void indicatorsStandOutFromTheDarkSurfaces() {
        QFETCH(int, element);
        QFETCH(bool, on);
        QFETCH(QColor, surface);
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(surface);
        QStyleOptionButton option;
        option.rect = image.rect().adjusted(1, 1, -1, -1);
        option.palette = QApplication::palette();
        option.state = QStyle::State_Enabled | (on ? QStyle::State_On : QStyle::State_Off);
        {
            QPainter painter(&image);
            QApplication::style()->drawPrimitive(QStyle::PrimitiveElement(element), &option, &painter);
        }
        const double contrast = strongestContrast(image, surface);
        QVERIFY2(contrast >= 3, qPrintable(QStringLiteral("%1:1").arg(contrast, 0, 'f', 2)));
    }

    // A tool button drawn without a frame of its own (an icon button) is ringed while it has the
    // keyboard: the ring stands out from the dark surface as a check box's outline must, and
    // without the keyboard nothing but the icon is drawn.
    void anIconButtonShowsTheKeyboardFocus() {
        const QColor surface(0x1c, 0x1c, 0x1e);
        const auto draw = [&surface](bool focused) {
            QImage image(28, 28, QImage::Format_RGB32);
            image.fill(surface);
            QStyleOptionToolButton option;
            option.rect = image.rect();
            option.palette = QApplication::palette();
            option.state = QStyle::State_Enabled | QStyle::State_AutoRaise |
                           (focused ? QStyle::State_HasFocus : QStyle::State_None);
            option.subControls = QStyle::SC_ToolButton;
            option.toolButtonStyle = Qt::ToolButtonIconOnly;
            QPainter painter(&image);
            QApplication::style()->drawComplexControl(QStyle::CC_ToolButton, &option, &painter);
            return image;
        };
        QCOMPARE(strongestContrast(draw(false), surface), 1.0);
        const double ring = strongestContrast(draw(true), surface);
        QVERIFY2(ring >= 3, qPrintable(QStringLiteral("%1:1").arg(ring, 0, 'f', 2)));
    }

    void aTickedIndicatorIsAsLargeAsAnUntickedOne_data() {
        QTest::addColumn<int>("element");
        QTest::newRow("check box") << int(QStyle::PE_IndicatorCheckBox);
        QTest::newRow("radio button") << int(QStyle::PE_IndicatorRadioButton);
        QTest::newRow("list check") << int(QStyle::PE_IndicatorItemViewItemCheck);
    }
    // The outline lies wholly inside the indicator's rectangle and reaches its edges; ticking fills
    // the same area, so the mark neither grows nor shrinks.
    void aTickedIndicatorIsAsLargeAsAnUntickedOne() {
        QFETCH(int, element);
        const QRect rect(4, 4, 16, 16);
        const auto paint = [&](bool on) {
            QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QStyleOptionButton option;
            option.rect = rect;
            option.palette = QApplication::palette();
            option.state = QStyle::State_Enabled | (on ? QStyle::State_On : QStyle::State_Off);
            QPainter painter(&image);
            QApplication::style()->drawPrimitive(QStyle::PrimitiveElement(element), &option, &painter);
            return image;
        };
        const QImage unticked = paint(false);
        const QImage ticked = paint(true);
        QCOMPARE(inked(unticked), rect);
        QCOMPARE(inked(ticked), rect);
        // The outline's middle runs one pixel in from the edge, which it covers whole.
        const int middle = rect.center().y();
        QVERIFY2(qAlpha(unticked.pixel(rect.left() + 1, middle)) >= 160,
                 qPrintable(QString::number(qAlpha(unticked.pixel(rect.left() + 1, middle)))));
        QVERIFY(qAlpha(unticked.pixel(rect.left(), middle)) < qAlpha(unticked.pixel(rect.left() + 1, middle)));
    }

    void scrollAreaScrollsWithTheThinBar() {
        QScrollArea area;
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        auto* content = new QLabel(QStringLiteral("tall"));
        content->setFixedSize(200, 2000);
        area.setWidget(content);
        area.resize(240, 300);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QScrollBar* bar = area.verticalScrollBar();
        QCOMPARE(bar->width(), OrrisHollowsStyle::scrollBarExtent);
        QVERIFY(bar->maximum() > 0);
        // A click near the end of the track jumps to the end rather than paging one step.
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 2));
        QTRY_COMPARE(bar->value(), bar->maximum());
        // Dragging the handle back to the top scrolls back to the start.
        QStyleOptionSlider option = optionFor(*bar);
        const QRect handle =
            bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
        QTest::mousePress(bar, Qt::LeftButton, {}, handle.center());
        QMouseEvent move(QEvent::MouseMove, QPointF(handle.center().x(), -50),
                         bar->mapToGlobal(QPointF(handle.center().x(), -50)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(handle.center().x(), 0));
        QCOMPARE(bar->value(), 0);
    }
};

QTEST_MAIN(TestOrrisHollowsStyle)
#include "tst_orrishollowsstyle.moc"
