/*
 * Tests the prompt panel's tile widgets with Qt Test. PromptSectionsView lays out
 * PromptSectionView sections and PromptTileView tiles from a PanelRenderSnapshot plus a State, and
 * the tests check tile geometry in grid and list modes, line breaking of titles and bodies at
 * several text sizes, and reuse of a bounded tile pool across refreshes and scrolling. Other tests
 * cover the copy, retry, hover, move and layout-change callbacks, accessibility text, and the
 * hover preview popup and card. Every test builds its input with the helpers in the anonymous
 * namespace and then calls setState, which it may call again on the same view to simulate a
 * refresh. Many checks grab a tile first, since its text is laid out only when it is drawn.
 */
#include "panel/tiles/FullPromptPreviewCard.h"
#include "panel/tiles/PromptPanelLayoutPicker.h"
#include "panel/tiles/PromptSectionsView.h"
#include "panel/tiles/PromptSectionView.h"
#include "panel/tiles/PromptTileView.h"
#include "panel/tiles/TileCornerButton.h"
#include "panel/tiles/TilePreviewPopup.h"
#include "panel/tiles/TileTypography.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QtTest>
#include <QVBoxLayout>

#include <tuple>

namespace {

// Builds a prompt with the same two-sentence body each time, long enough to fill several body
// lines, so tests that vary only the title still have a body to check; callers overwrite text
// where the body itself matters.
PromptItem prompt(const QString& id, const QString& title, bool pinned = false) {
    PromptItem item;
    item.id = id;
    item.title = title;
    item.text = QStringLiteral("Explain the failing test, then propose the smallest fix with a short reason. "
                               "Keep the public interface unchanged and list the files you touch.");
    item.isPinned = pinned;
    return item;
}

// Wraps the prompts in a PromptSelection under the given id and title; an empty list gives a
// section that has a header but no tiles.
PromptSection makeSection(const QString& id, const QString& title, const QList<PromptItem>& prompts) {
    return PromptSection{id, title, PromptSelection(prompts)};
}

// Flattens every section's prompts in order into visiblePrompts, marks each prompt editable, and
// gives shortcut numbers 1 to 9 to the first nine prompts only, across section boundaries. For
// example, sections of 4 and 7 prompts give the first section numbers 1-4, the next five prompts
// 5-9, and the last two no number. The ordering argument feeds allowsPromptOrdering.
PanelRenderSnapshot snapshotOf(const QList<PromptSection>& sections, bool ordering = true) {
    PanelRenderSnapshot snapshot;
    snapshot.sections = sections;
    int number = 1;
    QList<PromptItem> visible;
    for (const PromptSection& section : sections) {
        for (const PromptItem& item : section.prompts) {
            visible.append(item);
            snapshot.editablePromptIDs.insert(item.id);
            // number only advances while it is at most 9, so the tenth and later prompts get no
            // entry in shortcutNumbers.
            if (number <= 9) {
                snapshot.shortcutNumbers.insert(item.id, number++);
            }
        }
    }
    snapshot.visiblePrompts = PromptSelection(visible);
    snapshot.allowsPromptOrdering = ordering;
    return snapshot;
}

// Gives count prompts with ids p0, p1, … and titles Prompt 0, Prompt 1, …; tests look tiles up by
// these ids.
QList<PromptItem> numbered(int count) {
    QList<PromptItem> items;
    for (int i = 0; i < count; ++i) {
        items.append(prompt(QStringLiteral("p%1").arg(i), QStringLiteral("Prompt %1").arg(i)));
    }
    return items;
}

// A default state with an editable workspace id set, so tiles come out editable with a menu; tests
// call editableWorkspaceID.reset() when they need read-only tiles.
PromptSectionsView::State state(AppLanguage language = AppLanguage::english) {
    PromptSectionsView::State s;
    s.editableWorkspaceID = QStringLiteral("ws");
    s.language = language;
    return s;
}

// Saves a picture of the widget into ORRIS_SCREENSHOT_DIR, else the build's screenshots folder.
void saveShot(QWidget& widget, const QString& name) {
    // The environment variable wins; when it is unset or empty, the shots go to a screenshots
    // folder beside the directory that holds the test binary.
    QString folder = qEnvironmentVariable("ORRIS_SCREENSHOT_DIR");
    if (folder.isEmpty()) {
        folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    }
    // mkpath also creates missing parent folders and succeeds when the folder already exists; grab
    // renders the widget into a pixmap, which is then written as a PNG.
    QDir().mkpath(folder);
    widget.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace

// Each private slot is a Qt Test case; a slot with a _data twin runs once per row that the twin
// adds, and reads that row's columns with QFETCH.
class PromptSectionsViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void gridAndListGeometry();
    void aWrappedTitleKeepsBothLinesAndTheBody_data();
    void aWrappedTitleKeepsBothLinesAndTheBody();
    void aShortTitleIsNeverCut_data();
    void aShortTitleIsNeverCut();
    void theLastBodyLineEndsBeforeTheSelectedMark_data();
    void theLastBodyLineEndsBeforeTheSelectedMark();
    void aListRowHoldsItsBadgeAndPinWhole_data();
    void aListRowHoldsItsBadgeAndPinWhole();
    void tilesAreKeptAcrossRefreshes();
    void onlyTilesNearTheVisibleAreaHaveWidgets_data();
    void onlyTilesNearTheVisibleAreaHaveWidgets();
    void retryBadgeCallsOnlyRetry();
    void clickCopiesAndHoverReports();
    void moveItemsFollowOrdering();
    void accessibilityOfTiles();
    void layoutPickerOnFirstSectionOnly();
    void previewFollowsThePromptAndIgnoresStaleDismissal();
    void previewPlacement();
    void previewCardScrollsLongText();
    void screenshots_data();
    void screenshots();
};

// Sets the Fusion style so that the pixel-exact size and position checks below see the same style
// on every platform.
void PromptSectionsViewTest::initTestCase() {
    QApplication::setStyle(QStringLiteral("Fusion"));
}

// In the grid, 130x116 tiles sit in three columns with a 10-pixel gap, so x steps by 140 and rows
// by 126 (116 + 10), and the section is 3*130 + 2*10 = 410 wide. In list mode each row spans the
// full 410 and is 82 high, stepping by 92.
void PromptSectionsViewTest::gridAndListGeometry() {
    PromptSectionsView stage;
    const auto snapshot = snapshotOf({makeSection(QStringLiteral("s"), QStringLiteral("Section"), numbered(4))});
    stage.setState(snapshot, state());
    PromptSectionView* section = stage.sections().first();
    // Tiles start 10 pixels below the section header, in the section's own coordinates.
    const int top = section->headerHeight() + 10;
    // The fourth tile wraps to a second row, because only three 130-wide columns fit in 410.
    const QList<QPoint> expected = {{0, top}, {140, top}, {280, top}, {0, top + 126}};
    for (int i = 0; i < 4; ++i) {
        PromptTileView* tile = stage.tile(QStringLiteral("p%1").arg(i));
        QVERIFY(tile);
        QCOMPARE(tile->pos(), expected[i]);
        QCOMPARE(tile->size(), QSize(130, 116));
    }
    QCOMPARE(section->width(), 410);
    QCOMPARE(section->x(), 28);

    // The same snapshot is set again with only the layout mode changed, so the same prompts are
    // laid out as a list.
    PromptSectionsView::State list = state();
    list.layoutMode = PromptPanelLayoutMode::list;
    stage.setState(snapshot, list);
    for (int i = 0; i < 4; ++i) {
        PromptTileView* tile = stage.tile(QStringLiteral("p%1").arg(i));
        // Row i starts at top + 92 * i; the fourth row, for example, starts at top + 276.
        QCOMPARE(tile->geometry(), QRect(QPoint(0, top + i * 92), QSize(410, 82)));
    }

    // An empty section still shows its header; a second section sits 12 below the first.
    stage.setState(snapshotOf({makeSection(QStringLiteral("e"), QStringLiteral("Empty"), {}),
                               makeSection(QStringLiteral("s"), QStringLiteral("Section"), numbered(1))}),
                   state());
    QCOMPARE(stage.sections().size(), 2);
    QVERIFY(stage.sections()[0]->height() > 0);
    // The first section starts at y 0, so its height plus the 12-pixel gap gives the second
    // section's y.
    QCOMPARE(stage.sections()[1]->y(), stage.sections()[0]->height() + 12);
    // Tile positions are relative to their own section, so p0 in the second section keeps the same
    // header offset it has in a lone section.
    QCOMPARE(stage.tile(QStringLiteral("p0"))->pos(), QPoint(0, stage.sections()[1]->headerHeight() + 10));
}

// Rows cover the two larger text sizes, each with an English title, a Chinese title without
// spaces, and a short title that should stay on one line.
void PromptSectionsViewTest::aWrappedTitleKeepsBothLinesAndTheBody_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("title");
    const QString english = QStringLiteral("Review the pull request");
    const QString chinese = QStringLiteral("审查这个拉取请求中的每一处改动");
    for (int size : {15, 17}) {
        QTest::addRow("%d-english", size) << size << english;
        QTest::addRow("%d-chinese", size) << size << chinese;
        QTest::addRow("%d-short", size) << size << QStringLiteral("Prompt 1");
    }
}

