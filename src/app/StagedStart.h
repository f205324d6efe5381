#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

#include <chrono>
#include <functional>

class Scheduler;
class StatusItemHosting;

// The start in stages: the status item stands first, and the rest of the app is built once the
// item is presented, or after `wait` when the desktop is slow to take it, so that a bus that does
// not answer holds back neither the hot key nor the panel. The build's `steps` run one per turn of
// the event loop. Requests from other launches that come before the last step has run are held and
// answered in order right after it.
class StagedStart final : public QObject {
public:
    StagedStart(StatusItemHosting& item, Scheduler& scheduler, std::chrono::milliseconds wait,
                QList<std::function<void()>> steps, std::function<void(const QByteArray&)> answer,
                QObject* parent = nullptr);
    ~StagedStart() override;

    // Answers now once built, else after the build.
    void request(const QByteArray& received);
    // Every step has run.
    bool isBuilt() const { return m_ready; }

private:
    void buildOnce();
    void runStep(qsizetype index);

    Scheduler& m_scheduler;
    QList<std::function<void()>> m_steps;
    std::function<void(const QByteArray&)> m_answer;
    QList<QByteArray> m_held;
    quint64 m_waitToken = 0;
    quint64 m_presentedToken = 0;
    quint64 m_stepToken = 0;
    // The first step has run.
    bool m_built = false;
    // Every step has run, and every held request was answered.
    bool m_ready = false;
};
