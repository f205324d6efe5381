/*
 * Exercises the keyboard shortcut model with Qt Test. It covers PromptKeyboardShortcut parsing of
 * its "key:modifiers" storage string and of key events, display and Carbon flag conversion,
 * PromptTileShortcut digit matching, and HotKeyStatus messages. It also checks how
 * ShortcutSettingsStore reads, migrates and writes values through a TestEnvironment. The
 * registration test drives ToggleShortcutRegistrar with a fake platform whose completions are
 * queued and fired on demand, so the order of answers decides each status rather than timing.
 * Data-driven slots pair a *_data table with a slot that fetches one row at a time, and slots that
 * touch settings each build their own TestEnvironment.
 */
#include "TestEnvironment.h"

#include "config/SettingsUserDefaults.h"
#include "model/environment/ShortcutSettingsStore.h"
#include "model/environment/ToggleShortcutRegistrar.h"
#include "model/KeyboardShortcutModels.h"

#include <QSignalSpy>
#include <QTest>

using namespace ModifierFlags;

// QTest runs the private slots in declaration order; the class holds no fields, so no state passes
// from one slot to the next.
class ShortcutsTest : public QObject {
    Q_OBJECT

private slots:
    // Rows give decimal modifier values that the expected column repeats in hex: 393216 is
    // 0x60000, and 1114117 is 0x110005, of which only 0x100000 is expected to survive. Rows that
    // fail to parse carry zeros that are never compared.
    void storageStrings_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<quint32>("keyCode");
        QTest::addColumn<quint64>("modifiers");
        QTest::newRow("default") << "35:393216" << true << 35u << quint64(0x60000);
        QTest::newRow("doubled colon") << "35::393216" << true << 35u << quint64(0x60000);
        QTest::newRow("caps lock and low bits dropped") << "35:1114117" << true << 35u << quint64(0x100000);
        QTest::newRow("any key code") << "4000:1048576" << true << 4000u << quint64(0x100000);
        // The row named shift only is well formed but must still fail, so parsing checks which
        // modifiers are present and not just the syntax.
        QTest::newRow("shift only") << "35:131072" << false << 0u << quint64(0);
        QTest::newRow("lone key") << "35" << false << 0u << quint64(0);
        QTest::newRow("letter key") << "P:393216" << false << 0u << quint64(0);
        QTest::newRow("three pieces") << "35:393216:1" << false << 0u << quint64(0);
        QTest::newRow("negative") << "-1:393216" << false << 0u << quint64(0);
        // 4294967296 is 2^32, one past the quint32 key code range, so an overflowing key code is
        // refused rather than wrapped.
        QTest::newRow("key out of range") << "4294967296:393216" << false << 0u << quint64(0);
        // A leading sign is refused even on a positive number, so each piece must be bare digits.
        QTest::newRow("signed") << "+35:393216" << false << 0u << quint64(0);
        QTest::newRow("empty") << "" << false << 0u << quint64(0);
    }
    // Fields are compared only for rows that parse, since a rejected string gives an empty
    // optional.
    void storageStrings() {
        QFETCH(QString, text);
        QFETCH(bool, parses);
        QFETCH(quint32, keyCode);
        QFETCH(quint64, modifiers);
        const auto shortcut = PromptKeyboardShortcut::fromStorageString(text);
        QCOMPARE(shortcut.has_value(), parses);
        if (parses) {
            QCOMPARE(shortcut->keyCode, keyCode);
            QCOMPARE(shortcut->modifiersRawValue, modifiers);
        }
    }

    // command | shift is written as 1179648, which is 0x120000; reading that string back must give
    // an equal shortcut, so writing and parsing agree on the bit layout.
    void storageStringRoundTrips() {
        const PromptKeyboardShortcut shortcut{40, command | shift};
        QCOMPARE(shortcut.storageString(), QStringLiteral("40:1179648"));
        QCOMPARE(PromptKeyboardShortcut::fromStorageString(shortcut.storageString()), std::optional(shortcut));
    }

    void eventsBecomeShortcuts() {
        // Caps lock never takes part; shift stays.
        const auto withCapsLock = PromptKeyboardShortcut::fromEvent({35, command | shift | capsLock | 0x100, "p"});
        // The 0x100 bit is stripped along with caps lock, so only the modifiers a shortcut keeps
        // take part in the comparison.
        QCOMPARE(withCapsLock, std::optional(PromptKeyboardShortcut{35, command | shift}));
        QVERIFY(!PromptKeyboardShortcut::fromEvent({53, command, ""}));         // Escape
        QVERIFY(!PromptKeyboardShortcut::fromEvent({56, command | shift, ""})); // a bare modifier key
        QVERIFY(!PromptKeyboardShortcut::fromEvent({35, shift, "p"}));          // no primary modifier
    }

    // The rows show command printed as Ctrl, control as Super and option as Alt, in the order
    // Ctrl, Alt, Super, Shift. Codes 118 and 116 print as "Key " plus the number.
    void display_data() {
        QTest::addColumn<quint32>("keyCode");
        QTest::addColumn<quint64>("modifiers");
        QTest::addColumn<QString>("expected");
        QTest::newRow("default hot key") << 35u << (control | shift) << "Super+Shift+P";
        QTest::newRow("command shift K") << 40u << (command | shift) << "Ctrl+Shift+K";
        QTest::newRow("all modifiers") << 35u << (command | option | control | shift) << "Ctrl+Alt+Super+Shift+P";
        QTest::newRow("space") << 49u << option << "Alt+Space";
        QTest::newRow("F4 has no name") << 118u << command << "Ctrl+Key 118";
        QTest::newRow("page up has no name") << 116u << command << "Ctrl+Key 116";
        QTest::newRow("return") << 36u << command << "Ctrl+Return";
        QTest::newRow("arrow") << 126u << command << "Ctrl+Up";
        QTest::newRow("backslash") << 42u << command << "Ctrl+\\";
    }
    void display() {
        QFETCH(quint32, keyCode);
        QFETCH(quint64, modifiers);
        QFETCH(QString, expected);
        // The extra parentheses keep the braced initializer's comma from splitting the QCOMPARE
        // macro arguments.
        QCOMPARE((PromptKeyboardShortcut{keyCode, modifiers}).displayString(), expected);
    }

    // Flags convert to a separate numbering: control | shift gives 0x1200, and the second input
    // includes caps lock yet must still equal 0x900.
    void carbonFlags() {
        QCOMPARE((PromptKeyboardShortcut{35, control | shift}).carbonModifierFlags(), 0x1200u);
        QCOMPARE((PromptKeyboardShortcut{35, command | option | capsLock}).carbonModifierFlags(), 0x900u);
    }

    // tileIndex returns a zero-based index from the digit in the event text, so "5" gives 4, while
    // badgeText takes the one-based number, so 5 prints as "Alt+5".
    void tileShortcuts() {
        const PromptTileShortcut optionTiles{option};
        QCOMPARE(optionTiles.tileIndex({23, option, "5"}), std::optional(4));
        QCOMPARE(optionTiles.badgeText(5), QStringLiteral("Alt+5"));
        QVERIFY(!optionTiles.tileIndex({23, command, "5"}));

        const PromptTileShortcut defaults;
        QCOMPARE(defaults.tileIndex({20, command, "3"}), std::optional(2));
        // Modifiers must match exactly, so adding shift to the default command set fails, just as
        // command failed against option above.
        QVERIFY(!defaults.tileIndex({20, command | shift, "3"}));
        // Only single digits 1 to 9 select a tile: "0", a letter, empty text and the two-character
        // "33" all give no index.
        QVERIFY(!defaults.tileIndex({29, command, "0"}));
        QVERIFY(!defaults.tileIndex({0, command, "a"}));
        QVERIFY(!defaults.tileIndex({20, command, ""}));
        QVERIFY(!defaults.tileIndex({20, command, "33"}));
        QCOMPARE(defaults.displayString(), QStringLiteral("Ctrl+1..9"));

        // fromEvent keeps only the modifiers and drops caps lock. It needs a primary modifier and
        // a digit key, so shift alone, no modifiers or the letter "a" give nothing.
        QCOMPARE(PromptTileShortcut::fromEvent({21, control | option | capsLock, "4"}),
                 std::optional(PromptTileShortcut{control | option}));
        QVERIFY(!PromptTileShortcut::fromEvent({21, shift, "4"}));
        QVERIFY(!PromptTileShortcut::fromEvent({21, 0, "4"}));
        QVERIFY(!PromptTileShortcut::fromEvent({0, command, "a"}));
    }

    // Messages are checked by the pieces they must contain rather than by whole text, so wording
    // can change while numbers, shortcut names and key phrases stay.
    void statusMessages() {
        QCOMPARE(HotKeyStatus::idle().message(AppLanguage::english), QString());
        const QString restore = HotKeyStatus::restoreFailed(5, 7).message(AppLanguage::english);
        // The message for restoreFailed(5, 7) must mention 5 before 7. indexOf gives -1 when text
        // is absent, so the extra >= 0 check stops a missing "5" from passing the ordering test.
        QVERIFY2(restore.indexOf("5") < restore.indexOf("7") && restore.indexOf("5") >= 0, qPrintable(restore));
        const QString failed =
            HotKeyStatus::failed(PromptKeyboardShortcut::defaultTogglePanel(), -9878).message(AppLanguage::zhHans);
        QVERIFY(failed.contains("Super+Shift+P"));
        QVERIFY(failed.contains("-9878"));
        QVERIFY(!HotKeyStatus::invalid().message(AppLanguage::english).isEmpty());
        // Equality covers the error code and the third argument, so statuses that differ only
        // there count as different.
        QVERIFY(HotKeyStatus::failed({35, command}, 1) != HotKeyStatus::failed({35, command}, 2));
        QVERIFY(HotKeyStatus::failed({35, command}, 1, true) != HotKeyStatus::failed({35, command}, 1, false));

        // A hot key refused with nothing live says so, in both languages, and never promises the
        // previous one.
        const PromptKeyboardShortcut held = PromptKeyboardShortcut::defaultTogglePanel();
        // The same failure is built with the third argument true and false in both languages. Only
        // the true form may say a key is still active; the false form must still name the shortcut
        // and code 10.
        const QString keptEn = HotKeyStatus::failed(held, 10, true).message(AppLanguage::english);
        const QString noneEn = HotKeyStatus::failed(held, 10, false).message(AppLanguage::english);
        const QString keptZh = HotKeyStatus::failed(held, 10, true).message(AppLanguage::zhHans);
        const QString noneZh = HotKeyStatus::failed(held, 10, false).message(AppLanguage::zhHans);
        QVERIFY2(keptEn.contains("still active"), qPrintable(keptEn));
        QVERIFY2(!noneEn.contains("still active") && noneEn.contains("No global shortcut is active") &&
                     noneEn.contains("Super+Shift+P") && noneEn.contains("10"),
                 qPrintable(noneEn));
        QVERIFY(noneZh != keptZh && noneZh.contains("Super+Shift+P") && !noneZh.contains(QStringLiteral("仍在使用")));
        QVERIFY(HotKeyStatus::restoreFailed(1, 2) == HotKeyStatus::restoreFailed(1, 2));

        // A combination another app holds, and a desktop without any way, are said in words; other
        // codes only by their number.
        QVERIFY2(keptEn.contains("Another app already uses"), qPrintable(keptEn));
        // Code 10 gets the another-app wording in both languages.
        QVERIFY(keptZh.contains(QStringLiteral("另一个应用")));
        // HotKeyStatusCodes::unavailable gets its own sentence and must not fall into the
        // another-app wording.
        const QString unavailable =
            HotKeyStatus::failed(held, HotKeyStatusCodes::unavailable, false).message(AppLanguage::english);
        QVERIFY2(unavailable.contains("offers no way") && !unavailable.contains("Another app"),
                 qPrintable(unavailable));
        // The -9878 failure built earlier is told only by its number, with no another-app phrase.
        QVERIFY(!failed.contains(QStringLiteral("另一个应用")));
        // A key heard over X11 windows alone is registered, and says where it is not heard.
        const QString everywhere = HotKeyStatus::registered(held).message(AppLanguage::english);
        // registered takes an optional reach. x11WindowsOnly adds a note naming X11, the --toggle
        // option and the shortcut, and the reach also takes part in equality.
        const QString x11Only =
            HotKeyStatus::registered(held, HotKeyReach::x11WindowsOnly).message(AppLanguage::english);
        QVERIFY2(x11Only.contains("X11") && x11Only.contains("--toggle") && x11Only.contains("Super+Shift+P"),
                 qPrintable(x11Only));
        QVERIFY(!everywhere.contains("X11"));
        QVERIFY(HotKeyStatus::registered(held) != HotKeyStatus::registered(held, HotKeyReach::x11WindowsOnly));
    }

    // Each row gives the raw stored value, the shortcut the store should expose, and whether the
    // store rewrites the setting. Rows that fall back to the default without migrating must leave
    // the stored value untouched.
    void storeDefaultsAndMigrations_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<PromptKeyboardShortcut>("expected");
        QTest::addColumn<bool>("writtenBack");
        const PromptKeyboardShortcut def = PromptKeyboardShortcut::defaultTogglePanel();
        QTest::newRow("absent") << QVariant() << def << false;
        // Key 49 with option, or with control | option, is replaced by the default and written
        // back, while command | option on the same key is kept.
        QTest::newRow("option space migrates") << QVariant(PromptKeyboardShortcut{49, option}.toJson()) << def << true;
        QTest::newRow("control option space migrates")
            << QVariant(PromptKeyboardShortcut{49, control | option}.toJson()) << def << true;
        QTest::newRow("command option space stays") << QVariant(PromptKeyboardShortcut{49, command | option}.toJson())
                                                    << PromptKeyboardShortcut{49, command | option} << false;
        QTest::newRow("shift only is unusable") << QVariant(PromptKeyboardShortcut{35, shift}.toJson()) << def << false;
        // The stored value must be JSON bytes that decode to a usable shortcut. Malformed text, a
        // fractional key code, the text storage format and a plain number are all ignored.
        QTest::newRow("not json") << QVariant(QByteArray("{keyCode")) << def << false;
        QTest::newRow("fractional key") << QVariant(QByteArray(R"({"keyCode":35.5,"modifiersRawValue":393216})")) << def
                                        << false;
        QTest::newRow("text instead of data") << QVariant(QStringLiteral("35:393216")) << def << false;
        QTest::newRow("number instead of data") << QVariant(35) << def << false;
    }
    void storeDefaultsAndMigrations() {
        QFETCH(QVariant, stored);
        QFETCH(PromptKeyboardShortcut, expected);
        QFETCH(bool, writtenBack);
        TestEnvironment env(TestEnvironment::Settings::iniFile);
        // Rows with an invalid QVariant write nothing, leaving the key absent.
        if (stored.isValid()) {
            env.defaults()->setValue(ShortcutSettingsStore::key, stored);
        }
        ShortcutSettingsStore store(env.defaults(), [] { return AppLanguage::english; });
        QCOMPARE(store.togglePanelShortcut(), expected);
        // Reading settings leaves the status idle in every row.
        QCOMPARE(store.hotKeyStatus(), HotKeyStatus::idle());
        const QVariant after = env.defaults()->value(ShortcutSettingsStore::key);
        // A migrated value is compared after decoding, so the exact bytes written do not matter;
        // otherwise the stored value must be exactly what the row wrote.
        if (writtenBack) {
            QCOMPARE(PromptKeyboardShortcut::fromJson(after.toByteArray()), std::optional(expected));
        } else {
            QCOMPARE(after, stored);
        }
    }

    // Each setting is stored with a type or value the store refuses, and each falls back: hover
    // open to false, haptics to true, the sound to "Glass", and the shift-only tile shortcut to
    // command.
    void storeFlagsFallBackOnBadValues() {
        TestEnvironment env(TestEnvironment::Settings::iniFile);
        env.defaults()->setValue(ShortcutSettingsStore::hoverOpenEnabledKey, QStringLiteral("yes"));
        env.defaults()->setValue(ShortcutSettingsStore::copyHapticsEnabledKey, QByteArray("false"));
        env.defaults()->setValue(ShortcutSettingsStore::copySoundNameKey, QByteArray("Ping"));
        env.defaults()->setValue(ShortcutSettingsStore::promptTileShortcutKey,
                                 PromptTileShortcut{shift}.toJson()); // no primary modifier
        ShortcutSettingsStore store(env.defaults(), [] { return AppLanguage::english; });
        QCOMPARE(store.hoverOpenEnabled(), false);
        QCOMPARE(store.copyHapticsEnabled(), true);
        QCOMPARE(store.copySoundName(), QStringLiteral("Glass"));
        QCOMPARE(store.promptTileShortcut(), PromptTileShortcut{command});

        // Values written by the store read back through the INI file.
        store.setHoverOpenEnabled(true);
        store.setCopyHapticsEnabled(false);
        // An empty sound name is written and must read back empty rather than as "Glass", so an
        // empty value and an absent one are kept apart.
        store.setCopySoundName(QString());
        store.setPromptTileShortcut({option});
        // The store writes through the shared defaults. Syncing them before a second
        // SettingsUserDefaults opens the same file lets the reread see those writes.
        static_cast<SettingsUserDefaults&>(*env.defaults()).sync();
        auto reread = std::make_shared<SettingsUserDefaults>(env.settingsFile());
        ShortcutSettingsStore reopened(reread, [] { return AppLanguage::english; });
        QCOMPARE(reopened.hoverOpenEnabled(), true);
        QCOMPARE(reopened.copyHapticsEnabled(), false);
        QCOMPARE(reopened.copySoundName(), QString());
        QCOMPARE(reopened.promptTileShortcut(), PromptTileShortcut{option});
    }

    // A shift-only request is marked invalid and emits nothing. A valid one moves to registering
    // and emits shortcutRequested once, but the saved shortcut stays the default until a
    // registration succeeds.
    void requestsNeedAPrimaryModifier() {
        TestEnvironment env;
        ShortcutSettingsStore store(env.defaults(), [] { return AppLanguage::english; });
        QSignalSpy requests(&store, &ShortcutSettingsStore::shortcutRequested);
        store.requestTogglePanelShortcut({35, shift});
        QCOMPARE(store.hotKeyStatus(), HotKeyStatus::invalid());
        QCOMPARE(requests.count(), 0);
        store.requestTogglePanelShortcut({35, command});
        QCOMPARE(store.hotKeyStatus(), HotKeyStatus::registering({35, command}));
        QCOMPARE(requests.count(), 1);
        QCOMPARE(store.togglePanelShortcut(), PromptKeyboardShortcut::defaultTogglePanel());
    }

    void registrationRules() {
        TestEnvironment env;
        ShortcutSettingsStore store(env.defaults(), [] { return AppLanguage::english; });
        const PromptKeyboardShortcut original = store.togglePanelShortcut();
        const PromptKeyboardShortcut requested{40, command | option};
        QList<PromptKeyboardShortcut> registered;
        // The desktop answers when the test says so, as a hot-key service's completion comes
        // later; as the service does, a registration drops the previous grab, so only the last
        // answer decides whether a hot key is live.
        QList<ToggleShortcutRegistrar::Completion> waiting;
        // live is what the fake platform reports as an active hot key: each registration clears
        // it, and each answer sets it to whether the status was 0.
        bool live = false;
        // The third callable reports liveness, which feeds the still-active flag of the failures
        // below.
        ToggleShortcutRegistrar registrar(
            store,
            [&](const PromptKeyboardShortcut& shortcut, ToggleShortcutRegistrar::Completion done) {
                registered.append(shortcut);
                live = false;
                waiting.append(std::move(done));
            },
            [&] { return live; });
        // Completions are answered first in, first out. live is set before the completion runs, so
        // the registrar sees the new state from inside it.
        const auto answer = [&](qint32 status) {
            QVERIFY(!waiting.isEmpty());
            live = status == 0;
            waiting.takeFirst()(status);
        };

        registrar.registerCurrentToggleShortcut();
        QCOMPARE(store.hotKeyStatus(), HotKeyStatus::registering(original));
        answer(0);
        QCOMPARE(store.hotKeyStatus(), HotKeyStatus::registered(original));
        // A successful registration of the default shortcut does not write the setting.
        QVERIFY(!env.defaults()->contains(ShortcutSettingsStore::key));

        registrar.registerCurrentToggleShortcut();
        answer(-9878);
        // The third argument is false because the refused registration cleared live and nothing
        // restored it.
        QCOMPARE(store.hotKeyStatus(), HotKeyStatus::failed(original, -9878, false));

        // Refused: the previous key is asked for again, and the failure is told once that is
        // answered.
        registered.clear();
        // When the requested key is refused with 5, the registrar asks for the previous key again.
        // The status stays registering(requested) until that second answer arrives, and only then
        // reports the failure with the previous key live.
        store.requestTogglePanelShortcut(requested);
        registrar.registerRequestedToggleShortcut(requested);
        answer(5);
        QCOMPARE(registered, (QList<PromptKeyboardShortcut>{requested, original}));
        QCOMPARE(store.hotKeyStatus(), HotKeyStatus::registering(requested));
        answer(0);
        QCOMPARE(store.hotKeyStatus(), HotKeyStatus::failed(requested, 5, true));
        QCOMPARE(store.togglePanelShortcut(), original);
        QVERIFY(!env.defaults()->contains(ShortcutSettingsStore::key));

        // Here both answers fail: the requested key with 5 and the restore of the previous key
        // with 7. That gives restoreFailed(5, 7) and leaves the saved shortcut unchanged.
        registrar.registerRequestedToggleShortcut(requested);
        answer(5);
        answer(7);
        QCOMPARE(store.hotKeyStatus(), HotKeyStatus::restoreFailed(5, 7));
        QCOMPARE(store.togglePanelShortcut(), original);

        // The saved shortcut changes only after success, and it is then stored as JSON data under
        // the store key.
        registrar.registerRequestedToggleShortcut(requested);
        QCOMPARE(store.togglePanelShortcut(), original);
        answer(0);
        QCOMPARE(store.hotKeyStatus(), HotKeyStatus::registered(requested));
        QCOMPARE(store.togglePanelShortcut(), requested);
        QCOMPARE(PromptKeyboardShortcut::fromJson(env.defaults()->dataValue(ShortcutSettingsStore::key).value()),
                 std::optional(requested));
        // Every queued completion has been used, so the next one queued belongs to the registrar
        // below.
        QVERIFY(waiting.isEmpty());

        // An answer that comes after the registrar is gone changes nothing.
        {
            // This registrar is destroyed before its completion runs. Answering it afterwards must
            // not save original over requested.
            ToggleShortcutRegistrar gone(
                store,
                [&](const PromptKeyboardShortcut&, ToggleShortcutRegistrar::Completion done) {
                    waiting.append(std::move(done));
                },
                [] { return true; });
            gone.registerRequestedToggleShortcut(original);
        }
        answer(0);
        QCOMPARE(store.togglePanelShortcut(), requested);

        // Where the platform says the key is heard goes into the status.
        ToggleShortcutRegistrar x11Only(
            store, [](const PromptKeyboardShortcut&, ToggleShortcutRegistrar::Completion done) { done(0); },
            [] { return true; }, [] { return HotKeyReach::x11WindowsOnly; });
        // This fake completes synchronously inside the register call, and the fourth callable
        // supplies the reach recorded in the status.
        x11Only.registerCurrentToggleShortcut();
        QCOMPARE(store.hotKeyStatus(), HotKeyStatus::registered(requested, HotKeyReach::x11WindowsOnly));
    }

    // Lookup by key code, by Qt key with its keypad flag, and by keysym must each return the very
    // same entry, so no two entries share any of these keys.
    void keyTableMapsAllThreeWays() {
        for (const KeyTableEntry& entry : KeyTable::entries()) {
            QCOMPARE(KeyTable::byKeyCode(entry.keyCode), &entry);
            QCOMPARE(KeyTable::byQtKey(entry.qtKey, entry.keypad), &entry);
            QCOMPARE(KeyTable::byKeysym(entry.keysym), &entry);
        }
        // Qt reports Shift+1 as Key_Exclam, and it must map to key code 18, the key that types it.
        QCOMPARE(KeyTable::byQtKey(Qt::Key_Exclam, false)->keyCode, 18u); // Shift+1
        // Keysym 'P' is the uppercase letter and resolves to key code 35, the P key used
        // throughout these tests.
        QCOMPARE(KeyTable::byKeysym('P')->keyCode, 35u);
        // With the standard X11 masks, 0x41 is ShiftMask 0x01 plus Mod4Mask 0x40, so control maps
        // to Mod4, shown as Super.
        QCOMPARE(KeyTable::x11MaskFromFlags(control | shift), quint16(0x41)); // Super+Shift
        QCOMPARE(KeyTable::flagsFromQtModifiers(KeyTable::qtModifiersFromFlags(command | option | control | shift)),
                 command | option | control | shift);
        // LockMask 0x2 comes back as capsLock, while Mod2Mask 0x10 is dropped.
        QCOMPARE(KeyTable::flagsFromX11Mask(0x41 | 0x2 | 0x10), control | shift | capsLock); // NumLock ignored
    }
};

// Runs the slots under a QCoreApplication with no GUI; the moc include supplies the Q_OBJECT code
// for a class declared in this source file.
QTEST_GUILESS_MAIN(ShortcutsTest)
#include "tst_shortcuts.moc"
