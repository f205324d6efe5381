#include "platform/wayland/GnomeShellExtension.h"

#include "model/AppLog.h"
#include "model/Localization.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>

#include <utility>

const QString GnomeShellExtension::shellService = QStringLiteral("org.gnome.Shell");
const QString GnomeShellExtension::bridgePath = QStringLiteral("/app/orris_hollows/ShellBridge");
const QString GnomeShellExtension::bridgeInterface = QStringLiteral("app.orris_hollows.ShellBridge1");
const QString GnomeShellExtension::appBusName = QStringLiteral("app.orris_hollows.OrrisHollows");
const QString GnomeShellExtension::legacyUuid = QStringLiteral("orris-hollows-legacy@orris-hollows.app");
const QString GnomeShellExtension::uuid = QStringLiteral("orris-hollows@orris-hollows.app");

namespace {

const QString shellPath = QStringLiteral("/org/gnome/Shell");
const QString extensionsInterface = QStringLiteral("org.gnome.Shell.Extensions");
// The shell answers from its main loop; one that takes longer is busy, and is asked again when it
// next announces a change.
constexpr int queryTimeoutMs = 3000;
const QString busService = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");
// RequestName's answers.
constexpr uint primaryOwner = 1;
constexpr uint inQueue = 2;
constexpr uint alreadyOwner = 4;

const QStringList& extensionUuids() {
    static const QStringList uuids{GnomeShellExtension::legacyUuid, GnomeShellExtension::uuid};
    return uuids;
}

// The shell's numbers for an extension's state ("state" in its info, a double on the wire).
enum ShellState {
    shellEnabled = 1,
    shellDisabled = 2,
    shellError = 3,
    shellOutOfDate = 4,
    shellInitialized = 6,
    shellDisabling = 7,
    shellEnabling = 8,
};

using Status = GnomeShellExtension::Status;

Status statusOfInfo(const QVariantMap& info) {
    bool isNumber = false;
    const double state = info.value(QStringLiteral("state")).toDouble(&isNumber);
    if (!isNumber) {
        return Status::notLoaded;
    }
    switch (int(state)) {
    case shellEnabled:
        return Status::enabled;
    case shellDisabled:
    case shellInitialized:
    case shellDisabling:
    // Turned on, and about to run: the state that follows says whether it does.
    case shellEnabling:
        return Status::disabled;
    case shellError:
        return Status::failed;
    case shellOutOfDate:
        return Status::unsupported;
    default:
        // Downloading, uninstalled, or a number of a later shell.
        return Status::notLoaded;
    }
}

// When the two copies say different things, the one nearest to running speaks for both: on
// GNOME Shell 43 the copy for 45 is always out of date, and says nothing of the other.
int rank(Status status) {
    switch (status) {
    case Status::enabled:
        return 5;
    case Status::disabled:
        return 4;
    case Status::failed:
        return 3;
    case Status::unsupported:
        return 2;
    default:
        return 1;
    }
}

QVariantMap infoFromReply(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("a{sv}")) {
        return {};
    }
    return qdbus_cast<QVariantMap>(reply.arguments().at(0));
}

bool shellIsAbsent(const QDBusMessage& reply) {
    const QString error = reply.errorName();
    return error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
           error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

} // namespace

GnomeShellExtension::GnomeShellExtension(const QDBusConnection& bus, QObject* parent) : QObject(parent), m_bus(bus) {}

GnomeShellExtension::Status GnomeShellExtension::statusFromInfos(const QList<QVariantMap>& infos) {
    Status best = Status::notLoaded;
    for (const QVariantMap& info : infos) {
        const Status status = statusOfInfo(info);
        if (rank(status) > rank(best)) {
            best = status;
        }
    }
    return best;
}

bool GnomeShellExtension::isRefusal(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ErrorMessage &&
           reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.AccessDenied");
}

bool GnomeShellExtension::isMissingInterfaceError(const QDBusMessage& reply) {
    const QString error = reply.errorName();
    return error == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
           error == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
           error == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface");
}

void GnomeShellExtension::start() {
    if (m_started) {
        return;
    }
    m_started = true;
    if (!m_bus.isConnected()) {
        m_status = Status::noShell;
        emit statusChanged();
        return;
    }
    auto* owner = new QDBusServiceWatcher(shellService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                // A new shell runs none of what the last one did for us.
                m_infos.clear();
                m_status = Status::unknown;
                if (newOwner.isEmpty()) {
                    ++m_generation;
                    m_answersAwaited = 0;
                    m_shellAnswered = false;
                    update(false);
                } else {
                    query();
                }
            });
    m_bus.connect(shellService, shellPath, extensionsInterface, QStringLiteral("ExtensionStateChanged"), this,
                  SLOT(extensionStateChanged(QDBusMessage)));
    m_bus.connect(busService, busPath, busService, QStringLiteral("NameAcquired"), this, SLOT(nameAcquired(QString)));
    // Before the first call that reaches the bridge.
    requestName();
    query();
}

