#pragma once

#include "model/Result.h"

#include <QDeadlineTimer>
#include <QFuture>
#include <QObject>

#include <functional>
#include <memory>

// Writes whole states of one file off the interface thread, one at a time on the background pool,
// in the order they were queued, so that a later state is never overtaken by an earlier one. A
// state still waiting when a newer one is queued is dropped: the newer one holds all of it. Each
// result comes back to the owner's thread as a call of `finished`, in order. Queued and owned on
// one thread; the writes themselves must not touch the owner.
class StateWriteQueue : public QObject {
    Q_OBJECT
public:
    using Write = std::function<Status()>;
    // `sequence` is the number enqueue() gave the state that was written.
    using Finished = std::function<void(quint64 sequence, const Status& status)>;

    explicit StateWriteQueue(Finished finished, QObject* parent = nullptr);
    // Waits for every queued write to reach the disk; their results are not delivered any more. After
    // a bounded wait gave up, it does not wait: the writes finish on their own, touching nothing of
    // the queue's owner.
    ~StateWriteQueue() override;

    // Returns the state's number; numbers rise from 1.
    quint64 enqueue(Write write);
    // The number of the latest state queued, 0 before the first.
    quint64 latest() const { return m_latest; }
    // Whether some queued state has not had its result delivered yet.
    bool isBusy() const { return m_delivered < m_latest; }
    // Blocks until every queued write has run, then delivers the results still due. For the end
    // of the process and for tests: never on the interface thread while the user works.
    void waitForDone();
    // The same, waiting at most until the deadline, so that a disk that stops answering holds the
    // end of the process only so long; whether every queued write has run.
    bool waitForDone(QDeadlineTimer deadline);

private:
    struct Shared;
    void deliver();

    Finished m_finished;
    std::shared_ptr<Shared> m_shared;
    QFuture<void> m_worker;
    quint64 m_latest = 0;
    quint64 m_delivered = 0;
    bool m_gaveUp = false;
};
