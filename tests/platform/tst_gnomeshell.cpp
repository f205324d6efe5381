/*
 * Tests the GNOME Shell integration: the pure conversions (payload to window, extension infos to
 * status, key code and modifiers to accelerator name), and the focused-window source and hot-key
 * backend, which both reach the shell through one shared GnomeShellExtension and its bridge. The
 * bridge tests run FakeGnomeShell on the private session bus from PrivateBusFixture, while the app
 * uses a fresh connection made in init(), because the bridge knows the app by its connection and
 * by the app's bus name. Since the source and backend hold the same extension through a
 * shared_ptr, a status the shell announces reaches both, and so does the loss or gain of the bus
 * name. Replies and signals arrive through the event loop, so most checks wait with QTRY_*;
 * hot-key registrations are checked through awaitRegistration or through the callbacks
 * registerHotKey takes.
 */
#include "platform/wayland/GnomeShellExtension.h"
#include "platform/wayland/GnomeShellFocusedWindowSource.h"
#include "platform/wayland/GnomeShellHotKeyBackend.h"

#include "model/KeyTable.h"

#include "AwaitRegistration.h"
#include "FakeGnomeShell.h"
#include "PrivateSessionBus.h"
#include "TestEnvironment.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using ExtensionStatus = GnomeShellExtension::Status;
using State = FocusedWindowSource::State;

// Needed to use std::optional<FocusedWindow> as a QTest data column and with QFETCH.
Q_DECLARE_METATYPE(std::optional<FocusedWindow>)

namespace {

// The payload the rows below expect to become appId "foot", entry "foot" and pid 4321; only the
// title varies between calls.
QVariantMap foot(const QString& title = QStringLiteral("user@host: ~/shop")) {
    return {{QStringLiteral("id"), qulonglong(7)},
            {QStringLiteral("title"), title},
            {QStringLiteral("wm-class"), QStringLiteral("foot")},
            {QStringLiteral("shell-app-id"), QStringLiteral("foot.desktop")},
            {QStringLiteral("pid"), qlonglong(4321)}};
}

// An extension info holding nothing but a state, the one key statusFromInfos is tested on.
QVariantMap info(double state) {
    return {{QStringLiteral("state"), state}};
}

// Fields in the order of FocusedWindow, so the expected rows below read like the payloads they
// stand beside.
FocusedWindow window(const QString& appId, const QString& title, std::optional<qint64> pid,
                     const QString& desktopEntryId) {
    return {appId, title, pid, desktopEntryId};
}

} // namespace

class GnomeShellTest : public QObject {
    Q_OBJECT

    PrivateBusFixture m_bus;
    // Holds an unconnected connection until init() replaces it.
    QDBusConnection m_app{QString()};

    // A shell with the extension for GNOME Shell 43 turned on and its bridge running.
    std::unique_ptr<FakeGnomeShell> runningShell(const QString& busAddress = QString()) {
        // An empty address means the fixture's bus; aRefusedNameIsAskedForAgain passes a bus of
        // its own.
        auto shell = std::make_unique<FakeGnomeShell>(busAddress.isEmpty() ? m_bus.address() : busAddress);
        // Legacy copy enabled and the newer copy out of date: the pair that statusFromInfos turns
        // into enabled in the "43: legacy on" row.
        shell->setExtensionState(GnomeShellExtension::legacyUuid, FakeGnomeShell::enabled, false);
        shell->setExtensionState(GnomeShellExtension::uuid, FakeGnomeShell::outOfDate, false);
        shell->setBridgeRunning(true);
        shell->setFocusedWindow(foot());
        return shell;
    }

private slots:
    // Every test needs the private bus; without it the run stops with the fixture's reason.
    void initTestCase() { QVERIFY2(m_bus.start(), qPrintable(m_bus.error())); }

    // Each test its own connection: the bridge knows the app by it.
    void init() {
        m_app = m_bus.connect();
        QVERIFY(m_app.isConnected());
    }

    // The fixture keeps each connection open to the end: the app's name goes with the app.
    void cleanup() {
        // The connection itself stays open, so without this the next test's app would find the
        // name taken, as in the nameTaken test.
        m_app.unregisterService(GnomeShellExtension::appBusName);
        PrivateSessionBus::disconnect(m_app);
    }

    void cleanupTestCase() { m_bus.stop(); }

