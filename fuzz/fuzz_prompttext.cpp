// A prompt's texts are slices of a file's blocks, equal texts one slice, and the blocks are packed
// while no one reads them. Any bytes make a file's texts (split at 0xFF; a part that starts with
// 0xFE is UTF-16, lone surrogates and all, made from a string); each reads back as it went in, as
// a string and as bytes, before and after packing, twice, and two texts are equal exactly when
// what went in is, so that a copy never gives another text.
#include "model/PromptText.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what, qsizetype index) {
    std::fprintf(stderr, "prompt text check failed: %s (text %lld)\n", what, static_cast<long long>(index));
    std::abort();
}

struct Expected {
    QString string;
    QByteArray utf8; // empty for a string UTF-8 cannot carry
    bool utf8Exact = true;
};

void check(const std::vector<PromptText>& texts, const std::vector<Expected>& expected) {
    for (size_t i = 0; i < texts.size(); ++i) {
        const PromptText& text = texts[i];
        const Expected& want = expected[i];
        if (text.toString() != want.string || !(text == want.string)) {
            fail("another string", qsizetype(i));
        }
        if (text.isEmpty() != want.string.isEmpty() || text.isUtf8() != want.utf8Exact) {
            fail("another kind", qsizetype(i));
        }
        if (want.utf8Exact && (text.toUtf8() != want.utf8 || text.byteSize() != want.utf8.size())) {
            fail("other bytes", qsizetype(i));
        }
        text.readUtf8([&](QByteArrayView bytes, bool utf8) {
            if (utf8 != want.utf8Exact || (utf8 && bytes != want.utf8)) {
                fail("other bytes read", qsizetype(i));
            }
        });
    }
    // Pairs among the first texts: equal exactly when their strings are.
    const size_t paired = std::min<size_t>(texts.size(), 48);
    for (size_t i = 0; i < paired; ++i) {
        for (size_t j = 0; j < paired; ++j) {
            const bool same = expected[i].string == expected[j].string;
            if ((texts[i] == texts[j]) != same) {
                fail(same ? "equal texts differ" : "different texts are equal", qsizetype(j));
            }
            if (same && qHash(texts[i], 3) != qHash(texts[j], 3)) {
                fail("equal texts hash apart", qsizetype(j));
            }
            if (texts[i].sharesBytesWith(texts[j]) && !same) {
                fail("different texts share their bytes", qsizetype(j));
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QByteArray> parts = bytes.split('\xFF');
    std::vector<Expected> expected;
    std::vector<PromptText> texts;
    {
        PromptText::Blocks blocks;
        std::vector<qsizetype> numbers; // -1: made from a string
        for (const QByteArray& part : parts) {
            Expected want;
            if (part.startsWith('\xFE')) {
                const QByteArray units = part.sliced(1);
                want.string =
                    QString::fromUtf16(reinterpret_cast<const char16_t*>(units.constData()), units.size() / 2);
                want.utf8 = want.string.toUtf8();
                want.utf8Exact = QString::fromUtf8(want.utf8) == want.string;
                numbers.push_back(-1);
            } else {
                want.string = QString::fromUtf8(part);
                want.utf8 = want.string.toUtf8();
                numbers.push_back(blocks.add(want.utf8));
            }
            expected.push_back(want);
        }
        blocks.finish();
        for (size_t i = 0; i < numbers.size(); ++i) {
            texts.push_back(numbers[i] < 0 ? PromptText(expected[i].string) : blocks.text(numbers[i]));
        }
    }
    check(texts, expected);
    for (int round = 0; round < 2; ++round) {
        PromptText::packIdleTexts();
        check(texts, expected);
    }
    // Copies of packed texts, and the same texts made afresh from their strings and bytes.
    PromptText::packIdleTexts();
    const std::vector<PromptText> copies = texts;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (!(copies[i] == PromptText(expected[i].string)) ||
            (expected[i].utf8Exact && !(PromptText::fromValidUtf8(expected[i].utf8) == texts[i]))) {
            fail("unlike the same text made afresh", qsizetype(i));
        }
    }
    return 0;
}
