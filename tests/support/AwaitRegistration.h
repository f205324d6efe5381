#pragma once

#include "AwaitAnswer.h"
#include "platform/HotKeyBackend.h"

#include <limits>
#include <optional>
#include <utility>

// What awaitRegistration() gives when the backend did not answer within the deadline.
constexpr qint32 noAnswerStatus = std::numeric_limits<qint32>::min();

// Registers the combination through the backend and waits, serving events, for its answer: the
// status, and in `ref` the reference it gave (none unless the status is 0).
inline qint32 awaitRegistration(HotKeyBackend& backend, const PromptKeyboardShortcut& shortcut, EventHotKeyID hotKeyID,
                                std::optional<HotKeyRef>* ref = nullptr) {
    using Answer = std::pair<qint32, std::optional<HotKeyRef>>;
    const std::optional<Answer> answer = awaitAnswer<Answer>([&](std::function<void(Answer)> answered) {
        backend.registerHotKey(shortcut, hotKeyID, [answered](qint32 status, std::optional<HotKeyRef> given) {
            answered({status, given});
        });
    });
    if (ref != nullptr) {
        *ref = answer ? answer->second : std::nullopt;
    }
    return answer ? answer->first : noAnswerStatus;
}
