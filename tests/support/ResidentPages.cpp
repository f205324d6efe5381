#include "ResidentPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

ResidentPages ResidentPages::of(const void* data, std::size_t size) {
    ResidentPages counted;
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto begin = (std::uintptr_t(data) + page - 1) & ~(page - 1);
    const auto end = (std::uintptr_t(data) + size) & ~(page - 1);
    if (data == nullptr || end <= begin) {
        counted.read = true;
        return counted;
    }
    std::vector<unsigned char> resident((end - begin) / page, 0);
    if (mincore(reinterpret_cast<void*>(begin), end - begin, resident.data()) != 0) {
        return counted;
    }
    counted.read = true;
    counted.pages = int(resident.size());
    for (const unsigned char one : resident) {
        counted.resident += one & 1;
    }
    return counted;
}
