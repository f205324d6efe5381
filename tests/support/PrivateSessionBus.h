#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A session bus of the test's own: a dbus-daemon on a socket in a temporary folder, ended (by its
// process) with the object.
class PrivateSessionBus {
public:
    // With `policy` (<policy> elements of the daemon's configuration), the bus applies it after a
    // session bus's own rules, which let everyone send, receive and own any name.
    explicit PrivateSessionBus(const QString& policy = QString());
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Empty when dbus-daemon is not installed or did not start; why is in error().
    QString address() const { return m_address; }
    QString error() const { return m_error; }
    // A new connection to the bus, under a connection name of its own; end it with disconnect().
    QDBusConnection connect();
    static void disconnect(const QDBusConnection& connection);
    // For a bus made with a policy: replaces it, and has the bus read its configuration again;
    // false when it did not.
    bool setPolicy(const QString& policy);
    // A call whose answer may come from an object on this thread: the event loop runs until the
    // reply arrives or `timeoutMs` pass (then an error message). Qt's own blocking call that
    // serves events can miss a reply that arrives at once and wait for ever.
    static QDBusMessage callServingEvents(const QDBusConnection& from, const QDBusMessage& message, int timeoutMs);
    // The same for a call made of its parts, with 5 s to answer.
    static QDBusMessage callServingEvents(const QDBusConnection& from, const QString& service, const QString& path,
                                          const QString& interface, const QString& member,
                                          const QVariantList& arguments = {});

private:
    bool writeConfiguration(const QString& policy);

    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
    QString m_error;
};

// A test class's private bus and the app's connection to it: start() in initTestCase(), stop() in
// cleanupTestCase() (or the object's end). Connections made through it end with it.
class PrivateBusFixture {
public:
    PrivateBusFixture() = default;
    ~PrivateBusFixture() { stop(); }
    PrivateBusFixture(const PrivateBusFixture&) = delete;
    PrivateBusFixture& operator=(const PrivateBusFixture&) = delete;

    // Starts the bus and connects the app; false, with why in error(), when either failed.
    bool start();
    // Disconnects every connection made through the fixture and ends the bus.
    void stop();
    QString error() const { return m_error; }
    QString address() const { return m_bus ? m_bus->address() : QString(); }
    // The app's connection, made by start().
    QDBusConnection app() const { return m_app; }
    // Another connection, ended at the latest by stop().
    QDBusConnection connect();

private:
    std::unique_ptr<PrivateSessionBus> m_bus;
    QDBusConnection m_app{QString()};
    QList<QDBusConnection> m_connections;
    QString m_error;
};

// A test class whose tests share a private bus, started before the first and ended after the
// last, with the app's connection to it in m_app.
class PrivateBusTestCase : public QObject {
    Q_OBJECT
protected:
    PrivateBusFixture m_bus;
    QDBusConnection m_app{QString()};

private slots:
    void initTestCase();
    void cleanupTestCase();
};
