#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

#include <chrono>
#include <functional>

class Scheduler;
class StatusItemHosting;

// The start in two steps: the status item stands first, and the rest of the app is built once the
// item is presented, or after `wait` when the desktop is slow to take it, so that a bus that does
// not answer holds back neither the hot key nor the panel. Requests from other launches that come
// before the build are held and answered in order right after it.
class StagedStart final : public QObject {
public:
    StagedStart(StatusItemHosting& item, Scheduler& scheduler, std::chrono::milliseconds wait,
                std::function<void()> build, std::function<void(const QByteArray&)> answer, QObject* parent = nullptr);
    ~StagedStart() override;

    // Answers now once built, else after the build.
    void request(const QByteArray& received);
    bool isBuilt() const { return m_built; }

private:
    void buildOnce();

    Scheduler& m_scheduler;
    std::function<void()> m_build;
    std::function<void(const QByteArray&)> m_answer;
    QList<QByteArray> m_held;
    quint64 m_waitToken = 0;
    quint64 m_presentedToken = 0;
    bool m_built = false;
    // Built, and every held request answered.
    bool m_ready = false;
};
