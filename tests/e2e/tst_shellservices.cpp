// The shell's platform services on a real X server: global hot keys grabbed with xcb and
// pressed with xdotool, and the clipboard read back by xclip while this process serves it.
#include "AwaitAnswer.h"
#include "TestEnvironment.h"

#include "app/HotKeyService.h"
#include "model/environment/ShortcutSettingsStore.h"
#include "model/environment/ToggleShortcutRegistrar.h"
#include "services/PromptActionService.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QRasterWindow>
#include <QSignalSpy>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

using namespace ModifierFlags;

namespace {

// Key values in the form PromptKeyboardShortcut takes; the tests pair them with control | shift
// and press the matching combination through xdotool as super+shift and the letter.
constexpr quint32 keyP = 35;
constexpr quint32 keyO = 31;
constexpr quint32 keyK = 40;
// The X protocol's BadAccess error code: what a key grab gets when another client already holds
// the combination, and what registration and resume are expected to report then.
constexpr quint8 badAccess = 10;

// Runs a tool to its end while the event loop keeps turning, so that this process can answer
// the X requests the tool makes of it (a clipboard read, for one).
QByteArray run(const QString& program, const QStringList& arguments, bool* ok) {
    // A blocking waitForFinished would stop this process from answering the tool, so the loop
    // below polls the state and lets events run every 5 ms instead.
    QProcess process;
    process.start(program, arguments);
    // A tool still running after 15 s is treated as failed rather than hanging the test.
    QDeadlineTimer deadline(15000);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QTest::qWait(5);
    }
    *ok = process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit &&
          process.exitCode() == 0;
    // Kills a tool that outlived the deadline and waits, so the QProcess is not destroyed around a
    // running child.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    // Output is returned even when ok is false; callers that care check ok first.
    return process.readAllStandardOutput();
}

// Goes through run so the event loop keeps turning while xdotool sends keys; only the exit status
// is kept.
bool xdotool(const QStringList& arguments) {
    bool ok = false;
    run(QStringLiteral("xdotool"), arguments, &ok);
    return ok;
}

// Sees every key press reported on the root window before the hot-key backend does.
class RootKeyPresses final : public QAbstractNativeEventFilter {
public:
    // Observation lasts exactly as long as the object: it registers on construction and
    // unregisters in the destructor.
    RootKeyPresses() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~RootKeyPresses() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    // Returning false lets every event go on to the other filters and Qt; this only counts. The
    // 0x80 bit masked off marks events sent by a client, so synthetic and real presses both count,
    // auto-repeats included.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType == "xcb_generic_event_t") {
            const auto* event = static_cast<const xcb_generic_event_t*>(message);
            if ((event->response_type & ~0x80) == XCB_KEY_PRESS) {
                const auto* key = static_cast<const xcb_key_press_event_t*>(message);
                ++presses;
                // Keeps the modifier mask of the newest press, lock bits included, so a test can
                // tell whether a lock key was really on.
                lastState = key->state;
            }
        }
        return false;
    }

    int presses = 0;
    quint16 lastState = 0;
};

// Another X client holding a key combination.
class OtherClientGrab {
public:
    // Uses its own connection, so the server sees a separate client; modifiers are raw X masks,
    // not the shortcut's flags.
    OtherClientGrab(quint32 keysym, quint16 modifiers) {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection) != 0) {
            return;
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_connection);
        // Only the first keycode for the keysym is grabbed; a keysym with no keycode leaves
        // holds() false.
        xcb_keycode_t* keycodes = xcb_key_symbols_get_keycode(symbols, keysym);
        if (keycodes != nullptr && keycodes[0] != XCB_NO_SYMBOL) {
            m_keycode = keycodes[0];
            // The checked request makes the server's answer arrive here, so m_holds tells at once
            // whether the grab was granted.
            xcb_generic_error_t* error =
                xcb_request_check(m_connection, xcb_grab_key_checked(m_connection, 0, m_root, modifiers, m_keycode,
                                                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            m_holds = error == nullptr;
            std::free(error);
        }
        std::free(keycodes);
        xcb_key_symbols_free(symbols);
    }
    // Disconnecting ends the client, and the X server drops its grabs with it, so the combination
    // is free again when the object goes out of scope.
    ~OtherClientGrab() { xcb_disconnect(m_connection); }

    bool holds() const { return m_holds; }

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_keycode_t m_keycode = 0;
    bool m_holds = false;
};

