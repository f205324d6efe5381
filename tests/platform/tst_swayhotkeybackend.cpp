#include "platform/wayland/SwayConfigBindings.h"
#include "platform/wayland/SwayEventStream.h"
#include "platform/wayland/SwayHotKeyBackend.h"

#include "AwaitAnswer.h"
#include "FakeSwayServer.h"
#include "RecordingLeftovers.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr quint64 shift = ModifierFlags::shift;
constexpr quint64 control = ModifierFlags::control;
constexpr quint64 option = ModifierFlags::option;
constexpr quint64 command = ModifierFlags::command;

// A registration's answer; `insideTheCall` when it came before registerHotKey returned.
struct Registered {
    qint32 status = 0;
    std::optional<HotKeyRef> ref;
    bool insideTheCall = false;
};

// Starts a registration; `answer` receives its completion.
void startRegistration(SwayHotKeyBackend& backend, const PromptKeyboardShortcut& shortcut, EventHotKeyID hotKeyID,
                       std::function<void(Registered)> answer) {
    auto returned = std::make_shared<bool>(false);
    backend.registerHotKey(shortcut, hotKeyID,
                           [answer = std::move(answer), returned](qint32 status, std::optional<HotKeyRef> ref) {
                               answer({status, ref, !*returned});
                           });
    *returned = true;
}

// Registers and waits for the completion; none when it never came.
std::optional<Registered> registered(SwayHotKeyBackend& backend, const PromptKeyboardShortcut& shortcut,
                                     EventHotKeyID hotKeyID) {
    return awaitAnswer<Registered>([&](std::function<void(Registered)> answer) {
        startRegistration(backend, shortcut, hotKeyID, std::move(answer));
    });
}

// A backend on a stand-in sway that holds its answers until the test releases them, with what
// it holds in the desktop recorded, and registering Super+Shift+P begun: its answer comes into
// `answer`.
struct HeldSway {
    HeldSway() {
        backend.setLeftovers(leftovers);
        installed = backend.installEventHandler([](const EventHotKeyID&) {});
        sway.setHoldingAnswers(true);
        startRegistration(backend, {35, control | shift}, {1, 7}, [this](Registered made) { answer = made; });
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("sway.sock"));
    FakeSwayServer sway{path};
    RecordingLeftovers leftovers;
    SwayHotKeyBackend backend{path, std::make_shared<SwayEventStream>(path)};
    qint32 installed = -1;
    std::optional<Registered> answer;
};

} // namespace

class SwayHotKeyBackendTest : public QObject {
    Q_OBJECT

private slots:
    // Stored shortcuts (key codes of the ANSI layout, Cocoa modifiers) in sway's syntax: control
    // is Super (Mod4), command Ctrl, option Alt (Mod1), keys by their keysym names.
    void combination_data() {
        QTest::addColumn<quint32>("keyCode");
        QTest::addColumn<quint64>("modifiers");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the default, Super+Shift+P") << 35u << (control | shift) << "Mod4+Shift+p";
        QTest::newRow("Ctrl+Alt+Super+Shift") << 0u << (command | option | control | shift) << "Ctrl+Mod1+Mod4+Shift+a";
        QTest::newRow("Ctrl+digit") << 18u << command << "Ctrl+1";
        QTest::newRow("Alt+Return") << 36u << option << "Mod1+Return";
        QTest::newRow("Super+space") << 49u << control << "Mod4+space";
        QTest::newRow("punctuation by name") << 33u << control << "Mod4+bracketleft";
        QTest::newRow("grave") << 50u << (control | shift) << "Mod4+Shift+grave";
        QTest::newRow("F1") << 122u << control << "Mod4+F1";
        QTest::newRow("F15") << 113u << option << "Mod1+F15";
        QTest::newRow("keypad 7") << 89u << command << "Ctrl+KP_7";
        QTest::newRow("keypad enter") << 76u << command << "Ctrl+KP_Enter";
        QTest::newRow("page down") << 121u << control << "Mod4+Next";
        QTest::newRow("arrow") << 126u << (control | option) << "Mod1+Mod4+Up";
        QTest::newRow("Caps Lock's flag is no modifier") << 35u << (control | ModifierFlags::capsLock) << "Mod4+p";
        QTest::newRow("a key code not in the table") << 200u << control << "";
    }
    void combination() {
        QFETCH(quint32, keyCode);
        QFETCH(quint64, modifiers);
        QFETCH(QString, expected);
        QCOMPARE(SwayHotKeyBackend::combination({keyCode, modifiers}), expected);
    }

