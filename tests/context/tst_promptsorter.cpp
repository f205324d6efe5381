/*
 * Checks PromptSorter's two entry points against one table of cases: sorted, which orders a list
 * of PromptItem, and sortedPositions, which orders position numbers through an id lookup. Each
 * case runs in manual, recent or frequent mode against a usage hash keyed by prompt id. The sorted
 * slot runs every row through both entry points and expects the same id order from each. It also
 * checks that the input list comes back unchanged. A separate slot checks how pinned prompts
 * behave in manual and automatic orders.
 */
#include "context/PromptSorter.h"
#include "model/UtcTime.h"

#include <QTest>

namespace {

// Sets the id, title and text to the same string, so two items built from the same id differ only
// in their pin flag.
PromptItem prompt(const QString& id, bool pinned = false) {
    PromptItem item;
    item.id = id;
    item.title = id;
    item.text = id;
    item.isPinned = pinned;
    return item;
}

QStringList ids(const QList<PromptItem>& prompts) {
    QStringList result;
    for (const PromptItem& item : prompts) {
        result.append(item.id);
    }
    return result;
}

QList<PromptItem> prompts(const QStringList& ids) {
    QList<PromptItem> result;
    for (const QString& id : ids) {
        result.append(prompt(id));
    }
    return result;
}

// One fixed moment stands for today, so that recent and frequent orders do not depend on the clock
// at test time.
const QDateTime today(QDate(2026, 3, 10), QTime(9, 0), UtcTime::zone());

// Fields are given in the record's aggregate order: prompt id, last use, copy count.
PromptUsageRecord record(const QString& id, const QDateTime& lastUsedAt, qint64 count) {
    return PromptUsageRecord{id, lastUsedAt, count};
}

} // namespace

