/*
 * Tests the usage record kept per prompt and the prompt sort modes. Records are parsed with
 * StateJson and then decoded strictly: promptID must be a string, lastUsedAt a number of seconds,
 * and successfulCopyCount an integer. Any missing or wrongly typed field fails the decode. The
 * round trip checks the exact pretty JSON and that decoding the encoding gives an equal record.
 */
#include "model/PromptUsage.h"
#include "model/StateJson.h"
#include "model/UtcTime.h"

#include <QTest>

class PromptUsageTest : public QObject {
    Q_OBJECT

private slots:
    void recordDecoding_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        // Every row is valid JSON, so only fromJson decides; in the row that decodes, 760000000.5
        // seconds are 760,000,000,500 ms after the moment the expected QDateTime is built from, in
        // the UTC zone.
        QTest::newRow("keys in any order")
            << QByteArray(R"({"successfulCopyCount":3,"promptID":"p","lastUsedAt":760000000.5})") << true;
        QTest::newRow("no count") << QByteArray(R"({"promptID":"p","lastUsedAt":760000000})") << false;
        QTest::newRow("no date") << QByteArray(R"({"promptID":"p","successfulCopyCount":3})") << false;
        // 1.5 is refused rather than truncated to 1.
        QTest::newRow("fractional count")
            << QByteArray(R"({"promptID":"p","lastUsedAt":1,"successfulCopyCount":1.5})") << false;
        // A date written as text is refused; only the numeric form is read.
        QTest::newRow("date as text")
            << QByteArray(R"({"promptID":"p","lastUsedAt":"2025-03-01T08:15:00Z","successfulCopyCount":1})") << false;
        QTest::newRow("id as number") << QByteArray(R"({"promptID":7,"lastUsedAt":1,"successfulCopyCount":1})")
                                      << false;
    }
    void recordDecoding() {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        const auto document = StateJson::parse(json);
        QVERIFY(document.ok());
        const auto record = PromptUsageRecord::fromJson(document->object());
        QCOMPARE(record.ok(), decodes);
        if (decodes) {
            QCOMPARE(record->promptID, QStringLiteral("p"));
            QCOMPARE(record->successfulCopyCount, 3);
            QCOMPARE(record->lastUsedAt,
                     QDateTime(QDate(2001, 1, 1), QTime(0, 0), UtcTime::zone()).addMSecs(760'000'000'500));
        }
    }

    void recordRoundTripAndEquality() {
        const QDateTime at(QDate(2026, 1, 15), QTime(9, 30, 0, 250), UtcTime::zone());
        const PromptUsageRecord record{"p", at, 42};
        // Milliseconds survive as a fraction, 250 ms giving .25, and keys come out in alphabetical
        // order.
        QCOMPARE(StateJson::pretty(record.toJson()),
                 QByteArray("{\n  \"lastUsedAt\" : 790162200.25,\n  \"promptID\" : \"p\",\n"
                            "  \"successfulCopyCount\" : 42\n}"));
        const auto decoded = PromptUsageRecord::fromJson(record.toJson());
        QVERIFY(decoded.ok());
        QCOMPARE(*decoded, record);
        // Equality includes the date, so a record one second later is a different record.
        PromptUsageRecord later = record;
        later.lastUsedAt = at.addSecs(1);
        QVERIFY(!(later == record));
    }

    void sortModes() {
        // The order of allCases is fixed: manual, recent, frequent.
        QCOMPARE(PromptSortModes::allCases(),
                 (QList<PromptSortMode>{PromptSortMode::manual, PromptSortMode::recent, PromptSortMode::frequent}));
        for (const PromptSortMode mode : PromptSortModes::allCases()) {
            QCOMPARE(PromptSortModes::fromRawValue(PromptSortModes::rawValue(mode)), mode);
            // A label equal to its key fails, so each mode needs an English text that differs from
            // the key.
            QVERIFY(PromptSortModes::label(mode, AppLanguage::english) != PromptSortModes::labelKey(mode));
        }
        QCOMPARE(PromptSortModes::rawValue(PromptSortMode::frequent), QStringLiteral("frequent"));
        // Raw values are matched case by case, and an empty string gives no mode.
        QVERIFY(!PromptSortModes::fromRawValue("Recent"));
        QVERIFY(!PromptSortModes::fromRawValue(""));
    }
};

QTEST_GUILESS_MAIN(PromptUsageTest)
#include "tst_promptusage.moc"