    void windowFromPayload_data() {
        QTest::addColumn<QVariantMap>("payload");
        QTest::addColumn<std::optional<FocusedWindow>>("expected");
        // An empty map is the only payload that yields no window.
        QTest::newRow("no window has the focus") << QVariantMap() << std::optional<FocusedWindow>();
        QTest::newRow("native terminal") << foot()
                                         << std::optional(window(QStringLiteral("foot"),
                                                                 QStringLiteral("user@host: ~/shop"), 4321,
                                                                 QStringLiteral("foot")));
        // appId still comes from wm-class; the entry id is the app id without ".desktop".
        QTest::newRow("sandboxed app: its id is its entry's")
            << QVariantMap{{QStringLiteral("wm-class"), QStringLiteral("code")},
                           {QStringLiteral("title"), QStringLiteral("main.cpp - app - Visual Studio Code")},
                           {QStringLiteral("sandboxed-app-id"), QStringLiteral("com.visualstudio.code")},
                           {QStringLiteral("shell-app-id"), QStringLiteral("com.visualstudio.code.desktop")},
                           {QStringLiteral("pid"), qlonglong(2)}}
            << std::optional(window(QStringLiteral("code"), QStringLiteral("main.cpp - app - Visual Studio Code"), 2,
                                    QStringLiteral("com.visualstudio.code")));
        // A shell app id without ".desktop" gives an empty entry id.
        QTest::newRow("Xwayland window matched to no entry")
            << QVariantMap{{QStringLiteral("wm-class"), QStringLiteral("XTerm")},
                           {QStringLiteral("title"), QStringLiteral("user@host: ~")},
                           {QStringLiteral("shell-app-id"), QStringLiteral("window:12")},
                           {QStringLiteral("pid"), qlonglong(99)}}
            << std::optional(window(QStringLiteral("XTerm"), QStringLiteral("user@host: ~"), 99, QString()));
        // Any non-empty map is a window, here with every field empty and no pid.
        QTest::newRow("a window without facts is still a window")
            << QVariantMap{{QStringLiteral("id"), qulonglong(3)}}
            << std::optional(window(QString(), QString(), std::nullopt, QString()));
        // A pid given as text is not read, and ".desktop" alone leaves an empty entry id.
        QTest::newRow("pid unknown, zero, negative, too large or not a number")
            << QVariantMap{{QStringLiteral("wm-class"), QStringLiteral("a")},
                           {QStringLiteral("pid"), QStringLiteral("12")},
                           {QStringLiteral("shell-app-id"), QStringLiteral(".desktop")}}
            << std::optional(window(QStringLiteral("a"), QString(), std::nullopt, QString()));
        // Each of 0, -1 and 2^40 = 1099511627776 gives no pid.
        for (const qlonglong pid : {0LL, -1LL, 1LL << 40}) {
            QTest::addRow("pid %lld", pid) << QVariantMap{{QStringLiteral("pid"), pid}}
                                           << std::optional(window(QString(), QString(), std::nullopt, QString()));
        }
        // Texts of the wrong type come out empty rather than converted.
        QTest::newRow("texts of another type are not read")
            << QVariantMap{{QStringLiteral("wm-class"), 5},
                           {QStringLiteral("title"), QStringList{QStringLiteral("x")}},
                           {QStringLiteral("sandboxed-app-id"), true}}
            << std::optional(window(QString(), QString(), std::nullopt, QString()));
    }

    void windowFromPayload() {
        QFETCH(QVariantMap, payload);
        QFETCH(std::optional<FocusedWindow>, expected);
        const std::optional<FocusedWindow> actual = GnomeShellFocusedWindowSource::windowFromPayload(payload);
        // Field by field below, so a failure names the field that differs.
        QCOMPARE(actual.has_value(), expected.has_value());
        if (expected) {
            QCOMPARE(actual->appId, expected->appId);
            QCOMPARE(actual->title, expected->title);
            QCOMPARE(actual->pid, expected->pid);
            QCOMPARE(actual->desktopEntryId, expected->desktopEntryId);
        }
    }

    void statusFromInfos_data() {
        // The first info is the legacy copy's and the second the newer copy's, as the row names
        // show: state 4 on one copy leaves the status to the other, and 4 on both is unsupported.
        QTest::addColumn<QList<QVariantMap>>("infos");
        QTest::addColumn<ExtensionStatus>("expected");
        QTest::newRow("neither copy known") << QList<QVariantMap>{{}, {}} << ExtensionStatus::notLoaded;
        QTest::newRow("43: legacy on") << QList<QVariantMap>{info(1), info(4)} << ExtensionStatus::enabled;
        QTest::newRow("43: legacy off") << QList<QVariantMap>{info(2), info(4)} << ExtensionStatus::disabled;
        QTest::newRow("installed, never turned on") << QList<QVariantMap>{info(6), {}} << ExtensionStatus::disabled;
        QTest::newRow("45 and later: module on") << QList<QVariantMap>{info(4), info(1)} << ExtensionStatus::enabled;
        // A copy turning on counts as disabled until its state becomes 1.
        QTest::newRow("turning on") << QList<QVariantMap>{info(4), info(8)} << ExtensionStatus::disabled;
        QTest::newRow("failed") << QList<QVariantMap>{info(3), info(4)} << ExtensionStatus::failed;
        QTest::newRow("no copy fits this shell")
            << QList<QVariantMap>{info(4), info(4)} << ExtensionStatus::unsupported;
        // A state outside those the rows name counts as not loaded, like an empty info.
        QTest::newRow("uninstalled") << QList<QVariantMap>{info(99), {}} << ExtensionStatus::notLoaded;
        QTest::newRow("state not a number")
            << QList<QVariantMap>{{{QStringLiteral("state"), QStringLiteral("on")}}, {}} << ExtensionStatus::notLoaded;
    }

    void statusFromInfos() {
        QFETCH(QList<QVariantMap>, infos);
        QFETCH(ExtensionStatus, expected);
        QCOMPARE(GnomeShellExtension::statusFromInfos(infos), expected);
    }

    void acceleratorFor_data() {
        QTest::addColumn<quint32>("keyCode");
        QTest::addColumn<quint64>("modifiers");
        QTest::addColumn<QString>("expected");
        using namespace ModifierFlags;
        // Key code 35 with control and shift: <Super>, then <Shift>, then the key name p.
        QTest::newRow("the default: Super+Shift+P") << 35u << (control | shift) << QStringLiteral("<Super><Shift>p");
        QTest::newRow("all four") << 0u << (command | option | control | shift)
                                  << QStringLiteral("<Control><Alt><Super><Shift>a");
        QTest::newRow("digit") << 18u << command << QStringLiteral("<Control>1");
        QTest::newRow("punctuation") << 43u << option << QStringLiteral("<Alt>comma");
        QTest::newRow("space") << 49u << control << QStringLiteral("<Super>space");
        QTest::newRow("grave") << 50u << control << QStringLiteral("<Super>grave");
        QTest::newRow("function key") << 122u << option << QStringLiteral("<Alt>F1");
        QTest::newRow("F15") << 113u << command << QStringLiteral("<Control>F15");
        QTest::newRow("keypad digit") << 83u << command << QStringLiteral("<Control>KP_1");
        QTest::newRow("keypad enter") << 76u << command << QStringLiteral("<Control>KP_Enter");
        QTest::newRow("arrow") << 126u << (control | option) << QStringLiteral("<Alt><Super>Up");
        // Caps lock adds nothing to the name.
        QTest::newRow("caps lock is no modifier here") << 35u << (control | capsLock) << QStringLiteral("<Super>p");
        QTest::newRow("key outside the table") << 200u << control << QString();
    }

