#include "platform/x11/X11ActiveWindowMonitor.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace {

// Runs xdotool and returns its output, trimmed.
QString xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

std::unique_ptr<QProcess> startXterm(const QString& title) {
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral("xterm"),
                   {QStringLiteral("-T"), title, QStringLiteral("-e"), QStringLiteral("sleep"), QStringLiteral("120")});
    return process;
}

// Sets the root window's _NET_ACTIVE_WINDOW as a window manager does: Xwayland's says None while a
// native Wayland window is in front.
void setActiveWindow(quint32 window) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const char name[] = "_NET_ACTIVE_WINDOW";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_WINDOW, 32, 1, &window);
    std::free(atom);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
}

// Where the X window manager of a Wayland compositor parks the keyboard focus while a native
// Wayland window is in front: a window of its own, no application's (no class). The focus stays
// there while the object lives.
struct ParkedFocus {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ParkedFocus() {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const xcb_window_t window = xcb_generate_id(connection);
        const quint32 overrideRedirect = 1;
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, -100, -100, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT,
                          &overrideRedirect);
        xcb_map_window(connection, window);
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    ~ParkedFocus() { xcb_disconnect(connection); }
};

// The id of a window that existed and is gone.
quint32 destroyedWindow() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_destroy_window(connection, window);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
    return window;
}

} // namespace

