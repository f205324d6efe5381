#pragma once

#include "model/Result.h"

#include <QString>

#include <functional>
#include <optional>

// What a test makes go wrong in the secure writes (SecureFileWriter) of the code it tests, like a
// failing device handed to that code: it travels in AppEnvironment::writeFaults to whatever writes
// there, and reaches no other environment's writes. The app's environment has none.
struct WriteFaults {
    // The steps of a guarded write that swaps its new file with the target.
    enum class SwapStep { written, swapped, checked, swappedBack };

    // Asked by every write before anything reaches the target; an error fails the write with it.
    std::function<std::optional<AppError>(const QString& path)> failure;
    // Runs at each step of a guarded swap, so that a test can stop the process exactly there.
    std::function<void(SwapStep step)> atSwapStep;
    // Runs with the target's path right before a guarded write replaces the target, where another
    // writer could still act, so that a test can make one act there.
    std::function<void(const QString& target)> beforeReplace;
    // Asked by every guarded write: true makes it check and rename as on a file system that cannot
    // swap two names.
    std::function<bool()> withoutExchange;
};