// A grid tile with its shortcut badge, at the larger sizes: a title that needs two lines shows both,
// whole words on the first, and the body keeps a line, all inside the tile.
void PromptSectionsViewTest::aWrappedTitleKeepsBothLinesAndTheBody() {
    QFETCH(int, size);
    QFETCH(QString, title);
    PromptTileView tile;
    TilePresentation::Input input;
    input.prompt = prompt(QStringLiteral("p"), title);
    input.isEditable = true;
    input.shortcutNumber = 1;
    // forBaseFontSize builds the fonts for the given base size; the tile's size stays 130x116 at
    // these sizes, as the next check asserts.
    input.typography = TileTypography::forBaseFontSize(size);
    tile.setInput(input);
    tile.resize(tile.sizeHint());
    QCOMPARE(tile.size(), QSize(130, 116));
    tile.grab(); // the text is laid out when the tile is drawn

    const QFontMetricsF titleMetrics(input.typography.titleFont());
    // The test expects the title to wrap exactly when its width in the title font exceeds 130 - 28
    // - 20 = 82 pixels.
    const bool wraps = titleMetrics.horizontalAdvance(title) > 130 - 28 - 20;
    QCOMPARE(tile.titleLines().size(), wraps ? 2 : 1);
    // When the title has a space to break at, the title must start with the first line followed by
    // a space, so that line ends on a whole word. A spaceless Chinese title may break at any
    // character.
    if (wraps && title.contains(QLatin1Char(' '))) {
        QVERIFY2(title.startsWith(tile.titleLines().first() + QLatin1Char(' ')), qPrintable(tile.titleLines().first()));
    }
    QVERIFY(!tile.bodyLines().isEmpty());
}

// 3 sizes × 4 titles × 3 kinds of tile give 36 rows.
void PromptSectionsViewTest::aShortTitleIsNeverCut_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<bool>("pinned");
    // Words about as wide as a line at Large: "message" fits only a whole line, "Review" and
    // "Refactor" not the first line of a pinned editable tile, "Summarize" none at that size.
    for (int size : {13, 15, 17}) {
        // The titles run from one short word up to three words, chosen against the line widths at
        // the larger sizes.
        for (const QString& title : {QStringLiteral("Commit message"), QStringLiteral("Review"),
                                     QStringLiteral("Refactor"), QStringLiteral("Summarize the diff")}) {
            // A read-only tile has no menu, so its top-trailing corner holds only the shortcut
            // badge.
            QTest::addRow("%d-%s-read-only", size, qPrintable(title)) << size << title << false << false;
            QTest::addRow("%d-%s-editable", size, qPrintable(title)) << size << title << true << false;
            // A pinned editable tile puts the pin mark before the menu, which widens the corner
            // the title must clear.
            QTest::addRow("%d-%s-pinned", size, qPrintable(title)) << size << title << true << true;
        }
    }
}

