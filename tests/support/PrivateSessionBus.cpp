#include "PrivateSessionBus.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

PrivateSessionBus::PrivateSessionBus(const QString& policy) {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon is not installed");
        return;
    }
    QString configuration = QStringLiteral("--session");
    if (!policy.isEmpty()) {
        if (!writeConfiguration(policy)) {
            m_error = QStringLiteral("the bus configuration could not be written");
            return;
        }
        configuration = QStringLiteral("--config-file=") + m_folder.filePath(QStringLiteral("bus.conf"));
    }
    m_daemon.setProgram(daemon);
    m_daemon.setArguments({configuration, QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                           QStringLiteral("--address=unix:path=") + m_folder.filePath(QStringLiteral("bus")),
                           QStringLiteral("--print-address=1")});
    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    // A test that aborts (a failed sanitizer check) runs no destructor: the bus ends with it anyway.
    m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_daemon.start();
    if (!m_daemon.waitForStarted(5000)) {
        m_error = QStringLiteral("dbus-daemon did not start");
        return;
    }
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10000)) {
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (m_address.isEmpty()) {
        m_error =
            QStringLiteral("dbus-daemon printed no address: ") + QString::fromUtf8(m_daemon.readAllStandardError());
    }
}

PrivateSessionBus::~PrivateSessionBus() {
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
}

QDBusConnection PrivateSessionBus::connect() {
    static int made = 0;
    return QDBusConnection::connectToBus(m_address, QStringLiteral("private-session-bus-%1").arg(++made));
}

void PrivateSessionBus::disconnect(const QDBusConnection& connection) {
    QDBusConnection::disconnectFromBus(connection.name());
}

bool PrivateSessionBus::writeConfiguration(const QString& policy) {
    QFile file(m_folder.filePath(QStringLiteral("bus.conf")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const QString configuration =
        QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig>\n"
                       "  <type>session</type>\n"
                       "  <listen>unix:path=%1</listen>\n"
                       "  <auth>EXTERNAL</auth>\n"
                       "  <policy context=\"default\">\n"
                       "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                       "    <allow eavesdrop=\"true\"/>\n"
                       "    <allow own=\"*\"/>\n"
                       "  </policy>\n"
                       "  %2\n"
                       "</busconfig>\n")
            .arg(m_folder.filePath(QStringLiteral("bus")), policy);
    return file.write(configuration.toUtf8()) >= 0 && file.flush();
}

bool PrivateSessionBus::setPolicy(const QString& policy) {
    if (!writeConfiguration(policy)) {
        return false;
    }
    const QDBusConnection connection = connect();
    const QDBusMessage reply = connection.call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReloadConfig")));
    disconnect(connection);
    return reply.type() == QDBusMessage::ReplyMessage;
}

QDBusMessage PrivateSessionBus::callServingEvents(const QDBusConnection& from, const QDBusMessage& message,
                                                  int timeoutMs) {
    QDBusPendingCall pending = from.asyncCall(message, timeoutMs);
    // A little past the call's own timeout, after which the bus library reports NoReply itself.
    const QDeadlineTimer deadline(timeoutMs + 1000);
    while (!pending.isFinished() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!pending.isFinished()) {
            QThread::msleep(1);
        }
    }
    if (!pending.isFinished()) {
        return QDBusMessage::createError(QDBusError::NoReply, QStringLiteral("No reply within the test's time"));
    }
    // What the bus delivered before this reply (answers to the app's own calls, which reach it as
    // posted events) is handled too, as it would be before anything that follows the reply.
    QCoreApplication::processEvents();
    return pending.reply();
}

QDBusMessage PrivateSessionBus::callServingEvents(const QDBusConnection& from, const QString& service,
                                                  const QString& path, const QString& interface, const QString& member,
                                                  const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, member);
    message.setArguments(arguments);
    return callServingEvents(from, message, 5000);
}

bool PrivateBusFixture::start() {
    stop();
    m_bus = std::make_unique<PrivateSessionBus>();
    if (m_bus->address().isEmpty()) {
        m_error = m_bus->error();
        return false;
    }
    m_app = connect();
    if (!m_app.isConnected()) {
        m_error = QStringLiteral("no connection to the private bus: ") + m_app.lastError().message();
        return false;
    }
    return true;
}

void PrivateBusFixture::stop() {
    for (const QDBusConnection& connection : std::as_const(m_connections)) {
        PrivateSessionBus::disconnect(connection);
    }
    m_connections.clear();
    m_app = QDBusConnection(QString());
    m_bus.reset();
}

QDBusConnection PrivateBusFixture::connect() {
    const QDBusConnection connection = m_bus->connect();
    m_connections.append(connection);
    return connection;
}

void PrivateBusTestCase::initTestCase() {
    QVERIFY2(m_bus.start(), qPrintable(m_bus.error()));
    m_app = m_bus.app();
}

void PrivateBusTestCase::cleanupTestCase() {
    m_bus.stop();
}
