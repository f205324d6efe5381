#pragma once

#include "config/BackgroundWork.h"

#include <QSemaphore>
#include <QThreadPool>

// Holds every thread of the app's background pool while alive (or until released), so that the
// work queued on it meanwhile waits: a test can then see what the interface thread does without it.
class HeldBackgroundPool {
public:
    HeldBackgroundPool() : m_threads(BackgroundWork::pool()->maxThreadCount()) {
        for (int i = 0; i < m_threads; ++i) {
            BackgroundWork::pool()->start([this] {
                m_started.release();
                m_release.acquire();
            });
        }
        m_started.acquire(m_threads);
    }
    ~HeldBackgroundPool() { release(); }
    HeldBackgroundPool(const HeldBackgroundPool&) = delete;
    HeldBackgroundPool& operator=(const HeldBackgroundPool&) = delete;

    // Lets the pool go and waits until the work that waited is done.
    void release() {
        if (m_released) {
            return;
        }
        m_released = true;
        m_release.release(m_threads);
        BackgroundWork::pool()->waitForDone();
    }

private:
    int m_threads;
    QSemaphore m_started;
    QSemaphore m_release;
    bool m_released = false;
};