// A short title shows whole in a grid tile at every text size, clear of the controls of the
// top-trailing corner (the menu and pin of an editable tile, the copied and retry badges).
void PromptSectionsViewTest::aShortTitleIsNeverCut() {
    QFETCH(int, size);
    QFETCH(QString, title);
    QFETCH(bool, editable);
    QFETCH(bool, pinned);
    PromptTileView tile;
    TilePresentation::Input input;
    input.prompt = prompt(QStringLiteral("p"), title, pinned);
    // A body shorter than the default; the test still requires at least one body line under the
    // title at the end.
    input.prompt.text = QStringLiteral("Look at the change and say what could break.");
    input.isEditable = editable;
    input.shortcutNumber = 1;
    input.typography = TileTypography::forBaseFontSize(size);
    tile.setInput(input);
    tile.resize(tile.sizeHint());
    tile.grab(); // the text is laid out when the tile is drawn

    const QStringList lines = tile.titleLines();
    // Joining the lines and dropping spaces compares letters only, so a break at a space still
    // counts as whole, while any elided or lost character fails: "Commit|message" joins to
    // "Commitmessage".
    const QString shown = lines.join(QString()).remove(QLatin1Char(' '));
    QVERIFY2(shown == QString(title).remove(QLatin1Char(' ')), qPrintable(lines.join(QLatin1Char('|'))));
    // The title may shrink to fit, but not below min(size - 2, 13): 11 for base 13, and 13 for
    // both 15 and 17.
    QVERIFY(tile.titleFont().pixelSize() >= std::min(size - 2, 13));
    // Set smaller rather than broken, where a smaller size lets a word fit.
    if (!title.startsWith(QStringLiteral("Summarize"))) {
        // Each word of the title must appear within a single line, so no word is split across
        // lines; the Summarize rows skip this, since the data's comment says that word fits no
        // line at Large.
        for (const QString& word : title.split(QLatin1Char(' '))) {
            QVERIFY2(
                std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) { return line.contains(word); }),
                qPrintable(lines.join(QLatin1Char('|'))));
        }
    }
    // The menu (with the pin mark before it) in a row 20 high, or a round badge 22 across.
    const qreal rowWidth = editable && pinned ? 38 : 20;
    // Both shapes hang from a 10-pixel inset at the top-trailing corner: the row spans x 100..120
    // for the menu alone (130 - 10 - 20) and x 82..120 when pinned.
    const QRectF row(130 - 10 - rowWidth, 10, rowWidth, 20);
    QPainterPath badge;
    // The badge is a circle, so an ellipse path checks true overlap, and ink near its curved edge
    // is not rejected as a bounding box would.
    badge.addEllipse(QRectF(130 - 10 - 22, 10, 22, 22));
    const QFontMetricsF metrics(tile.titleFont());
    for (int line = 0; line < lines.size(); ++line) {
        const QRectF shown = tile.titleLineRect(line);
        // What holds ink: from the top of the capitals down.
        const QRectF ink = shown.adjusted(0, metrics.ascent() - metrics.capHeight(), 0, 0);
        // A title line's whole rect must miss the menu row, but against the round badge only its
        // ink, from cap height down, must stay clear, so the empty space above the capitals may
        // overlap the badge.
        QVERIFY2(!shown.intersects(row) && !badge.intersects(ink), qPrintable(lines.at(line)));
    }
    QVERIFY(!tile.bodyLines().isEmpty());
}

// 3 size settings × 3 texts give 9 rows: English, Chinese, and one long token with no spaces.
void PromptSectionsViewTest::theLastBodyLineEndsBeforeTheSelectedMark_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("shortcut");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("besideTheMark");
    const QString english = QStringLiteral("Explain the failing test, then propose the smallest fix with a short "
                                           "reason and keep the public interface unchanged.");
    const QString chinese = QStringLiteral("解释失败的测试，然后用一个简短的理由提出最小的修复，并保持公开接口不变。");
    const QString word = QStringLiteral("Refactor_the_whole_module_and_its_tests_without_any_blank_at_all");
    // At System without a badge row the body ends above the mark and keeps its whole width; under
    // a wrapped title and the badge row at the larger sizes its last line comes down beside the mark.
    for (const auto& [size, shortcut, beside] : {std::tuple{13, false, false}, {15, true, true}, {17, true, true}}) {
        QTest::addRow("%d-english", size) << size << shortcut << english << beside;
        QTest::addRow("%d-chinese", size) << size << shortcut << chinese << beside;
        QTest::addRow("%d-one-word", size) << size << shortcut << word << beside;
    }
}

// The selected mark sits in a grid tile's bottom-trailing corner: a body line beside it ends
// before it, ellipsis included, and selecting the tile does not reflow the text.
void PromptSectionsViewTest::theLastBodyLineEndsBeforeTheSelectedMark() {
    QFETCH(int, size);
    QFETCH(bool, shortcut);
    QFETCH(QString, text);
    QFETCH(bool, besideTheMark);
    PromptTileView tile;
    TilePresentation::Input input;
    // Rows where the body should reach beside the mark get a title that wraps; the others get a
    // one-word title.
    input.prompt = prompt(QStringLiteral("p"),
                          besideTheMark ? QStringLiteral("Review the pull request") : QStringLiteral("Review"));
    input.prompt.text = text;
    input.isEditable = true;
    // With no shortcut number the tile has no badge row, which is the System-size case in the
    // data.
    input.shortcutNumber = shortcut ? std::optional<int>(1) : std::nullopt;
    input.typography = TileTypography::forBaseFontSize(size);
    tile.setInput(input);
    tile.resize(tile.sizeHint());
    tile.grab(); // the text is laid out when the tile is drawn
    // The body lines before selection are kept, to show later that selecting the tile does not
    // reflow the text.
    const QStringList unselected = tile.bodyLines();

    // setInput is called again with isSelected set, and the grab lays the text out again.
    input.isSelected = true;
    tile.setInput(input);
    tile.grab();
    QVERIFY(tile.presentation().showsSelectedBadge);
    QCOMPARE(tile.bodyLines(), unselected);
    QVERIFY(!unselected.isEmpty());
    const QRectF mark = tile.selectedMarkRect();
    const QRectF body = tile.bodyRect();
    // The body reaches below the mark's top edge exactly in the rows where it is expected beside
    // the mark.
    QCOMPARE(body.bottom() > mark.top(), besideTheMark);
    const QFontMetricsF metrics(tile.presentation().bodyFont);
    // The last line's right end is its advance in the body font, measured from the body's left
    // edge; an elided line carries its ellipsis character, so the ellipsis is measured too.
    const qreal lastLineEnd = body.left() + metrics.horizontalAdvance(unselected.last());
    const QString where = QStringLiteral("\"%1\" ends at %2, the mark starts at %3")
                              .arg(unselected.last())
                              .arg(lastLineEnd)
                              .arg(mark.left());
    // In the beside rows the line must end at or before the mark's left edge; in the other rows
    // the test requires the opposite, a line running past where the mark starts, which shows the
    // body kept its full width above the mark.
    QVERIFY2((lastLineEnd <= mark.left()) == besideTheMark, qPrintable(where));
}