    void acceleratorFor() {
        QFETCH(quint32, keyCode);
        QFETCH(quint64, modifiers);
        QFETCH(QString, expected);
        const std::optional<QString> accelerator =
            GnomeShellHotKeyBackend::acceleratorFor(PromptKeyboardShortcut{keyCode, modifiers});
        // value_or folds the no-accelerator answer into an empty string, which the row for code
        // 200 expects.
        QCOMPARE(accelerator.value_or(QString()), expected);
    }

    // The bridge grabs the names of the keys of the table, and no other name: the two lists agree.
    void theBridgeTakesTheKeysOfTheTableAlone() {
        // Reads the bridge script from the source tree, the copy that is installed.
        QFile bridge(QStringLiteral(ORRIS_SOURCE_DIR "/resources/gnome-shell/bridge.js"));
        QVERIFY(bridge.open(QIODevice::ReadOnly));
        const QString source = QString::fromUtf8(bridge.readAll());
        // The list must begin a line and contain no "]"; the capture is the text between the
        // brackets.
        const QRegularExpressionMatch list =
            QRegularExpression(QStringLiteral("\\nconst KEY_NAMES = new Set\\(\\[([^\\]]*)\\]\\);")).match(source);
        QVERIFY2(list.hasMatch(), "bridge.js has no KEY_NAMES");
        QSet<QString> bridgeNames;
        QRegularExpressionMatchIterator names =
            QRegularExpression(QStringLiteral("'([^']*)'")).globalMatch(list.captured(1));
        while (names.hasNext()) {
            bridgeNames.insert(names.next().captured(1));
        }
        QSet<QString> tableNames;
        for (const KeyTableEntry& entry : KeyTable::entries()) {
            const std::optional<QString> accelerator =
                GnomeShellHotKeyBackend::acceleratorFor(PromptKeyboardShortcut{entry.keyCode, ModifierFlags::control});
            QVERIFY2(accelerator && accelerator->startsWith(QLatin1String("<Super>")),
                     qPrintable(QStringLiteral("key code %1 has no name").arg(entry.keyCode)));
            tableNames.insert(accelerator->mid(int(qstrlen("<Super>"))));
        }
        // Differences both ways, sorted so the failure message lists the names in a stable order.
        QStringList onlyInTable = (tableNames - bridgeNames).values();
        QStringList onlyInBridge = (bridgeNames - tableNames).values();
        onlyInTable.sort();
        onlyInBridge.sort();
        QVERIFY2(onlyInTable.isEmpty(), qPrintable(QStringLiteral("not in KEY_NAMES: ") + onlyInTable.join(u' ')));
        QVERIFY2(onlyInBridge.isEmpty(), qPrintable(QStringLiteral("no key of the table: ") + onlyInBridge.join(u' ')));
    }

    void followsFocusAndTitle() {
        const auto shell = runningShell();
        QVERIFY(shell->isRunning());
        auto extension = std::make_shared<GnomeShellExtension>(m_app);
        GnomeShellFocusedWindowSource source(extension);
        QSignalSpy changes(&source, &FocusedWindowSource::focusedWindowChanged);
        source.start();
        QTRY_COMPARE(source.state(), State::following);
        QCOMPARE(source.focusedWindow()->title, QStringLiteral("user@host: ~/shop"));
        QCOMPARE(source.focusedWindow()->pid, std::optional<qint64>(4321));
        QCOMPARE(source.missingPiece(), QString());
        // The source registered one watch with the bridge.
        QCOMPARE(shell->watcherCount(), 1);

        // A `cd` in the terminal: its title changes at once.
        changes.clear();
        shell->setFocusedWindow(foot(QStringLiteral("user@host: ~/garden")));
        QTRY_COMPARE(changes.size(), 1);
        QCOMPARE(source.focusedWindow()->title, QStringLiteral("user@host: ~/garden"));
        // Then no window has the focus.
        shell->setFocusedWindow({});
        // An empty payload gives no window, per windowFromPayload.
        QTRY_VERIFY(!source.focusedWindow());

        // Stopping takes the watch back, so the shell stops following the focus.
        source.stop();
        // The watch is taken back over the bus, hence the wait.
        QTRY_COMPARE(shell->watcherCount(), 0);
        QVERIFY(!source.focusedWindow());
    }

    void noticesTheExtensionTurnedOnAndOff() {
        FakeGnomeShell shell(m_bus.address());
        // Legacy copy disabled with the newer copy out of date: disabled, so the source cannot
        // follow.
        shell.setExtensionState(GnomeShellExtension::legacyUuid, FakeGnomeShell::disabled, false);
        shell.setExtensionState(GnomeShellExtension::uuid, FakeGnomeShell::outOfDate, false);
        shell.setFocusedWindow(foot());
        auto extension = std::make_shared<GnomeShellExtension>(m_app);
        GnomeShellFocusedWindowSource source(extension);
        QSignalSpy states(&source, &FocusedWindowSource::stateChanged);
        source.start();
        QTRY_COMPARE(source.state(), State::unavailable);
        QVERIFY(!source.focusedWindow());
        // The missing piece tells the user the command that turns the legacy copy on.
        QVERIFY2(source.missingPiece().contains(QStringLiteral("gnome-extensions enable ") +
                                                GnomeShellExtension::legacyUuid),
                 qPrintable(source.missingPiece()));

        // The user turns it on: the shell starts the bridge, then announces the new state.
        shell.setBridgeRunning(true);
        shell.setExtensionState(GnomeShellExtension::legacyUuid, FakeGnomeShell::enabled);
        QTRY_COMPARE(source.state(), State::following);
        // The focused window comes from the bridge once the source follows.
        QCOMPARE(source.focusedWindow()->appId, QStringLiteral("foot"));

        // And off: what the shell told last no longer holds.
        shell.setBridgeRunning(false);
        shell.setExtensionState(GnomeShellExtension::legacyUuid, FakeGnomeShell::disabled);
        // The window and the missing piece both follow the status, not the last bridge signal.
        QTRY_COMPARE(source.state(), State::unavailable);
        QVERIFY(!source.focusedWindow());
        QVERIFY(!source.missingPiece().isEmpty());

        // On again (the shell does this around its lock screen): watched again by the new bridge.
        shell.setBridgeRunning(true);
        shell.setExtensionState(GnomeShellExtension::legacyUuid, FakeGnomeShell::enabled);
        QTRY_COMPARE(source.state(), State::following);
        // The new bridge gets its own watch, which arrives after the state, hence a second wait.
        QTRY_COMPARE(shell.watcherCount(), 1);
    }

