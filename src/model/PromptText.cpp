#include "model/PromptText.h"

#include <QAtomicInt>
#include <QStringDecoder>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

// A block is either inline, its bytes following the header in the same allocation, for good (a
// single text, or a file's few texts), or packable: a file's texts, held as `plain` bytes while
// they are read and as `packed` ones once packIdleTexts has deflated them. A reader takes a
// reference to the plain bytes (Reading), so that packing never frees bytes in use.
struct PromptText::Block {
    // What a packable block holds beside its header. Guarded by `mutex`; linked into the list of
    // packable blocks (packIdleTexts).
    struct Packing {
        std::mutex mutex;
        QByteArray plain;  // the bytes; null while packed
        QByteArray packed; // the deflated bytes, made once
        bool incompressible = false;
        Block* previous = nullptr;
        Block* next = nullptr;
    };

    QAtomicInt references{1};
    const quint32 size; // the bytes, with the NUL after each text
    Packing* const packing;

    Block(quint32 size, bool packable) : size(size), packing(packable ? new Packing : nullptr) {}
    ~Block() { delete packing; }

    char* inlineBytes() { return reinterpret_cast<char*>(this + 1); }
    void retain() { references.ref(); }
    // Takes a reference unless the block is being freed.
    bool retainIfAlive() {
        int count = references.loadRelaxed();
        while (count > 0) {
            if (references.testAndSetOrdered(count, count + 1, count)) {
                return true;
            }
        }
        return false;
    }
    void release();
};

// Every packable block alive, for packIdleTexts.
struct PromptText::PackableBlocks {
    std::mutex mutex;
    Block* first = nullptr;

    // Never destroyed: a text may outlive main().
    static PackableBlocks& all() {
        static auto* blocks = new PackableBlocks;
        return *blocks;
    }
};

// Keeps the bytes of one text readable for as long as it lives.
class PromptText::Reading {
public:
    explicit Reading(const PromptText& text) {
        Block* block = text.m_block;
        if (!block) {
            return;
        }
        const char* data = nullptr;
        if (Block::Packing* packing = block->packing) {
            const std::lock_guard lock(packing->mutex);
            if (packing->plain.isNull()) {
                packing->plain = qUncompress(packing->packed);
                if (packing->plain.size() != qsizetype(block->size)) {
                    qFatal("Packed prompt texts of %u bytes came back as %lld", block->size,
                           static_cast<long long>(packing->plain.size()));
                }
            }
            m_plain = packing->plain;
            data = m_plain.constData();
        } else {
            data = block->inlineBytes();
        }
        bytes = QByteArrayView(data + text.m_offset, qsizetype(text.m_size));
    }

    QByteArrayView bytes;

private:
    QByteArray m_plain; // a reference to a packable block's bytes
};

namespace {

quint32 checkedSize(qsizetype size) {
    // A text this large could not be held as a string either.
    if (size < 0 || quint64(size) > std::numeric_limits<quint32>::max()) {
        qFatal("A prompt text of %lld bytes is too large", static_cast<long long>(size));
    }
    return quint32(size);
}

// Packing pays for the texts of a file larger than this; smaller ones stay inline.
constexpr quint32 packableBytes = 4096;

} // namespace

void PromptText::Block::release() {
    if (references.deref()) {
        return;
    }
    if (packing) {
        PackableBlocks& all = PackableBlocks::all();
        const std::lock_guard lock(all.mutex);
        (packing->previous ? packing->previous->packing->next : all.first) = packing->next;
        if (packing->next) {
            packing->next->packing->previous = packing->previous;
        }
    }
    this->~Block();
    std::free(this);
}

PromptText PromptText::allocate(qsizetype size) {
    PromptText text;
    text.m_size = checkedSize(size);
    if (size == 0) {
        return text;
    }
    // A NUL after the bytes, which slices keep too, as a QByteArray has.
    void* memory = std::malloc(sizeof(Block) + size_t(size) + 1);
    if (!memory) {
        qFatal("Out of memory for a prompt text");
    }
    text.m_block = new (memory) Block(text.m_size + 1, false);
    text.m_block->inlineBytes()[size] = '\0';
    return text;
}

