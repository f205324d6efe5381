#pragma once

#include "platform/tray/DBusMenuExporter.h"
#include "platform/tray/DBusObjectReplies.h"
#include "platform/tray/StatusNotifierTypes.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>

class QDBusServiceWatcher;

// The app's icon on a host of the D-Bus status-notifier protocol (the trays of Plasma, xfce4-panel,
// sway's bar...): an org.kde.StatusNotifierItem object under a bus name of its own, with its menu
// beside it, registered with the watcher and registered again whenever a watcher appears. Every
// call it makes on the bus is asynchronous; calls from peers are answered on the thread it lives
// in, and what they ask of the app is reported in a later turn of the event loop.
class StatusNotifierItem final : public QDBusVirtualObject {
    Q_OBJECT
public:
    static constexpr auto itemPath = "/StatusNotifierItem";
    static constexpr auto menuPath = "/MenuBar";

    // `id` names the application to hosts; `title` is its name as people read it.
    StatusNotifierItem(const QDBusConnection& bus, const QString& id, const QString& title, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    enum class Registration {
        // Not answered yet, or no watcher runs.
        pending,
        // The current watcher took the item.
        accepted,
        // The watcher answered with an error, or the item could not be exported.
        refused,
    };
    Q_ENUM(Registration)

    // The bus name the item asked for (org.kde.StatusNotifierItem-<pid>-<n>).
    QString serviceName() const { return m_serviceName; }
    Registration registration() const { return m_registration; }
    bool isRegistered() const { return m_registration == Registration::accepted; }

    // The icon at a few sizes; hosts pick the one that fits.
    void setIcon(const QList<QImage>& pictures);
    void setToolTip(const QString& title, const QString& text);
    void setMenuRows(const QList<DBusMenuRow>& rows);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

signals:
    // The host's primary or secondary (middle) click on the icon, at a point on the screen.
    void activated(QPoint at);
    // A host that draws no menu of its own asks for ours, at a point on the screen.
    void contextMenuRequested(QPoint at);
    // A row of the exported menu was chosen in the host's menu.
    void menuRowChosen(int index);
    void registrationChanged(StatusNotifierItem::Registration registration);

private:
    void nameRequestFinished(bool owned);
    void registerWithWatcher();
    void setRegistration(Registration registration);
    void emitSignal(const char* name, const QList<QVariant>& arguments = {});
    // Builds the properties anew; once for each change rather than for each call.
    void updateProperties();
    void answerPointerCall(const QDBusMessage& message);

    QDBusConnection m_bus;
    QString m_id;
    QString m_title;
    QString m_serviceName;
    // The name registered with the watcher: ours, or the connection's own if ours was refused.
    QString m_registeredName;
    bool m_exported = false;
    bool m_ownsName = false;
    Registration m_registration = Registration::pending;
    // Each registration's reply is taken only if no newer registration was sent since.
    quint64 m_registrationCall = 0;
    QList<StatusNotifierPixmap> m_pixmaps;
    StatusNotifierToolTip m_toolTip;
    QVariantMap m_properties;
    DBusCallBudget m_budget;
    DBusMenuExporter* m_menu = nullptr;
    QDBusServiceWatcher* m_watcherPresence = nullptr;
};
