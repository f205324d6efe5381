#include "platform/wayland/KGlobalAccelHotKeyBackend.h"

#include "model/KeyTable.h"

#include <QTest>

class KGlobalAccelHotKeyBackendTest : public QObject {
    Q_OBJECT

private slots:
    void convertsShortcutsToQtKeys_data() {
        QTest::addColumn<quint32>("keyCode");
        QTest::addColumn<quint64>("modifiers");
        QTest::addColumn<int>("expected"); // 0: no key

        using namespace ModifierFlags;
        const int qtMeta = Qt::MetaModifier, qtCtrl = Qt::ControlModifier, qtAlt = Qt::AltModifier,
                  qtShift = Qt::ShiftModifier, qtKeypad = Qt::KeypadModifier;
        // The default: control (Super on Linux) and shift with P; what kglobalaccel took as 0x12000050.
        QTest::newRow("Super+Shift+P") << quint32(35) << (control | shift) << (qtMeta | qtShift | Qt::Key_P);
        QTest::newRow("Ctrl+Alt+K (command, option)")
            << quint32(40) << (command | option) << (qtCtrl | qtAlt | Qt::Key_K);
        QTest::newRow("all four with Space") << quint32(49) << (command | control | option | shift)
                                             << (qtCtrl | qtMeta | qtAlt | qtShift | Qt::Key_Space);
        QTest::newRow("Super+F1") << quint32(122) << control << (qtMeta | Qt::Key_F1);
        QTest::newRow("Ctrl+Left") << quint32(123) << command << (qtCtrl | Qt::Key_Left);
        QTest::newRow("Alt+PageUp") << quint32(116) << option << (qtAlt | Qt::Key_PageUp);
        QTest::newRow("keypad plus carries the keypad bit")
            << quint32(69) << command << (qtCtrl | qtKeypad | Qt::Key_Plus);
        QTest::newRow("Caps Lock bit is no modifier") << quint32(35) << (control | capsLock) << (qtMeta | Qt::Key_P);
        QTest::newRow("key code not in the table") << quint32(10) << command << 0;
        QTest::newRow("key code far out") << quint32(9999) << command << 0;
    }

    void convertsShortcutsToQtKeys() {
        QFETCH(quint32, keyCode);
        QFETCH(quint64, modifiers);
        QFETCH(int, expected);
        const std::optional<int> key = KGlobalAccelHotKeyBackend::qtKeyCombination({keyCode, modifiers});
        if (expected == 0) {
            QVERIFY(!key);
        } else {
            QVERIFY(key);
            QCOMPARE(QString::number(*key, 16), QString::number(expected, 16));
        }
    }

    void readsTheServiceAnswer_data() {
        QTest::addColumn<QList<int>>("answer");
        QTest::addColumn<bool>("granted");
        const int key = (Qt::MetaModifier | Qt::ShiftModifier | Qt::Key_P).toCombined();
        QTest::newRow("given as asked") << QList<int>{key} << true;
        QTest::newRow("held by another component (0)") << QList<int>{0} << false;
        QTest::newRow("nothing") << QList<int>{} << false;
        QTest::newRow("another key (autoloaded)") << QList<int>{(Qt::MetaModifier | Qt::Key_P).toCombined()} << false;
    }

    void readsTheServiceAnswer() {
        QFETCH(QList<int>, answer);
        QFETCH(bool, granted);
        QCOMPARE(KGlobalAccelHotKeyBackend::answerGrantsKey(
                     answer, (Qt::MetaModifier | Qt::ShiftModifier | Qt::Key_P).toCombined()),
                 granted);
    }

    void namesTheComponentObject_data() {
        QTest::addColumn<QString>("component");
        QTest::addColumn<QString>("path");
        QTest::newRow("ours") << KGlobalAccelHotKeyBackend::componentName << "/component/orris_hollows";
        QTest::newRow("dots and spaces") << "org.kde.a b"
                                         << "/component/org_kde_a_b";
        QTest::newRow("beyond ASCII") << "prompt-ü"
                                      << "/component/prompt__";
    }

    void namesTheComponentObject() {
        QFETCH(QString, component);
        QFETCH(QString, path);
        QCOMPARE(KGlobalAccelHotKeyBackend::componentPath(component), path);
    }

    void withoutTheServiceNothingRegisters() {
        // A bus without kglobalaccel: unavailable, and an unknown key is told apart.
        KGlobalAccelHotKeyBackend backend{QDBusConnection(QString())};
        QVERIFY(!backend.isAvailable());
        std::optional<HotKeyRef> ref;
        QCOMPARE(backend.registerHotKey({35, ModifierFlags::control}, {0x4F485257, 1}, ref),
                 HotKeyBackend::unavailableStatus);
        QVERIFY(!ref);
        QCOMPARE(backend.registerHotKey({10, ModifierFlags::control}, {0x4F485257, 2}, ref),
                 HotKeyBackend::unknownKeyStatus);
        QCOMPARE(backend.unregisterHotKey(99), HotKeyBackend::unknownReferenceStatus);
    }
};

QTEST_GUILESS_MAIN(KGlobalAccelHotKeyBackendTest)
#include "tst_kglobalaccelhotkeybackend.moc"
