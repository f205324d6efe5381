/*
 * Builds a lower-cased search copy of a prompt list and answers whether a query occurs in a given
 * prompt. Each prompt contributes its title, group, text and space-joined tags, in that order, as
 * consecutive field numbers. Fields that are pure ASCII are lowered into one shared byte buffer,
 * and m_offsets records the end of each field, so field f spans m_offsets[f] to m_offsets[f+1].
 * Other fields, and every field once the total would overflow 32-bit offsets, are lowered as
 * QStrings into m_beyondAscii under their field number and leave an empty span. matches walks a
 * prompt's spans and reads either the buffer or the map.
 */
#include "store/PromptSearchIndex.h"

#include <algorithm>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

#if defined(__SSE2__)
// Sixteen ASCII bytes lower-cased.
__m128i lowerAsciiBlock(__m128i bytes) {
    // A mask of the bytes in 'A'..'Z'. The compares are signed, so any byte at or above 0x80
    // counts as negative and falls outside; callers pass ASCII only.
    const __m128i upper =
        _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('A' - 1)), _mm_cmplt_epi8(bytes, _mm_set1_epi8('Z' + 1)));
    // Setting bit 0x20 on the masked bytes turns 'A' (0x41) into 'a' (0x61). Every other byte
    // passes through unchanged.
    return _mm_or_si128(bytes, _mm_and_si128(upper, _mm_set1_epi8(0x20)));
}
#endif

char lowerAsciiChar(char32_t c) {
    // Adds 32 to upper case, so 'Q' (81) becomes 'q' (113). Any other value is narrowed to a char
    // as it is, which callers keep within ASCII.
    return char((c >= U'A' && c <= U'Z') ? c + 32 : c);
}

// ASCII text lower-cased into one byte a character, sixteen at a time.
void lowerAscii(const char16_t* in, qsizetype size, char* out) {
    qsizetype i = 0;
#if defined(__SSE2__)
    // Sixteen UTF-16 units per step: two loads of eight units each, packed into sixteen bytes.
    for (; i + 16 <= size; i += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 8));
        const __m128i bytes = _mm_packus_epi16(low, high); // exact: every character is below 0x80
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), lowerAsciiBlock(bytes));
    }
#endif
    // The tail of fewer than sixteen characters, or all of the text when SSE2 is absent, goes one
    // character at a time. Size 37, for example, does two blocks and then 5 single characters.
    for (; i < size; ++i) {
        out[i] = lowerAsciiChar(in[i]);
    }
}

// The same for ASCII text held one byte a character.
void lowerAscii(const char* in, qsizetype size, char* out) {
    qsizetype i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= size; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), lowerAsciiBlock(bytes));
    }
#endif
    for (; i < size; ++i) {
        // Passing through unsigned char keeps a byte from being sign-extended before the range
        // check.
        out[i] = lowerAsciiChar(char32_t(static_cast<unsigned char>(in[i])));
    }
}

} // namespace