// Each size gets one long English title and one long Chinese title, and each should wrap to
// exactly two lines in a list row.
void PromptSectionsViewTest::aListRowHoldsItsBadgeAndPinWhole_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("title");
    for (int size : {13, 15, 17}) {
        QTest::addRow("%d-english", size) << size << QStringLiteral("Review the pull request and every risk in it");
        QTest::addRow("%d-chinese", size) << size << QStringLiteral("审查这个拉取请求中的每一处改动和其中的风险");
    }
}

// A list row under a title of two lines: the shortcut badge ("Ctrl+1") and the pin mark beside
// it stay whole inside the row at every text size, and the rows below make room for it.
void PromptSectionsViewTest::aListRowHoldsItsBadgeAndPinWhole() {
    QFETCH(int, size);
    QFETCH(QString, title);
    PromptSectionsView stage;
    PromptSectionsView::State list = state();
    list.editableWorkspaceID.reset(); // the pin mark then sits in the badge's row
    list.layoutMode = PromptPanelLayoutMode::list;
    list.typography = TileTypography::forBaseFontSize(size);
    QList<PromptItem> items = numbered(3);
    items[0].title = title;
    items[0].isPinned = true;
    PanelRenderSnapshot snapshot = snapshotOf({makeSection(QStringLiteral("s"), QStringLiteral("S"), items)});
    snapshot.shortcutNumbers.insert(QStringLiteral("p0"), 1);
    stage.setState(snapshot, list);
    PromptTileView* tile = stage.tile(QStringLiteral("p0"));
    QVERIFY(tile);
    tile->grab(); // the text is laid out when the tile is drawn
    // The titles are chosen so that they take exactly two lines at every size.
    QCOMPARE(tile->titleLines().size(), 2);
    QVERIFY(tile->presentation().showsMetaPin);
    const QRectF badge = tile->shortcutBadgeRect();
    QVERIFY(!badge.isEmpty());
    const QRectF row = QRectF(tile->rect());
    const QString where =
        QStringLiteral("badge %1..%2 in a row %3 high").arg(badge.top()).arg(badge.bottom()).arg(row.height());
    // Whole, with a few pixels to spare below it.
    QVERIFY2(row.adjusted(0, 0, 0, -4).contains(badge), qPrintable(where));
    QCOMPARE(tile->width(), 410);
    PromptTileView* next = stage.tile(QStringLiteral("p1"));
    QVERIFY(next);
    // QRect::bottom() is inclusive, so the next row starts one past it plus the 10-pixel gap: a
    // row at y 40 that is 90 high has bottom 129, and the next row starts at 140.
    QCOMPARE(next->y(), tile->geometry().bottom() + 1 + 10);
    // The rows below the two-line first row take its same height.
    QCOMPARE(next->height(), tile->height());
    // tileRect gives the layout's rectangle for a prompt without needing its widget, so p2 is
    // checked by the same rule.
    QCOMPARE(stage.tileRect(QStringLiteral("p2"))->top(), next->geometry().bottom() + 1 + 10);
}

// The same tile object must stay bound to a prompt id across a refresh, even when its section
// changes and a neighbour disappears, and the pool must not shrink.
void PromptSectionsViewTest::tilesAreKeptAcrossRefreshes() {
    PromptSectionsView stage;
    stage.setState(snapshotOf({makeSection(QStringLiteral("s"), QStringLiteral("S"), numbered(3))}), state());
    PromptTileView* first = stage.tile(QStringLiteral("p1"));
    // A search hides p0 and moves p1 into another section: the same tile object follows.
    QList<PromptItem> items = numbered(3);
    items.removeFirst();
    PromptSectionsView::State selected = state();
    selected.selectedPromptID = QStringLiteral("p1");
    stage.setState(snapshotOf({makeSection(QStringLiteral("t"), QStringLiteral("T"), items)}, false), selected);
    QCOMPARE(stage.tile(QStringLiteral("p1")), first);
    QVERIFY(!stage.tile(QStringLiteral("p0")));
    QVERIFY(first->presentation().showsSelectedBadge);
    // p1 is now the first tile in its new section, so after the relayout its x is 0.
    QCOMPARE(first->pos().x(), 0);
    // The pool still holds three widgets, the number from the first state, although only two
    // prompts are bound now.
    QCOMPARE(stage.tilePoolSize(), 3);
}

// The mode is stored as an int column and cast back to PromptPanelLayoutMode in the test.
void PromptSectionsViewTest::onlyTilesNearTheVisibleAreaHaveWidgets_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("grid") << int(PromptPanelLayoutMode::grid);
    QTest::newRow("list") << int(PromptPanelLayoutMode::list);
}