void GnomeShellExtension::requestName() {
    if (m_nameRequestPending) {
        return;
    }
    m_nameRequestPending = true;
    QDBusMessage request =
        QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("RequestName"));
    // No flags: the app lets no other program replace it, pushes no holder out, and queues
    // behind one.
    request << appBusName << uint(0);
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(request), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        m_nameRequestPending = false;
        const QDBusMessage reply = finished->reply();
        const uint answer = reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String("u")
                                ? reply.arguments().at(0).toUInt()
                                : 0;
        if (answer == primaryOwner || answer == alreadyOwner) {
            nameAcquired(appBusName);
            return;
        }
        if (m_name == Name::owned) {
            // NameAcquired came first.
            return;
        }
        if (answer != inQueue) {
            // Nothing says that another program holds the name: the status stays as the shell
            // tells it.
            qCWarning(lcContext).noquote() << "Request for " + appBusName + " failed error=" + reply.errorName();
            m_name = Name::refused;
            return;
        }
        qCWarning(lcContext).noquote() << "Another program holds " + appBusName +
                                              " on the session bus: the GNOME Shell extension answers it, "
                                              "not this app, until it lets the name go";
        m_name = Name::queued;
        if (m_answersAwaited == 0) {
            update(false);
        }
    });
}

void GnomeShellExtension::nameAcquired(const QString& name) {
    if (name != appBusName || m_name == Name::owned) {
        return;
    }
    const Name before = std::exchange(m_name, Name::owned);
    if (before == Name::requested) {
        return;
    }
    qCInfo(lcContext).noquote() << "Took " + appBusName + " on the session bus";
    // The bridge refused the app until now: what the app asked of it is asked again.
    m_nameArrived = true;
    if (m_answersAwaited == 0) {
        update(false);
    }
}

void GnomeShellExtension::query() {
    if (m_name == Name::refused) {
        requestName();
    }
    const quint64 generation = ++m_generation;
    m_answersAwaited = int(extensionUuids().size());
    m_shellAnswered = false;
    for (const QString& extension : extensionUuids()) {
        QDBusMessage call = QDBusMessage::createMethodCall(shellService, shellPath, extensionsInterface,
                                                           QStringLiteral("GetExtensionInfo"));
        call << extension;
        call.setAutoStartService(false);
        auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call, queryTimeoutMs), this);
        connect(pending, &QDBusPendingCallWatcher::finished, this,
                [this, generation, extension](QDBusPendingCallWatcher* finished) {
                    finished->deleteLater();
                    if (generation != m_generation) {
                        return;
                    }
                    const QDBusMessage reply = finished->reply();
                    if (reply.type() == QDBusMessage::ReplyMessage) {
                        m_shellAnswered = true;
                        m_infos.insert(extension, infoFromReply(reply));
                    } else if (!shellIsAbsent(reply)) {
                        qCInfo(lcContext).noquote() << "GNOME Shell gave no extension state error=" + reply.errorName();
                    }
                    if (--m_answersAwaited == 0) {
                        update(std::exchange(m_restartSeen, false));
                    }
                });
    }
}

void GnomeShellExtension::extensionStateChanged(const QDBusMessage& message) {
    if (message.signature() != QLatin1String("sa{sv}")) {
        return;
    }
    const QString extension = message.arguments().at(0).toString();
    if (!extensionUuids().contains(extension)) {
        return;
    }
    const QVariantMap info = qdbus_cast<QVariantMap>(message.arguments().at(1));
    if (m_name == Name::refused) {
        requestName();
    }
    // A query under way may have been answered before this change: ask again rather than mix the two.
    if (m_answersAwaited > 0) {
        m_restartSeen = m_restartSeen || statusOfInfo(info) == Status::enabled;
        query();
        return;
    }
    m_shellAnswered = true;
    m_infos.insert(extension, info);
    update(statusOfInfo(info) == Status::enabled);
}

void GnomeShellExtension::bridgeIsOutdated() {
    if (m_status != Status::enabled) {
        return;
    }
    m_status = Status::outdated;
    qCInfo(lcContext) << "GNOME Shell runs an Orris Hollows extension of another version";
    emit statusChanged();
}

void GnomeShellExtension::update(bool restarted) {
    const Status previous = m_status;
    Status next = m_shellAnswered ? statusFromInfos(m_infos.values()) : Status::noShell;
    // Only a new start of the extension can bring the app's interface.
    if (previous == Status::outdated && next == Status::enabled && !restarted) {
        next = Status::outdated;
    }
    if (next == Status::enabled && m_name == Name::queued) {
        next = Status::nameTaken;
    }
    m_status = next;
    const bool nameArrived = std::exchange(m_nameArrived, false) && next == Status::enabled;
    if (next != previous || nameArrived) {
        emit statusChanged();
    }
    if (next == Status::enabled && (restarted || previous != Status::enabled || nameArrived)) {
        emit bridgeStarted();
    }
}

QString GnomeShellExtension::missingPiece() const {
    switch (m_status) {
    case Status::disabled: {
        // The copy the shell can run: the one it holds as installed and off.
        QString installed = uuid;
        for (const QString& extension : extensionUuids()) {
            if (statusOfInfo(m_infos.value(extension)) == Status::disabled) {
                installed = extension;
            }
        }
        return L10n::string(L10N("context.gnome.extension.disabled"), std::nullopt, installed);
    }
    case Status::notLoaded:
        return L10n::string(L10N("context.gnome.extension.not.loaded"), std::nullopt);
    case Status::failed:
        return L10n::string(L10N("context.gnome.extension.failed"), std::nullopt);
    case Status::unsupported:
        return L10n::string(L10N("context.gnome.extension.unsupported"), std::nullopt);
    case Status::outdated:
        return L10n::string(L10N("context.gnome.extension.outdated"), std::nullopt);
    case Status::nameTaken:
        return L10n::string(L10N("context.gnome.extension.name.taken"), std::nullopt, appBusName);
    case Status::unknown:
    case Status::enabled:
    case Status::noShell:
        break;
    }
    return {};
}
