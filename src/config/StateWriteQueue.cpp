#include "config/StateWriteQueue.h"

#include "config/BackgroundWork.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QtConcurrent/QtConcurrentRun>
#include <QWaitCondition>

#include <optional>
#include <utility>

struct StateWriteQueue::Shared {
    QMutex mutex;
    // The next state to write; a newer one takes its place.
    std::optional<std::pair<quint64, Write>> waiting;
    // Results not yet taken by the owner's thread.
    QList<std::pair<quint64, Status>> results;
    // A worker is draining `waiting`; only the worker clears it, and only once nothing waits.
    bool running = false;
    QWaitCondition stopped;
    // Where results are announced; none once the queue is gone.
    StateWriteQueue* owner = nullptr;
};

StateWriteQueue::StateWriteQueue(Finished finished, QObject* parent)
    : QObject(parent), m_finished(std::move(finished)), m_shared(std::make_shared<Shared>()) {
    m_shared->owner = this;
}

StateWriteQueue::~StateWriteQueue() {
    {
        QMutexLocker lock(&m_shared->mutex);
        // Nothing is posted to this object once it goes; what was posted goes with it.
        m_shared->owner = nullptr;
        if (m_gaveUp && m_shared->running) {
            return;
        }
    }
    m_worker.waitForFinished();
}

quint64 StateWriteQueue::enqueue(Write write) {
    const quint64 sequence = ++m_latest;
    bool start = false;
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->waiting.emplace(sequence, std::move(write));
        start = !std::exchange(m_shared->running, true);
    }
    if (!start) {
        return sequence;
    }
    // The worker that ran before has let go of `running` only after its last write: the new one
    // cannot overtake it.
    m_worker = QtConcurrent::run(BackgroundWork::pool(), [shared = m_shared] {
        for (;;) {
            std::pair<quint64, Write> next;
            {
                QMutexLocker lock(&shared->mutex);
                if (!shared->waiting) {
                    shared->running = false;
                    shared->stopped.wakeAll();
                    return;
                }
                next = std::move(*shared->waiting);
                shared->waiting.reset();
            }
            Status status = next.second();
            QMutexLocker lock(&shared->mutex);
            shared->results.append({next.first, std::move(status)});
            // Under the lock, the queue cannot go meanwhile; an event still queued when it goes is
            // dropped with it.
            if (shared->owner) {
                QMetaObject::invokeMethod(shared->owner, &StateWriteQueue::deliver, Qt::QueuedConnection);
            }
        }
    });
    return sequence;
}

void StateWriteQueue::waitForDone() {
    m_worker.waitForFinished();
    m_gaveUp = false;
    deliver();
}

bool StateWriteQueue::waitForDone(QDeadlineTimer deadline) {
    {
        QMutexLocker lock(&m_shared->mutex);
        while (m_shared->running) {
            if (!m_shared->stopped.wait(&m_shared->mutex, deadline)) {
                m_gaveUp = true;
                return false;
            }
        }
    }
    // The worker has let go of everything but its return.
    m_worker.waitForFinished();
    m_gaveUp = false;
    deliver();
    return true;
}

void StateWriteQueue::deliver() {
    QList<std::pair<quint64, Status>> results;
    {
        QMutexLocker lock(&m_shared->mutex);
        results.swap(m_shared->results);
    }
    for (const auto& [sequence, status] : std::as_const(results)) {
        m_delivered = std::max(m_delivered, sequence);
        if (m_finished) {
            m_finished(sequence, status);
        }
    }
}