void PromptSectionsViewTest::onlyTilesNearTheVisibleAreaHaveWidgets() {
    QFETCH(int, mode);
    PromptSectionsView stage;
    // 1880 prompts, split below into a first section of 1500 (p0..p1499) and a second of 380
    // (p1500..p1879).
    QList<PromptItem> first = numbered(1880);
    const QList<PromptItem> second = first.mid(1500);
    first = first.mid(0, 1500);
    const auto snapshot = snapshotOf({makeSection(QStringLiteral("a"), QStringLiteral("A"), first),
                                      makeSection(QStringLiteral("b"), QStringLiteral("B"), second)});
    PromptSectionsView::State s = state();
    s.layoutMode = PromptPanelLayoutMode(mode);
    stage.setVisibleArea(QRect()); // not on screen yet: no tiles at all
    stage.setState(snapshot, s);
    // With an empty visible area no widgets exist, yet the size hint already equals the full
    // layout's height.
    QCOMPARE(stage.tilePoolSize(), 0);
    QCOMPARE(stage.sizeHint().height(), stage.layout().height());

    // The tiles meeting the area and a margin around it have widgets, each where the layout says;
    // the pool grows only to the most tiles shown at once.
    int mostShown = 0;
    // Moves the visible area, then checks every prompt: a widget must exist for exactly those
    // whose layout rect meets the area grown by areaMargin above and below. Each such widget must
    // sit where the layout says, show its prompt, be visible, and have an accessible name that
    // starts with the title. The pool size must equal the most tiles bound at any check so far.
    const auto check = [&](const QRect& area) {
        stage.setVisibleArea(area);
        int expected = 0;
        for (const PromptItem& item : snapshot.visiblePrompts) {
            const std::optional<QRect> rect = stage.tileRect(item.id);
            QVERIFY(rect);
            // area.bottom() + 1 is the exclusive end of the area, because QRect::bottom() is
            // inclusive; a tile is near when it starts before that end plus the margin and ends at
            // or after the top minus the margin.
            const bool near = rect->top() < area.bottom() + 1 + PromptSectionsView::areaMargin &&
                              rect->bottom() >= area.top() - PromptSectionsView::areaMargin;
            PromptTileView* tile = stage.tile(item.id);
            QCOMPARE(tile != nullptr, near);
            if (tile) {
                ++expected;
                // Mapping to the stage adds the section's offset, so the widget's stage rectangle
                // must equal tileRect.
                QCOMPARE(QRect(tile->mapTo(&stage, QPoint(0, 0)), tile->size()), *rect);
                QCOMPARE(tile->prompt().id, item.id);
                QVERIFY(!tile->isHidden());
                // The accessible name is comma-separated, and its first field is the title.
                QCOMPARE(QAccessible::queryAccessibleInterface(tile)->text(QAccessible::Name).section(',', 0, 0),
                         item.title);
            }
        }
        QCOMPARE(stage.boundTileCount(), expected);
        QVERIFY(expected > 0);
        mostShown = std::max(mostShown, expected);
        QCOMPARE(stage.tilePoolSize(), mostShown);
    };
    check(QRect(0, 0, PromptSectionsView::stageWidth, 500));
    // Scrolling far down and across the section boundary reuses the same widgets.
    check(QRect(0, stage.tileRect(QStringLiteral("p900"))->top(), PromptSectionsView::stageWidth, 500));
    // Starting 300 above p1500, the 500-high area spans the end of section A and the start of
    // section B.
    check(QRect(0, stage.tileRect(QStringLiteral("p1500"))->top() - 300, PromptSectionsView::stageWidth, 500));
    // The last 500 pixels of the whole layout.
    check(QRect(0, stage.layout().height() - 500, PromptSectionsView::stageWidth, 500));
    // Across all these positions, at most 21 grid tiles (3 columns by 7 rows) or 9 list rows were
    // bound at once, and this also caps the pool.
    QVERIFY(mostShown <= (mode == int(PromptPanelLayoutMode::grid) ? 3 * 7 : 9));
    // Returning to the top is checked next, but at the bottom the first prompt's widget has been
    // released.
    QVERIFY(!stage.tile(QStringLiteral("p0")));

    // A search that leaves a few prompts, then its end: still the same pool.
    check(QRect(0, 0, PromptSectionsView::stageWidth, 500));
    // A five-prompt snapshot binds all five near the top, and a prompt left out of the snapshot
    // has no layout rect at all.
    stage.setState(snapshotOf({makeSection(QStringLiteral("a"), QStringLiteral("A"), first.mid(0, 5))}), s);
    QCOMPARE(stage.boundTileCount(), 5);
    QVERIFY(!stage.tileRect(QStringLiteral("p900")));
    // Restoring the full snapshot must again bind just the near tiles, and check confirms the pool
    // did not grow past its earlier peak.
    stage.setState(snapshot, s);
    check(QRect(0, 0, PromptSectionsView::stageWidth, 500));
}

// On a failed copy only the failing tile gets a retry button, a click on it reaches onRetry and
// not onCopy, and its menu button is absent while the feedback shows.
void PromptSectionsViewTest::retryBadgeCallsOnlyRetry() {
    PromptSectionsView stage;
    QStringList calls;
    PromptSectionsView::Callbacks callbacks;
    callbacks.onCopy = [&](const PromptItem& item) { calls << QStringLiteral("copy ") + item.id; };
    callbacks.onRetry = [&](const PromptItem& item) { calls << QStringLiteral("retry ") + item.id; };
    stage.setCallbacks(callbacks);
    PromptSectionsView::State failed = state();
    failed.copyFeedback = PromptCopyFeedback{PromptCopyFeedback::Kind::failed, QStringLiteral("p1")};
    stage.setState(snapshotOf({makeSection(QStringLiteral("s"), QStringLiteral("S"), numbered(2))}), failed);
    stage.resize(stage.sizeHint());
    // The stage is shown and exposed before QTest::mouseClick sends real clicks to its children.
    stage.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stage));

    QVERIFY(!stage.tile(QStringLiteral("p0"))->retryButton());
    TileCornerButton* retry = stage.tile(QStringLiteral("p1"))->retryButton();
    QVERIFY(retry);
    QCOMPARE(retry->accessibleName(), QStringLiteral("Retry Copy"));
    QTest::mouseClick(retry, Qt::LeftButton);
    QCOMPARE(calls, QStringList{QStringLiteral("retry p1")});
    QVERIFY(!stage.tile(QStringLiteral("p1"))->moreButton()); // the menu hides under feedback
}

