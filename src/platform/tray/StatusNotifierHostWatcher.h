#pragma once

#include <QDBusConnection>
#include <QObject>

class QDBusMessage;
class QDBusServiceWatcher;

// Follows whether a host of the D-Bus status-notifier protocol is there to show an item: the
// watcher's owner on the bus and its IsStatusNotifierHostRegistered property, read again when
// the watcher announces a host coming or going. Every call is asynchronous.
class StatusNotifierHostWatcher final : public QObject {
    Q_OBJECT
public:
    enum class State {
        // The first answer has not come yet.
        unknown,
        // A watcher runs and has a host.
        present,
        // No watcher runs, or it has no host.
        absent,
        // A watcher runs but gave no answer that could be read, and none was read before.
        unreadable,
    };
    Q_ENUM(State)

    explicit StatusNotifierHostWatcher(const QDBusConnection& bus, QObject* parent = nullptr);

    State state() const { return m_state; }

signals:
    void stateChanged(StatusNotifierHostWatcher::State state);

private slots:
    // A watcher's StatusNotifierHostRegistered or StatusNotifierHostUnregistered signal.
    void hostsChanged();

private:
    void query();
    void queryFinished(const QDBusMessage& reply);
    void setState(State state);

    QDBusConnection m_bus;
    QDBusServiceWatcher* m_watcherPresence = nullptr;
    State m_state = State::unknown;
    bool m_querying = false;
    // Something changed while a query was under way: its answer may be stale, so ask again.
    bool m_queryAgain = false;
};