    void namesWhatIsMissing_data() {
        QTest::addColumn<double>("legacyState");
        QTest::addColumn<bool>("bridgeRunning");
        QTest::addColumn<QString>("expected");
        // -1 is no shell state: namesWhatIsMissing reads it as "set nothing".
        QTest::newRow("not installed or not loaded yet") << -1.0 << false << QStringLiteral("has not loaded");
        QTest::newRow("failed") << FakeGnomeShell::failed << false << QStringLiteral("failed");
        QTest::newRow("no copy for this shell")
            << FakeGnomeShell::outOfDate << false << QStringLiteral("does not support this version");
        // Turned on, but the bridge lacks the app's interface: the copy from before an update.
        QTest::newRow("older copy running") << FakeGnomeShell::enabled << false << QStringLiteral("older");
    }

    void namesWhatIsMissing() {
        QFETCH(double, legacyState);
        QFETCH(bool, bridgeRunning);
        QFETCH(QString, expected);
        FakeGnomeShell shell(m_bus.address());
        // Only a real state is set; with -1 the newer copy is forgotten too, so the shell knows
        // neither copy.
        if (legacyState >= 0) {
            shell.setExtensionState(GnomeShellExtension::legacyUuid, legacyState, false);
        }
        shell.setExtensionState(GnomeShellExtension::uuid, FakeGnomeShell::outOfDate, false);
        if (legacyState < 0) {
            shell.forgetExtension(GnomeShellExtension::uuid);
        }
        shell.setBridgeRunning(bridgeRunning);
        auto extension = std::make_shared<GnomeShellExtension>(m_app);
        GnomeShellFocusedWindowSource source(extension);
        source.start();
        QTRY_COMPARE(source.state(), State::unavailable);
        // The row's phrase must appear in the text the source gives.
        QVERIFY2(source.missingPiece().contains(expected), qPrintable(source.missingPiece()));

        // Whatever it was, a new start of the extension with the app's bridge mends it.
        shell.setBridgeRunning(true);
        // Enabling with the bridge running works for every row, including the failed and older
        // cases.
        shell.setExtensionState(GnomeShellExtension::legacyUuid, FakeGnomeShell::enabled);
        QTRY_COMPARE(source.state(), State::following);
        QCOMPARE(source.missingPiece(), QString());
    }

    void withoutTheShellNothingIsMissingThatTheUserCouldAdd() {
        // No FakeGnomeShell runs on the bus here.
        auto extension = std::make_shared<GnomeShellExtension>(m_app);
        GnomeShellFocusedWindowSource source(extension);
        source.start();
        QTRY_COMPARE(source.state(), State::unavailable);
        QCOMPARE(extension->status(), ExtensionStatus::noShell);
        // Nothing is missing that the user could add, so the text is empty.
        QCOMPARE(source.missingPiece(), QString());
        // The shell comes (GNOME Shell on X11 restarts this way).
        const auto shell = runningShell();
        // The source notices the shell appearing and starts following without another start().
        QTRY_COMPARE(source.state(), State::following);
        QCOMPARE(source.focusedWindow()->appId, QStringLiteral("foot"));
    }

    void believesOnlyTheShell() {
        const auto shell = runningShell();
        auto extension = std::make_shared<GnomeShellExtension>(m_app);
        GnomeShellFocusedWindowSource source(extension);
        source.start();
        QTRY_COMPARE(source.state(), State::following);
        QStringList seen;
        // Connected only after the source follows, so each entry is a change made after this
        // point.
        connect(&source, &FocusedWindowSource::focusedWindowChanged, this,
                [&] { seen << (source.focusedWindow() ? source.focusedWindow()->appId : QStringLiteral("none")); });
        GnomeShellHotKeyBackend backend(extension);
        int presses = 0;
        backend.installEventHandler([&presses](const EventHotKeyID&) { ++presses; });
        std::optional<HotKeyRef> ref;
        // A registration, so that a forged press would have a handler and a grab it could match.
        QCOMPARE(awaitRegistration(backend, PromptKeyboardShortcut::defaultTogglePanel(), {1, 1}, &ref), 0);

        // Another client sends the bridge's signals to the app, and the extension's state.
        QDBusConnection stranger = m_bus.connect();
        // Signals aimed at the app's unique name, with the bridge's path and interface, yet from a
        // connection that is not the shell's.
        QDBusMessage focus = QDBusMessage::createTargetedSignal(m_app.baseService(), GnomeShellExtension::bridgePath,
                                                                GnomeShellExtension::bridgeInterface,
                                                                QStringLiteral("FocusedWindowChanged"));
        focus << QVariant::fromValue(QVariantMap{{QStringLiteral("wm-class"), QStringLiteral("forged")}});
        QDBusMessage press = QDBusMessage::createTargetedSignal(m_app.baseService(), GnomeShellExtension::bridgePath,
                                                                GnomeShellExtension::bridgeInterface,
                                                                QStringLiteral("AcceleratorActivated"));
        // Two numbers, as a press from the bridge would carry.
        press << quint32(101) << quint32(1);
        QDBusMessage state =
            QDBusMessage::createSignal(QStringLiteral("/org/gnome/Shell"), QStringLiteral("org.gnome.Shell.Extensions"),
                                       QStringLiteral("ExtensionStateChanged"));
        // State 2 for the legacy copy, which per statusFromInfos would mean disabled if it were
        // believed.
        state << GnomeShellExtension::legacyUuid << QVariant::fromValue(info(2));
        for (const QDBusMessage& message : {focus, press, state}) {
            QVERIFY(stranger.send(message));
        }
        // The shell's own signal after them arrives, and by then theirs would have too.
        shell->setFocusedWindow(foot(QStringLiteral("after")));
        QTRY_COMPARE(source.focusedWindow()->title, QStringLiteral("after"));
        // One entry only, the shell's own change; a believed forgery would have added "forged"
        // before it.
        QCOMPARE(seen, QStringList{QStringLiteral("foot")});
        QCOMPARE(source.state(), State::following);
        QCOMPARE(extension->status(), ExtensionStatus::enabled);
        // The forged press reaches no handler.
        QCOMPARE(presses, 0);
        PrivateSessionBus::disconnect(stranger);
    }

