#include "platform/wayland/DesktopLeftovers.h"

#include "model/AppLog.h"
#include "platform/wayland/SwayIpc.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The most the app tells the keeper at once; far above what a few bindings and a script take.
constexpr std::uint32_t largestMessage = 1U << 20;

QJsonValue argumentJson(const QVariant& argument) {
    if (argument.metaType().id() == QMetaType::QStringList) {
        return QJsonArray::fromStringList(argument.toStringList());
    }
    return argument.toString();
}

std::optional<QVariant> argumentFrom(const QJsonValue& value) {
    if (value.isString()) {
        return QVariant(value.toString());
    }
    if (!value.isArray()) {
        return std::nullopt;
    }
    QStringList strings;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString()) {
            return std::nullopt;
        }
        strings.append(item.toString());
    }
    return QVariant(strings);
}

// The app's side: what it holds now, told whole to the keeper at every change.
class KeptLeftovers final : public DesktopLeftovers {
public:
    void hold(const QString& id, const DesktopLeftover& leftover) override {
        const std::lock_guard lock(m_mutex);
        if (m_held.contains(id) && m_held.value(id) == leftover) {
            return;
        }
        m_held.insert(id, leftover);
        tell();
    }
    void release(const QString& id) override {
        const std::lock_guard lock(m_mutex);
        if (m_held.remove(id) > 0) {
            tell();
        }
    }
    void setKeeper(int socket) {
        const std::lock_guard lock(m_mutex);
        m_keeper = socket;
    }

private:
    void tell() {
        if (m_keeper < 0) {
            return;
        }
        const QByteArray text = DesktopLeftovers::encode(m_held.values());
        const std::uint32_t size = std::uint32_t(text.size());
        QByteArray message(reinterpret_cast<const char*>(&size), sizeof size);
        message += text;
        qsizetype sent = 0;
        while (sent < message.size()) {
            // Never waits: a keeper that stopped reading (stopped by hand) costs the app nothing.
            const ssize_t result = ::send(m_keeper, message.constData() + sent, size_t(message.size() - sent),
                                          MSG_NOSIGNAL | MSG_DONTWAIT);
            if (result < 0 && errno == EINTR) {
                continue;
            }
            if (result <= 0) {
                qCWarning(lcUi).noquote() << "The keeper of the desktop's leftovers is gone error=" +
                                                 QString::fromLocal8Bit(std::strerror(errno));
                ::close(m_keeper);
                m_keeper = -1;
                return;
            }
            sent += result;
        }
    }

    std::mutex m_mutex;
    QMap<QString, DesktopLeftover> m_held;
    int m_keeper = -1;
};

KeptLeftovers& kept() {
    static KeptLeftovers leftovers;
    return leftovers;
}

bool readAll(int fd, char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t result = ::read(fd, buffer + done, size - done);
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result <= 0) {
            return false;
        }
        done += std::size_t(result);
    }
    return true;
}

// The keeper's life: the last list the app told it, until the app's end closes the socket; then
// whatever is still held is taken back.
[[noreturn]] void keep(int socket) {
    ::prctl(PR_SET_NAME, "orris-keeper", 0, 0, 0);
    // The app's signals are not the keeper's: Ctrl+C in a terminal or the session's hang-up reach
    // both, and the keeper outlives the app by the moment its work takes.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        std::signal(signal, SIG_IGN);
    }
    // Nothing of the app's stays open in the keeper: a file or a pipe someone waits to see closed.
    // The socket moves to 3 (by way of a number above the standard streams', should the app have
    // started without them).
    if (socket != 3) {
        const int above = ::fcntl(socket, F_DUPFD, 4);
        ::dup2(above, 3);
    }
    ::close_range(4, ~0U, 0);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
    }
    [[maybe_unused]] const int changed = ::chdir("/");

    QByteArray last;
    for (;;) {
        std::uint32_t size = 0;
        if (!readAll(3, reinterpret_cast<char*>(&size), sizeof size) || size > largestMessage) {
            break;
        }
        QByteArray text(qsizetype(size), Qt::Uninitialized);
        if (!readAll(3, text.data(), size)) {
            break;
        }
        last = text;
    }
    const std::optional<QList<DesktopLeftover>> leftovers = DesktopLeftovers::decode(last);
    if (!leftovers || leftovers->isEmpty()) {
        ::_exit(0);
    }

    int argc = 1;
    char name[] = "orris-keeper";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    for (const DesktopLeftover& leftover : *leftovers) {
        if (const auto* sway = std::get_if<DesktopLeftover::SwayCommand>(&leftover.undo)) {
            SwayIpc::exchangeNow(sway->socket, SwayIpc::runCommandMessage, sway->command.toUtf8(), 2000ms);
            qCWarning(lcUi).noquote() << "The app ended without taking back what it held in sway; done for it: " +
                                             sway->command;
            continue;
        }
        const auto& call = std::get<DesktopLeftover::BusCall>(leftover.undo);
        QDBusMessage message = QDBusMessage::createMethodCall(call.service, call.path, call.interface, call.method);
        message.setArguments(call.arguments);
        const QDBusMessage answer = QDBusConnection::sessionBus().call(message, QDBus::Block, 2000);
        qCWarning(lcUi).noquote() << "The app ended without taking back what it held in " + call.service +
                                         "; done for it: " + call.method +
                                         (answer.type() == QDBusMessage::ErrorMessage ? " error=" + answer.errorName()
                                                                                      : QString());
    }
    ::_exit(0);
}

} // namespace

