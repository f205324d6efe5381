#include "model/PromptText.h"

#include <QRandomGenerator>
#include <QTest>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

class PromptTextTest : public QObject {
    Q_OBJECT

private slots:
    // Every string comes back as it went in, also one that UTF-8 cannot carry, and compares
    // equal to it.
    void keepsTheString_data() {
        QTest::addColumn<QString>("string");
        QTest::addColumn<bool>("ascii");
        QTest::addColumn<bool>("utf8");
        QTest::newRow("empty") << QString() << true << true;
        QTest::newRow("ascii") << QStringLiteral("Review {{file}}\n\tline two") << true << true;
        QTest::newRow("chinese") << QStringLiteral("请阅读失败的测试输出") << false << true;
        QTest::newRow("astral") << QString::fromUtf8("fix \U0001F600 now") << false << true;
        QTest::newRow("leading byte order mark") << (QChar(0xFEFF) + QStringLiteral("text")) << false << true;
        QTest::newRow("nul") << QString(QStringLiteral("a%1b")).arg(QChar(0)) << true << true;
        // What a reader makes of bytes that are not UTF-8: a run of replacement characters.
        QTest::newRow("replacement characters")
            << (QStringLiteral("\"复现问题 \"  g ") + QString(43, QChar::ReplacementCharacter) + QChar(0xC3) +
                QString(36, QChar::ReplacementCharacter) + QString::fromUtf8("\xF0\x9F\x99\x82"))
            << false << true;
        QTest::newRow("lone high surrogate")
            << (QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b")) << false << false;
        QTest::newRow("lone low surrogate at the end") << (QStringLiteral("ab") + QChar(0xDC00)) << false << false;
    }

    void keepsTheString() {
        QFETCH(QString, string);
        QFETCH(bool, ascii);
        QFETCH(bool, utf8);
        const PromptText text(string);
        QCOMPARE(text.toString(), string);
        QCOMPARE(text.toString().size(), string.size());
        QVERIFY(text == string);
        QCOMPARE(text.isEmpty(), string.isEmpty());
        QCOMPARE(text.isAscii(), ascii);
        QCOMPARE(text.isUtf8(), utf8);
        if (utf8) {
            QCOMPARE(text.toUtf8(), string.toUtf8());
            QCOMPARE(PromptText::fromValidUtf8(string.toUtf8()), text);
        }
        const PromptText copy = text;
        QCOMPARE(copy, text);
        QCOMPARE(qHash(copy, 7), qHash(text, 7));
    }

    void comparesByContent_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("case") << QStringLiteral("Review") << QStringLiteral("review");
        QTest::newRow("accent") << QStringLiteral("é") << QStringLiteral("e");
        QTest::newRow("prefix") << QStringLiteral("abc") << QStringLiteral("ab");
        QTest::newRow("byte order mark") << (QChar(0xFEFF) + QStringLiteral("x")) << QStringLiteral("x");
        QTest::newRow("surrogate against its replacement")
            << (QStringLiteral("a") + QChar(0xD800)) << (QStringLiteral("a") + QChar(0xFFFD));
    }

