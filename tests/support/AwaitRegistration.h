#pragma once

#include "platform/HotKeyBackend.h"

#include <QTest>

#include <limits>
#include <memory>
#include <optional>
#include <utility>

// What awaitRegistration() gives when the backend did not answer within the deadline.
constexpr qint32 noAnswerStatus = std::numeric_limits<qint32>::min();

// Registers the combination through the backend and waits, serving events, for its answer: the
// status, and in `ref` the reference it gave (none unless the status is 0).
inline qint32 awaitRegistration(HotKeyBackend& backend, const PromptKeyboardShortcut& shortcut, EventHotKeyID hotKeyID,
                                std::optional<HotKeyRef>* ref = nullptr) {
    struct Answer {
        bool came = false;
        qint32 status = noAnswerStatus;
        bool granted = false;
        HotKeyRef given = 0;
    };
    auto answer = std::make_shared<Answer>();
    backend.registerHotKey(shortcut, hotKeyID, [answer](qint32 status, std::optional<HotKeyRef> given) {
        answer->came = true;
        answer->status = status;
        answer->granted = given.has_value();
        answer->given = given.value_or(0);
    });
    if (!QTest::qWaitFor([&answer] { return answer->came; }, 10000)) {
        answer->status = noAnswerStatus;
        answer->granted = false;
    }
    if (ref != nullptr) {
        *ref = answer->granted ? std::optional<HotKeyRef>(answer->given) : std::nullopt;
    }
    return answer->status;
}
