#pragma once

#include "platform/wayland/FocusedWindowSource.h"

// A compositor's focused-window source played by the test: it says what the test tells it to,
// and counts its starts and stops.
class FakeFocusedWindowSource final : public FocusedWindowSource {
public:
    explicit FakeFocusedWindowSource(State stateAfterStart = State::following, QString missing = {})
        : m_stateAfterStart(stateAfterStart), m_missing(std::move(missing)) {}

    void start() override {
        ++starts;
        setState(m_stateAfterStart);
    }
    void stop() override { ++stops; }
    State state() const override { return m_state; }
    std::optional<FocusedWindow> focusedWindow() const override { return m_window; }
    QString missingPiece() const override { return m_state == State::unavailable ? m_missing : QString(); }
    bool comesBack() const override { return returns; }

    void focus(const std::optional<FocusedWindow>& window) {
        m_window = window;
        emit focusedWindowChanged();
    }
    void setState(State state) {
        if (m_state != state) {
            m_state = state;
            emit stateChanged();
        }
    }

    int starts = 0;
    int stops = 0;
    // Whether it says it follows again by itself once the missing piece is added.
    bool returns = false;

private:
    State m_stateAfterStart;
    QString m_missing;
    State m_state = State::connecting;
    std::optional<FocusedWindow> m_window;
};