    void comparesByContent() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QVERIFY(PromptText(a) != PromptText(b));
        QVERIFY(!(PromptText(a) == b));
        QVERIFY(!(PromptText(b) == a));
        QVERIFY(PromptText(a) == a);
    }

    // The texts of a file are slices of one block: equal texts get one slice, every text ends
    // in a NUL, and a text outlives the Blocks and every other text of its block (run under
    // ASan, a freed or overrun block fails here).
    void blocksShareEqualTextsAndOutliveTheirFile() {
        std::vector<PromptText> kept;
        PromptText lone;
        {
            PromptText::Blocks blocks;
            // The last two differ only in the middle: the same size and first and last 32 bytes.
            const QByteArrayView inputs[] = {
                "Review {{file}}",
                "",
                "请阅读",
                "Review {{file}}",
                "x",
                "Review {{file}}!",
                "Explain the failing test below, then: the first fix and then the test that proves it works.",
                "Explain the failing test below, then: the least fix and then the test that proves it works."};
            std::vector<qsizetype> numbers;
            for (const QByteArrayView input : inputs) {
                numbers.push_back(blocks.add(input));
            }
            blocks.finish();
            for (size_t i = 0; i < numbers.size(); ++i) {
                const PromptText text = blocks.text(numbers[i]);
                QCOMPARE(text.toString(), QString::fromUtf8(inputs[i]));
                QCOMPARE(text.toUtf8(), inputs[i]);
                kept.push_back(text);
            }
            QVERIFY(kept[3].sharesBytesWith(kept[0]));
            QVERIFY(!kept[5].sharesBytesWith(kept[0]));
            QVERIFY(kept[6] != kept[7]);
            QVERIFY(kept[1].isEmpty());
            lone = blocks.text(numbers[4]);
        }
        // The last reference to the block is the one that frees it.
        kept.erase(kept.begin(), kept.begin() + 4);
        kept.pop_back();
        QCOMPARE(kept.front().toString(), QStringLiteral("x"));
        kept.clear();
        QCOMPARE(lone.toString(), QStringLiteral("x"));
        PromptText moved = std::move(lone);
        QVERIFY(lone.isEmpty());
        lone = moved;
        moved = PromptText();
        QCOMPARE(lone, PromptText(QStringLiteral("x")));
    }

    // Many texts fill several blocks, a text larger than a block gets one of its own, an equal
    // text found in a later block points back to the first, and the scratch a load shares holds
    // nothing of one file's texts for the next.
    void blocksSpanSeveralBlocksAndShareTheirScratch() {
        std::string scratch;
        std::vector<QByteArray> inputs;
        for (int i = 0; i < 3000; ++i) {
            inputs.push_back(QByteArray("Prompt text number ") + QByteArray::number(i) + QByteArray(40, 'a' + i % 26));
        }
        inputs.push_back(QByteArray(200 * 1024, 'L'));
        inputs.push_back(inputs[7]);
        inputs.push_back(inputs[2999]);
        std::vector<PromptText> kept;
        for (int file = 0; file < 2; ++file) {
            PromptText::Blocks blocks(scratch);
            std::vector<qsizetype> numbers;
            for (const QByteArray& input : inputs) {
                numbers.push_back(blocks.add(input));
            }
            blocks.finish();
            kept.clear();
            for (size_t i = 0; i < numbers.size(); ++i) {
                kept.push_back(blocks.text(numbers[i]));
                QCOMPARE(kept.back().toUtf8(), inputs[i]);
            }
            QVERIFY(kept[3001].sharesBytesWith(kept[7]));
            QVERIFY(kept[3002].sharesBytesWith(kept[2999]));
            QVERIFY(!kept[0].sharesBytesWith(kept[2999])); // not one block of 200 kB
            QVERIFY(scratch.empty());
        }
        // The blocks outlive the Blocks that made them.
        QCOMPARE(kept[3000].toString(), QString(200 * 1024, u'L'));
    }

    // A file's texts come back the same after packing, also from a block that deflating does not
    // shrink and from a file too small to pack, and equal texts still share their bytes.
    void packedTextsComeBackAlike() {
        std::vector<QByteArray> inputs;
        for (int i = 0; i < 2000; ++i) {
            inputs.push_back("Review module " + QByteArray::number(i) + " before the release: 请阅读 " +
                             QByteArray(i % 90, 'a' + char(i % 26)));
        }
        QByteArray noise; // ASCII that deflate cannot shrink
        QRandomGenerator random(7);
        for (int i = 0; i < 70 * 1024; ++i) {
            noise.append(char(' ' + random.bounded(95)));
        }
        inputs.push_back(noise);
        inputs.push_back(inputs[5]);
        std::vector<std::vector<QByteArray>> files = {inputs, {"small", "file", "small"}};
        std::vector<std::vector<PromptText>> kept(files.size());
        std::vector<std::vector<size_t>> hashes(files.size());
        for (size_t f = 0; f < files.size(); ++f) {
            PromptText::Blocks blocks;
            std::vector<qsizetype> numbers;
            for (const QByteArray& input : files[f]) {
                numbers.push_back(blocks.add(input));
            }
            blocks.finish();
            for (const qsizetype number : numbers) {
                kept[f].push_back(blocks.text(number));
                hashes[f].push_back(qHash(kept[f].back(), 3));
            }
        }
        // Made unpacked; then everything but the noise is packed, to less than a third.
        const PromptText::Footprint made = PromptText::packableFootprint();
        QVERIFY(made.unpacked > noise.size() * 2);
        QCOMPARE(made.packed, 0);
        for (int round = 0; round < 2; ++round) {
            PromptText::packIdleTexts();
            const PromptText::Footprint packed = PromptText::packableFootprint();
            QVERIFY(packed.unpacked > noise.size() && packed.unpacked < noise.size() + 4096);
            QVERIFY(packed.packed > 0);
            QVERIFY(packed.packed < (made.unpacked - noise.size()) / 3);
            for (size_t f = 0; f < files.size(); ++f) {
                for (size_t i = 0; i < files[f].size(); ++i) {
                    const PromptText& text = kept[f][i];
                    QCOMPARE(text.toUtf8(), files[f][i]);
                    QCOMPARE(text.toString(), QString::fromUtf8(files[f][i]));
                    QVERIFY(text == QString::fromUtf8(files[f][i]));
                    QCOMPARE(text, PromptText::fromValidUtf8(files[f][i]));
                    QCOMPARE(qHash(text, 3), hashes[f][i]);
                    QCOMPARE(text.isAscii(), !files[f][i].contains("请"));
                }
            }
            QVERIFY(kept[0][2001].sharesBytesWith(kept[0][5]));
            QVERIFY(kept[1][2].sharesBytesWith(kept[1][0]));
            // Reading every text unpacked every block again.
            QVERIFY(PromptText::packableFootprint().unpacked >= made.unpacked);
        }
        kept.clear();
        QCOMPARE(PromptText::packableFootprint().unpacked, 0);
        QCOMPARE(PromptText::packableFootprint().packed, 0);
    }

    // Texts are read, and files' texts made, read and dropped, on several threads while another
    // thread packs them again and again: every read sees its text whole (under ASan, bytes freed
    // while being read or written fail here).
    void readsWhilePacking() {
        const auto makeFile = [](int seed, std::vector<QByteArray>& inputs) {
            inputs.clear();
            for (int i = 0; i < 1500; ++i) {
                inputs.push_back("Prompt " + QByteArray::number(seed) + "/" + QByteArray::number(i) +
                                 QByteArray(i % 120, 'x'));
            }
            PromptText::Blocks blocks;
            std::vector<qsizetype> numbers;
            for (const QByteArray& input : inputs) {
                numbers.push_back(blocks.add(input));
            }
            blocks.finish();
            std::vector<PromptText> texts;
            for (const qsizetype number : numbers) {
                texts.push_back(blocks.text(number));
            }
            return texts;
        };
        std::vector<QByteArray> inputs;
        const std::vector<PromptText> texts = makeFile(0, inputs);
        std::atomic_int wrong{0};
        std::atomic_int rounds{0};
        std::atomic_bool reading{true};
        std::thread packer([&] {
            while (reading) {
                PromptText::packIdleTexts();
                ++rounds;
            }
        });
        std::vector<std::thread> readers;
        for (int r = 0; r < 3; ++r) {
            readers.emplace_back([&, r] {
                // Until the packer has gone over everything many times while this thread worked.
                for (int pass = 1; pass < 40 || rounds < 200; ++pass) {
                    for (size_t i = size_t(r); i < texts.size(); i += 3) {
                        if (texts[i].toUtf8() != inputs[i] || !(texts[i] == QString::fromLatin1(inputs[i]))) {
                            ++wrong;
                        }
                    }
                    std::vector<QByteArray> ownInputs;
                    std::vector<PromptText> own = makeFile(r * 1000 + pass, ownInputs);
                    const std::vector<PromptText> copies = own;
                    own.clear();
                    for (size_t i = 0; i < copies.size(); i += 7) {
                        if (copies[i].toUtf8() != ownInputs[i]) {
                            ++wrong;
                        }
                    }
                }
            });
        }
        for (std::thread& reader : readers) {
            reader.join();
        }
        reading = false;
        packer.join();
        QCOMPARE(wrong.load(), 0);
    }

    void blocksWithoutTexts() {
        PromptText::Blocks none;
        none.finish();
        PromptText::Blocks empties;
        const qsizetype first = empties.add("");
        const qsizetype second = empties.add("");
        empties.finish();
        QVERIFY(empties.text(first).isEmpty());
        QCOMPARE(empties.text(second), PromptText());
    }
};

QTEST_APPLESS_MAIN(PromptTextTest)
#include "tst_prompttext.moc"
