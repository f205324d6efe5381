#include "app/StagedStart.h"

#include "app/StatusItemHosting.h"
#include "model/environment/Scheduler.h"

#include <utility>

StagedStart::StagedStart(StatusItemHosting& item, Scheduler& scheduler, std::chrono::milliseconds wait,
                         QList<std::function<void()>> steps, std::function<void(const QByteArray&)> answer,
                         QObject* parent)
    : QObject(parent), m_scheduler(scheduler), m_steps(std::move(steps)), m_answer(std::move(answer)) {
    if (item.isPresented()) {
        buildOnce();
        return;
    }
    // The item says so from inside its first paint: the build runs after that event, not in it.
    connect(&item, &StatusItemHosting::presented, this, [this] {
        if (!m_built && m_presentedToken == 0) {
            m_presentedToken = m_scheduler.schedule(std::chrono::milliseconds(0), [this] { buildOnce(); });
        }
    });
    m_waitToken = m_scheduler.schedule(wait, [this] { buildOnce(); });
}

StagedStart::~StagedStart() {
    m_scheduler.cancel(m_waitToken);
    m_scheduler.cancel(m_presentedToken);
    m_scheduler.cancel(m_stepToken);
}

void StagedStart::request(const QByteArray& received) {
    if (m_ready) {
        m_answer(received);
    } else {
        m_held.append(received);
    }
}

void StagedStart::buildOnce() {
    if (m_built) {
        return;
    }
    m_built = true;
    m_scheduler.cancel(m_waitToken);
    m_scheduler.cancel(m_presentedToken);
    m_waitToken = m_presentedToken = 0;
    runStep(0);
}

void StagedStart::runStep(qsizetype index) {
    m_stepToken = 0;
    if (index < m_steps.size()) {
        m_steps.at(index)();
    }
    if (index + 1 < m_steps.size()) {
        // Each step is an event of its own: what else waits on the interface thread (the desktop
        // asking the status item something) is answered between them.
        m_stepToken = m_scheduler.schedule(std::chrono::milliseconds(0), [this, index] { runStep(index + 1); });
        return;
    }
    m_steps.clear();
    // An answer may run a nested loop (a dialog) in which another request comes: it waits its turn
    // behind those held before it.
    while (!m_held.isEmpty()) {
        m_answer(m_held.takeFirst());
    }
    m_ready = true;
}
