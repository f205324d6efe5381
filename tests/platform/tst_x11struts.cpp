#include "platform/x11/X11Desktop.h"

#include <QTest>

using X11Desktop::Strut;

// What the docks' struts leave of a screen, when the window manager publishes no work area.
class X11StrutsTest : public QObject {
    Q_OBJECT

private slots:
    void areaLeftByStruts_data() {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QSize>("root");
        QTest::addColumn<QList<Strut>>("struts");
        QTest::addColumn<QRect>("expected");

        const QSize one(1280, 800);
        QTest::newRow("no dock") << QRect(0, 0, 1280, 800) << one << QList<Strut>() << QRect(0, 0, 1280, 800);
        // A bar along the bottom, its band given one past the last column, as i3bar does.
        QTest::newRow("bar at the bottom")
            << QRect(0, 0, 1280, 800) << one << QList<Strut>{{0, 0, 0, 21, 0, 0, 0, 0, 0, 0, 0, 1280}}
            << QRect(0, 0, 1280, 779);
        QTest::newRow("bars on every edge, the widest counts")
            << QRect(0, 0, 1280, 800) << one
            << QList<Strut>{{48, 0, 24, 0, 0, 799, 0, 0, 0, 1279, 0, 0},
                            {0, 30, 10, 40, 0, 0, 0, 799, 0, 1279, 0, 1279}}
            << QRect(48, 24, 1280 - 48 - 30, 800 - 24 - 40);

        // Two screens side by side, the right one shorter: 1920x1080 and 1280x800 in a 3200x1080 root.
        const QSize two(3200, 1080);
        const QRect left(0, 0, 1920, 1080);
        const QRect right(1920, 0, 1280, 800);
        const Strut bottomOfLeft{0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, 1919};
        QTest::newRow("a bar on the other screen") << right << two << QList<Strut>{bottomOfLeft} << right;
        QTest::newRow("a bar on this screen") << left << two << QList<Strut>{bottomOfLeft} << QRect(0, 0, 1920, 1050);
        // The root's bottom edge lies below the short screen: a band there never meets it.
        const Strut bottomUnderRight{0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 1920, 3199};
        QTest::newRow("a bar below the shorter screen") << right << two << QList<Strut>{bottomUnderRight} << right;
        const Strut rightOfRoot{0, 64, 0, 0, 0, 0, 0, 799, 0, 0, 0, 0};
        QTest::newRow("a bar at the root's right edge")
            << right << two << QList<Strut>{rightOfRoot} << QRect(1920, 0, 1216, 800);
        // The root's right edge lies beyond the left screen's: the bar there never meets it.
        QTest::newRow("a bar at the root's right edge, beside the left screen")
            << left << two << QList<Strut>{rightOfRoot} << left;

        QTest::newRow("a strut that would cover the screen is not believed")
            << QRect(0, 0, 1280, 800) << one << QList<Strut>{{0, 0, 500, 400, 0, 0, 0, 0, 0, 1279, 0, 1279}}
            << QRect(0, 0, 1280, 800);
        QTest::newRow("a band that ends before it starts reserves nothing")
            << QRect(0, 0, 1280, 800) << one << QList<Strut>{{0, 0, 30, 0, 0, 0, 0, 0, 900, 100, 0, 0}}
            << QRect(0, 0, 1280, 800);
        QTest::newRow("huge values reserve nothing")
            << QRect(0, 0, 1280, 800) << one << QList<Strut>{{0xFFFFFFFF, 0, 0, 0, 0, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0}}
            << QRect(0, 0, 1280, 800);
    }

    void areaLeftByStruts() {
        QFETCH(QRect, screen);
        QFETCH(QSize, root);
        QFETCH(QList<Strut>, struts);
        QFETCH(QRect, expected);
        QCOMPARE(X11Desktop::areaLeftByStruts(screen, root, struts), expected);
    }

    void withoutAnXConnectionNothingIsRead() {
        QCOMPARE(X11Desktop::areaLeftByDocks(QRect(0, 0, 1280, 800), 1.0), std::nullopt);
    }
};

QTEST_MAIN(X11StrutsTest)
#include "tst_x11struts.moc"
