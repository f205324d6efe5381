/*
 * Checks the placement arithmetic for the status panel and the status item's menu text with Qt's
 * data-driven tests. Each `_data` slot fills a table, and its partner slot fetches one row at a
 * time and compares one call against the expected value. The calls cover panel height, grid cells,
 * maximum height, panel frame and screen lookup. None of them needs a window. The last pair builds
 * the status item's accessibility texts and menu rows in English and Simplified Chinese.
 */
#include "app/PanelPlacement.h"
#include "app/StatusItemPresentation.h"

#include <QTest>

using namespace PanelPlacement;

class TestPanelPlacement : public QObject {
    Q_OBJECT

private slots:
    void panelHeight_data() {
        QTest::addColumn<int>("prompts");
        QTest::addColumn<int>("sections");
        QTest::addColumn<bool>("list");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("headerLines");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("listRow");
        QTest::newRow("one prompt in one section") << 1 << 1 << false << 720 << 0 << 480 << 0;
        // Zero prompts and zero sections give 480, the same as one prompt in one section.
        QTest::newRow("nothing counts as one of each") << 0 << 0 << false << 720 << 0 << 480 << 0;
        // Uncapped, these contents would need 766; the 720 maximum cuts them, and the next row
        // lifts the maximum to show 766.
        QTest::newRow("7 prompts in 2 grid sections: 766 capped") << 7 << 2 << false << 720 << 0 << 720 << 0;
        QTest::newRow("7 prompts in 2 grid sections, tall limit") << 7 << 2 << false << 1000 << 0 << 766 << 0;
        QTest::newRow("4 prompts in a list: 722 capped") << 4 << 1 << true << 720 << 0 << 720 << 0;
        // The maximum wins even below the usual 480.
        QTest::newRow("small screen goes below 480") << 1 << 1 << false << 300 << 0 << 300 << 0;
        // A header measure of 150 adds in full: 480 + 150 = 630.
        QTest::newRow("header lines add to the content") << 1 << 1 << false << 720 << 150 << 630 << 0;
        QTest::newRow("header lines, still capped") << 4 << 1 << false << 720 << 300 << 720 << 0;
        // A header measure of -40 gives the same 480 as a measure of 0.
        QTest::newRow("a negative measure adds nothing") << 1 << 1 << false << 720 << -40 << 480 << 0;
        // Rows 94 high at the largest text size: 3 x 94 + 2 x 10 + 34 + 330 = 666, not 630.
        QTest::newRow("taller list rows") << 3 << 1 << true << 720 << 0 << 666 << 94;
        // A list row height of 0 keeps the designed rows: three of them give 630, 36 less than
        // with 94-high rows.
        QTest::newRow("the designed list rows") << 3 << 1 << true << 720 << 0 << 630 << 0;
    }
    void panelHeight() {
        QFETCH(int, prompts);
        QFETCH(int, sections);
        QFETCH(bool, list);
        QFETCH(int, maximum);
        QFETCH(int, headerLines);
        QFETCH(int, expected);
        QFETCH(int, listRow);
        QCOMPARE(PanelPlacement::panelHeight(prompts, sections, list, maximum, headerLines, listRow), expected);
    }

    void gridCellCount_data() {
        QTest::addColumn<QList<int>>("sections");
        QTest::addColumn<int>("expected");
        QTest::newRow("no section") << QList<int>{} << 0;
        // Each section fills whole rows of three, so {1} gives 3, {1, 1} gives 3 + 3 and {4, 3}
        // gives 6 + 3; an empty section gives 0.
        QTest::newRow("one short row") << QList<int>{1} << 3;
        QTest::newRow("a full row") << QList<int>{3} << 3;
        QTest::newRow("each section's last row is whole") << QList<int>{1, 1} << 6;
        QTest::newRow("rows of 4 and 3") << QList<int>{4, 3} << 9;
        QTest::newRow("an empty section adds no row") << QList<int>{0, 2} << 3;
    }
    void gridCellCount() {
        QFETCH(QList<int>, sections);
        QFETCH(int, expected);
        QCOMPARE(PanelPlacement::gridCellCount(sections), expected);
    }

    void maximumHeight_data() {
        QTest::addColumn<std::optional<QRect>>("available");
        QTest::addColumn<int>("expected");
        // With no screen the maximum is 720, and a screen 800 high is capped to 720 too.
        QTest::newRow("no screen") << std::optional<QRect>() << 720;
        QTest::newRow("tall screen") << std::optional<QRect>(QRect(0, 0, 1280, 800)) << 720;
        // A screen 400 high gives 384, 16 below its height, but a screen 250 high still gives the
        // floor of 300.
        QTest::newRow("400 high") << std::optional<QRect>(QRect(0, 0, 800, 400)) << 384;
        QTest::newRow("250 high gives 300") << std::optional<QRect>(QRect(0, 0, 800, 250)) << 300;
    }
    void maximumHeight() {
        QFETCH(std::optional<QRect>, available);
        QFETCH(int, expected);
        QCOMPARE(maximumAvailableHeight(available), expected);
    }

