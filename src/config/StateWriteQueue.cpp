#include "config/StateWriteQueue.h"

#include "config/BackgroundWork.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QtConcurrent/QtConcurrentRun>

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
};

StateWriteQueue::StateWriteQueue(Finished finished, QObject* parent)
    : QObject(parent), m_finished(std::move(finished)), m_shared(std::make_shared<Shared>()) {}

StateWriteQueue::~StateWriteQueue() {
    // The worker posts its results to this object: it must be done before the object goes.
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
    m_worker = QtConcurrent::run(BackgroundWork::pool(), [shared = m_shared, this] {
        for (;;) {
            std::pair<quint64, Write> next;
            {
                QMutexLocker lock(&shared->mutex);
                if (!shared->waiting) {
                    shared->running = false;
                    return;
                }
                next = std::move(*shared->waiting);
                shared->waiting.reset();
            }
            Status status = next.second();
            {
                QMutexLocker lock(&shared->mutex);
                shared->results.append({next.first, std::move(status)});
            }
            // The owner waits for this worker before it is destroyed, so it is alive here; an event
            // still queued when it goes is dropped with it.
            QMetaObject::invokeMethod(this, &StateWriteQueue::deliver, Qt::QueuedConnection);
        }
    });
    return sequence;
}

void StateWriteQueue::waitForDone() {
    m_worker.waitForFinished();
    deliver();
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
