#pragma once

#include <QElapsedTimer>

// A global shortcut whose service reports presses and releases. A held key may be reported again
// before its release (the keyboard repeating): one press, one call.
class HeldKey {
public:
    // Whether this report is a new press rather than the held key repeating.
    bool press() {
        const bool repeat = m_down && m_pressedAt.isValid() && m_pressedAt.elapsed() < repeatWindowMs;
        m_down = true;
        m_pressedAt.start();
        return !repeat;
    }
    void release() { m_down = false; }

private:
    // A press that follows the last one of a held key within this time, with no release seen, is
    // the key repeating; later, the release was lost (the service restarted) and it is a new press.
    static constexpr qint64 repeatWindowMs = 1000;

    bool m_down = false;
    QElapsedTimer m_pressedAt;
};