    // The bridge answers the owner of the app's name alone. The app holds it from its start, and
    // no one takes it over; a program that holds it first is named, and the app takes the name,
    // and the bridge, once that program lets it go.
    void theBridgeIsTheAppsWhileItHoldsItsName() {
        const auto shell = runningShell();
        // Takes the app's name before the app can.
        QDBusConnection squatter = m_bus.connect();
        QVERIFY(squatter.registerService(GnomeShellExtension::appBusName));
        auto extension = std::make_shared<GnomeShellExtension>(m_app);
        GnomeShellFocusedWindowSource source(extension);
        GnomeShellHotKeyBackend backend(extension);
        int availabilityChanges = 0;
        backend.setAvailabilityObserver([&availabilityChanges] { ++availabilityChanges; });
        source.start();
        // Another owner of the name is a status of its own, nameTaken, which both the source and
        // the backend see.
        QTRY_COMPARE(extension->status(), ExtensionStatus::nameTaken);
        QTRY_COMPARE(source.state(), State::unavailable);
        QVERIFY(!source.focusedWindow());
        QVERIFY2(source.missingPiece().contains(GnomeShellExtension::appBusName), qPrintable(source.missingPiece()));
        QVERIFY(!backend.isAvailable());
        // The app sends no watch while it lacks the name.
        QCOMPARE(shell->watcherCount(), 0);

        // Once released, the name passes to the app, and with it the watch and the backend.
        QVERIFY(squatter.unregisterService(GnomeShellExtension::appBusName));
        QTRY_COMPARE(source.state(), State::following);
        QCOMPARE(source.focusedWindow()->appId, QStringLiteral("foot"));
        QCOMPARE(shell->watcherCount(), 1);
        // The backend tells its owner that it can be used again.
        QTRY_VERIFY(availabilityChanges > 0);
        QVERIFY(backend.isAvailable());
        std::optional<HotKeyRef> ref;
        QCOMPARE(awaitRegistration(backend, PromptKeyboardShortcut::defaultTogglePanel(), {1, 1}, &ref), 0);

        // Now the app's: another program can neither replace it nor be served.
        QDBusConnection stranger = m_bus.connect();
        QDBusMessage takeOver = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("RequestName"));
        // Replace the owner, else fail at once.
        takeOver << GnomeShellExtension::appBusName << uint(2 | 4);
        const QDBusMessage answer = stranger.call(takeOver);
        // The call itself succeeds; the answer carries the result.
        QCOMPARE(answer.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(answer.arguments().value(0).toUInt(), 3u); // EXISTS
        // The owner is still the app's unique name.
        QCOMPARE(stranger.interface()->serviceOwner(GnomeShellExtension::appBusName).value(), m_app.baseService());
        PrivateSessionBus::disconnect(stranger);
        PrivateSessionBus::disconnect(squatter);
        // After both other connections have gone, the app's grab is the only one.
        QCOMPARE(shell->grabbedAccelerators(), QStringList{QStringLiteral("<Super><Shift>p")});
    }

    // A bus that refuses the app its name (by its policy here): nothing says that another program
    // holds it, so the status stays the shell's, and the bridge's refusals are no failures: the
    // key goes to the next way meanwhile. The app asks again at the next change the shell
    // announces, and once it holds the name, it watches and grabs through the bridge.
    void aRefusedNameIsAskedForAgain() {
        // Bus policy that lets no connection own the app's name.
        const QString denied = QStringLiteral("<policy context=\"default\"><deny own=\"%1\"/></policy>")
                                   .arg(GnomeShellExtension::appBusName);
        PrivateSessionBus bus(denied);
        // An empty address means the bus did not start.
        QVERIFY2(!bus.address().isEmpty(), qPrintable(bus.error()));
        const QDBusConnection app = bus.connect();
        const auto shell = runningShell(bus.address());
        // Collects log messages for the checks below.
        LogCapture log;
        auto extension = std::make_shared<GnomeShellExtension>(app);
        GnomeShellFocusedWindowSource source(extension);
        GnomeShellHotKeyBackend backend(extension);
        int availabilityChanges = 0;
        backend.setAvailabilityObserver([&availabilityChanges] { ++availabilityChanges; });
        source.start();
        // The refusal names no other owner, so the status stays what the shell says rather than
        // nameTaken.
        QTRY_COMPARE(extension->status(), ExtensionStatus::enabled);
        QVERIFY2(
            log.contains(QStringLiteral("Request for ") + GnomeShellExtension::appBusName + QStringLiteral(" failed")),
            qPrintable(log.joined()));
        std::optional<HotKeyRef> ref;
        QCOMPARE(awaitRegistration(backend, PromptKeyboardShortcut::defaultTogglePanel(), {1, 1}, &ref),
                 HotKeyBackend::unavailableStatus);
        // The bridge answered the watch before the grab.
        QCoreApplication::processEvents();
        QCOMPARE(shell->calls(QStringLiteral("WatchFocus")), 1);
        // The source keeps waiting to connect rather than turning unavailable.
        QCOMPARE(source.state(), State::connecting);
        QCOMPARE(extension->status(), ExtensionStatus::enabled);
        // Neither refusal is logged as a failure.
        for (const QString& failure : {QStringLiteral("Watch focus in GNOME Shell failed"),
                                       QStringLiteral("Grab hot key in GNOME Shell failed")}) {
            QVERIFY2(!log.contains(failure), qPrintable(log.joined()));
        }

        // Allowed now; the shell announces the other copy's state, which changes nothing else.
        QVERIFY(bus.setPolicy(QString()));
        availabilityChanges = 0;
        // Any announced change makes the app ask for the name again; the newer copy stays out of
        // date, so the status stays enabled.
        shell->setExtensionState(GnomeShellExtension::uuid, FakeGnomeShell::outOfDate);
        QTRY_COMPARE(source.state(), State::following);
        QCOMPARE(source.focusedWindow()->appId, QStringLiteral("foot"));
        // Taking the name makes the backend tell its owner it is available.
        QTRY_VERIFY(availabilityChanges > 0);
        QCOMPARE(awaitRegistration(backend, PromptKeyboardShortcut::defaultTogglePanel(), {1, 1}, &ref), 0);
        QCOMPARE(shell->grabbedAccelerators(), QStringList{QStringLiteral("<Super><Shift>p")});
        PrivateSessionBus::disconnect(app);
    }

