#include "platform/wayland/SwayWindowPlacement.h"

#include "FakeSwayServer.h"
#include "platform/wayland/SwayEventStream.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

namespace {

// Where sway puts a window whose role is `role` once it has run the rules of `rules` on it, in
// their order, from where it centred the window: each rule's criterion is a regular expression
// on the role (sway's are PCRE too), its command a move.
std::optional<QPoint> placedBy(const QByteArray& rules, const QByteArray& role, const QPoint& centred) {
    static const QRegularExpression rule(QStringLiteral("^for_window \\[window_role=\"([^\"]*)\"\\] (.*)$"));
    static const QRegularExpression absolute(QStringLiteral(R"(^move absolute position (-?\d+) (-?\d+)$)"));
    static const QRegularExpression step(QStringLiteral(R"(^move (right|left|down|up) (\d+) px$)"));
    QPoint at = centred;
    for (const QByteArray& line : rules.split(';')) {
        const QRegularExpressionMatch parts = rule.match(QString::fromLatin1(line.trimmed()));
        if (!parts.hasMatch()) {
            return std::nullopt;
        }
        const QRegularExpression criterion(parts.captured(1));
        if (!criterion.isValid()) {
            return std::nullopt;
        }
        if (!criterion.match(QString::fromLatin1(role)).hasMatch()) {
            continue;
        }
        const QString command = parts.captured(2);
        if (const QRegularExpressionMatch to = absolute.match(command); to.hasMatch()) {
            at = QPoint(to.captured(1).toInt(), to.captured(2).toInt());
        } else if (const QRegularExpressionMatch by = step.match(command); by.hasMatch()) {
            const int amount = by.captured(2).toInt();
            const QString direction = by.captured(1);
            at += direction == QLatin1String("right")  ? QPoint(amount, 0)
                  : direction == QLatin1String("left") ? QPoint(-amount, 0)
                  : direction == QLatin1String("down") ? QPoint(0, amount)
                                                       : QPoint(0, -amount);
        } else {
            return std::nullopt;
        }
    }
    return at;
}

const QByteArray twoOutputs = R"([
    {"name": "1", "visible": true, "focused": true, "output": "HEADLESS-1",
     "rect": {"x": 0, "y": 23, "width": 1280, "height": 777}},
    {"name": "2", "visible": false, "focused": false, "output": "HEADLESS-1",
     "rect": {"x": 0, "y": 0, "width": 1280, "height": 800}},
    {"name": "3", "visible": true, "focused": false, "output": "HEADLESS-2",
     "rect": {"x": 1280, "y": 0, "width": 1920, "height": 1050}}
])";

} // namespace

class SwayWindowPlacementTest : public QObject {
    Q_OBJECT

private slots:
    // The fixed rules and a place's role bring a window to that place from wherever sway put it,
    // across the whole range of X11 coordinates, either side of the origin; another window's role
    // moves nothing.
    void theRulesPutAWindowWhereItsRoleSays_data() {
        QTest::addColumn<QPoint>("place");
        QTest::newRow("origin") << QPoint(0, 0);
        QTest::newRow("top centre below a bar") << QPoint(380, 29);
        QTest::newRow("under a tray icon") << QPoint(752, 38);
        QTest::newRow("one and powers of two") << QPoint(1, 16);
        QTest::newRow("an output left of the origin") << QPoint(-1920, 5);
        QTest::newRow("above it") << QPoint(3000, -1080);
        QTest::newRow("the edges of X11's range") << QPoint(32767, -32767);
    }
    void theRulesPutAWindowWhereItsRoleSays() {
        QFETCH(QPoint, place);
        const QByteArray rules = SwayWindowPlacement::placementRules();
        const QByteArray role = SwayWindowPlacement::roleFor(place);
        QVERIFY(role.startsWith(SwayWindowPlacement::rolePrefix));
        QCOMPARE(placedBy(rules, role, QPoint(380, 170)), std::optional<QPoint>(place));
        QCOMPARE(placedBy(rules, "dialog:r16:", QPoint(380, 170)), std::optional<QPoint>(QPoint(380, 170)));
    }