// The prompt list is kept so that callers can compare it with the list they hold and reuse this
// index.
PromptSearchIndex::PromptSearchIndex(QList<PromptItem> prompts) : m_prompts(std::move(prompts)) {
    const qsizetype count = m_prompts.size();
    qsizetype bytes = 0;
    for (const PromptItem& prompt : std::as_const(m_prompts)) {
        // An upper bound on the buffer's size. Title and text count by their byteSize, group and
        // tags by their characters, plus one per tag for the joining blanks. The sum both reserves
        // the buffer and decides whether 32-bit offsets suffice.
        bytes += prompt.title.byteSize() + prompt.group.size() + prompt.text.byteSize() + prompt.tags.size();
        for (const QString& tag : prompt.tags) {
            bytes += tag.size();
        }
    }
    // Offsets are 32 bits: a list beyond that (far past every limit) is searched as text beyond ASCII.
    const bool fits = bytes < qsizetype(std::numeric_limits<quint32>::max());
    m_ascii.reserve(fits ? bytes : 0);
    // One offset per field plus the leading zero, so the end of field f sits at index f+1.
    m_offsets.reserve(size_t(fieldCount * count + 1));
    m_offsets.push_back(0);
    // Lowers a QString, already known to be ASCII, onto the buffer's tail.
    const auto append = [this](const QString& field) {
        const qsizetype start = m_ascii.size();
        m_ascii.resize(start + field.size());
        lowerAscii(reinterpret_cast<const char16_t*>(field.constData()), field.size(), m_ascii.data() + start);
    };
    // Either appends the lowered field or files it lowered in the map. Both paths push an end
    // offset, so a field held in the map shows as an empty span, and an empty field is stored
    // nowhere.
    const auto add = [this, fits, &append](qint64 key, const QString& field) {
        if (fits && QtPrivate::isAscii(QStringView(field))) {
            append(field);
        } else if (!field.isEmpty()) {
            m_beyondAscii.insert(key, field.toLower());
        }
        m_offsets.push_back(quint32(m_ascii.size()));
    };
    // Tries the text's UTF-8 form first, so that ASCII text is lowered without building a QString.
    // Only if the callback does not append it (not UTF-8, not ASCII, or the callback never called)
    // does add convert it.
    const auto addText = [this, fits, &add](qint64 key, const PromptText& field) {
        bool appended = false;
        if (fits) {
            field.readUtf8([this, &appended](QByteArrayView text, bool utf8) {
                if (utf8 && QtPrivate::isAscii(QLatin1StringView(text))) {
                    const qsizetype start = m_ascii.size();
                    m_ascii.resize(start + text.size());
                    lowerAscii(text.data(), text.size(), m_ascii.data() + start);
                    // The callback pushes the end offset itself, so add must not run for this
                    // field as well; appended guards that.
                    m_offsets.push_back(quint32(m_ascii.size()));
                    appended = true;
                }
            });
        }
        if (!appended) {
            add(key, field.toString());
        }
    };
    for (qsizetype i = 0; i < count; ++i) {
        const PromptItem& prompt = m_prompts.at(i);
        // Field numbers of prompt i start at fieldCount times i, the same numbering that matches
        // uses to find a prompt's spans.
        const qint64 key = qint64(fieldCount) * i;
        addText(key, prompt.title);
        add(key + 1, prompt.group);
        addText(key + 2, prompt.text);
        // The tags form a single field. They go to the buffer only if every tag is ASCII;
        // otherwise all of them go to the map together.
        const bool asciiTags = std::all_of(prompt.tags.cbegin(), prompt.tags.cend(),
                                           [](const QString& tag) { return QtPrivate::isAscii(QStringView(tag)); });
        if (fits && asciiTags) {
            for (qsizetype t = 0; t < prompt.tags.size(); ++t) {
                // A single blank between tags, as in the map path's join, so {"a","bc"} becomes "a
                // bc" either way.
                if (t > 0) {
                    m_ascii.append(' ');
                }
                append(prompt.tags.at(t));
            }
            m_offsets.push_back(quint32(m_ascii.size()));
        } else {
            add(key + 3, prompt.tags.join(QLatin1Char(' ')));
        }
    }
    // Gives back the capacity reserved beyond what was used, since the estimate also counted the
    // fields that went to the map.
    m_ascii.squeeze();
}

// position is the prompt's index in the list this index was built from.
bool PromptSearchIndex::matches(qsizetype position, const PromptSearchQuery& query) const {
    if (query.isEmpty()) {
        return true;
    }
    // Lower-casing maps each character on its own and never yields a blank, so the joined tags
    // hold a query exactly when the lower-cased joined tags do, and a query without a blank
    // occurs in them exactly when it occurs in one tag.
    const size_t first = size_t(fieldCount * position);
    const char* ascii = m_ascii.constData();
    for (size_t field = first; field < first + fieldCount; ++field) {
        const quint32 start = m_offsets[field];
        const quint32 end = m_offsets[field + 1];
        // A non-empty span is answered from the buffer. An empty span is either a truly empty
        // field or one held in the map.
        if (start != end) {
            if (query.occursInLoweredAscii(ascii + start, qsizetype(end - start))) {
                return true;
            }
        } else if (!m_beyondAscii.isEmpty()) {
            const auto lowered = m_beyondAscii.constFind(qint64(field));
            if (lowered != m_beyondAscii.constEnd() && query.occursInLowered(*lowered)) {
                return true;
            }
        }
    }
    return false;
}
