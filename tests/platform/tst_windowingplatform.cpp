/*
 * Checks WindowingPlatform::choose against a table of requested platform, Wayland presence and X
 * server presence, comparing the platform it forces and the refusal text it returns.
 */
#include "platform/WindowingPlatform.h"

#include <QTest>

class WindowingPlatformTest : public QObject {
    Q_OBJECT

private slots:
    // The windows run on X11 wherever an X server answers, Xwayland included; a platform the user
    // chose stands unless it is Wayland's; without an X server the app says why it cannot start.
    void choosesX11WhereverItCan_data() {
        // Each row gives the requested platform string, whether a Wayland session and an X server
        // are present, the platform expected to be forced, and a word the refusal must contain; an
        // empty expected platform means none is forced.
        QTest::addColumn<QByteArray>("requested");
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<bool>("x11");
        QTest::addColumn<QByteArray>("platform");
        QTest::addColumn<QString>("refusalMentions");

        QTest::newRow("X11 session") << QByteArray() << false << true << QByteArray("xcb") << QString();
        QTest::newRow("Wayland with Xwayland") << QByteArray() << true << true << QByteArray("xcb") << QString();
        // A Wayland request still yields xcb once an X server answers, whether Wayland is asked
        // for alone or first in a semicolon list.
        QTest::newRow("Wayland asked for, Xwayland there")
            << QByteArray("wayland") << true << true << QByteArray("xcb") << QString();
        QTest::newRow("a list naming Wayland first")
            << QByteArray("wayland-egl;xcb") << true << true << QByteArray("xcb") << QString();
        // A non-Wayland request that can run stands: nothing is forced and nothing refused, even
        // offscreen with no display at all.
        QTest::newRow("xcb asked for") << QByteArray("xcb") << false << true << QByteArray() << QString();
        QTest::newRow("offscreen asked for, no display")
            << QByteArray("offscreen") << false << false << QByteArray() << QString();
        // Refusals name Xwayland when Wayland is present or asked for, and no X11 display
        // otherwise; an explicit xcb request with no X server is refused as well.
        QTest::newRow("Wayland without Xwayland")
            << QByteArray() << true << false << QByteArray() << QStringLiteral("Xwayland");
        QTest::newRow("Wayland asked for, without Xwayland")
            << QByteArray("wayland") << false << false << QByteArray() << QStringLiteral("Xwayland");
        QTest::newRow("no display at all")
            << QByteArray() << false << false << QByteArray() << QStringLiteral("no X11 display");
        QTest::newRow("xcb asked for, no display")
            << QByteArray("xcb") << false << false << QByteArray() << QStringLiteral("no X11 display");
    }
    void choosesX11WhereverItCan() {
        QFETCH(QByteArray, requested);
        QFETCH(bool, wayland);
        QFETCH(bool, x11);
        QFETCH(QByteArray, platform);
        QFETCH(QString, refusalMentions);

        const WindowingPlatform::Choice choice = WindowingPlatform::choose({requested, wayland, x11});
        QCOMPARE(choice.platform, platform);
        // An empty column requires an empty refusal; otherwise only containment is checked, and
        // QVERIFY2 prints the whole refusal when it fails.
        if (refusalMentions.isEmpty()) {
            QCOMPARE(choice.refusal, QString());
        } else {
            QVERIFY2(choice.refusal.contains(refusalMentions), qPrintable(choice.refusal));
        }
    }
};

QTEST_GUILESS_MAIN(WindowingPlatformTest)
#include "tst_windowingplatform.moc"