// The callbacks must come in order: entering reports hover on, a click copies, a refresh keeps the
// same hovered tile, and leaving reports hover off.
void PromptSectionsViewTest::clickCopiesAndHoverReports() {
    PromptSectionsView stage;
    QStringList calls;
    PromptSectionsView::Callbacks callbacks;
    callbacks.onCopy = [&](const PromptItem& item) { calls << QStringLiteral("copy ") + item.id; };
    callbacks.onTileHover = [&](const PromptItem& item, bool on) {
        calls << QStringLiteral("hover %1 %2").arg(item.id).arg(on);
    };
    callbacks.onSelect = [&](const PromptItem& item) { calls << QStringLiteral("select ") + item.id; };
    stage.setCallbacks(callbacks);
    stage.setState(snapshotOf({makeSection(QStringLiteral("s"), QStringLiteral("S"), numbered(1))}), state());
    stage.resize(stage.sizeHint());
    stage.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stage));
    PromptTileView* tile = stage.tile(QStringLiteral("p0"));
    // A synthetic enter event at the local point (20, 20) sets hover without moving the real
    // cursor.
    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), tile->mapToGlobal(QPointF(20, 20)));
    QApplication::sendEvent(tile, &enter);
    QVERIFY(tile->isHovered());
    QCOMPARE(tile->presentation().fillOpacity, 0.105);
    // The click lands at (40, 60), inside the 130x116 tile.
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(40, 60));
    // A refresh keeps the hover of the kept tile.
    stage.setState(snapshotOf({makeSection(QStringLiteral("s"), QStringLiteral("S"), numbered(2))}), state());
    QVERIFY(tile->isHovered());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(tile, &leave);
    // onSelect is set but never called, since a plain click only copies, and the refresh adds no
    // hover events.
    QCOMPARE(calls,
             (QStringList{QStringLiteral("hover p0 1"), QStringLiteral("copy p0"), QStringLiteral("hover p0 0")}));
}

// With ordering allowed, the edit menu enables the move items that canMove allows; without
// ordering no move item is enabled; a read-only tile gets no menu at all.
void PromptSectionsViewTest::moveItemsFollowOrdering() {
    PromptSectionsView stage;
    int canMoveAsked = 0;
    QStringList calls;
    PromptSectionsView::Callbacks callbacks;
    callbacks.canMove = [&](const PromptItem&, PromptMoveDirection direction) {
        ++canMoveAsked;
        // Refusing only the top direction keeps the move-to-top item out of the enabled list,
        // while up, down and bottom remain.
        return direction != PromptMoveDirection::top;
    };
    callbacks.onMove = [&](const PromptItem& item, PromptMoveDirection direction) {
        calls << QStringLiteral("move %1 %2").arg(item.id).arg(int(direction));
    };
    callbacks.onCopy = [&](const PromptItem&) { calls << QStringLiteral("copy"); };
    stage.setCallbacks(callbacks);
    const auto sections = QList<PromptSection>{makeSection(QStringLiteral("s"), QStringLiteral("S"), numbered(1))};
    const auto enabledItems = [&](QMenu* menu) {
        QStringList names;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator() && action->isEnabled()) {
                names << action->objectName();
            }
        }
        return names;
    };

    stage.setState(snapshotOf(sections, true), state());
    PromptTileView* tile = stage.tile(QStringLiteral("p0"));
    QVERIFY(tile->moreButton());
    // The menu has no parent, so unique_ptr owns and deletes it; its actions are found by
    // objectName.
    std::unique_ptr<QMenu> menu(tile->createEditMenu(nullptr));
    QCOMPARE(enabledItems(menu.get()),
             (QStringList{"edit", "togglePinned", "moveUp", "moveDown", "moveBottom", "delete"}));
    menu->findChild<QAction*>(QStringLiteral("moveDown"))->trigger();
    // The direction is printed as its int value, so moveDown shows up as 1.
    QCOMPARE(calls, QStringList{QStringLiteral("move p0 1")});

    // The tile pointer from before the refresh is reused here, relying on the refresh keeping the
    // same tile object.
    stage.setState(snapshotOf(sections, false), state());
    menu.reset(tile->createEditMenu(nullptr));
    QCOMPARE(enabledItems(menu.get()), (QStringList{"edit", "togglePinned", "delete"}));
    // p0 is not pinned, so the toggle reads Pin.
    QCOMPARE(menu->findChild<QAction*>(QStringLiteral("togglePinned"))->text(), QStringLiteral("Pin"));

    // A tile that is not editable has no menu and is never asked about moves.
    canMoveAsked = 0;
    PromptSectionsView::State readOnly = state();
    readOnly.editableWorkspaceID.reset();
    stage.setState(snapshotOf(sections, true), readOnly);
    QVERIFY(!tile->moreButton());
    QCOMPARE(canMoveAsked, 0);
}

// Tiles expose role Button, their copy feedback or selection as Value, a Name built from title,
// shortcut and pinned state, and a press action that copies.
void PromptSectionsViewTest::accessibilityOfTiles() {
    PromptSectionsView stage;
    PromptSectionsView::State copied = state();
    copied.copyFeedback = PromptCopyFeedback{PromptCopyFeedback::Kind::copied, QStringLiteral("p0")};
    copied.selectedPromptID = QStringLiteral("p1");
    QList<PromptItem> items = numbered(3);
    items[0].isPinned = true;
    int copies = 0;
    PromptSectionsView::Callbacks callbacks;
    callbacks.onCopy = [&](const PromptItem&) { ++copies; };
    stage.setCallbacks(callbacks);
    stage.setState(snapshotOf({makeSection(QStringLiteral("s"), QStringLiteral("S"), items)}), copied);

    QAccessibleInterface* tile = QAccessible::queryAccessibleInterface(stage.tile(QStringLiteral("p0")));
    QVERIFY(tile);
    QCOMPARE(tile->role(), QAccessible::Button);
    QCOMPARE(tile->text(QAccessible::Value), QStringLiteral("Copied"));
    QCOMPARE(tile->text(QAccessible::Name),
             QStringLiteral("Prompt 0, Shortcut %1, Pinned").arg(PromptTileShortcut().modifierDisplay() + "1"));
    // The bus reads no text values: the value leads the description, before the hint.
    QCOMPARE(tile->text(QAccessible::Description), QStringLiteral("Copied, Copies the prompt to the clipboard"));
    // The accessibility press action must reach onCopy just as a mouse click does.
    tile->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(copies, 1);

    QAccessibleInterface* selected = QAccessible::queryAccessibleInterface(stage.tile(QStringLiteral("p1")));
    QCOMPARE(selected->text(QAccessible::Value), QStringLiteral("Selected"));
    QVERIFY(selected->state().selected);
    // p2 has neither feedback nor selection, so its Value is empty and its Description holds only
    // the hint.
    QCOMPARE(QAccessible::queryAccessibleInterface(stage.tile(QStringLiteral("p2")))->text(QAccessible::Value),
             QString());
    QCOMPARE(QAccessible::queryAccessibleInterface(stage.tile(QStringLiteral("p2")))->text(QAccessible::Description),
             QStringLiteral("Copies the prompt to the clipboard"));
}

