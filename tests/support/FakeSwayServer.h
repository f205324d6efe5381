#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <thread>

// A stand-in for sway's IPC socket on a thread of its own (the app may wait for an answer on
// the main thread): it answers subscriptions, tree, workspaces, version and configuration requests
// from what the test set, runs commands by recording them (answering success unless told otherwise), and
// sends events to the connections that subscribed.
class FakeSwayServer {
public:
    explicit FakeSwayServer(const QString& path);
    ~FakeSwayServer();

    void setTree(const QByteArray& json);
    // The answer to GET_WORKSPACES (raw, so that a test can give junk).
    void setWorkspaces(const QByteArray& json);
    void setConfig(const QString& config, const QString& configFile = QString());
    // Commands containing `text` are answered as failed.
    void refuseCommandsContaining(const QString& text);
    // Sends an event (type without its high bit) to every subscribed connection.
    void sendEvent(quint32 type, const QByteArray& json);
    // Ends every connection, as sway does when it exits.
    void dropConnections();
    // While holding, keeps the answers to requests other than subscriptions (a slow sway) until
    // releaseAnswers() sends those held so far, in order. Answers held when the connections drop
    // are never sent.
    void setHoldingAnswers(bool holding);
    void releaseAnswers();
    int heldAnswers() const;

    QStringList commands() const;
    int subscriptions() const;
    int treeRequests() const;
    int workspacesRequests() const;

private:
    struct Connection {
        int fd = -1;
        QByteArray received;
        bool subscribed = false;
    };

    void serve();
    void answer(Connection& connection, quint32 type, const QByteArray& payload);
    void wake();

    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    QList<Connection> m_connections;
    QList<std::pair<quint32, QByteArray>> m_pendingEvents;
    bool m_dropPending = false;
    bool m_holding = false;
    bool m_releasePending = false;
    // Answers kept while holding: the connection's descriptor and the message.
    QList<std::pair<int, QByteArray>> m_held;
    QByteArray m_tree = "{}";
    QByteArray m_workspaces = "[]";
    QString m_config;
    QString m_configFile;
    QString m_refused;
    QStringList m_commands;
    int m_subscriptions = 0;
    int m_treeRequests = 0;
    int m_workspacesRequests = 0;
    std::thread m_thread;
};