class PromptSorterTest : public QObject {
    Q_OBJECT

private slots:
    void sorted_data() {
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QList<PromptUsageRecord>>("usage");
        QTest::addColumn<PromptSortMode>("mode");
        QTest::addColumn<QStringList>("expected");

        const QDateTime yesterday = today.addDays(-1);
        const QStringList xyz = {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")};
        // X was copied 9 times yesterday, Z once today and Y never. So recent gives Z, X, Y, and
        // frequent gives X, Z, Y.
        const QList<PromptUsageRecord> recentUsage = {record(QStringLiteral("X"), yesterday, 9),
                                                      record(QStringLiteral("Z"), today, 1)};

        QTest::newRow("empty, manual") << QStringList() << recentUsage << PromptSortMode::manual << QStringList();
        QTest::newRow("empty, recent") << QStringList() << recentUsage << PromptSortMode::recent << QStringList();
        QTest::newRow("empty, frequent") << QStringList() << recentUsage << PromptSortMode::frequent << QStringList();
        QTest::newRow("manual ignores usage") << xyz << recentUsage << PromptSortMode::manual << xyz;
        QTest::newRow("recent: newest first, never used last")
            << xyz << recentUsage << PromptSortMode::recent << QStringList{"Z", "X", "Y"};
        QTest::newRow("frequent: most copies first")
            << xyz << recentUsage << PromptSortMode::frequent << QStringList{"X", "Z", "Y"};
        // B leads with 5 copies. A and C tie on both count and time, so they keep their input
        // order.
        QTest::newRow("frequent: equal counts at one moment keep the manual order")
            << QStringList{"A", "B", "C"}
            << QList<PromptUsageRecord>{record("A", today, 3), record("B", today, 5), record("C", today, 3)}
            << PromptSortMode::frequent << QStringList{"B", "A", "C"};
        // A and C tie at 3 copies, but C was used today and A yesterday, so C comes before A.
        QTest::newRow("frequent: equal counts, the more recent first")
            << QStringList{"A", "B", "C"}
            << QList<PromptUsageRecord>{record("A", yesterday, 3), record("B", today, 5), record("C", today, 3)}
            << PromptSortMode::frequent << QStringList{"B", "C", "A"};
        // Only B has a record. D, C and A stay in their input order behind it.
        QTest::newRow("never used keep their order, recent")
            << QStringList{"D", "C", "B", "A"} << QList<PromptUsageRecord>{record("B", today, 1)}
            << PromptSortMode::recent << QStringList{"B", "D", "C", "A"};
        QTest::newRow("never used keep their order, frequent")
            << QStringList{"D", "C", "B", "A"} << QList<PromptUsageRecord>{} << PromptSortMode::frequent
            << QStringList{"D", "C", "B", "A"};
        QTest::newRow("a record of another prompt changes nothing")
            << xyz << QList<PromptUsageRecord>{record("other", today, 100)} << PromptSortMode::frequent << xyz;
        QTest::newRow("recent ignores the counts")
            << QStringList{"A", "B"} << QList<PromptUsageRecord>{record("A", yesterday, 50), record("B", today, 1)}
            << PromptSortMode::recent << QStringList{"B", "A"};
        // A count of 0 with an old date still counts as a use in recent mode.
        QTest::newRow("a copy long ago still beats none")
            << QStringList{"A", "B"}
            << QList<PromptUsageRecord>{record("B", QDateTime(QDate(1900, 1, 1), QTime(0, 0), UtcTime::zone()), 0)}
            << PromptSortMode::recent << QStringList{"B", "A"};
        // Most prompts are never copied and are not sorted at all: a record that ties with none
        // must stay among them, and one older than the year 1 must go behind them.
        QTest::newRow("no copies and no date tie with none")
            << QStringList{"A", "B", "C"}
            << QList<PromptUsageRecord>{record("B", QDateTime(), 0), record("C", today, 1)} << PromptSortMode::frequent
            << QStringList{"C", "A", "B"};
        // A date before the year 1 sorts behind prompts that have no record at all.
        QTest::newRow("a copy before the year 1 comes after none, recent")
            << QStringList{"A", "B", "C"}
            << QList<PromptUsageRecord>{record("A", QDateTime(QDate(-5, 1, 1), QTime(0, 0), UtcTime::zone()), 1)}
            << PromptSortMode::recent << QStringList{"B", "C", "A"};
        // The same negative-year date does not stop frequent mode from ranking C's single copy
        // first.
        QTest::newRow("a copy before the year 1 still counts, frequent")
            << QStringList{"A", "B", "C"}
            << QList<PromptUsageRecord>{record("C", QDateTime(QDate(-5, 1, 1), QTime(0, 0), UtcTime::zone()), 1)}
            << PromptSortMode::frequent << QStringList{"C", "A", "B"};
    }

    void sorted() {
        QFETCH(QStringList, input);
        QFETCH(QList<PromptUsageRecord>, usage);
        QFETCH(PromptSortMode, mode);
        QFETCH(QStringList, expected);

        // QHash::insert replaces any earlier entry, so if two records share an id, the last one
        // wins.
        QHash<QString, PromptUsageRecord> map;
        for (const PromptUsageRecord& entry : usage) {
            map.insert(entry.promptID, entry);
        }
        const QList<PromptItem> list = prompts(input);
        QCOMPARE(ids(PromptSorter::sorted(list, mode, map)), expected);
        // Confirms that sorting returned a new order and left the caller's list as it was.
        QCOMPARE(ids(list), input);

        // The same order by position, over positions that are not 0, 1, 2...
        QList<qint32> positions;
        // Positions are 0, 10, 20 and so on, so the code must return the values it was given, not
        // indices. For example, a returned 20 maps back through 20 / 10 to list.at(2).
        for (qsizetype i = 0; i < list.size(); ++i) {
            positions.append(qint32(10 * i));
        }
        const QList<qint32> sorted = PromptSorter::sortedPositions(
            positions, mode, map, [&list](qint32 p) -> const QString& { return list.at(p / 10).id; });
        QStringList sortedIDs;
        for (const qint32 p : sorted) {
            sortedIDs.append(list.at(p / 10).id);
        }
        QCOMPARE(sortedIDs, expected);
    }

    // Prompt b is pinned and sits in the middle. Manual mode must return the list exactly as
    // given, while recent mode puts c, the only used prompt, first.
    void manualKeepsPinnedPromptsWhereTheyStand() {
        const QList<PromptItem> list = {prompt(QStringLiteral("a")), prompt(QStringLiteral("b"), true),
                                        prompt(QStringLiteral("c"))};
        const QHash<QString, PromptUsageRecord> usage = {{QStringLiteral("c"), record(QStringLiteral("c"), today, 2)}};
        QCOMPARE(PromptSorter::sorted(list, PromptSortMode::manual, usage), list);
        // Automatic orders move pinned prompts like any other.
        QCOMPARE(ids(PromptSorter::sorted(list, PromptSortMode::recent, usage)), (QStringList{"c", "a", "b"}));
    }
};

// Runs the test under a QCoreApplication, since no window is needed.
QTEST_GUILESS_MAIN(PromptSorterTest)
#include "tst_promptsorter.moc"