// Hands a key event to the native event filters as if it came from the X server.
void dispatchKey(quint8 type, quint8 keycode, quint16 state, quint32 time) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Zero-initialised so every field not set below reads as zero.
    xcb_key_press_event_t event{};
    event.response_type = type;
    event.detail = keycode;
    event.state = state;
    event.time = time;
    // Event and root are both the root window, as for a key reported through a grab on the root.
    event.root = xcb_setup_roots_iterator(xcb_get_setup(x11->connection())).data->root;
    event.event = event.root;
    qintptr result = 0;
    // Only the native filters see it; the X server and other clients never do, so tests can choose
    // timestamps freely.
    QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &event, &result);
}

quint8 keycodeOf(quint32 keysym) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(x11->connection());
    xcb_keycode_t* keycodes = xcb_key_symbols_get_keycode(symbols, keysym);
    // Returns 0 when the keysym has no keycode, which callers check for.
    const quint8 keycode = keycodes != nullptr ? keycodes[0] : 0;
    std::free(keycodes);
    xcb_key_symbols_free(symbols);
    return keycode;
}

// Records the Qt key of each press delivered to the window, to show which keys reached it.
class KeyCountingWindow final : public QRasterWindow {
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.append(event->key()); }
};

// Switches a lock key on, and off again however the test ends.
class LockOn {
public:
    // Lock keys toggle, so the destructor's second press switches it back off; ok() reports only
    // the first press.
    explicit LockOn(QString key) : m_key(std::move(key)) { m_ok = xdotool({QStringLiteral("key"), m_key}); }
    ~LockOn() { xdotool({QStringLiteral("key"), m_key}); }
    bool ok() const { return m_ok; }

private:
    QString m_key;
    bool m_ok = false;
};

} // namespace

class ShellServicesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<HotKeyService> m_service;
    // Number of times the registered action ran; init resets it for each test.
    int m_presses = 0;

    // The action only counts; done receives the registration status when the desktop answers.
    void registerCounting(const PromptKeyboardShortcut& shortcut, std::function<void(qint32)> done) {
        m_service->registerHotKey(
            shortcut, [this] { ++m_presses; }, std::move(done));
    }
    // The registration's status once the desktop has answered; -100 when it never did.
    qint32 registerCounting(const PromptKeyboardShortcut& shortcut) {
        return awaitAnswer<qint32>(
                   [&](std::function<void(qint32)> done) { registerCounting(shortcut, std::move(done)); })
            .value_or(-100);
    }