    // Key 0 with control names <Super>a, which setTaken marks; key 8 with command is expected to
    // be the reserved <Control>c.
    void hotKeyGrabsAndPresses() {
        const auto shell = runningShell();
        shell->setTaken({QStringLiteral("<Super>a")});
        auto extension = std::make_shared<GnomeShellExtension>(m_app);
        GnomeShellHotKeyBackend backend(extension);
        QVERIFY(backend.isAvailable());
        QList<EventHotKeyID> presses;
        // 0 means the handler was installed.
        QCOMPARE(backend.installEventHandler([&presses](const EventHotKeyID& id) { presses << id; }), 0);

        std::optional<HotKeyRef> ref;
        const EventHotKeyID id{0x4F485257, 3};
        // The same id must come back to the handler on a press.
        QCOMPARE(awaitRegistration(backend, PromptKeyboardShortcut::defaultTogglePanel(), id, &ref), 0);
        QVERIFY(ref);
        QCOMPARE(shell->grabbedAccelerators(), QStringList{QStringLiteral("<Super><Shift>p")});
        // press() reports whether a grab matched the accelerator.
        QVERIFY(shell->press(QStringLiteral("<Super><Shift>p")));
        QTRY_COMPARE(presses.size(), 1);
        QCOMPARE(presses.first(), id);

        // Held by the shell itself, or refused by the bridge (Control+C is every window's copy):
        // taken, and nothing is left registered.
        shell->setReserved({QStringLiteral("<Control>c")});
        std::optional<HotKeyRef> takenRef;
        // Taken by another program: takenStatus, and no reference is given.
        QCOMPARE(awaitRegistration(backend, {0, ModifierFlags::control}, {0x4F485257, 4}, &takenRef),
                 HotKeyBackend::takenStatus);
        QVERIFY(!takenRef);
        // Reserved by the shell: also takenStatus.
        QCOMPARE(awaitRegistration(backend, {8, ModifierFlags::command}, {0x4F485257, 4}, &takenRef),
                 HotKeyBackend::takenStatus);
        QVERIFY(!takenRef);
        // A key the shell cannot name.
        QCOMPARE(awaitRegistration(backend, {200, ModifierFlags::control}, {0x4F485257, 5}, &takenRef),
                 HotKeyBackend::unknownKeyStatus);

        // The grab is released over the bus, hence the wait that follows.
        QCOMPARE(backend.unregisterHotKey(*ref), 0);
        QTRY_VERIFY(shell->grabbedAccelerators().isEmpty());
        // A reference already unregistered is unknown.
        QCOMPARE(backend.unregisterHotKey(*ref), HotKeyBackend::unknownReferenceStatus);
    }

    // A shell too busy to answer in time: "unavailable", the grab it makes late is taken back, and
    // the owner is asked once to register again, which works once the shell answers in time.
    void aSlowShellKeepsNoGrabOfTheApps() {
        const auto shell = runningShell();
        auto extension = std::make_shared<GnomeShellExtension>(m_app);
        GnomeShellHotKeyBackend backend(extension);
        // Only the slow grab asks the owner below, not the status the shell tells first.
        QTRY_COMPARE(extension->status(), ExtensionStatus::enabled);
        QVERIFY(backend.isAvailable());
        QCoreApplication::processEvents();
        int asked = 0;
        backend.setAvailabilityObserver([&asked] { ++asked; });
        // 300 ms past the backend's timeout, so each answer comes too late.
        shell->setGrabDelay(GnomeShellHotKeyBackend::grabTimeoutMs + 300);
        std::optional<HotKeyRef> ref;
        const EventHotKeyID id{0x4F485257, 2};
        QCOMPARE(awaitRegistration(backend, PromptKeyboardShortcut::defaultTogglePanel(), id, &ref),
                 HotKeyBackend::unavailableStatus);
        QVERIFY(!ref);
        // The owner is asked once the grab fails, so that it may register again.
        QTRY_COMPARE(asked, 1);
        QTRY_VERIFY(shell->grabbedAccelerators().isEmpty());

        // Slow once more: the late grab is taken back again, but the owner is not asked again.
        QCOMPARE(awaitRegistration(backend, PromptKeyboardShortcut::defaultTogglePanel(), id, &ref),
                 HotKeyBackend::unavailableStatus);
        // First wait for the late grab to land, then for its release; checking only for no grab
        // could pass before it lands.
        QTRY_VERIFY(!shell->grabbedAccelerators().isEmpty());
        QTRY_VERIFY(shell->grabbedAccelerators().isEmpty());
        QCoreApplication::processEvents();
        // processEvents first, so that a second notice would already have been counted.
        QCOMPARE(asked, 1);

        shell->setGrabDelay(0);
        // Answered in time, the same registration succeeds.
        QCOMPARE(awaitRegistration(backend, PromptKeyboardShortcut::defaultTogglePanel(), id, &ref), 0);
        QCOMPARE(shell->grabbedAccelerators(), QStringList{QStringLiteral("<Super><Shift>p")});
    }

