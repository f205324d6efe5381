#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QDBusMessage;

// What GNOME Shell says of the Orris Hollows extension, and where its bridge answers. GNOME Shell
// lets no ordinary client learn the focused window or grab a key; the extension does both inside
// the shell and offers them over the shell's own bus connection (resources/gnome-shell). The
// focused-window source and the hot-key backend share one of these.
//
// The shell's Extensions interface says whether each of the extension's copies (one uuid for
// GNOME Shell 43 and 44, one for 45 and later) is installed and running; its
// ExtensionStateChanged signal tells when the user turns it on or off, so the app notices
// without a restart. Every call is asynchronous: statusChanged() tells when the status is known.
//
// The bridge answers only the program that owns appBusName on the session bus. start() asks for
// the name before anything is sent to the bridge (the bus carries out one connection's messages in
// the order they were sent, so the bridge's first question about the owner already finds the app),
// and the app holds it until it quits, letting no one take it over. While another program holds
// it, the app waits in the bus's queue for it. A request the bus refuses (its policy, a limit on
// names) is asked again at the next status query or state change; meanwhile the bridge refuses the
// app's calls, which the callers take as "not ours yet" (isRefusal()).
class GnomeShellExtension final : public QObject {
    Q_OBJECT
public:
    enum class Status {
        // Not asked yet, or the answer is under way.
        unknown,
        // The shell runs it: the bridge answers.
        enabled,
        // Installed and known to the shell, but not turned on.
        disabled,
        // The shell knows neither copy: not installed, or installed after the shell started (on
        // Wayland the shell looks for extensions only when the user logs in).
        notLoaded,
        // The shell tried to run it, and it failed.
        failed,
        // The installed copies are made for other GNOME Shell versions.
        unsupported,
        // Running, but its bridge does not speak the app's interface: the shell loaded the copy
        // that was installed before the app was updated.
        outdated,
        // GNOME Shell does not answer on this bus.
        noShell,
        // Running, but another program holds appBusName: the bridge answers it, not the app.
        nameTaken,
    };
    Q_ENUM(Status)

    static const QString shellService;
    static const QString bridgePath;
    static const QString bridgeInterface;
    // The name the bridge knows the app by.
    static const QString appBusName;
    // For GNOME Shell 43 and 44, and for 45 and later.
    static const QString legacyUuid;
    static const QString uuid;

    explicit GnomeShellExtension(const QDBusConnection& bus, QObject* parent = nullptr);

    QDBusConnection bus() const { return m_bus; }
    Status status() const { return m_status; }

    // Begins to follow the shell and asks it once; later calls do nothing.
    void start();
    // A caller found the running bridge without the app's interface.
    void bridgeIsOutdated();

    // What the user must do, in the interface language; empty while it runs or nothing helps.
    QString missingPiece() const;

    // An error saying that the running bridge lacks what was called: a copy of the extension
    // other than the app's.
    static bool isMissingInterfaceError(const QDBusMessage& reply);
    // The bridge refused the call: the app does not hold appBusName yet. Not a failure: the
    // status and bridgeStarted() tell when the app may call again.
    static bool isRefusal(const QDBusMessage& reply);

    // The status from the shell's GetExtensionInfo answers for the extension's copies (an empty
    // map for a uuid the shell does not know).
    static Status statusFromInfos(const QList<QVariantMap>& infos);

signals:
    void statusChanged();
    // The shell (re)started the extension, or the app has just found it running: whatever the
    // bridge held for the app (a watch, grabs) may be gone and is asked for again.
    void bridgeStarted();

private slots:
    void extensionStateChanged(const QDBusMessage& message);
    void nameAcquired(const QString& name);

private:
    enum class Name {
        // Asked for; the bus carries out the request before any later call of the app.
        requested,
        owned,
        // Another program holds it; the bus hands it over when that program lets it go.
        queued,
        // The bus answered the request with an error: asked again at the next status query.
        refused,
    };

    // Asks the bus for appBusName, unless a request is under way.
    void requestName();
    void query();
    void takeInfo(const QString& uuid, const QVariantMap& info);
    void update(bool announceStart);

    QDBusConnection m_bus;
    bool m_started = false;
    Status m_status = Status::unknown;
    QHash<QString, QVariantMap> m_infos;
    // Raised by every query and every state signal: an answer to an older query is dropped.
    quint64 m_generation = 0;
    int m_answersAwaited = 0;
    // The extension started again while a query was under way.
    bool m_restartSeen = false;
    bool m_shellAnswered = false;
    Name m_name = Name::requested;
    bool m_nameRequestPending = false;
    // The app took its name after the bridge had refused it: the next update announces the
    // bridge as started.
    bool m_nameArrived = false;
};