class ActiveWindowMonitorTest : public QObject {
    Q_OBJECT

private slots:
    void followsTheActiveWindowButNeverOurOwn() {
        auto monitor = X11ActiveWindowMonitor::connectToDisplay(qgetenv("DISPLAY"));
        QVERIFY(monitor);

        // Each step waits for its own activation, so that none is counted in the next step.
        QSignalSpy activations(monitor.get(), &X11ActiveWindowMonitor::activeApplicationChanged);
        auto first = startXterm(QStringLiteral("user@host: ~/projects/demo"));
        QTRY_COMPARE_WITH_TIMEOUT(monitor->frontmostWindow().has_value() &&
                                      monitor->frontmostWindow()->pid == first->processId(),
                                  true, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(activations.count(), 1, 5000);
        const X11WindowFacts facts = *monitor->frontmostWindow();
        QCOMPARE(facts.instance, QStringLiteral("xterm"));
        QCOMPARE(facts.windowClass, QStringLiteral("XTerm"));
        QCOMPARE(facts.title, QStringLiteral("user@host: ~/projects/demo"));
        QCOMPARE(facts.executableName, QStringLiteral("xterm"));
        QVERIFY(!facts.sandboxAppId);

        activations.clear();
        auto second = startXterm(QStringLiteral("second"));
        QTRY_COMPARE_WITH_TIMEOUT(monitor->frontmostWindow()->title, QStringLiteral("second"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(activations.count(), 1, 5000);

        // A window of this process takes focus: nothing changes for the detector.
        activations.clear();
        QWindow own;
        own.setTitle(QStringLiteral("own panel"));
        own.resize(200, 100);
        own.show();
        QVERIFY(QTest::qWaitForWindowExposed(&own));
        xdotool({QStringLiteral("windowactivate"), QString::number(own.winId())});
        QTRY_COMPARE_WITH_TIMEOUT(xdotool({QStringLiteral("getactivewindow")}), QString::number(own.winId()), 5000);
        QTest::qWait(300);
        QCOMPARE(activations.count(), 0);
        QCOMPARE(monitor->frontmostWindow()->title, QStringLiteral("second"));

        // Back to the first terminal: another application, so one activation.
        const QString firstWindow =
            xdotool({QStringLiteral("search"), QStringLiteral("--pid"), QString::number(first->processId())})
                .split(QLatin1Char('\n'))
                .value(0);
        QVERIFY(!firstWindow.isEmpty());
        xdotool({QStringLiteral("windowactivate"), firstWindow});
        QTRY_COMPARE_WITH_TIMEOUT(activations.count(), 1, 5000);
        QCOMPARE(monitor->frontmostWindow()->title, QStringLiteral("user@host: ~/projects/demo"));

        // The change arrives while the monitor waits for a reply of its own (the detector reads
        // the window at any time): it must still be reported.
        activations.clear();
        const QString secondWindow =
            xdotool({QStringLiteral("search"), QStringLiteral("--pid"), QString::number(second->processId())})
                .split(QLatin1Char('\n'))
                .value(0);
        QVERIFY(!secondWindow.isEmpty());
        xdotool({QStringLiteral("windowactivate"), secondWindow});
        QElapsedTimer reading;
        reading.start();
        while (monitor->frontmostWindow()->title != QStringLiteral("second") && reading.elapsed() < 5000) {
        }
        QTRY_COMPARE_WITH_TIMEOUT(activations.count(), 1, 5000);

        // The window's title changes while it stays active (the shell moved to another folder):
        // that is told at once, with no read asked for, and is no activation.
        activations.clear();
        QSignalSpy retitles(monitor.get(), &X11ActiveWindowMonitor::frontWindowTitleChanged);
        xdotool({QStringLiteral("set_window"), QStringLiteral("--name"), QStringLiteral("user@host: ~/elsewhere"),
                 secondWindow});
        QTRY_COMPARE_WITH_TIMEOUT(retitles.count(), 1, 5000);
        QCOMPARE(monitor->frontmostWindow()->title, QStringLiteral("user@host: ~/elsewhere"));
        QCOMPARE(monitor->frontmostWindow()->pid, second->processId());
        QCOMPARE(activations.count(), 0);

        // The same title set again, another property of the window, a new title of a window that
        // is not in front: nothing to tell.
        xdotool({QStringLiteral("set_window"), QStringLiteral("--name"), QStringLiteral("user@host: ~/elsewhere"),
                 secondWindow});
        xdotool({QStringLiteral("set_window"), QStringLiteral("--role"), QStringLiteral("shell"), secondWindow});
        xdotool({QStringLiteral("set_window"), QStringLiteral("--name"), QStringLiteral("user@host: ~/behind"),
                 firstWindow});
        QTest::qWait(300);
        QCOMPARE(retitles.count(), 1);
        QCOMPARE(activations.count(), 0);

        // While a window of ours is active, the window the user came from is still the one whose
        // title counts.
        QWindow ownAgain;
        ownAgain.resize(200, 100);
        ownAgain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ownAgain));
        xdotool({QStringLiteral("windowactivate"), QString::number(ownAgain.winId())});
        QTRY_COMPARE_WITH_TIMEOUT(xdotool({QStringLiteral("getactivewindow")}), QString::number(ownAgain.winId()),
                                  5000);
        xdotool({QStringLiteral("set_window"), QStringLiteral("--name"), QStringLiteral("user@host: ~/third"),
                 secondWindow});
        QTRY_COMPARE_WITH_TIMEOUT(retitles.count(), 2, 5000);
        QCOMPARE(monitor->frontmostWindow()->title, QStringLiteral("user@host: ~/third"));
        QCOMPARE(activations.count(), 0);

        first->kill();
        second->kill();
        first->waitForFinished();
        second->waitForFinished();
    }

    // No window the monitor can read is in front (none, as Xwayland says of a native Wayland window,
    // or one already gone): that is what it reports, never the window the user left. A window of
    // ours taking focus then brings nothing older back.
    void anActiveWindowItCannotReadIsNoWindow_data() {
        QTest::addColumn<bool>("gone");
        QTest::newRow("none under Xwayland") << false;
        QTest::newRow("gone") << true;
    }
    void anActiveWindowItCannotReadIsNoWindow() {
        QFETCH(bool, gone);
        // The monitor tells Xwayland from the session's Wayland display (as before Xwayland 23.1).
        if (!gone) {
            qputenv("WAYLAND_DISPLAY", "wayland-test");
        }
        const auto restore = qScopeGuard([] { qunsetenv("WAYLAND_DISPLAY"); });
        auto monitor = X11ActiveWindowMonitor::connectToDisplay(qgetenv("DISPLAY"));
        QVERIFY(monitor);
        QSignalSpy activations(monitor.get(), &X11ActiveWindowMonitor::activeApplicationChanged);
        auto terminal = startXterm(QStringLiteral("user@host: ~/projects/left"));
        QTRY_COMPARE_WITH_TIMEOUT(monitor->frontmostWindow().has_value() &&
                                      monitor->frontmostWindow()->pid == terminal->processId(),
                                  true, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(activations.count(), 1, 5000);

        activations.clear();
        std::optional<ParkedFocus> parked;
        if (!gone) {
            parked.emplace();
        }
        setActiveWindow(gone ? destroyedWindow() : 0);
        QTRY_VERIFY_WITH_TIMEOUT(!monitor->frontmostWindow().has_value(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(activations.count(), 1, 5000);

        QWindow own;
        own.setTitle(QStringLiteral("own panel"));
        own.resize(200, 100);
        own.show();
        QVERIFY(QTest::qWaitForWindowExposed(&own));
        setActiveWindow(quint32(own.winId()));
        QTRY_COMPARE_WITH_TIMEOUT(xdotool({QStringLiteral("getactivewindow")}), QString::number(own.winId()), 5000);
        QTest::qWait(300);
        QVERIFY(!monitor->frontmostWindow().has_value());

        terminal->kill();
        terminal->waitForFinished();
    }

    // On X11 the keys pass from one window to another through none for a moment, and from one of
    // our windows to another (a dialog of ours closing) also through the window just gone: the
    // user's window still stands.
    void noneBetweenTwoOfOursKeepsTheUsersWindow_data() {
        QTest::addColumn<bool>("gone");
        QTest::newRow("none") << false;
        QTest::newRow("gone") << true;
    }
    void noneBetweenTwoOfOursKeepsTheUsersWindow() {
        QFETCH(bool, gone);
        auto monitor = X11ActiveWindowMonitor::connectToDisplay(qgetenv("DISPLAY"));
        QVERIFY(monitor);
        auto terminal = startXterm(QStringLiteral("user@host: ~/projects/kept"));
        QTRY_COMPARE_WITH_TIMEOUT(monitor->frontmostWindow().has_value() &&
                                      monitor->frontmostWindow()->pid == terminal->processId(),
                                  true, 10000);
        QWindow own;
        own.resize(200, 100);
        own.show();
        QVERIFY(QTest::qWaitForWindowExposed(&own));
        setActiveWindow(quint32(own.winId()));
        QTRY_COMPARE_WITH_TIMEOUT(xdotool({QStringLiteral("getactivewindow")}), QString::number(own.winId()), 5000);
        QCOMPARE(monitor->frontmostWindow()->title, QStringLiteral("user@host: ~/projects/kept"));

        setActiveWindow(gone ? destroyedWindow() : 0);
        QTest::qWait(200);
        QVERIFY(monitor->frontmostWindow().has_value());
        QCOMPARE(monitor->frontmostWindow()->title, QStringLiteral("user@host: ~/projects/kept"));
        setActiveWindow(quint32(own.winId()));
        QTest::qWait(200);
        QCOMPARE(monitor->frontmostWindow()->title, QStringLiteral("user@host: ~/projects/kept"));

        terminal->kill();
        terminal->waitForFinished();
    }

    // A window manager handing the focus to a window it has just mapped (our panel) says "none"
    // for a moment, while the keys are still with the terminal or already with our window. An
    // application window with the keyboard focus is no window X cannot see: the terminal stays
    // the user's, and nothing is told.
    void noneWhileAnApplicationWindowHasTheKeys_data() {
        QTest::addColumn<bool>("oursHasTheKeys");
        QTest::newRow("the terminal has them") << false;
        QTest::newRow("ours has them") << true;
    }
    void noneWhileAnApplicationWindowHasTheKeys() {
        QFETCH(bool, oursHasTheKeys);
        auto monitor = X11ActiveWindowMonitor::connectToDisplay(qgetenv("DISPLAY"));
        QVERIFY(monitor);
        QSignalSpy activations(monitor.get(), &X11ActiveWindowMonitor::activeApplicationChanged);
        auto terminal = startXterm(QStringLiteral("user@host: ~/projects/kept"));
        QTRY_COMPARE_WITH_TIMEOUT(monitor->frontmostWindow().has_value() &&
                                      monitor->frontmostWindow()->pid == terminal->processId(),
                                  true, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(activations.count(), 1, 5000);

        QWindow own;
        if (oursHasTheKeys) {
            own.resize(200, 100);
            own.show();
            QVERIFY(QTest::qWaitForWindowExposed(&own));
            xdotool({QStringLiteral("windowactivate"), QString::number(own.winId())});
            QTRY_COMPARE_WITH_TIMEOUT(xdotool({QStringLiteral("getactivewindow")}), QString::number(own.winId()), 5000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(monitor->frontmostWindow().has_value() &&
                                      monitor->frontmostWindow()->pid == terminal->processId(),
                                  true, 5000);

        activations.clear();
        setActiveWindow(0);
        QTest::qWait(300);
        QVERIFY(monitor->frontmostWindow().has_value());
        QCOMPARE(monitor->frontmostWindow()->pid, terminal->processId());
        QCOMPARE(activations.count(), 0);

        terminal->kill();
        terminal->waitForFinished();
    }

    void noDisplayMeansNoMonitor() {
        QVERIFY(!X11ActiveWindowMonitor::connectToDisplay(QByteArray()));
        QVERIFY(!X11ActiveWindowMonitor::connectToDisplay(QByteArray(":4242")));
    }
};

QTEST_MAIN(ActiveWindowMonitorTest)
#include "tst_activewindowmonitor.moc"