    // Whether a configuration binds a combination already, as sway would read it.
    void boundCombinations_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<bool>("bound");
        QTest::newRow("plain") << "bindsym Mod4+Shift+p exec foo" << true;
        QTest::newRow("another order and case") << "bindsym shift+MOD4+P exec foo" << true;
        QTest::newRow("a variable") << "set $mod Mod4\nbindsym $mod+Shift+p exec foo" << true;
        QTest::newRow("a longer variable wins") << "set $m Mod1\nset $mod Mod4\nbindsym $mod+Shift+p exec foo" << true;
        QTest::newRow("flags before") << "bindsym --no-warn --to-code Mod4+Shift+p exec foo" << true;
        QTest::newRow("locked too") << "bindsym --locked Mod4+Shift+p exec foo" << true;
        QTest::newRow("release does not") << "bindsym --release Mod4+Shift+p exec foo" << false;
        QTest::newRow("other key") << "bindsym Mod4+Shift+o exec foo" << false;
        QTest::newRow("fewer modifiers") << "bindsym Mod4+p exec foo" << false;
        QTest::newRow("commented out") << "# bindsym Mod4+Shift+p exec foo" << false;
        QTest::newRow("block form") << "bindsym {\n  Mod4+Shift+o exec a\n  Mod4+Shift+p exec b\n}" << true;
        QTest::newRow("another mode") << "mode \"resize\" {\n  bindsym Mod4+Shift+p mode default\n}" << false;
        QTest::newRow("the default mode's block") << "mode \"default\" {\n  bindsym Mod4+Shift+p exec x\n}" << true;
        QTest::newRow("after another mode's block")
            << "mode resize {\n bindsym a b\n}\nbindsym Mod4+Shift+p exec x" << true;
        QTest::newRow("a bar's bindings") << "bar {\n  bindsym Mod4+Shift+p exec x\n}" << false;
        QTest::newRow("line continued") << "bindsym Mod4+Shift+p \\\n  exec foo" << true;
        QTest::newRow("key codes are not read") << "bindcode Mod4+Shift+33 exec foo" << false;
        QTest::newRow("more modifiers") << "bindsym Control+Mod1+Mod4+Shift+p exec x" << false;
        // Single and double quotes are taken off as sway takes them off, around values, names
        // and combinations alike.
        QTest::newRow("a variable in single quotes") << "set $mod 'Mod4'\nbindsym $mod+Shift+p exec foo" << true;
        QTest::newRow("a variable in double quotes") << "set $mod \"Mod4\"\nbindsym $mod+Shift+p exec foo" << true;
        QTest::newRow("a combination in single quotes") << "bindsym 'Mod4+Shift+p' exec foo" << true;
        QTest::newRow("a combination in double quotes") << "bindsym \"Mod4+Shift+p\" exec foo" << true;
        QTest::newRow("the default mode in single quotes")
            << "mode 'default' {\n  bindsym Mod4+Shift+p exec x\n}" << true;
        QTest::newRow("another mode in single quotes")
            << "mode 'resize' {\n  bindsym Mod4+Shift+p mode default\n}" << false;
    }
    void boundCombinations() {
        QFETCH(QString, config);
        QFETCH(bool, bound);
        const QSet<QString> combinations = SwayConfigBindings::boundCombinations(config, {});
        QCOMPARE(combinations.contains(SwayConfigBindings::normalised(QStringLiteral("Mod4+Shift+p"))), bound);
    }

    void normalisedNamesAreOne() {
        QCOMPARE(SwayConfigBindings::normalised(QStringLiteral("Ctrl+Alt+Mod4+Shift+P")),
                 SwayConfigBindings::normalised(QStringLiteral("shift+mod4+control+mod1+p")));
        QCOMPARE(SwayConfigBindings::normalised(QStringLiteral("Mod4+Shift")), QString());
    }

    // Included files count, relative to the main file's folder, with "~", environment variables
    // and globs; a file that includes itself is read a bounded number of times.
    void includesAreFollowed() {
        QTemporaryDir folder;
        const QString home = folder.filePath(QStringLiteral("home"));
        QDir().mkpath(home + QStringLiteral("/.config/sway/config.d"));
        QDir().mkpath(folder.filePath(QStringLiteral("etc/config.d")));
        const auto write = [](const QString& path, const QByteArray& text) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        };
        write(folder.filePath(QStringLiteral("etc/config.d/50-keys")), "bindsym $mod+Shift+p exec a\n");
        write(folder.filePath(QStringLiteral("etc/config.d/60-more")), "bindsym Mod1+x exec b\n");
        write(home + QStringLiteral("/.config/sway/config.d/keys"), "bindsym Ctrl+Mod4+k exec c\n");
        write(folder.filePath(QStringLiteral("etc/loop")), "include loop\nbindsym Mod4+l exec d\n");
        SwayConfigBindings::Sources sources;
        sources.readFile = [](const QString& path) -> std::optional<QString> {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? std::optional(QString::fromUtf8(file.readAll())) : std::nullopt;
        };
        sources.environmentVariable = [&home](const QString& name) -> std::optional<QString> {
            return name == QLatin1String("XDG_CONFIG_HOME") ? std::optional(home + QStringLiteral("/.config"))
                                                            : std::nullopt;
        };
        sources.homePath = home;
        sources.configDirectory = folder.filePath(QStringLiteral("etc"));
        const QString config =
            QStringLiteral("set $mod Mod4\ninclude config.d/*\ninclude ${XDG_CONFIG_HOME}/sway/config.d/*\n"
                           "include ~/missing\ninclude loop\n");
        const QSet<QString> bound = SwayConfigBindings::boundCombinations(config, sources);
        QVERIFY(bound.contains(QStringLiteral("mod4+shift+p")));
        QVERIFY(bound.contains(QStringLiteral("mod1+x")));
        QVERIFY(bound.contains(QStringLiteral("control+mod4+k")));
        QVERIFY(bound.contains(QStringLiteral("mod4+l")));
    }

    // Over a stand-in sway: a registration binds the key to a no-op carrying a token, a binding
    // event with that token is a press of that registration (and one with another command none),
    // a combination the configuration binds is taken and nothing is bound over it, a key sway
    // refuses is unknown, unregistering unbinds, and a reload binds the live key again.
    void bindsOverIpcAndHearsItsBindings() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("sway.sock"));
        FakeSwayServer sway(path);
        sway.setConfig(QStringLiteral("set $mod Mod4\nbindsym $mod+Return exec foot\n"),
                       folder.filePath(QStringLiteral("config")));
        auto stream = std::make_shared<SwayEventStream>(path);
        SwayHotKeyBackend backend(path, stream);
        RecordingLeftovers leftovers;
        backend.setLeftovers(leftovers);
        QList<EventHotKeyID> presses;
        QCOMPARE(backend.installEventHandler([&presses](const EventHotKeyID& id) { presses.append(id); }), 0);
        QVERIFY(backend.isAvailable());

        const std::optional<Registered> made = registered(backend, {35, control | shift}, {1, 7});
        QVERIFY(made);
        QVERIFY(!made->insideTheCall);
        QCOMPARE(made->status, 0);
        QVERIFY(made->ref);
        const HotKeyRef ref = *made->ref;
        const QStringList commands = sway.commands();
        QCOMPARE(commands.size(), 1);
        QVERIFY2(
            commands.first().startsWith(QStringLiteral("bindsym --no-repeat Mod4+Shift+p nop orris-hollows-hotkey ")),
            qPrintable(commands.first()));
        const QString bound = commands.first().section(QLatin1Char(' '), 3);
        // Should the app end without unbinding it, its keeper unbinds it.
        const QList<DesktopLeftover> unbind{
            {DesktopLeftover::SwayCommand{path, QStringLiteral("unbindsym Mod4+Shift+p")}}};
        QCOMPARE(leftovers.held.values(), unbind);

        sway.sendEvent(
            5, QStringLiteral(R"({"change":"run","binding":{"command":"%1","symbol":"p"}})").arg(bound).toUtf8());
        sway.sendEvent(5, R"({"change":"run","binding":{"command":"exec foot","symbol":"Return"}})");
        QTRY_COMPARE(presses.size(), 1);
        QCOMPARE(presses.first(), (EventHotKeyID{1, 7}));

        // Taken: the configuration binds Super+Return.
        const std::optional<Registered> taken = registered(backend, {36, control}, {1, 8});
        QVERIFY(taken);
        QCOMPARE(taken->status, HotKeyBackend::takenStatus);
        QVERIFY(!taken->ref);
        QCOMPARE(sway.commands().size(), 1);

        // A key name sway does not accept.
        sway.refuseCommandsContaining(QStringLiteral("Mod1+Mod4+F15"));
        const std::optional<Registered> refused = registered(backend, {113, control | option}, {1, 9});
        QVERIFY(refused);
        QCOMPARE(refused->status, HotKeyBackend::unknownKeyStatus);
        QVERIFY(!refused->ref);

        // A reload drops run-time bindings: the live one is made again.
        sway.sendEvent(0, R"({"change":"reload","old":null,"current":null})");
        QTRY_COMPARE(sway.commands().size(), 3);
        QCOMPARE(sway.commands().last(), commands.first());
        QCOMPARE(leftovers.held.values(), unbind);

        QCOMPARE(backend.unregisterHotKey(ref), 0);
        QTRY_COMPARE(sway.commands().last(), QStringLiteral("unbindsym Mod4+Shift+p"));
        QTRY_VERIFY(leftovers.held.isEmpty());
        QCOMPARE(backend.unregisterHotKey(ref), HotKeyBackend::unknownReferenceStatus);
        // After unregistering, its press is none.
        sway.sendEvent(5, QStringLiteral(R"({"change":"run","binding":{"command":"%1"}})").arg(bound).toUtf8());
        QTest::qWait(100);
        QCOMPARE(presses.size(), 1);
    }

    // A slow sway holds nobody up: registering returns before sway answered anything, and the
    // completion comes once sway has answered the binding; the leftover is held from then. Unbinding
    // returns at once too, and lets the leftover go once sway has unbound.
    void answersWhenSwayDoes() {
        HeldSway held;
        QCOMPARE(held.installed, 0);
        std::optional<Registered>& answer = held.answer;
        FakeSwayServer& sway = held.sway;
        RecordingLeftovers& leftovers = held.leftovers;
        QVERIFY(!answer);
        // The configuration and sway's version.
        QTRY_COMPARE(sway.heldAnswers(), 2);
        sway.releaseAnswers();
        QTRY_COMPARE(sway.heldAnswers(), 1);
        QCOMPARE(sway.commands().size(), 1);
        QVERIFY(sway.commands().first().startsWith(QStringLiteral("bindsym --no-repeat Mod4+Shift+p ")));
        QVERIFY(!answer);
        QVERIFY(leftovers.held.isEmpty());
        sway.releaseAnswers();
        QTRY_VERIFY(answer);
        QVERIFY(!answer->insideTheCall);
        QCOMPARE(answer->status, 0);
        QVERIFY(answer->ref);
        QCOMPARE(leftovers.held.size(), 1);

        QCOMPARE(held.backend.unregisterHotKey(*answer->ref), 0);
        QTRY_COMPARE(sway.heldAnswers(), 1);
        QCOMPARE(sway.commands().last(), QStringLiteral("unbindsym Mod4+Shift+p"));
        QCOMPARE(leftovers.held.size(), 1);
        sway.releaseAnswers();
        QTRY_VERIFY(leftovers.held.isEmpty());
        sway.setHoldingAnswers(false);
    }

    // sway's connection ends before it answered: the registration is unavailable, and says so in
    // the log; a binding sway may have made meanwhile is taken back and never held.
    void connectionEndsBeforeTheAnswer_data() {
        QTest::addColumn<int>("answered");
        QTest::addColumn<QString>("logged");
        QTest::newRow("asking for the configuration") << 0 << "sway did not tell its configuration";
        QTest::newRow("binding") << 2 << "the connection to sway ended before it answered";
    }
    void connectionEndsBeforeTheAnswer() {
        QFETCH(int, answered);
        QFETCH(QString, logged);
        HeldSway held;
        QCOMPARE(held.installed, 0);
        std::optional<Registered>& answer = held.answer;
        FakeSwayServer& sway = held.sway;
        RecordingLeftovers& leftovers = held.leftovers;
        QTRY_COMPARE(sway.heldAnswers(), 2);
        if (answered > 0) {
            sway.releaseAnswers();
            QTRY_COMPARE(sway.commands().size(), 1);
            QTRY_COMPARE(sway.heldAnswers(), 1);
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(logged)));
        sway.dropConnections();
        QTRY_VERIFY(answer);
        QCOMPARE(answer->status, HotKeyBackend::unavailableStatus);
        QVERIFY(!answer->ref);
        QVERIFY(leftovers.held.isEmpty());
        if (answered > 0) {
            QTRY_COMPARE(sway.commands().size(), 2);
            QCOMPARE(sway.commands().last(), QStringLiteral("unbindsym Mod4+Shift+p"));
        }
        sway.setHoldingAnswers(false);
    }

    // The app quits while sway has not answered a binding: sway may make it yet, so the backend's
    // end unbinds it, and does not answer the registration.
    void endsBeforeSwayAnswered() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("sway.sock"));
        FakeSwayServer sway(path);
        auto stream = std::make_shared<SwayEventStream>(path);
        auto backend = std::make_unique<SwayHotKeyBackend>(path, stream);
        RecordingLeftovers leftovers;
        backend->setLeftovers(leftovers);
        QCOMPARE(backend->installEventHandler([](const EventHotKeyID&) {}), 0);
        sway.setHoldingAnswers(true);
        bool answered = false;
        startRegistration(*backend, {35, control | shift}, {1, 7}, [&answered](Registered) { answered = true; });
        QTRY_COMPARE(sway.heldAnswers(), 2);
        sway.releaseAnswers();
        QTRY_COMPARE(sway.heldAnswers(), 1);
        QCOMPARE(sway.commands().size(), 1);
        // The binding's answer stays held; the unbinding is answered at once.
        sway.setHoldingAnswers(false);
        backend.reset();
        QTRY_COMPARE(sway.commands().size(), 2);
        QCOMPARE(sway.commands().last(), QStringLiteral("unbindsym Mod4+Shift+p"));
        QVERIFY(leftovers.held.isEmpty());
        QVERIFY(!answered);
    }

    void withoutSwayItIsUnavailable() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("absent.sock"));
        SwayHotKeyBackend backend(path, std::make_shared<SwayEventStream>(path));
        QCOMPARE(backend.installEventHandler([](const EventHotKeyID&) {}), HotKeyBackend::unavailableStatus);
        QVERIFY(!backend.isAvailable());
        const std::optional<Registered> made = registered(backend, {35, control | shift}, {1, 1});
        QVERIFY(made);
        QVERIFY(!made->insideTheCall);
        QCOMPARE(made->status, HotKeyBackend::unavailableStatus);
    }
};

QTEST_GUILESS_MAIN(SwayHotKeyBackendTest)
#include "tst_swayhotkeybackend.moc"