char* PromptText::mutableBytes() const {
    return m_block->inlineBytes() + m_offset;
}

PromptText::PromptText(const QString& text) {
    if (QStringView(text).isValidUtf16()) {
        const QByteArray utf8 = text.toUtf8();
        *this = fromValidUtf8(utf8);
    } else {
        const qsizetype size = text.size() * qsizetype(sizeof(char16_t));
        *this = allocate(1 + size);
        mutableBytes()[0] = utf16Marker;
        std::memcpy(mutableBytes() + 1, text.utf16(), size_t(size));
    }
}

PromptText::PromptText(const PromptText& other) noexcept
    : m_block(other.m_block), m_offset(other.m_offset), m_size(other.m_size) {
    if (m_block) {
        m_block->retain();
    }
}

PromptText::PromptText(PromptText&& other) noexcept
    : m_block(std::exchange(other.m_block, nullptr)), m_offset(std::exchange(other.m_offset, 0)),
      m_size(std::exchange(other.m_size, 0)) {}

PromptText& PromptText::operator=(const PromptText& other) noexcept {
    PromptText copy(other);
    *this = std::move(copy);
    return *this;
}

PromptText& PromptText::operator=(PromptText&& other) noexcept {
    if (this != &other) {
        if (m_block) {
            m_block->release();
        }
        m_block = std::exchange(other.m_block, nullptr);
        m_offset = std::exchange(other.m_offset, 0);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

PromptText::~PromptText() {
    if (m_block) {
        m_block->release();
    }
}

PromptText PromptText::fromValidUtf8(QByteArrayView bytes) {
    PromptText text = allocate(bytes.size());
    if (!bytes.isEmpty()) {
        std::memcpy(text.mutableBytes(), bytes.data(), size_t(bytes.size()));
    }
    return text;
}

QString PromptText::toString() const {
    const Reading reading(*this);
    const QByteArrayView all = reading.bytes;
    if (!all.isEmpty() && all.front() == utf16Marker) {
        return QString(reinterpret_cast<const QChar*>(all.data() + 1), (all.size() - 1) / qsizetype(sizeof(char16_t)));
    }
    if (all.startsWith("\xEF\xBB\xBF")) {
        // fromUtf8 drops a byte order mark at the start; in a text it is a character.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
        return decoder.decode(all);
    }
    return QString::fromUtf8(all);
}

bool PromptText::isAscii() const {
    const Reading reading(*this);
    // The UTF-16 marker is no ASCII byte.
    return QtPrivate::isAscii(QLatin1StringView(reading.bytes));
}

bool PromptText::isUtf8() const {
    const Reading reading(*this);
    return reading.bytes.isEmpty() || reading.bytes.front() != utf16Marker;
}

QByteArray PromptText::toUtf8() const {
    const Reading reading(*this);
    if (!reading.bytes.isEmpty() && reading.bytes.front() == utf16Marker) {
        return QByteArray();
    }
    return reading.bytes.toByteArray();
}

void PromptText::readUtf8Through(void (*reader)(void* context, QByteArrayView bytes, bool utf8), void* context) const {
    const Reading reading(*this);
    if (!reading.bytes.isEmpty() && reading.bytes.front() == utf16Marker) {
        reader(context, QByteArrayView(), false);
    } else {
        reader(context, reading.bytes, true);
    }
}

bool operator==(const PromptText& a, const PromptText& b) {
    if (a.m_size != b.m_size) {
        return false;
    }
    if (a.sharesBytesWith(b)) {
        return true;
    }
    const PromptText::Reading first(a);
    const PromptText::Reading second(b);
    return first.bytes == second.bytes;
}

namespace {

// Whether the valid UTF-8 `utf8` spells exactly `utf16`, character for character (a byte order
// mark and replacement characters included), without making a string of it.
bool spellsExactly(QByteArrayView utf8, QStringView utf16) {
    const auto* byte = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = byte + utf8.size();
    const char16_t* unit = utf16.utf16();
    const char16_t* const unitsEnd = unit + utf16.size();
    while (byte < end) {
        char32_t c = *byte;
        const int following = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        if (end - byte <= following) {
            return false;
        }
        constexpr char32_t leadBits[] = {0x7F, 0x1F, 0x0F, 0x07};
        c &= leadBits[following];
        for (int k = 1; k <= following; ++k) {
            c = (c << 6) | (byte[k] & 0x3Fu);
        }
        byte += 1 + following;
        if (c < 0x10000) {
            if (unit == unitsEnd || *unit != c) {
                return false;
            }
            ++unit;
        } else {
            if (unitsEnd - unit < 2 || unit[0] != char16_t(0xD800 + ((c - 0x10000) >> 10)) ||
                unit[1] != char16_t(0xDC00 + ((c - 0x10000) & 0x3FF))) {
                return false;
            }
            unit += 2;
        }
    }
    return unit == unitsEnd;
}

} // namespace

bool operator==(const PromptText& a, const QString& b) {
    const PromptText::Reading reading(a);
    if (!reading.bytes.isEmpty() && reading.bytes.front() == PromptText::utf16Marker) {
        return a.toString() == b;
    }
    return spellsExactly(reading.bytes, b);
}

size_t PromptText::hash(size_t seed) const {
    const Reading reading(*this);
    return qHash(reading.bytes, seed);
}

PromptText::Footprint PromptText::packableFootprint() {
    Footprint footprint;
    PackableBlocks& all = PackableBlocks::all();
    const std::lock_guard lock(all.mutex);
    for (Block* block = all.first; block; block = block->packing->next) {
        const std::lock_guard blockLock(block->packing->mutex);
        footprint.unpacked += block->packing->plain.capacity();
        footprint.packed += block->packing->packed.capacity();
    }
    return footprint;
}

void PromptText::packIdleTexts() {
    // One packing at a time: two would deflate the same blocks.
    static std::mutex oneAtATime;
    const std::lock_guard one(oneAtATime);
    std::vector<Block*> blocks;
    {
        PackableBlocks& all = PackableBlocks::all();
        const std::lock_guard lock(all.mutex);
        for (Block* block = all.first; block; block = block->packing->next) {
            if (block->retainIfAlive()) {
                blocks.push_back(block);
            }
        }
    }
    for (Block* block : blocks) {
        Block::Packing* packing = block->packing;
        QByteArray toPack;
        {
            const std::lock_guard lock(packing->mutex);
            if (packing->packed.isNull() && !packing->incompressible) {
                toPack = packing->plain;
            }
        }
        if (!toPack.isNull()) {
            // The bytes never change: they are deflated outside the lock, beside their readers.
            QByteArray packed = qCompress(toPack, 1);
            packed.squeeze(); // made with room for the worst case
            const std::lock_guard lock(packing->mutex);
            if (packed.size() > toPack.size() / 4 * 3) {
                packing->incompressible = true;
            } else {
                packing->packed = std::move(packed);
            }
        }
        {
            const std::lock_guard lock(packing->mutex);
            if (!packing->packed.isNull()) {
                // Readers still at work keep the bytes they hold.
                packing->plain = QByteArray();
            }
        }
        block->release();
    }
}

// ---- Blocks ------------------------------------------------------------------------------

PromptText::Blocks::~Blocks() {
    for (Block* block : m_blocks) {
        block->release();
    }
}

qsizetype PromptText::Blocks::add(QByteArrayView bytes) {
    const quint32 offset = checkedSize(qsizetype(m_scratch->size()));
    checkedSize(qsizetype(offset) + bytes.size() + 1);
    m_scratch->append(bytes.data(), size_t(bytes.size()));
    m_scratch->push_back('\0');
    m_slices.push_back(Slice{offset, quint32(bytes.size())});
    return qsizetype(m_slices.size()) - 1;
}

void PromptText::Blocks::finish() {
    const char* scratch = m_scratch->data();
    const auto view = [scratch](const Slice& slice) {
        return QByteArrayView(scratch + slice.offset, qsizetype(slice.size));
    };
    // Equal texts are found by their size and first and last bytes (cheaper than a hash of the
    // whole text and nearly always enough), then compared in full.
    std::vector<std::pair<size_t, quint32>> keys;
    keys.reserve(m_slices.size());
    for (size_t i = 0; i < m_slices.size(); ++i) {
        const QByteArrayView bytes = view(m_slices[i]);
        if (bytes.isEmpty()) {
            continue;
        }
        const qsizetype ends = std::min<qsizetype>(32, bytes.size());
        keys.emplace_back(qHashMulti(size_t(bytes.size()), bytes.first(ends), bytes.last(ends)), quint32(i));
    }
    std::sort(keys.begin(), keys.end());
    // Each slice's first equal slice, or itself.
    std::vector<quint32> original(m_slices.size());
    for (size_t i = 0; i < original.size(); ++i) {
        original[i] = quint32(i);
    }
    for (size_t run = 0; run < keys.size();) {
        size_t end = run + 1;
        while (end < keys.size() && keys[end].first == keys[run].first) {
            ++end;
        }
        for (size_t k = run + 1; k < end; ++k) {
            // A few distinct texts per key at most, so that colliding keys stay linear.
            for (size_t earlier = run; earlier < std::min(k, run + 8); ++earlier) {
                const quint32 candidate = original[keys[earlier].second];
                if (view(m_slices[candidate]) == view(m_slices[keys[k].second])) {
                    original[keys[k].second] = candidate;
                    break;
                }
            }
        }
        run = end;
    }
    std::vector<std::pair<size_t, quint32>>().swap(keys);

    // The texts kept go, in file order, into blocks of at most 64 kB (a text that is larger gets
    // a block of its own). Blocks this small come from the heap, where the memory of a replaced
    // library is reused, and never from fresh pages.
    constexpr size_t blockBytes = 64 * 1024 - 64 - sizeof(Block);
    std::vector<size_t> sizes;
    std::vector<quint32> from(m_slices.size()); // where each kept text is in the scratch
    for (size_t i = 0; i < m_slices.size(); ++i) {
        Slice& slice = m_slices[i];
        if (slice.size == 0 || original[i] != i) {
            continue;
        }
        const size_t needed = size_t(slice.size) + 1;
        if (sizes.empty() || sizes.back() + needed > blockBytes) {
            sizes.push_back(0);
        }
        from[i] = slice.offset;
        slice.block = quint32(sizes.size() - 1);
        slice.offset = quint32(sizes.back());
        sizes.back() += needed;
    }
    // A file's texts that are small in all stay inline; larger ones are packable.
    size_t total = 0;
    for (const size_t size : sizes) {
        total += size;
    }
    const bool packable = total >= packableBytes;
    m_blocks.reserve(sizes.size());
    std::vector<char*> bytes;
    bytes.reserve(sizes.size());
    for (const size_t size : sizes) {
        void* memory = std::malloc(sizeof(Block) + (packable ? 0 : size));
        if (!memory) {
            qFatal("Out of memory for prompt texts");
        }
        Block* block = new (memory) Block(quint32(size), packable);
        if (packable) {
            block->packing->plain = QByteArray(qsizetype(size), Qt::Uninitialized);
            bytes.push_back(block->packing->plain.data());
        } else {
            bytes.push_back(block->inlineBytes());
        }
        m_blocks.push_back(block);
    }
    for (size_t i = 0; i < m_slices.size(); ++i) {
        Slice& slice = m_slices[i];
        if (slice.size == 0) {
            continue;
        }
        if (original[i] == i) {
            std::memcpy(bytes[slice.block] + slice.offset, scratch + from[i], size_t(slice.size) + 1);
        } else {
            // An earlier slice, placed already.
            slice.offset = m_slices[original[i]].offset;
            slice.block = m_slices[original[i]].block;
        }
    }
    m_scratch->clear();
    // Only blocks that hold their bytes are there to be packed.
    if (packable) {
        PackableBlocks& all = PackableBlocks::all();
        const std::lock_guard lock(all.mutex);
        for (Block* block : m_blocks) {
            block->packing->next = all.first;
            if (all.first) {
                all.first->packing->previous = block;
            }
            all.first = block;
        }
    }
}

PromptText PromptText::Blocks::text(qsizetype number) const {
    PromptText text;
    const Slice& slice = m_slices[size_t(number)];
    if (slice.size > 0) {
        Block* block = m_blocks[slice.block];
        block->retain();
        text.m_block = block;
        text.m_offset = slice.offset;
        text.m_size = slice.size;
    }
    return text;
}
