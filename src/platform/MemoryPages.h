#pragma once

#include <cstddef>

// The pages of memory the process has mapped but not yet touched.
namespace MemoryPages {

// Has the kernel give every page of [data, data + size) its memory now, in one call, instead of
// one page fault at a time when the memory is first written. Contents are left as they are. Does
// nothing where the kernel cannot (before Linux 5.14). Returns whether the pages were populated.
bool populateForWriting(const void* data, std::size_t size);

} // namespace MemoryPages
