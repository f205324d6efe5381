#include "services/ApplicationCommands.h"
#include "services/RequestBus.h"

#include <QApplication>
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
};

QTEST_MAIN(ApplicationCommandsTest)
#include "tst_applicationcommands.moc"