DesktopLeftovers& DesktopLeftovers::process() {
    return kept();
}

int DesktopLeftovers::startKeeper() {
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        return -1;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(sockets[0]);
        keep(sockets[1]);
    }
    ::close(sockets[1]);
    if (child < 0) {
        ::close(sockets[0]);
        return -1;
    }
    kept().setKeeper(sockets[0]);
    return child;
}

QByteArray DesktopLeftovers::encode(const QList<DesktopLeftover>& leftovers) {
    QJsonArray list;
    for (const DesktopLeftover& leftover : leftovers) {
        if (const auto* sway = std::get_if<DesktopLeftover::SwayCommand>(&leftover.undo)) {
            list.append(
                QJsonObject{{QStringLiteral("sway"), sway->socket}, {QStringLiteral("command"), sway->command}});
            continue;
        }
        const auto& call = std::get<DesktopLeftover::BusCall>(leftover.undo);
        QJsonArray arguments;
        for (const QVariant& argument : call.arguments) {
            arguments.append(argumentJson(argument));
        }
        list.append(QJsonObject{{QStringLiteral("service"), call.service},
                                {QStringLiteral("path"), call.path},
                                {QStringLiteral("interface"), call.interface},
                                {QStringLiteral("method"), call.method},
                                {QStringLiteral("arguments"), arguments}});
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

std::optional<QList<DesktopLeftover>> DesktopLeftovers::decode(const QByteArray& text) {
    if (text.isEmpty()) {
        return QList<DesktopLeftover>();
    }
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isArray()) {
        return std::nullopt;
    }
    QList<DesktopLeftover> leftovers;
    for (const QJsonValue& value : document.array()) {
        const QJsonObject object = value.toObject();
        const auto text = [&object](const char* key) -> std::optional<QString> {
            const QJsonValue field = object.value(QLatin1String(key));
            return field.isString() ? std::optional<QString>(field.toString()) : std::nullopt;
        };
        if (object.contains(QLatin1String("sway"))) {
            const std::optional<QString> socket = text("sway");
            const std::optional<QString> command = text("command");
            if (!socket || !command) {
                return std::nullopt;
            }
            leftovers.append({DesktopLeftover::SwayCommand{*socket, *command}});
            continue;
        }
        const std::optional<QString> service = text("service");
        const std::optional<QString> path = text("path");
        const std::optional<QString> interface = text("interface");
        const std::optional<QString> method = text("method");
        if (!service || !path || !interface || !method || !object.value(QLatin1String("arguments")).isArray()) {
            return std::nullopt;
        }
        QVariantList arguments;
        for (const QJsonValue& argument : object.value(QLatin1String("arguments")).toArray()) {
            const std::optional<QVariant> read = argumentFrom(argument);
            if (!read) {
                return std::nullopt;
            }
            arguments.append(*read);
        }
        leftovers.append({DesktopLeftover::BusCall{*service, *path, *interface, *method, arguments}});
    }
    return leftovers;
}
