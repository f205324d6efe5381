#pragma once

// Gives memory back to the system a moment after a window closed: what a closed panel or menu
// freed stays in the C heap (and counts as the process's memory) until the heap is trimmed.
// Requests within the delay make one trim; nothing runs while the app waits untouched.
namespace IdleMemoryRelease {

void trimSoon();

} // namespace IdleMemoryRelease
