#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

class SwaySocket;

// One connection to sway's IPC socket that follows its events: the window in front and its
// title, workspace switches and reloads, and runs of key bindings. Requests for the window tree
// travel on the same connection, so a tree and the events around it arrive in the order sway made
// them; so do a title change and the press of a key bound right after it. The focused-window
// source and the hot-key backend share one stream. Non-blocking: nothing here waits.
class SwayEventStream : public QObject {
    Q_OBJECT
public:
    explicit SwayEventStream(QString socketPath, QObject* parent = nullptr);

    // Connects and subscribes, unless that is done; false when sway cannot be reached. A stream
    // that sway closed connects anew.
    bool open();
    bool isOpen() const;
    const QString& socketPath() const { return m_socketPath; }

    // Asks for the whole tree; treeArrived follows.
    void requestTree();

signals:
    // Whether sway accepted the subscription.
    void subscribed(bool success);
    void treeArrived(const QJsonObject& root);
    void windowEvent(const QJsonObject& event);
    void workspaceEvent(const QJsonObject& event);
    void bindingEvent(const QJsonObject& event);
    // sway ended (or shut down), or spoke something we do not read: nothing more comes.
    void closed();

private:
    void messageArrived(quint32 type, const QByteArray& payload);

    QString m_socketPath;
    SwaySocket* m_socket;
};
