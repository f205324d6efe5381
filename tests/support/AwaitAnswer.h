#pragma once

#include <QTest>

#include <functional>
#include <optional>

// Starts an asynchronous call and waits, serving events, until it answers; nullopt when no answer
// came within the deadline.
template <typename Answer>
std::optional<Answer> awaitAnswer(const std::function<void(std::function<void(Answer)>)>& start,
                                  int deadlineMs = 10000) {
    auto answer = std::make_shared<std::optional<Answer>>();
    start([answer](Answer value) { *answer = std::move(value); });
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, deadlineMs)) {
        return std::nullopt;
    }
    return *answer;
}
