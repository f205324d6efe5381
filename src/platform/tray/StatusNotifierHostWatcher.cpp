#include "platform/tray/StatusNotifierHostWatcher.h"

#include "model/AppLog.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
// A watcher that does not answer within this time is taken as unreadable rather than waited on.
constexpr int queryTimeoutMs = 3000;

} // namespace

StatusNotifierHostWatcher::StatusNotifierHostWatcher(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus) {
    if (!m_bus.isConnected()) {
        m_state = State::absent;
        return;
    }
    m_watcherPresence = new QDBusServiceWatcher(watcherService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcherPresence, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                if (newOwner.isEmpty()) {
                    // Gone: no host can show an item without it. A query under way answers for
                    // the old watcher, so its answer is not taken.
                    m_queryAgain = m_querying;
                    setState(State::absent);
                } else {
                    query();
                }
            });
    // From the watcher alone: the bus then passes on no one else's, so that a flood of them from
    // a stranger never reaches this process.
    for (const char* name : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
        m_bus.connect(watcherService, watcherPath, watcherService, QString::fromLatin1(name), this,
                      SLOT(hostsChanged()));
    }
    query();
}

void StatusNotifierHostWatcher::hostsChanged() {
    query();
}

void StatusNotifierHostWatcher::query() {
    if (m_querying) {
        m_queryAgain = true;
        return;
    }
    m_querying = true;
    m_queryAgain = false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        watcherService, watcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    get.setAutoStartService(false);
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(get, queryTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        m_querying = false;
        if (m_queryAgain) {
            query();
            return;
        }
        queryFinished(finished->reply());
    });
}

void StatusNotifierHostWatcher::queryFinished(const QDBusMessage& reply) {
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QString error = reply.errorName();
        if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
            error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
            setState(State::absent);
            return;
        }
        qCInfo(lcUi).noquote() << "Status notifier watcher gave no answer error=" + error;
    } else if (reply.signature() == QLatin1String("v")) {
        const QVariant value = reply.arguments().at(0).value<QDBusVariant>().variant();
        if (value.userType() == QMetaType::Bool) {
            setState(value.toBool() ? State::present : State::absent);
            return;
        }
        qCInfo(lcUi) << "Status notifier watcher answered with a value of another type";
    }
    // Keep what was last read: a watcher that stumbles once has not lost its host.
    if (m_state == State::unknown) {
        setState(State::unreadable);
    }
}

void StatusNotifierHostWatcher::setState(State state) {
    if (state == m_state) {
        return;
    }
    m_state = state;
    emit stateChanged(state);
}