    // A shell slow to answer, within grabTimeoutMs: the registration returns at once and is
    // answered once the shell has, a refusal as much as a grab. One still under way when the
    // backend goes is never answered, and the grab the shell makes for it is taken back.
    void aLateShellIsNotWaitedFor() {
        const auto shell = runningShell();
        shell->setReserved({QStringLiteral("<Control>c")});
        auto extension = std::make_shared<GnomeShellExtension>(m_app);
        auto backend = std::make_unique<GnomeShellHotKeyBackend>(extension);
        QVERIFY(backend->isAvailable());
        // The shell grabs but holds its answers until releaseGrabAnswers().
        shell->holdGrabAnswers(true);
        std::optional<std::pair<qint32, std::optional<HotKeyRef>>> answer;
        // Keeps the last status and reference given to the callback.
        const auto record = [&answer](qint32 status, std::optional<HotKeyRef> ref) { answer.emplace(status, ref); };
        backend->registerHotKey(PromptKeyboardShortcut::defaultTogglePanel(), {0x4F485257, 1}, record);
        QTRY_COMPARE(shell->heldGrabAnswers(), 1);
        // The grab exists although registerHotKey has not answered yet.
        QCOMPARE(shell->grabbedAccelerators(), QStringList{QStringLiteral("<Super><Shift>p")});
        QVERIFY(!answer);
        shell->releaseGrabAnswers();
        QTRY_VERIFY(answer);
        QCOMPARE(answer->first, 0);
        // A successful grab comes with a reference.
        QVERIFY(answer->second);

        // The bridge's refusal (an error) comes late too.
        answer.reset();
        // Key 8 with command is the reserved <Control>c, so the late answer is a refusal.
        backend->registerHotKey({8, ModifierFlags::command}, {0x4F485257, 2}, record);
        QTRY_COMPARE(shell->heldGrabAnswers(), 1);
        QVERIFY(!answer);
        shell->releaseGrabAnswers();
        QTRY_VERIFY(answer);
        QCOMPARE(answer->first, HotKeyBackend::takenStatus);
        QVERIFY(!answer->second);

        bool answeredLate = false;
        // Key 0 with control names <Super>a, which nothing holds in this test.
        backend->registerHotKey({0, ModifierFlags::control}, {0x4F485257, 3},
                                [&answeredLate](qint32, std::optional<HotKeyRef>) { answeredLate = true; });
        QTRY_COMPARE(shell->heldGrabAnswers(), 1);
        // The default grab from the first registration and the one now pending.
        QCOMPARE(shell->grabbedAccelerators().size(), 2);
        // The backend goes while this answer is still held.
        backend.reset();
        shell->releaseGrabAnswers();
        // Both grabs are released, the held one once its answer arrives.
        QTRY_VERIFY(shell->grabbedAccelerators().isEmpty());
        QCoreApplication::processEvents();
        // The callback of the backend that went is not called.
        QVERIFY(!answeredLate);
    }

    // The shell restarts the extension while it has not answered a grab: the grab is sent again,
    // and the late answer's action is released once it comes, whether the registration was taken
    // back meanwhile or holds the new grab.
    void aLateGrabAnswerIsReleased_data() {
        QTest::addColumn<bool>("unregistered");
        QTest::addColumn<QStringList>("calls");
        // The number after each grab is what the shell returns for it, and the same number comes
        // back in the ungrab.
        QTest::newRow("unregistered meanwhile")
            << true
            << QStringList{"GrabAccelerator <Super><Shift>p: 101", "UngrabAccelerator 101",
                           "GrabAccelerator <Super><Shift>p: 102", "UngrabAccelerator 102"};
        QTest::newRow("grabbed again meanwhile")
            << false
            << QStringList{"GrabAccelerator <Super><Shift>p: 101", "GrabAccelerator <Super><Shift>p: 102",
                           "UngrabAccelerator 101"};
    }

    void aLateGrabAnswerIsReleased() {
        QFETCH(bool, unregistered);
        QFETCH(QStringList, calls);
        const auto shell = runningShell();
        auto extension = std::make_shared<GnomeShellExtension>(m_app);
        GnomeShellHotKeyBackend backend(extension);
        QTRY_COMPARE(extension->status(), ExtensionStatus::enabled);
        std::optional<std::pair<qint32, std::optional<HotKeyRef>>> answer;
        // Only an answered registration can be taken back: for that case the first grab is answered.
        shell->holdGrabAnswers(!unregistered);
        backend.registerHotKey(PromptKeyboardShortcut::defaultTogglePanel(), {0x4F485257, 1},
                               [&answer](qint32 status, std::optional<HotKeyRef> ref) { answer.emplace(status, ref); });
        QTRY_VERIFY(unregistered ? answer.has_value() : shell->heldGrabAnswers() == 1);
        // Every later grab is held, so the answers are released together below.
        shell->holdGrabAnswers(true);

        // The shell restarts the extension: its grabs went with the bridge it stopped.
        shell->setBridgeRunning(false);
        shell->setBridgeRunning(true);
        shell->setExtensionState(GnomeShellExtension::legacyUuid, FakeGnomeShell::enabled);
        // The restarted extension is sent the grab again: one held answer when the first was
        // answered, two when it was still held.
        QTRY_COMPARE(shell->heldGrabAnswers(), unregistered ? 1 : 2);
        if (unregistered) {
            QCOMPARE(answer->first, 0);
            // The registration is taken back while the new grab's answer is held.
            QCOMPARE(backend.unregisterHotKey(*answer->second), 0);
        }
        shell->releaseGrabAnswers();
        // Joined, so that a failure shows the calls.
        QTRY_COMPARE(shell->acceleratorCalls().join(QLatin1String("; ")), calls.join(QLatin1String("; ")));
        if (!unregistered) {
            QTRY_VERIFY(answer);
            QCOMPARE(answer->first, 0);
        }
        // Without an unregister, the new grab stays and the shell holds the combination once.
        QCOMPARE(shell->grabbedAccelerators(),
                 unregistered ? QStringList() : QStringList{QStringLiteral("<Super><Shift>p")});
    }

