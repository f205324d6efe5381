#pragma once

#include <cstddef>

// How much of a range of memory has its pages: counted over the whole pages inside the range.
struct ResidentPages {
    int pages = 0;
    int resident = 0;
    // False when the range could not be read (not mapped).
    bool read = false;

    static ResidentPages of(const void* data, std::size_t size);
};
