// The usage records file can be edited by hand or left half written by another program. Feeds any
// bytes to its reader and checks what a read file promises: no negative count, each record under
// its own id, and the records written back read as the very same records, in the same bytes when
// written again.
#include "store/PromptUsageStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what, const QByteArray& written) {
    std::fprintf(stderr, "usage records check failed: %s\n--- file ---\n%s\n", what, written.constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto records = PromptUsageStore::decode(bytes);
    if (!records) {
        return 0;
    }
    for (auto it = records->constBegin(); it != records->constEnd(); ++it) {
        if (it->successfulCopyCount < 0 || it.key() != it->promptID || !it->lastUsedAt.isValid()) {
            fail("a record out of shape", bytes);
        }
    }
    const QByteArray written = PromptUsageStore::encode(*records);
    const auto again = PromptUsageStore::decode(written);
    if (!again) {
        fail("the written file is refused", written);
    }
    if (*again != *records) {
        fail("the written file reads as other records", written);
    }
    if (PromptUsageStore::encode(*again) != written) {
        fail("writing again changes the file", written);
    }
    return 0;
}
