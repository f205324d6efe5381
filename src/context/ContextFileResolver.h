#pragma once

#include "context/ContextFileFacts.h"
#include "model/environment/AppEnvironment.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

// Finds the file system's answer for the contexts matching asks about, off the interface thread,
// and hands each answer back on the thread the resolver lives on. Only the answer to the question
// asked last is handed back: a later context supersedes an earlier one still on its way, and a
// question asked again while its lookup still runs waits for that lookup. A folder
// on a mount that stopped answering holds its thread until the mount answers, so at most
// `maximumInFlight` lookups run at once; a question asked while they all hang waits, and a newer
// one takes its place: no queue of stuck lookups builds up.
class ContextFileResolver : public QObject {
    Q_OBJECT
public:
    static constexpr int maximumInFlight = 2;

    // Runs `work` on another thread; the app's background pool when none is given.
    using Start = std::function<void(std::function<void()> work)>;
    using Answer = std::function<void(const ContextFileQuery& query, const ContextFileFacts& facts)>;

    ContextFileResolver(AppEnvironment environment, Answer answer, Start start = {}, QObject* parent = nullptr);
    // Lookups still running end on their own; their answers go nowhere.
    ~ContextFileResolver() override;

    // Asks for the answer to `query`, unless it is the question asked last and still unanswered.
    void request(const ContextFileQuery& query);

    int inFlight() const { return int(m_running.size()); }
    // The question waiting for a free lookup, if any.
    const std::optional<ContextFileQuery>& waiting() const { return m_waiting; }

private:
    struct Mailbox;
    void launch(const ContextFileQuery& query, quint64 id);
    void arrived(quint64 id, const ContextFileQuery& query, const ContextFileFacts& facts);

    AppEnvironment m_environment;
    Answer m_answer;
    Start m_start;
    std::shared_ptr<Mailbox> m_mailbox;
    struct Running {
        quint64 id;
        ContextFileQuery query;
    };
    // The lookups started and not yet answered, hanging or not.
    QList<Running> m_running;
    quint64 m_lastID = 0;
    // The lookup whose answer is wanted: the one for the question asked last.
    quint64 m_wantedID = 0;
    std::optional<ContextFileQuery> m_latest;
    bool m_latestAnswered = false;
    std::optional<ContextFileQuery> m_waiting;
    quint64 m_waitingID = 0;
};
