#pragma once

#include "platform/tray/DBusObjectReplies.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QList>
#include <QString>

// One row of an exported menu.
struct DBusMenuRow {
    QString label;
    // A separator stands above the row.
    bool separatorBefore = false;

    bool operator==(const DBusMenuRow&) const = default;
};

// A flat menu exported as com.canonical.dbusmenu, for tray hosts that draw an item's menu
// themselves (xfce4-panel, Plasma) and send back "clicked" events. Calls are answered on the
// thread the exporter lives in; a row chosen is reported in a later turn of the event loop, after
// the caller has its reply.
class DBusMenuExporter final : public QDBusVirtualObject {
    Q_OBJECT
public:
    DBusMenuExporter(const QDBusConnection& bus, const QString& path, QObject* parent = nullptr);
    ~DBusMenuExporter() override;

    // Whether the path was free on the connection and the menu is served there.
    bool isExported() const { return m_exported; }
    QString path() const { return m_path; }
    // Replaces the rows; hosts are told to read the layout again when it changed.
    void setRows(const QList<DBusMenuRow>& rows);
    QList<DBusMenuRow> rows() const { return m_rows; }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

signals:
    // The row at `index` of rows() was clicked in the host's menu.
    void rowChosen(int index);

private:
    void answerGetLayout(const QDBusMessage& message);
    void answerGetGroupProperties(const QDBusMessage& message);
    void answerGetProperty(const QDBusMessage& message);
    void answerEvent(const QDBusMessage& message);
    void answerEventGroup(const QDBusMessage& message);
    void answerAboutToShowGroup(const QDBusMessage& message);
    // Whether the id names the root or one of the rows or separators.
    bool isKnownId(int id) const;
    QVariantMap itemProperties(int id, const QStringList& names) const;
    // The layout of the root and its children, with `names` of their properties (all when empty).
    QVariant layout(int parentId, int depth, const QStringList& names) const;
    // Runs the event; false when the id is unknown. `clickRun` says whether the call has run a
    // click already, and is set when this one does.
    bool runEvent(int id, const QString& eventId, bool* clickRun);

    QDBusConnection m_bus;
    QString m_path;
    bool m_exported = false;
    QList<DBusMenuRow> m_rows;
    quint32 m_revision = 1;
    // The whole menu with every property, which hosts ask for each time they show it: built once
    // for each change of the rows.
    QVariant m_fullLayout;
    DBusCallBudget m_budget;
};