// Only the first section carries a layout picker, and its buttons report through
// onLayoutModeChange in the order they are clicked.
void PromptSectionsViewTest::layoutPickerOnFirstSectionOnly() {
    PromptSectionsView stage;
    QList<PromptPanelLayoutMode> changes;
    PromptSectionsView::Callbacks callbacks;
    callbacks.onLayoutModeChange = [&](PromptPanelLayoutMode mode) { changes << mode; };
    stage.setCallbacks(callbacks);
    stage.setState(snapshotOf({makeSection(QStringLiteral("a"), QStringLiteral("A"), numbered(1)),
                               makeSection(QStringLiteral("b"), QStringLiteral("B"), {})}),
                   state());
    PromptPanelLayoutPicker* picker = stage.sections()[0]->layoutPicker();
    QVERIFY(picker);
    QVERIFY(!stage.sections()[1]->layoutPicker());
    QCOMPARE(picker->button(PromptPanelLayoutMode::grid)->accessibleName(), QStringLiteral("Grid"));
    // The current layout's button still reports.
    picker->button(PromptPanelLayoutMode::grid)->click();
    picker->button(PromptPanelLayoutMode::list)->click();
    QCOMPARE(changes, (QList<PromptPanelLayoutMode>{PromptPanelLayoutMode::grid, PromptPanelLayoutMode::list}));
}