    // The rules go to sway when the placement is made, and again only when sway says it reloaded
    // its configuration (which drops them).
    void theRulesGoToSwayOnceAndAgainAfterEachReload() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("sway.sock"));
        FakeSwayServer sway(path);
        auto events = std::make_shared<SwayEventStream>(path);
        SwayWindowPlacement placement(path, events);
        const QString rules = QString::fromLatin1(SwayWindowPlacement::placementRules());
        QTRY_COMPARE(sway.commands(), QStringList{rules});
        QTRY_COMPARE(sway.subscriptions(), 1);

        for (int opening = 0; opening < 3; ++opening) {
            bool ready = false;
            placement.prepare([&ready] { ready = true; });
            QTRY_VERIFY(ready);
        }
        QCOMPARE(sway.commands(), QStringList{rules});

        sway.sendEvent(0, R"({"change": "focus"})");
        sway.sendEvent(0, R"({"change": "reload"})");
        // The tree comes after both events; the workspaces' answer after anything sent before it.
        QSignalSpy trees(events.get(), &SwayEventStream::treeArrived);
        events->requestTree();
        QVERIFY(trees.wait());
        bool ready = false;
        placement.prepare([&ready] { ready = true; });
        QTRY_VERIFY(ready);
        QCOMPARE(sway.commands(), (QStringList{rules, rules}));
        QCOMPARE(sway.workspacesRequests(), 4);
    }

    // Before an opening sway is asked for its workspaces; openings that come while an answer is
    // awaited wait for that one. A screen's usable area is its visible workspace's rect.
    void preparingLearnsTheWorkspaces() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("sway.sock"));
        FakeSwayServer sway(path);
        sway.setWorkspaces(twoOutputs);
        SwayWindowPlacement placement(path);
        QVERIFY(!placement.usableArea(QRect(0, 0, 1280, 800)));

        int ready = 0;
        placement.prepare([&ready] { ++ready; });
        placement.prepare([&ready] { ++ready; });
        QCOMPARE(ready, 0);
        QTRY_COMPARE(ready, 2);
        QCOMPARE(sway.workspacesRequests(), 1);
        QCOMPARE(placement.usableArea(QRect(0, 0, 1280, 800)), std::optional<QRect>(QRect(0, 23, 1280, 777)));
        QCOMPARE(placement.usableArea(QRect(1280, 0, 1920, 1080)), std::optional<QRect>(QRect(1280, 0, 1920, 1050)));
        QVERIFY(!placement.usableArea(QRect(-800, 0, 800, 600)));

        // An answer that is no list of workspaces leaves the areas as sway last gave them.
        sway.setWorkspaces("i3-ipc junk");
        placement.prepare([&ready] { ++ready; });
        QTRY_COMPARE(ready, 3);
        QCOMPARE(sway.workspacesRequests(), 2);
        QCOMPARE(placement.usableArea(QRect(0, 0, 1280, 800)), std::optional<QRect>(QRect(0, 23, 1280, 777)));
    }

    // A sway that cannot be reached holds no opening up.
    void withoutSwayAnOpeningGoesOnAtOnce() {
        QTemporaryDir folder;
        SwayWindowPlacement placement(folder.filePath(QStringLiteral("absent.sock")));
        bool ready = false;
        placement.prepare([&ready] { ready = true; });
        QVERIFY(ready);
        QVERIFY(!placement.usableArea(QRect(0, 0, 1280, 800)));
    }

    // A shown window gets its size and place in one command: sway would centre it again between two.
    // It hears whether sway did it: sway refuses a window it has not taken in yet.
    void aShownWindowIsResizedAndMovedInOneCommand() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("sway.sock"));
        FakeSwayServer sway(path);
        SwayWindowPlacement placement(path);
        bool ready = false;
        placement.prepare([&ready] { ready = true; });
        QTRY_VERIFY(ready);
        const qsizetype before = sway.commands().size();
        QWindow window;
        std::optional<bool> placed;
        QVERIFY(placement.placeShown(&window, QRect(380, 29, 520, 600), [&placed](bool done) { placed = done; }));
        const QString expected = QStringLiteral("[id=%1] resize set width 520 px height 600 px, move absolute "
                                                "position 380 29")
                                     .arg(window.winId());
        QTRY_COMPARE(sway.commands().value(before), expected);
        QTRY_COMPARE(placed, std::optional<bool>(true));

        sway.refuseCommandsContaining(QStringLiteral("resize"));
        placed.reset();
        QVERIFY(placement.placeShown(&window, QRect(380, 29, 520, 640), [&placed](bool done) { placed = done; }));
        QTRY_COMPARE(placed, std::optional<bool>(false));

        // A connection that sway ended: the window asks for itself at once.
        sway.dropConnections();
        QTRY_VERIFY(!placement.placeShown(&window, QRect(380, 29, 520, 600), [](bool) {}));
    }

    // Without sway nothing is asked.
    void withoutSwayAShownWindowPlacesItself() {
        QTemporaryDir folder;
        SwayWindowPlacement placement(folder.filePath(QStringLiteral("absent.sock")));
        QWindow window;
        QVERIFY(!placement.placeShown(&window, QRect(380, 29, 520, 600), [](bool) { QFAIL("answered"); }));
    }

    void readsTheVisibleWorkspaces_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<std::optional<QList<QRect>>>("areas");
        QTest::newRow("two outputs") << twoOutputs
                                     << std::optional<QList<QRect>>(
                                            QList<QRect>{QRect(0, 23, 1280, 777), QRect(1280, 0, 1920, 1050)});
        QTest::newRow("none visible") << QByteArray(R"([{"visible": false, "rect": {"x": 0, "y": 0, "width": 9,
            "height": 9}}])") << std::optional<QList<QRect>>(QList<QRect>());
        QTest::newRow("an empty rect") << QByteArray(R"([{"visible": true, "rect": {"x": 0, "y": 0, "width": 0,
            "height": 9}}])") << std::optional<QList<QRect>>(QList<QRect>());
        QTest::newRow("not a list") << QByteArray(R"({"success": true})") << std::optional<QList<QRect>>();
        QTest::newRow("not JSON") << QByteArray("i3-ipc") << std::optional<QList<QRect>>();
    }
    void readsTheVisibleWorkspaces() {
        QFETCH(QByteArray, answer);
        QFETCH(std::optional<QList<QRect>>, areas);
        QCOMPARE(SwayWindowPlacement::visibleWorkspaceAreas(answer), areas);
    }
};

QTEST_MAIN(SwayWindowPlacementTest)
#include "tst_swaywindowplacement.moc"