    // Whether the extension runs is not asked of the shell on the spot: until the shell has said
    // it, the backend offers itself at once, and a registration made meanwhile is answered once
    // the status is known, or given up at grabTimeoutMs so that the next way stands in.
    void aRegistrationWaitsForTheStatusWithoutHoldingTheThread_data() {
        QTest::addColumn<double>("state");
        QTest::addColumn<bool>("shellAnswers");
        QTest::addColumn<qint32>("status");
        QTest::newRow("turns out enabled") << FakeGnomeShell::enabled << true << 0;
        QTest::newRow("turns out disabled") << FakeGnomeShell::disabled << true << HotKeyBackend::unavailableStatus;
        // The shell holds its answers to the end, so the registration is given up at
        // grabTimeoutMs.
        QTest::newRow("does not say") << FakeGnomeShell::enabled << false << HotKeyBackend::unavailableStatus;
    }

    void aRegistrationWaitsForTheStatusWithoutHoldingTheThread() {
        QFETCH(double, state);
        QFETCH(bool, shellAnswers);
        QFETCH(qint32, status);
        const auto shell = runningShell();
        shell->setExtensionState(GnomeShellExtension::legacyUuid, state, false);
        // The shell keeps its answers to the extension info requests.
        shell->holdInfoAnswers(true);
        auto extension = std::make_shared<GnomeShellExtension>(m_app);
        GnomeShellHotKeyBackend backend(extension);
        // Two requests, one for each copy, are held.
        QTRY_COMPARE(shell->heldInfoAnswers(), 2);
        QVERIFY(backend.isAvailable());
        // Not asked again on the spot.
        QCOMPARE(shell->heldInfoAnswers(), 2);
        // No answer yet, so the status is still unknown while the backend offers itself.
        QCOMPARE(extension->status(), ExtensionStatus::unknown);

        std::optional<std::pair<qint32, std::optional<HotKeyRef>>> answer;
        backend.registerHotKey(PromptKeyboardShortcut::defaultTogglePanel(), {0x4F485257, 1},
                               [&answer](qint32 given, std::optional<HotKeyRef> ref) { answer.emplace(given, ref); });
        QCoreApplication::processEvents();
        QVERIFY(!answer);
        // No grab is sent while the status is unknown.
        QCOMPARE(shell->calls(QStringLiteral("GrabAccelerator")), 0);
        if (shellAnswers) {
            shell->releaseInfoAnswers();
        }
        QTRY_VERIFY(answer);
        QCOMPARE(answer->first, status);
        // Only a successful registration carries a reference.
        QCOMPARE(answer->second.has_value(), status == 0);
        QCOMPARE(shell->grabbedAccelerators(),
                 status == 0 ? QStringList{QStringLiteral("<Super><Shift>p")} : QStringList());
        // Whether the backend is available follows the shell's state: when it never answers, the
        // status stays unknown and the backend still offers itself.
        QCOMPARE(backend.isAvailable(), state == FakeGnomeShell::enabled);
    }

    void hotKeyOutlivesTheExtensionTurnedOffAndOn() {
        const auto shell = runningShell();
        auto extension = std::make_shared<GnomeShellExtension>(m_app);
        GnomeShellHotKeyBackend backend(extension);
        int availabilityChanges = 0;
        backend.setAvailabilityObserver([&availabilityChanges] { ++availabilityChanges; });
        QList<EventHotKeyID> presses;
        backend.installEventHandler([&presses](const EventHotKeyID& id) { presses << id; });
        std::optional<HotKeyRef> ref;
        // The id the later presses must carry after the extension comes back.
        const EventHotKeyID id{0x4F485257, 9};
        QCOMPARE(awaitRegistration(backend, PromptKeyboardShortcut::defaultTogglePanel(), id, &ref), 0);

        // Off (the lock screen): the grabs go with the bridge; the app can have none meanwhile.
        shell->setBridgeRunning(false);
        shell->setExtensionState(GnomeShellExtension::legacyUuid, FakeGnomeShell::disabled);
        QTRY_VERIFY(!backend.isAvailable());
        QTRY_VERIFY(availabilityChanges > 0);
        const int changesWhileOff = availabilityChanges;
        std::optional<HotKeyRef> other;
        // Registrations made while the extension is off are refused and not kept for later.
        QCOMPARE(awaitRegistration(backend, {0, ModifierFlags::control}, {0x4F485257, 10}, &other),
                 HotKeyBackend::unavailableStatus);

        // On again: the registration holds its combination again, and presses carry its id.
        shell->setBridgeRunning(true);
        shell->setExtensionState(GnomeShellExtension::legacyUuid, FakeGnomeShell::enabled);
        // On again, only the earlier registration is grabbed again; the one refused while off is
        // not.
        QTRY_COMPARE(shell->grabbedAccelerators(), QStringList{QStringLiteral("<Super><Shift>p")});
        QTRY_VERIFY(backend.isAvailable());
        QTRY_VERIFY(availabilityChanges > changesWhileOff);
        QVERIFY(shell->press(QStringLiteral("<Super><Shift>p")));
        // The press carries the id of the first registration.
        QTRY_COMPARE(presses, QList<EventHotKeyID>{id});
    }
};

QTEST_MAIN(GnomeShellTest)
#include "tst_gnomeshell.moc"