// The hover preview shows the prompt in State::previewPrompt above its tile, moves when that
// prompt changes, ignores a late dismissal for a prompt it no longer shows, and hides with its
// panel, reporting the prompt it was showing.
void PromptSectionsViewTest::previewFollowsThePromptAndIgnoresStaleDismissal() {
    QWidget panel;
    // The panel is the stage's parent and deletes it; hiding the panel is what closes the preview
    // at the end.
    auto* stage = new PromptSectionsView(&panel);
    QStringList dismissed;
    PromptSectionsView::Callbacks callbacks;
    callbacks.onPreviewDismissed = [&](const QString& id) { dismissed << id; };
    stage->setCallbacks(callbacks);
    const auto snapshot = snapshotOf({makeSection(QStringLiteral("s"), QStringLiteral("S"), numbered(6))});
    PromptSectionsView::State s = state();
    s.previewPrompt = snapshot.visiblePrompts[0];
    stage->setState(snapshot, s);
    panel.resize(stage->sizeHint());
    stage->resize(stage->sizeHint());
    // The panel sits at y 500, more than the card's 320 height plus its 8-pixel gap, so the popup
    // has room above the first row.
    panel.move(300, 500);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    stage->setState(snapshot, s);

    TilePreviewPopup* popup = stage->previewPopup();
    QVERIFY(popup->isVisible());
    QCOMPARE(popup->shownPromptID(), QStringLiteral("p0"));
    // These flags keep the popup from taking mouse input or keyboard focus away from the panel.
    QVERIFY(popup->windowFlags().testFlag(Qt::WindowTransparentForInput));
    QVERIFY(popup->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    QCOMPARE(popup->size(), QSize(420, 320));
    const QPoint first = popup->pos();
    // The popup's bottom lies above the top of the p0 tile in global coordinates.
    QVERIFY(popup->geometry().bottom() < stage->tile(QStringLiteral("p0"))->mapToGlobal(QPoint(0, 0)).y());

    // To a screen reader the window is a tool tip named by the prompt it shows.
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(popup);
    QVERIFY(window != nullptr);
    QCOMPARE(window->role(), QAccessible::ToolTip);
    QCOMPARE(window->text(QAccessible::Name), snapshot.visiblePrompts[0].title.toString());

    s.previewPrompt = snapshot.visiblePrompts[4]; // second row, middle column
    stage->setState(snapshot, s);
    QCOMPARE(popup->shownPromptID(), QStringLiteral("p4"));
    // The second-row tile gives a different anchor, so the popup moves.
    QVERIFY(popup->pos() != first);
    QCOMPARE(window->text(QAccessible::Name), snapshot.visiblePrompts[4].title.toString());

    stage->previewDismissed(QStringLiteral("p0")); // late, for the old tile
    // The stale dismissal is dropped: no callback fires, and p4 stays shown.
    QVERIFY(dismissed.isEmpty());
    QCOMPARE(popup->shownPromptID(), QStringLiteral("p4"));

    panel.hide(); // the preview goes with the panel and reports it
    QVERIFY(!popup->isVisible());
    QCOMPARE(dismissed, QStringList{QStringLiteral("p4")});
}

// Tests the pure placement function with a 420x320 card.
void PromptSectionsViewTest::previewPlacement() {
    const QSize card(420, 320);
    // The tile's centre x is (500 + 629) / 2 = 564, since QRect::right() is 629, so the card's
    // left edge is 564 - 210 = 354 and its top is 500 - 8 - 320 = 172. In the second case, above
    // would start at 100 - 8 - 320 = -228, so the card goes 8 below the tile, at 224.
    const QRect screen(0, 0, 1280, 800);
    // Above the tile, centred on it.
    QCOMPARE(TilePreviewPopup::placement(card, QRect(500, 500, 130, 116), screen),
             QRect(QPoint(564 - 210, 500 - 8 - 320), card));
    // No room above: below.
    QCOMPARE(TilePreviewPopup::placement(card, QRect(500, 100, 130, 116), screen).top(), 100 + 116 + 8);
    // Clamped at the screen's edges.
    const QRect left = TilePreviewPopup::placement(card, QRect(0, 500, 130, 116), screen);
    // A tile at the left edge would centre the card at a negative x, so the card is clamped to 0.
    QCOMPARE(left.left(), 0);
    const QRect right = TilePreviewPopup::placement(card, QRect(1200, 500, 80, 116), screen);
    // right() of a 1280-wide screen is 1279, so the card's right edge is pulled back onto the
    // screen's last column.
    QCOMPARE(right.right(), 1279);
    // Room neither above nor below: inside the screen all the same.
    const QRect small(0, 0, 800, 400);
    // On an 800x400 screen the card fits neither above (150 - 8 - 320 < 0) nor below (150 + 116 +
    // 8 + 320 = 594 > 400), yet it must still land inside the screen.
    QVERIFY(small.contains(TilePreviewPopup::placement(card, QRect(300, 150, 130, 116), small)));
}

// The full preview card takes a title that needs eliding and a 200-line body: the title takes two
// lines and elides, the body scrolls, stays selectable and keeps the exact text, and the copy
// button calls back and then shows Copied when told to.
void PromptSectionsViewTest::previewCardScrollsLongText() {
    FullPromptPreviewCard card;
    // The title repeats "Wide words " 30 times, far more than two lines can hold.
    PromptItem item = prompt(QStringLiteral("p"), QStringLiteral("Wide words ").repeated(30));
    QStringList lines;
    for (int i = 0; i < 200; ++i) {
        lines << QStringLiteral("Line %1 of a long prompt").arg(i);
    }
    // 200 newline-joined lines overflow the 320-high card, so the scroll bar's maximum becomes
    // positive.
    item.text = lines.join(QLatin1Char('\n'));
    card.setPrompt(item);
    int copies = 0;
    card.setOnCopy([&] { ++copies; });
    card.setShowsCopyAction(true);
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    QCOMPARE(card.size(), QSize(420, 320));
    QCOMPARE(card.titleBlock().lines().size(), 2);
    QVERIFY(card.titleBlock().isElided());
    QVERIFY(card.textView()->verticalScrollBar()->maximum() > 0);
    QCOMPARE(card.textView()->toPlainText(), item.text);
    QVERIFY(card.textView()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    QCOMPARE(card.copyButton()->text(), QStringLiteral("Copy"));
    QTest::mouseClick(card.copyButton(), Qt::LeftButton);
    QCOMPARE(copies, 1);
    // setCopied(true) switches the button label to Copied; the click above already counted the
    // copy.
    card.setCopied(true);
    QCOMPARE(card.copyButton()->text(), QStringLiteral("Copied"));
    saveShot(card, QStringLiteral("preview-card"));
}

// Two modes × two languages give four rows, and the data tag names each saved PNG.
void PromptSectionsViewTest::screenshots_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("language");
    QTest::newRow("grid-en") << int(PromptPanelLayoutMode::grid) << int(AppLanguage::english);
    QTest::newRow("list-en") << int(PromptPanelLayoutMode::list) << int(AppLanguage::english);
    QTest::newRow("grid-zh") << int(PromptPanelLayoutMode::grid) << int(AppLanguage::zhHans);
    QTest::newRow("list-zh") << int(PromptPanelLayoutMode::list) << int(AppLanguage::zhHans);
}

// Long, Chinese, pinned, selected, copied and failed tiles side by side.
void PromptSectionsViewTest::screenshots() {
    QFETCH(int, mode);
    QFETCH(int, language);
    QWidget panel;
    panel.setAutoFillBackground(true);
    QPalette palette = panel.palette();
    palette.setColor(QPalette::Window, QColor(18, 20, 30));
    panel.setPalette(palette);
    auto* stage = new PromptSectionsView(&panel);

    QList<PromptItem> first = {
        prompt(QStringLiteral("long"), QStringLiteral("Review the migration plan for the billing database before "
                                                      "Friday's release window opens")),
        prompt(QStringLiteral("zh"), QStringLiteral("解释失败的测试并给出最小的修复方案"), true),
        prompt(QStringLiteral("sel"), QStringLiteral("Summarise the diff")),
        prompt(QStringLiteral("copied"), QStringLiteral("Write release notes")),
        prompt(QStringLiteral("failed"), QStringLiteral("Draft a commit message")),
        prompt(QStringLiteral("plain"), QStringLiteral("Refactor")),
    };
    first[1].text =
        QStringLiteral("请阅读失败的测试输出，找出根本原因，然后给出最小的修复方案，并说明理由。不要修改公共接口。");
    // A prompt-specific shortcut with Control and Shift, so a custom shortcut appears on a tile.
    first[2].shortcut = PromptKeyboardShortcut{35, ModifierFlags::control | ModifierFlags::shift};
    // An empty body, so one tile shows a title with no text under it.
    first[5].text = PromptText();
    PromptItem pinnedReadOnly = prompt(QStringLiteral("ro"), QStringLiteral("Global: explain this error"), true);
    QList<PromptSection> sections = {
        makeSection(QStringLiteral("a"), QStringLiteral("Workspace prompts with a rather long section title"), first),
        makeSection(QStringLiteral("b"), QStringLiteral("全局提示词"), {pinnedReadOnly})};
    PanelRenderSnapshot snapshot = snapshotOf(sections);
    // Removing ro from the editable ids makes the global prompt read-only while it stays pinned.
    snapshot.editablePromptIDs.remove(QStringLiteral("ro"));

    PromptSectionsView::State s = state(AppLanguage(language));
    s.layoutMode = PromptPanelLayoutMode(mode);
    s.selectedPromptID = QStringLiteral("sel");
    s.copyFeedback = PromptCopyFeedback{PromptCopyFeedback::Kind::copied, QStringLiteral("copied")};
    stage->setState(snapshot, s);
    // The failed badge on a second, selected tile: feedback comes one at a time, so draw it apart.
    PromptTileView* failed = stage->tile(QStringLiteral("failed"));
    TilePresentation::Input failedInput;
    failedInput.prompt = failed->prompt();
    failedInput.isEditable = true;
    failedInput.feedback = PromptCopyFeedback::Kind::failed;
    failedInput.isSelected = true;
    failedInput.layoutMode = s.layoutMode;
    failedInput.language = s.language;
    // This setInput replaces what setState gave the tile; the layout mode and language are copied
    // from the state so it matches its neighbours.
    failed->setInput(failedInput);

    // The stage is moved 12 down inside a panel 24 taller than the stage, which leaves a 12-pixel
    // margin above and below.
    stage->move(0, 12);
    panel.resize(stage->sizeHint() + QSize(0, 24));
    stage->resize(stage->sizeHint());
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // After showing, the failed tile must still carry the input set directly, including its retry
    // button and selected mark.
    QVERIFY(failed->retryButton());
    QVERIFY(failed->presentation().showsSelectedBadge);
    // The file name carries the data tag, for example tiles-grid-en.png.
    saveShot(panel, QStringLiteral("tiles-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
}

// QTEST_MAIN creates the QApplication the widget tests need and runs every slot; the moc include
// compiles the meta-object code for the Q_OBJECT class defined in this file.
QTEST_MAIN(PromptSectionsViewTest)
#include "tst_promptsectionsview.moc"
