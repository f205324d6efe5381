#include "platform/tray/DBusObjectReplies.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QTest>

namespace {

QDBusMessage callFrom(const QString& caller) {
    return QDBusMessage::createMethodCall(caller, QStringLiteral("/StatusNotifierItem"),
                                          QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
}

} // namespace

class DBusCallBudgetTest : public QObject {
    Q_OBJECT

private slots:
    // The callers the budget remembers are bounded: after a flood from two thousand callers, a
    // caller whose allowance was spent just before is forgotten, and has a whole one again at
    // once, long before a spent allowance refills. Remembered for good, it would stay turned away.
    void forgetsCallersPastItsBound() {
        DBusCallBudget budget;
        // Refusals are answered on a connection to nowhere: they go nowhere.
        const QDBusConnection nowhere(QStringLiteral("orris-test-nowhere"));
        QElapsedTimer clock;
        clock.start();
        const QDBusMessage spender = callFrom(QStringLiteral(":1.7"));
        int admitted = 0;
        while (admitted < 10 * DBusCallBudget::burst && budget.admit(spender, nowhere)) {
            ++admitted;
        }
        QVERIFY2(admitted < 10 * DBusCallBudget::burst, "the allowance was never spent");
        for (int caller = 0; caller < 2000; ++caller) {
            budget.admit(callFrom(QStringLiteral(":2.%1").arg(caller)), nowhere);
        }
        int again = 0;
        while (again < DBusCallBudget::burst && budget.admit(spender, nowhere)) {
            ++again;
        }
        if (clock.elapsed() >= 1000 * DBusCallBudget::burst / DBusCallBudget::perSecond) {
            QSKIP("the calls took as long as an allowance takes to refill: nothing can be told");
        }
        QCOMPARE(again, int(DBusCallBudget::burst));
    }
};

QTEST_GUILESS_MAIN(DBusCallBudgetTest)
#include "tst_dbuscallbudget.moc"