    void frame_data() {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("expected");
        // The panel is always 520 x 480; centring on a 1280 wide screen gives x = (1280 - 520) / 2
        // = 380.
        const QRect screen(0, 0, 1280, 800);
        const QRect belowTopBar(0, 24, 1280, 776);
        QTest::newRow("capsule at the top centre")
            << QRect(621, 4, 38, 24) << screen << screen << QRect(380, 32, 520, 480);
        // Right clamp: 1280 - 8 - 520 = 752, so items at 1200 and 1250 both land there.
        QTest::newRow("tray item in a top bar: 8 inside the visible frame")
            << QRect(1200, 0, 24, 24) << belowTopBar << screen << QRect(752, 32, 520, 480);
        QTest::newRow("right edge clamp")
            << QRect(1250, 0, 24, 24) << belowTopBar << screen << QRect(752, 32, 520, 480);
        QTest::newRow("left-edge tray item stays under its item")
            << QRect(0, 0, 24, 24) << belowTopBar << screen << QRect(8, 32, 520, 480);
        QTest::newRow("anchor beyond the left edge centres")
            << QRect(-40, 0, 24, 24) << belowTopBar << screen << QRect(380, 32, 520, 480);
        QTest::newRow("no anchor centres") << QRect() << belowTopBar << screen << QRect(380, 32, 520, 480);
        // With the anchor at the bottom, the panel sits 8 above the available bottom: 776 - 8 -
        // 480 = 288.
        QTest::newRow("bottom tray opens upward")
            << QRect(1200, 776, 24, 24) << QRect(0, 0, 1280, 776) << screen << QRect(752, 288, 520, 480);
        // Here the right clamp, 400 - 8 - 520 = -128, takes precedence over the left margin of 8.
        QTest::newRow("screen narrower than the panel: right clamp wins")
            << QRect(100, 0, 24, 24) << QRect(0, 24, 400, 776) << QRect(0, 0, 400, 800) << QRect(-128, 32, 520, 480);
        // An empty QRect has width 0, so the right clamp gives 0 - 8 - 520 = -528, and y is 8
        // below its top.
        QTest::newRow("no screen") << QRect() << QRect() << QRect() << QRect(-528, 8, 520, 480);
    }
    void frame() {
        QFETCH(QRect, anchor);
        QFETCH(QRect, available);
        QFETCH(QRect, screen);
        QFETCH(QRect, expected);
        QCOMPARE(panelFrame(QSize(520, 480), anchor, available, screen), expected);
    }

    void screenContainingPrefersGeometryThenAvailable() {
        const QList<Screen> screens{{QRect(0, 0, 1280, 800), QRect(0, 24, 1280, 776)},
                                    {QRect(1280, 0, 1920, 1080), QRect(1280, 0, 1920, 1080)}};
        QCOMPARE(screenContaining(screens, QRect(1500, 0, 24, 24)), std::optional<int>(1));
        QCOMPARE(screenContaining(screens, QRect(10, 0, 24, 24)), std::optional<int>(0));
        QCOMPARE(screenContaining(screens, QRect(-100, -100, 10, 10)), std::nullopt);
    }

    void presentation_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("english") << AppLanguage::english
                                 << QStringList{"Open Orris Hollows",  "Manage Workspaces\u2026", "Settings\u2026",
                                                "Welcome Guide\u2026", "Reload Prompt Files",     "Quit Orris Hollows"};
        QTest::newRow("chinese") << AppLanguage::zhHans
                                 << QStringList{"打开 Orris Hollows", "管理工作区\u2026",   "设置\u2026",
                                                "欢迎指南\u2026",     "重新载入提示词文件", "退出 Orris Hollows"};
    }
    void presentation() {
        QFETCH(AppLanguage, language);
        QFETCH(QStringList, titles);
        // The rows come back in order; the settings row takes ',' and quit takes 'q', and only the
        // quit row starts a new section.
        const StatusItemPresentation presentation = StatusItemPresentation::make(0, language);
        QVERIFY(presentation.accessibilityLabel.contains(QLatin1String("0")));
        QVERIFY(!presentation.accessibilityHelp.isEmpty());
        QStringList shown;
        QStringList keys;
        QList<bool> separators;
        for (const StatusItemMenuPresentation& row : presentation.menuItems) {
            shown << row.title;
            keys << row.keyEquivalent;
            separators << row.beginsSection;
        }
        QCOMPARE(shown, titles);
        QCOMPARE(keys, (QStringList{"", "", ",", "", "", "q"}));
        QCOMPARE(separators, (QList<bool>{false, false, false, false, false, true}));
        // The label carries the count it was made with, 12 here as 0 above.
        QVERIFY(StatusItemPresentation::make(12, language).accessibilityLabel.contains(QLatin1String("12")));
        // One prompt reads as one in English; Chinese has one form.
        QCOMPARE(StatusItemPresentation::make(1, language).accessibilityLabel,
                 language == AppLanguage::english ? QString("Orris Hollows: 1 prompt for what you are working on")
                                                  : QString("Orris Hollows：当前工作有 1 个提示词"));
    }
};

// The tests run without a GUI application, so the checked functions need no screens or widgets.
QTEST_GUILESS_MAIN(TestPanelPlacement)
#include "tst_panelplacement.moc"
