#include "widgets/DialogSheetHost.h"

#include <QDialog>
#include <QTest>

// A sheet shown as a dialog stands centred over the window that opened it and moves with it;
// once it stood there, a move of the dialog alone (the user's) is kept.
class DialogSheetHostTest : public QObject {
    Q_OBJECT

private slots:
    void theDialogStaysCentredOverItsWindow() {
        QWidget window;
        window.resize(400, 300);
        window.move(100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        DialogSheetHost host(&window);
        auto* sheet = new QWidget;
        sheet->setMinimumSize(200, 100);
        host.present(sheet);
        auto* dialog = window.findChild<QDialog*>(QStringLiteral("sheetDialog"));
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        const auto centreOffset = [&] { return dialog->geometry().center() - window.geometry().center(); };
        QVERIFY2(centreOffset().manhattanLength() <= 4,
                 qPrintable(QStringLiteral("%1,%2").arg(centreOffset().x()).arg(centreOffset().y())));

        // The window moves: the dialog with it.
        window.move(300, 200);
        QTRY_VERIFY(centreOffset().manhattanLength() <= 4);

        // Moved once it shows: the user's move, kept.
        dialog->move(20, 60);
        QCoreApplication::processEvents();
        QCOMPARE(dialog->pos(), QPoint(20, 60));
        host.dismiss(sheet);
    }
};

QTEST_MAIN(DialogSheetHostTest)
#include "tst_dialogsheethost.moc"
