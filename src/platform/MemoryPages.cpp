#include "platform/MemoryPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace MemoryPages {

bool populateForWriting(const void* data, std::size_t size) {
    if (data == nullptr || size == 0) {
        return false;
    }
    static const auto pageSize = std::uintptr_t(sysconf(_SC_PAGESIZE));
    // Whole pages only: the pages at either end that the range shares with other memory are left
    // to fault as they would.
    const auto begin = (std::uintptr_t(data) + pageSize - 1) & ~(pageSize - 1);
    const auto end = (std::uintptr_t(data) + size) & ~(pageSize - 1);
    if (end <= begin) {
        return false;
    }
    return madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) == 0;
}

} // namespace MemoryPages
