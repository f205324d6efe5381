#pragma once

// Gives memory back to the system a moment after a window closed: what a closed panel or menu
// freed stays in the C heap (and counts as the process's memory) until the heap is trimmed, and
// the library's texts that its view read stay unpacked until they are packed again. Both run
// off the interface thread (LibraryMemory::giveBackFreedMemory). Requests within the delay make
// one; nothing runs while the app waits untouched.
namespace IdleMemoryRelease {

void trimSoon();

} // namespace IdleMemoryRelease
