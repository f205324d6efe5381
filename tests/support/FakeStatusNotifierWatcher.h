#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariant>

// The other side of the status-notifier protocol, played by a test: it takes the watcher's name
// (org.kde.StatusNotifierWatcher) on a connection of its own, records the items that register,
// and answers IsStatusNotifierHostRegistered with whatever the test sets, as a host would make
// the watcher say. Deleting it leaves the bus, as a watcher that ends does.
class FakeStatusNotifierWatcher final : public QDBusVirtualObject {
    Q_OBJECT
public:
    explicit FakeStatusNotifierWatcher(const QString& busAddress, const QVariant& hostRegistered = true);
    ~FakeStatusNotifierWatcher() override;

    // Whether it holds the watcher's name.
    bool isRunning() const { return m_running; }
    QDBusConnection connection() const { return m_bus; }
    // What the property answers from now on; with `announce`, the watcher's signal for a host
    // registered (for a true value) or unregistered follows.
    void setHostRegistered(const QVariant& value, bool announce = true);

    // The arguments of RegisterStatusNotifierItem, and who sent each.
    QStringList registeredItems;
    QStringList registeringSenders;
    // How often IsStatusNotifierHostRegistered was read.
    int hostReads = 0;
    // Answers RegisterStatusNotifierItem with an error.
    bool refusesItems = false;

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

signals:
    void itemRegistered(const QString& service);

private:
    QDBusConnection m_bus;
    QVariant m_hostRegistered;
    bool m_running = false;
};
