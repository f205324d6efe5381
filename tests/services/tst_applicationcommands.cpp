#include "services/ApplicationCommands.h"
#include "services/RequestBus.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// A control with keys of its own, as the panel and a shortcut being recorded have: it takes
// every key press.
class KeyTaker final : public QWidget {
public:
    using QWidget::QWidget;
    int taken = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() != Qt::Key_Control) {
            ++taken;
        }
        event->accept();
    }
};

enum class Kind { window, dialog, framelessTool };

// A top-level window of the kind with a text control that has the keyboard focus.
std::unique_ptr<QWidget> makeWindow(Kind kind, QWidget** field) {
    std::unique_ptr<QWidget> window;
    switch (kind) {
    case Kind::window:
        window = std::make_unique<QWidget>(nullptr, Qt::Window);
        *field = new QLineEdit(window.get());
        break;
    case Kind::dialog:
        window = std::make_unique<QDialog>();
        *field = new QPlainTextEdit(window.get());
        break;
    case Kind::framelessTool:
        window = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        *field = new QLineEdit(window.get());
        break;
    }
    (new QVBoxLayout(window.get()))->addWidget(*field);
    window->show();
    (*field)->setFocus();
    return window;
}

} // namespace

class ApplicationCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void commandsReachEveryWindow_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("settings");
        QTest::addColumn<int>("quits");
        QTest::addColumn<bool>("closes");
        const int ctrl = Qt::ControlModifier;
        for (const auto& [kind, name] : {std::pair{Kind::window, "window"}, std::pair{Kind::dialog, "dialog"},
                                         std::pair{Kind::framelessTool, "frameless"}}) {
            const QByteArray n(name);
            QTest::newRow(n + ": Ctrl+, opens the settings")
                << int(kind) << int(Qt::Key_Comma) << ctrl << 1 << 0 << false;
            QTest::newRow(n + ": Ctrl+Q quits") << int(kind) << int(Qt::Key_Q) << ctrl << 0 << 1 << false;
            // The panel and the status item have no frame to close; they close in their own ways.
            QTest::newRow(n + ": Ctrl+W closes a framed window")
                << int(kind) << int(Qt::Key_W) << ctrl << 0 << 0 << (kind != Kind::framelessTool);
            QTest::newRow(n + ": Ctrl+Shift+Q is no command")
                << int(kind) << int(Qt::Key_Q) << (ctrl | int(Qt::ShiftModifier)) << 0 << 0 << false;
            QTest::newRow(n + ": Alt+Q is no command")
                << int(kind) << int(Qt::Key_Q) << int(Qt::AltModifier) << 0 << 0 << false;
        }
    }

    void commandsReachEveryWindow() {
        QFETCH(int, kind);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, settings);
        QFETCH(int, quits);
        QFETCH(bool, closes);
        RequestBus requests;
        ApplicationCommands commands(requests);
        QSignalSpy settingsSpy(&requests, &RequestBus::requestOpenSettings);
        QSignalSpy quitSpy(&requests, &RequestBus::requestQuit);
        QWidget* field = nullptr;
        const std::unique_ptr<QWidget> window = makeWindow(Kind(kind), &field);
        QTest::keyClick(field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(settingsSpy.count(), settings);
        QCOMPARE(quitSpy.count(), quits);
        QCOMPARE(window->isVisible(), !closes);
    }

    void aControlThatTakesTheKeyKeepsIt() {
        RequestBus requests;
        ApplicationCommands commands(requests);
        QSignalSpy quitSpy(&requests, &RequestBus::requestQuit);
        QWidget window(nullptr, Qt::Window);
        auto* taker = new KeyTaker(&window);
        window.show();
        QTest::keyClick(taker, Qt::Key_Q, Qt::ControlModifier);
        QTest::keyClick(taker, Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(taker->taken, 2);
        QCOMPARE(quitSpy.count(), 0);
        QVERIFY(window.isVisible());
    }

    // A closed pop-up list (the settings' Language list, once used) takes every key with a text for
    // its type-ahead search, the control character of Ctrl+W too: the commands still work there,
    // as the X server sends them, and its own keys still choose.
    void commandsReachAWindowPastAPopUpList() {
        RequestBus requests;
        ApplicationCommands commands(requests);
        QSignalSpy settingsSpy(&requests, &RequestBus::requestOpenSettings);
        QWidget window(nullptr, Qt::Window);
        auto* list = new QComboBox(&window);
        list->addItems({QStringLiteral("English"), QStringLiteral("Chinese")});
        (new QVBoxLayout(&window))->addWidget(list);
        window.show();
        list->setFocus();
        const auto press = [list](Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text) {
            QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
            QApplication::sendEvent(list, &event);
        };
        press(Qt::Key_C, Qt::NoModifier, QStringLiteral("c"));
        QCOMPARE(list->currentIndex(), 1);
        press(Qt::Key_Comma, Qt::ControlModifier, QString(QChar(0x1c)));
        QCOMPARE(settingsSpy.count(), 1);
        press(Qt::Key_W, Qt::ControlModifier, QString(QChar(0x17)));
        QVERIFY(!window.isVisible());
    }

    // A command the app holds back for a window (the settings while the panel holds a sheet) takes
    // the key and does nothing there; elsewhere, and for the other commands, the keys work as
    // before.
    void anUnavailableCommandTakesTheKeyAndDoesNothing() {
        RequestBus requests;
        ApplicationCommands commands(requests);
        QSignalSpy settingsSpy(&requests, &RequestBus::requestOpenSettings);
        QSignalSpy quitSpy(&requests, &RequestBus::requestQuit);
        QWidget* heldField = nullptr;
        QWidget* otherField = nullptr;
        const std::unique_ptr<QWidget> held = makeWindow(Kind::dialog, &heldField);
        const std::unique_ptr<QWidget> other = makeWindow(Kind::window, &otherField);
        QList<const QWidget*> asked;
        commands.setAvailability([&](ApplicationCommands::Command command, const QWidget* window) {
            asked.append(window);
            return command != ApplicationCommands::Command::openSettings || window != held.get();
        });

        QTest::keyClick(heldField, Qt::Key_Comma, Qt::ControlModifier);
        QCOMPARE(settingsSpy.count(), 0);
        QCOMPARE(asked, QList<const QWidget*>{held.get()});
        QTest::keyClick(otherField, Qt::Key_Comma, Qt::ControlModifier);
        QCOMPARE(settingsSpy.count(), 1);
        QTest::keyClick(heldField, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quitSpy.count(), 1);
        QTest::keyClick(heldField, Qt::Key_W, Qt::ControlModifier);
        QVERIFY(!held->isVisible());
    }
};

QTEST_MAIN(ApplicationCommandsTest)
#include "tst_applicationcommands.moc"