private slots:
    // Every test uses xcb and the X11 native interface, so anything but the xcb platform fails at
    // once.
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void init() {
        // Each test starts with a fresh platform service and no presses counted.
        m_service = HotKeyService::createPlatformService();
        m_presses = 0;
    }
    void cleanup() {
        // tearDown runs before the service is destroyed.
        m_service->tearDown();
        m_service.reset();
    }

    void defaultHotKeyFiresOnce() {
        QCOMPARE(PromptKeyboardShortcut::defaultTogglePanel().displayString(), QStringLiteral("Super+Shift+P"));
        QCOMPARE(registerCounting(PromptKeyboardShortcut::defaultTogglePanel()), 0);
        QVERIFY(xdotool({"key", "super+shift+p"}));
        QTRY_COMPARE(m_presses, 1);
        // Waits a little longer to show that one press fires the action once, not twice.
        QTest::qWait(200);
        QCOMPARE(m_presses, 1);
    }

    void firesWithLocksOn_data() {
        QTest::addColumn<QString>("lockKey");
        QTest::addColumn<quint16>("lockMask");
        QTest::newRow("Num Lock") << "Num_Lock" << quint16(XCB_MOD_MASK_2);
        QTest::newRow("Caps Lock") << "Caps_Lock" << quint16(XCB_MOD_MASK_LOCK);
    }
    void firesWithLocksOn() {
        QFETCH(QString, lockKey);
        QFETCH(quint16, lockMask);
        QCOMPARE(registerCounting(PromptKeyboardShortcut::defaultTogglePanel()), 0);
        RootKeyPresses root;
        {
            LockOn lock(lockKey);
            QVERIFY(lock.ok());
            QVERIFY(xdotool({"key", "super+shift+p"}));
            QTRY_COMPARE(m_presses, 1);
            // Proves the lock was in the press's state, so the hot key fired with the lock bit
            // set, not merely after it.
            QVERIFY(root.lastState & lockMask);
        }
        QVERIFY(xdotool({"key", "super+shift+p"}));
        QTRY_COMPARE(m_presses, 2);
        // After LockOn switched it off again, the same combination still fires without the bit.
        QVERIFY(!(root.lastState & lockMask));
    }

    void aHeldKeyFiresOnce() {
        QCOMPARE(registerCounting(PromptKeyboardShortcut::defaultTogglePanel()), 0);
        RootKeyPresses root;
        QVERIFY(xdotool({"keydown", "super+shift+p"}));
        // Held long enough for the server to auto-repeat; root.presses checks that repeats really
        // came.
        QTest::qWait(1200);
        QVERIFY(xdotool({"keyup", "super+shift+p"}));
        QTest::qWait(200);
        QVERIFY2(root.presses > 5, "the server sent no auto-repeat");
        QCOMPARE(m_presses, 1);

        // A new press after the release counts again, so the held key did not leave the hot key
        // stuck.
        QVERIFY(xdotool({"key", "super+shift+p"}));
        QTRY_COMPARE(m_presses, 2);
    }

    // Servers with detectable auto-repeat send a held key as presses without releases; a press
    // long after the last one counts again even when its release never came.
    void repeatsWithoutReleases() {
        // Traced: the press at start counts (1); +660 and +700 come with no release and are taken
        // as repeats; +5000 is 4300 ms after the last press and counts (2) although no release
        // came; +5040 repeats; after the release, +5200 counts (3) even with Num Lock's bit set;
        // +5300 lacks Super.
        QCOMPARE(registerCounting(PromptKeyboardShortcut::defaultTogglePanel()), 0);
        const quint8 p = keycodeOf('p');
        QVERIFY(p != 0);
        const quint16 superShift = XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT;
        const quint32 start = 0xFFFFF000; // the server's millisecond clock wraps meanwhile
        dispatchKey(XCB_KEY_PRESS, p, superShift, start);
        dispatchKey(XCB_KEY_PRESS, p, superShift, start + 660);
        dispatchKey(XCB_KEY_PRESS, p, superShift, start + 700);
        // 0xFFFFF000 leaves 4095 ms before the wrap, so start + 5000 is 904 in quint32 and the
        // backend must measure the gap across the wrap.
        dispatchKey(XCB_KEY_PRESS, p, superShift, start + 5000);
        dispatchKey(XCB_KEY_PRESS, p, superShift, start + 5040);
        dispatchKey(XCB_KEY_RELEASE, p, superShift, start + 5100);
        dispatchKey(XCB_KEY_PRESS, p, superShift | XCB_MOD_MASK_2, start + 5200);
        dispatchKey(XCB_KEY_PRESS, p, XCB_MOD_MASK_SHIFT, start + 5300); // not ours
        QTRY_COMPARE(m_presses, 3);
        QTest::qWait(100);
        QCOMPARE(m_presses, 3);
    }

    // With the other client holding the combination, registration fails with BadAccess, the
    // service stops, and pressing the keys runs nothing.
    void aCombinationHeldElsewhereFails() {
        OtherClientGrab other('o', XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT);
        QVERIFY(other.holds());
        const PromptKeyboardShortcut held{keyO, control | shift};
        QCOMPARE(registerCounting(held), qint32(badAccess));
        QVERIFY(!m_service->isRunning());
        QVERIFY(xdotool({"key", "super+shift+o"}));
        QTest::qWait(200);
        QCOMPARE(m_presses, 0);
    }

    void aRefusedRequestKeepsThePreviousHotKey() {
        TestEnvironment environment;
        ShortcutSettingsStore store(environment.defaults(), [] { return AppLanguage::english; });
        ToggleShortcutRegistrar registrar(
            store,
            [this](const PromptKeyboardShortcut& shortcut, ToggleShortcutRegistrar::Completion done) {
                registerCounting(shortcut, std::move(done));
            },
            [this] { return m_service->isRunning(); });
        registrar.registerCurrentToggleShortcut();
        // The registrar answers through the completion callback, so the status is awaited rather
        // than read at once.
        QTRY_COMPARE(store.hotKeyStatus(), HotKeyStatus::registered(PromptKeyboardShortcut::defaultTogglePanel()));

        OtherClientGrab other('o', XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT);
        QVERIFY(other.holds());
        const PromptKeyboardShortcut held{keyO, control | shift};
        registrar.registerRequestedToggleShortcut(held);
        // The refused request leaves the stored shortcut at the default, and the default still
        // fires below.
        QTRY_COMPARE(store.hotKeyStatus(), HotKeyStatus::failed(held, badAccess, true));
        QCOMPARE(store.togglePanelShortcut(), PromptKeyboardShortcut::defaultTogglePanel());

        QVERIFY(xdotool({"key", "super+shift+p"}));
        QTRY_COMPARE(m_presses, 1);
    }

    void whileSuspendedAnotherClientCanGrabTheHotKey() {
        QCOMPARE(registerCounting(PromptKeyboardShortcut::defaultTogglePanel()), 0);
        {
            // This service already holds it, so the other client's grab is refused; leaving the
            // block frees that client.
            OtherClientGrab blocked('p', XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT);
            QVERIFY(!blocked.holds()); // we hold it
        }
        m_service->suspend();
        QVERIFY(xdotool({"key", "super+shift+p"}));
        QTest::qWait(200);
        // Suspending released the grab, so the press is not delivered to this service.
        QCOMPARE(m_presses, 0); // released: the press is not ours
        {
            OtherClientGrab other('p', XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT);
            QVERIFY(other.holds());
            // Held by the other client at resume: the grab fails and says so.
            QSignalSpy failed(m_service.get(), &HotKeyService::resumeFailed);
            m_service->resume();
            // Resume reports its failure by signal once the server has answered.
            QVERIFY(failed.wait(10000));
            QCOMPARE(m_service->lastResumeStatus(), qint32(badAccess));
            QVERIFY(!m_service->isRunning());
        }

        // The other client has disconnected, so the combination can be registered again; a suspend
        // and resume then succeed with status 0.
        QCOMPARE(registerCounting(PromptKeyboardShortcut::defaultTogglePanel()), 0);
        m_service->suspend();
        m_service->resume();
        QTRY_COMPARE(m_service->lastResumeStatus(), 0);
        QVERIFY(xdotool({"key", "super+shift+p"}));
        QTRY_COMPARE(m_presses, 1);
    }

    void otherKeysNeverRunTheAction() {
        QCOMPARE(registerCounting(PromptKeyboardShortcut::defaultTogglePanel()), 0);
        // Each differs from Super+Shift+P by one key or modifier; none may fire.
        for (const char* keys : {"super+shift+o", "super+p", "shift+p", "ctrl+shift+p", "super+alt+shift+p"}) {
            QVERIFY(xdotool({"key", keys}));
        }
        QTest::qWait(300);
        QCOMPARE(m_presses, 0);

        // Replacing the hot key releases the old combination.
        QCOMPARE(registerCounting({keyK, control | shift}), 0);
        QVERIFY(xdotool({"key", "super+shift+p"}));
        QTest::qWait(300);
        QCOMPARE(m_presses, 0);
        QVERIFY(xdotool({"key", "super+shift+k"}));
        QTRY_COMPARE(m_presses, 1);
    }

    void keysForOurWindowsPassThrough() {
        QCOMPARE(registerCounting(PromptKeyboardShortcut::defaultTogglePanel()), 0);
        KeyCountingWindow window;
        window.resize(200, 100);
        window.show();
        window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        // Ordinary keys still reach the active window while the hot key is registered.
        QVERIFY(xdotool({"key", "a"}));
        QTRY_VERIFY(window.keys.contains(Qt::Key_A));
        QVERIFY(xdotool({"key", "super+shift+p"}));
        QTRY_COMPARE(m_presses, 1);
        QTest::qWait(200);
        // The hot key's P was taken by the service and never reached the window.
        QVERIFY(!window.keys.contains(Qt::Key_P));
    }

    void copiedTextIsServedToOtherPrograms() {
        const PromptActionService actions = PromptActionService::system();
        // Non-ASCII text, a newline and braces, to check that the bytes xclip reads are exactly
        // the UTF-8 of the copied text.
        const QString text = QStringLiteral("h\u00e9llo\n{{x}}");
        QCOMPARE(actions.copyText(text), PromptCopyResult::success);
        bool ok = false;
        // Read through run so this process can answer xclip's selection request while it waits.
        const QByteArray read = run(QStringLiteral("xclip"), {"-o", "-selection", "clipboard"}, &ok);
        QVERIFY(ok);
        QCOMPARE(read, text.toUtf8());

        QCOMPARE(actions.copyText(QStringLiteral("second")), PromptCopyResult::success);
        QCOMPARE(run(QStringLiteral("xclip"), {"-o", "-selection", "clipboard"}, &ok), QByteArray("second"));
    }

    void textCopiedElsewhereIsReplaced() {
        // xclip keeps serving its text from a child process until another owner takes over.
        bool ok = false;
        QProcess writer;
        // With -quiet, xclip stays in the foreground serving the text until it loses the
        // selection.
        writer.start(QStringLiteral("xclip"), {"-i", "-selection", "clipboard", "-quiet"});
        QVERIFY(writer.waitForStarted());
        writer.write("from elsewhere");
        writer.closeWriteChannel();
        // Retried until the writer has taken ownership of the clipboard.
        QTRY_COMPARE(run(QStringLiteral("xclip"), {"-o", "-selection", "clipboard"}, &ok),
                     QByteArray("from elsewhere"));

        QCOMPARE(PromptActionService::system().copyText(QStringLiteral("ours")), PromptCopyResult::success);
        QCOMPARE(run(QStringLiteral("xclip"), {"-o", "-selection", "clipboard"}, &ok), QByteArray("ours"));
        // Our copy took the selection from xclip, which then exits.
        QTRY_COMPARE(writer.state(), QProcess::NotRunning); // it lost the selection and ended
    }
};

QTEST_MAIN(ShellServicesTest)
#include "tst_shellservices.moc"
