#include "platform/wayland/SwayEventStream.h"
#include "platform/wayland/SwayFocusedWindowSource.h"

#include "FakeSwayServer.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(FocusedWindow)
Q_DECLARE_METATYPE(std::optional<FocusedWindow>)

namespace {

FocusedWindow window(const char* appId, const char* title, std::optional<qint64> pid) {
    return {QString::fromUtf8(appId), QString::fromUtf8(title), pid, QString()};
}

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A tree as sway 1.7 answers GET_TREE: outputs, workspaces, a split of two windows (foot and an
// Xwayland xterm) and a floating one; `focused` names the id of the focused node.
QByteArray tree(int focused) {
    return QStringLiteral(R"({"id":1,"type":"root","name":"root","focused":false,"nodes":[
 {"id":2147483647,"type":"output","name":"__i3","focused":false,"nodes":[]},
 {"id":3,"type":"output","name":"HEADLESS-1","focused":false,"nodes":[
  {"id":4,"type":"workspace","name":"1","focused":%1,"nodes":[
   {"id":5,"type":"con","name":null,"focused":false,"layout":"splith","nodes":[
    {"id":6,"type":"con","name":"user@host: ~/shop","app_id":"foot","pid":64,"shell":"xdg_shell",
     "focused":%2,"nodes":[],"floating_nodes":[]},
    {"id":7,"type":"con","name":"xterm","app_id":null,"pid":70,"shell":"xwayland",
     "window_properties":{"class":"XTerm","instance":"xterm","title":"xterm"},"focused":%3,"nodes":[]}]}],
   "floating_nodes":[
    {"id":8,"type":"floating_con","name":"Orris Hollows","app_id":null,"pid":99,"shell":"xwayland",
     "window_properties":{"class":"Orris Hollows","instance":"orris-hollows"},"focused":%4,"nodes":[]}]}]}]})")
        .arg(flag(focused == 4), flag(focused == 6), flag(focused == 7), flag(focused == 8))
        .toUtf8();
}

} // namespace

class SwayFocusedWindowSourceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<std::optional<FocusedWindow>>(); }

    // The focused node of GET_TREE replies, as a window.
    void focusedWindowOfTheTree_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<std::optional<FocusedWindow>>("expected");
        QTest::newRow("native foot") << tree(6) << std::optional(window("foot", "user@host: ~/shop", 64));
        QTest::newRow("Xwayland: the X11 class") << tree(7) << std::optional(window("XTerm", "xterm", 70));
        QTest::newRow("floating, ours too") << tree(8) << std::optional(window("Orris Hollows", "Orris Hollows", 99));
        QTest::newRow("an empty workspace") << tree(4) << std::optional<FocusedWindow>();
        QTest::newRow("nothing focused") << tree(0) << std::optional<FocusedWindow>();
        QTest::newRow("not JSON") << QByteArray("i3-ipc") << std::optional<FocusedWindow>();
        QTest::newRow("null title, instance without class")
            << QByteArray(R"({"type":"root","nodes":[{"type":"con","name":null,"focused":true,"pid":5,
                "shell":"xwayland","window_properties":{"instance":"only"}}]})")
            << std::optional(window("only", "", 5));
        QTest::newRow("a pid that is no number")
            << QByteArray(R"({"nodes":[{"type":"con","app_id":"foot","name":"t","pid":"64","focused":true,
                "shell":"xdg_shell"}]})")
            << std::optional(window("foot", "t", std::nullopt));
    }
    void focusedWindowOfTheTree() {
        QFETCH(QByteArray, reply);
        QFETCH(std::optional<FocusedWindow>, expected);
        const QJsonObject node = SwayFocusedWindowSource::focusedNode(QJsonDocument::fromJson(reply).object());
        QCOMPARE(SwayFocusedWindowSource::windowOf(node), expected);
    }

    // Over a stand-in sway: the tree at start, then focus, title and close events and workspace
    // switches; a title change of another window is not the focused one's; sway's end makes the
    // source unavailable.
    void followsSwayOverItsSocket() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("sway.sock"));
        FakeSwayServer sway(path);
        sway.setTree(tree(6));
        auto stream = std::make_shared<SwayEventStream>(path);
        SwayFocusedWindowSource source(stream);
        QSignalSpy changes(&source, &FocusedWindowSource::focusedWindowChanged);
        source.start();
        QTRY_COMPARE(source.state(), FocusedWindowSource::State::following);
        QCOMPARE(source.focusedWindow(), std::optional(window("foot", "user@host: ~/shop", 64)));
        QCOMPARE(sway.subscriptions(), 1);

        // cd in the terminal.
        sway.sendEvent(3, R"({"change":"title","container":{"id":6,"type":"con","app_id":"foot","pid":64,
            "name":"user@host: ~/code","shell":"xdg_shell"}})");
        QTRY_COMPARE(source.focusedWindow()->title, QStringLiteral("user@host: ~/code"));
        // Another window's title is not the one in front.
        sway.sendEvent(3, R"({"change":"title","container":{"id":7,"type":"con","pid":70,"name":"other",
            "shell":"xwayland","window_properties":{"class":"XTerm"}}})");
        // Focus moves to the xterm.
        sway.sendEvent(3, R"({"change":"focus","container":{"id":7,"type":"con","pid":70,"name":"xterm",
            "shell":"xwayland","window_properties":{"class":"XTerm"}}})");
        QTRY_COMPARE(source.focusedWindow(), std::optional(window("XTerm", "xterm", 70)));

        // A switch to an empty workspace: no window event, the tree says.
        sway.setTree(tree(4));
        sway.sendEvent(0, R"({"change":"focus","current":{"id":9,"type":"workspace","name":"2"}})");
        QTRY_COMPARE(source.focusedWindow(), std::optional<FocusedWindow>());

        // Back, then the focused window closes: the tree names what is in front after it.
        sway.setTree(tree(7));
        sway.sendEvent(0, R"({"change":"focus","current":{"id":4,"type":"workspace","name":"1"}})");
        QTRY_COMPARE(source.focusedWindow(), std::optional(window("XTerm", "xterm", 70)));
        sway.setTree(tree(6));
        sway.sendEvent(3, R"({"change":"close","container":{"id":7,"type":"con","pid":70,"name":"xterm",
            "shell":"xwayland","window_properties":{"class":"XTerm"}}})");
        QTRY_COMPARE(source.focusedWindow(), std::optional(window("foot", "user@host: ~/shop", 64)));

        QSignalSpy states(&source, &FocusedWindowSource::stateChanged);
        sway.dropConnections();
        QTRY_COMPARE(source.state(), FocusedWindowSource::State::unavailable);
    }

    void withoutSwayItIsUnavailable() {
        QTemporaryDir folder;
        SwayFocusedWindowSource source(std::make_shared<SwayEventStream>(folder.filePath(QStringLiteral("none"))));
        source.start();
        QCOMPARE(source.state(), FocusedWindowSource::State::unavailable);
    }
};

QTEST_GUILESS_MAIN(SwayFocusedWindowSourceTest)
#include "tst_swayfocusedwindowsource.moc"
