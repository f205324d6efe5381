/*
 * Runs ContextFileFacts::find for queries on a background pool, at most maximumInFlight at a time,
 * and hands only the answer to the newest query to the answer callback on this object's thread.
 * request drops a repeat of the pending query, adopts a running lookup of the same query, or
 * queues a single waiting query past the limit, which arrived launches once a slot frees. Lookups
 * reach the resolver through a shared mailbox that can outlive it.
 */
#include "context/ContextFileResolver.h"

#include "config/BackgroundWork.h"

#include <QThreadPool>

#include <mutex>

// What a lookup on the pool posts its answer through: emptied when the resolver goes, under the
// lock the lookup holds while it posts, so that no answer is posted to a resolver being destroyed.
struct ContextFileResolver::Mailbox {
    std::mutex mutex;
    ContextFileResolver* resolver = nullptr;
};

ContextFileResolver::ContextFileResolver(AppEnvironment environment, Answer answer, Start start, QObject* parent)
    : QObject(parent), m_environment(std::move(environment)), m_answer(std::move(answer)), m_start(std::move(start)),
      m_mailbox(std::make_shared<Mailbox>()) {
    m_mailbox->resolver = this;
    // Without a start function, work goes to the shared background pool.
    if (!m_start) {
        m_start = [](std::function<void()> work) { BackgroundWork::pool()->start(std::move(work)); };
    }
}

ContextFileResolver::~ContextFileResolver() {
    const std::lock_guard lock(m_mailbox->mutex);
    m_mailbox->resolver = nullptr;
}

void ContextFileResolver::request(const ContextFileQuery& query) {
    // Asking again for the pending query changes nothing; once it has been answered, the same
    // query is looked up anew.
    if (m_latest && !m_latestAnswered && *m_latest == query) {
        return;
    }
    m_latest = query;
    m_latestAnswered = false;
    for (const Running& running : std::as_const(m_running)) {
        // A running lookup of the same query becomes the wanted one, and any waiting query is
        // dropped as outdated.
        if (running.query == query) {
            m_wantedID = running.id;
            m_waiting.reset();
            return;
        }
    }
    m_wantedID = ++m_lastID;
    if (m_running.size() < maximumInFlight) {
        m_waiting.reset();
        launch(query, m_wantedID);
    } else {
        // Replaces any earlier waiting query, which then never runs.
        m_waiting = query;
        m_waitingID = m_wantedID;
    }
}

void ContextFileResolver::launch(const ContextFileQuery& query, quint64 id) {
    m_running.append(Running{id, query});
    m_start([mailbox = m_mailbox, environment = m_environment, query, id] {
        const ContextFileFacts facts = ContextFileFacts::find(query, environment);
        // The lock is held across the post, so the destructor cannot clear the mailbox between the
        // check and the queued call.
        const std::lock_guard lock(mailbox->mutex);
        if (ContextFileResolver* resolver = mailbox->resolver) {
            QMetaObject::invokeMethod(
                resolver, [resolver, id, query, facts] { resolver->arrived(id, query, facts); }, Qt::QueuedConnection);
        }
    });
}

void ContextFileResolver::arrived(quint64 id, const ContextFileQuery& query, const ContextFileFacts& facts) {
    m_running.removeIf([id](const Running& running) { return running.id == id; });
    if (m_waiting && m_running.size() < maximumInFlight) {
        const ContextFileQuery next = *std::exchange(m_waiting, std::nullopt);
        launch(next, m_waitingID);
    }
    // Answers to superseded lookups free their slot above but are otherwise dropped.
    if (id != m_wantedID) {
        return;
    }
    m_latestAnswered = true;
    m_answer(query, facts);
}
