#include "platform/wayland/SwayHotKeyBackend.h"

#include "config/BackgroundWork.h"
#include "config/StateFiles.h"
#include "model/AppLog.h"
#include "model/KeyTable.h"
#include "platform/wayland/DesktopLeftovers.h"
#include "platform/wayland/SwayConfigBindings.h"
#include "platform/wayland/SwayEventStream.h"
#include "platform/wayland/SwayIpc.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QThreadPool>

namespace {

// Configuration files are a few kilobytes; anything far larger is none we read.
constexpr qint64 largestConfigFile = 1 << 20;

QString keysymName(quint32 keysym) {
    if ((keysym >= 'a' && keysym <= 'z') || (keysym >= '0' && keysym <= '9')) {
        return QString(QChar(char16_t(keysym)));
    }
    if (keysym >= 0xffbe && keysym <= 0xffbe + 34) {
        return QStringLiteral("F%1").arg(keysym - 0xffbe + 1);
    }
    if (keysym >= 0xffb0 && keysym <= 0xffb9) {
        return QStringLiteral("KP_%1").arg(keysym - 0xffb0);
    }
    static const QHash<quint32, QString> names{
        {'=', QStringLiteral("equal")},          {'-', QStringLiteral("minus")},
        {']', QStringLiteral("bracketright")},   {'[', QStringLiteral("bracketleft")},
        {'\'', QStringLiteral("apostrophe")},    {';', QStringLiteral("semicolon")},
        {'\\', QStringLiteral("backslash")},     {',', QStringLiteral("comma")},
        {'/', QStringLiteral("slash")},          {'.', QStringLiteral("period")},
        {'`', QStringLiteral("grave")},          {' ', QStringLiteral("space")},
        {0xff0d, QStringLiteral("Return")},      {0xff09, QStringLiteral("Tab")},
        {0xff08, QStringLiteral("BackSpace")},   {0xff1b, QStringLiteral("Escape")},
        {0xff0b, QStringLiteral("Clear")},       {0xffae, QStringLiteral("KP_Decimal")},
        {0xffaa, QStringLiteral("KP_Multiply")}, {0xffab, QStringLiteral("KP_Add")},
        {0xffaf, QStringLiteral("KP_Divide")},   {0xff8d, QStringLiteral("KP_Enter")},
        {0xffad, QStringLiteral("KP_Subtract")}, {0xffbd, QStringLiteral("KP_Equal")},
        {0xff63, QStringLiteral("Insert")},      {0xff50, QStringLiteral("Home")},
        {0xff55, QStringLiteral("Prior")},       {0xffff, QStringLiteral("Delete")},
        {0xff57, QStringLiteral("End")},         {0xff56, QStringLiteral("Next")},
        {0xff51, QStringLiteral("Left")},        {0xff53, QStringLiteral("Right")},
        {0xff54, QStringLiteral("Down")},        {0xff52, QStringLiteral("Up")},
    };
    return names.value(keysym);
}

QString stringOf(const QJsonValue& value) {
    return value.isString() ? value.toString() : QString();
}

QJsonObject objectOf(const std::optional<QByteArray>& payload) {
    if (!payload) {
        return {};
    }
    const QJsonDocument document = QJsonDocument::fromJson(*payload);
    return document.isObject() ? document.object() : QJsonObject();
}

} // namespace

SwayHotKeyBackend::SwayHotKeyBackend(QString socketPath, std::shared_ptr<SwayEventStream> stream, QObject* parent)
    : QObject(parent), m_socketPath(std::move(socketPath)), m_stream(std::move(stream)),
      m_ipc(new SwayIpc(m_socketPath, this)), m_leftovers(&DesktopLeftovers::process()) {}

SwayHotKeyBackend::~SwayHotKeyBackend() {
    // Answers still on their way are nobody's now.
    delete m_ipc;
    m_ipc = nullptr;
    // Bindings left live (the service tears down first, normally) would run our no-op for nothing
    // until sway reloads; so would one sway took but did not answer, or an unbinding it did not
    // get. The event loop is over by now: this is the last chance to tell sway, so it waits.
    for (const Binding& binding : m_bindings + m_unsettled) {
        SwayIpc::exchangeNow(m_socketPath, SwayIpc::runCommandMessage, unbindCommand(binding).toUtf8(), roundTripLimit);
        m_leftovers->release(leftoverID(binding));
    }
}

QString SwayHotKeyBackend::bindCommand(const Binding& binding) {
    return QStringLiteral("bindsym --no-repeat %1 %2").arg(binding.combination, binding.command);
}

QString SwayHotKeyBackend::unbindCommand(const Binding& binding) {
    return QStringLiteral("unbindsym %1").arg(binding.combination);
}

QString SwayHotKeyBackend::leftoverID(const Binding& binding) {
    return QStringLiteral("sway binding %1").arg(binding.ref);
}

QString SwayHotKeyBackend::combination(const PromptKeyboardShortcut& shortcut) {
    const KeyTableEntry* entry = KeyTable::byKeyCode(shortcut.keyCode);
    const QString key = entry ? keysymName(entry->keysym) : QString();
    if (key.isEmpty()) {
        return {};
    }
    QStringList parts;
    const quint64 flags = shortcut.modifiersRawValue;
    if (flags & ModifierFlags::command) {
        parts.append(QStringLiteral("Ctrl"));
    }
    if (flags & ModifierFlags::option) {
        parts.append(QStringLiteral("Mod1"));
    }
    if (flags & ModifierFlags::control) {
        parts.append(QStringLiteral("Mod4"));
    }
    if (flags & ModifierFlags::shift) {
        parts.append(QStringLiteral("Shift"));
    }
    parts.append(key);
    return parts.join(u'+');
}

QString SwayHotKeyBackend::commandFor(const QString& token) {
    return QStringLiteral("nop orris-hollows-hotkey ") + token;
}

bool SwayHotKeyBackend::isAvailable() const {
    return m_stream && m_stream->isOpen();
}

qint32 SwayHotKeyBackend::installEventHandler(PressHandler handler) {
    if (!m_stream || !m_stream->open()) {
        return unavailableStatus;
    }
    m_handler = std::move(handler);
    m_stream->disconnect(this);
    connect(m_stream.get(), &SwayEventStream::bindingEvent, this, &SwayHotKeyBackend::bindingEvent);
    connect(m_stream.get(), &SwayEventStream::workspaceEvent, this, &SwayHotKeyBackend::workspaceEvent);
    return 0;
}

void SwayHotKeyBackend::removeEventHandler() {
    m_handler = nullptr;
    if (m_stream) {
        m_stream->disconnect(this);
    }
}

void SwayHotKeyBackend::askBoundCombinations(BoundCombinations answered) {
    auto config = std::make_shared<std::optional<QString>>();
    m_ipc->request(SwayIpc::getConfigMessage, {}, [config](std::optional<QByteArray> payload) {
        const QJsonValue text = objectOf(payload).value(QStringLiteral("config"));
        if (text.isString()) {
            *config = text.toString();
        }
    });
    // Asked together: sway answers in order, so the configuration is in when the version comes.
    m_ipc->request(
        SwayIpc::getVersionMessage, {},
        [config, alive = aliveToken(), answered = std::move(answered)](std::optional<QByteArray> payload) mutable {
            if (!config->has_value()) {
                answered(std::nullopt);
                return;
            }
            const QString configFile = stringOf(objectOf(payload).value(QStringLiteral("loaded_config_file_name")));
            // What it includes is read off the interface thread.
            BackgroundWork::pool()->start(
                [text = **config, configFile, alive, answered = std::move(answered)]() mutable {
                    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                    SwayConfigBindings::Sources sources;
                    sources.readFile = [](const QString& path) -> std::optional<QString> {
                        const Result<QByteArray> read = StateFiles::readRegularFile(path, largestConfigFile);
                        return read.ok() ? std::optional(QString::fromUtf8(*read)) : std::nullopt;
                    };
                    sources.environmentVariable = [environment](const QString& name) -> std::optional<QString> {
                        return environment.contains(name) ? std::optional(environment.value(name)) : std::nullopt;
                    };
                    sources.homePath = QDir::homePath();
                    sources.configDirectory =
                        configFile.isEmpty() ? QDir::homePath() : QFileInfo(configFile).absolutePath();
                    QSet<QString> bound = SwayConfigBindings::boundCombinations(text, sources);
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(),
                        [alive, bound = std::move(bound), answered = std::move(answered)] {
                            if (!alive.expired()) {
                                answered(bound);
                            }
                        },
                        Qt::QueuedConnection);
                });
        });
}

void SwayHotKeyBackend::registerHotKey(const PromptKeyboardShortcut& shortcut, EventHotKeyID hotKeyID,
                                       RegisterCompletion done) {
    if (!isAvailable()) {
        answerLater(std::move(done), unavailableStatus, std::nullopt);
        return;
    }
    Binding binding;
    binding.combination = combination(shortcut);
    if (binding.combination.isEmpty()) {
        answerLater(std::move(done), unknownKeyStatus, std::nullopt);
        return;
    }
    binding.ref = m_nextRef++;
    binding.hotKeyID = hotKeyID;
    binding.command = commandFor(QStringLiteral("%1-%2").arg(QCoreApplication::applicationPid()).arg(binding.ref));
    // The connection's answers end with the backend, and so do the later ones of the pool.
    askBoundCombinations(
        [this, binding, done = std::move(done)](std::optional<QSet<QString>> bound) mutable {
            if (!bound) {
                qCWarning(lcUi).noquote()
                    << "Hot key registration failed: sway did not tell its configuration combination=" +
                           binding.combination;
                answerLater(std::move(done), unavailableStatus, std::nullopt);
                return;
            }
            if (bound->contains(SwayConfigBindings::normalised(binding.combination))) {
                answerLater(std::move(done), takenStatus, std::nullopt);
                return;
            }
            bind(binding, std::move(done));
        });
}

void SwayHotKeyBackend::bind(const Binding& binding, RegisterCompletion done) {
    m_unsettled.append(binding);
    m_ipc->request(
        SwayIpc::runCommandMessage, bindCommand(binding).toUtf8(),
        [this, binding, done = std::move(done)](std::optional<QByteArray> answer) mutable {
            m_unsettled.removeIf([&binding](const Binding& unsettled) { return unsettled.ref == binding.ref; });
            if (!answer) {
                qCWarning(lcUi).noquote()
                    << "Hot key registration failed: the connection to sway ended before it answered combination=" +
                           binding.combination;
                // Whether sway made the binding is not known: take it back, should it have.
                m_ipc->runCommand(unbindCommand(binding).toUtf8(), nullptr);
                answerLater(std::move(done), unavailableStatus, std::nullopt);
                return;
            }
            if (!SwayIpc::answerIsSuccess(*answer)) {
                // sway read the line and refused it: a key name it does not know.
                answerLater(std::move(done), unknownKeyStatus, std::nullopt);
                return;
            }
            m_bindings.append(binding);
            m_leftovers->hold(leftoverID(binding),
                              {DesktopLeftover::SwayCommand{m_socketPath, unbindCommand(binding)}});
            answerLater(std::move(done), 0, binding.ref);
        });
}

qint32 SwayHotKeyBackend::unregisterHotKey(HotKeyRef ref) {
    for (qsizetype index = 0; index < m_bindings.size(); ++index) {
        if (m_bindings.at(index).ref != ref) {
            continue;
        }
        const Binding binding = m_bindings.takeAt(index);
        m_unsettled.append(binding);
        m_ipc->request(SwayIpc::runCommandMessage, unbindCommand(binding).toUtf8(),
                       [this, binding](std::optional<QByteArray> answer) {
                           m_unsettled.removeIf(
                               [&binding](const Binding& unsettled) { return unsettled.ref == binding.ref; });
                           if (!answer) {
                               // Still held: the keeper unbinds it when the app ends.
                               qCWarning(lcUi).noquote()
                                   << "Unbind hot key failed: the connection to sway ended before it answered "
                                      "combination=" +
                                          binding.combination;
                               return;
                           }
                           // A reload may have dropped it already: sway then says it has no such binding,
                           // which is what we want.
                           m_leftovers->release(leftoverID(binding));
                       });
        return 0;
    }
    return unknownReferenceStatus;
}

void SwayHotKeyBackend::bindingEvent(const QJsonObject& event) {
    if (stringOf(event.value(QStringLiteral("change"))) != QLatin1String("run") || !m_handler) {
        return;
    }
    const QString command =
        stringOf(event.value(QStringLiteral("binding")).toObject().value(QStringLiteral("command")));
    for (const Binding& binding : std::as_const(m_bindings)) {
        if (binding.command == command) {
            const EventHotKeyID hotKeyID = binding.hotKeyID;
            m_handler(hotKeyID);
            return;
        }
    }
}

void SwayHotKeyBackend::workspaceEvent(const QJsonObject& event) {
    if (stringOf(event.value(QStringLiteral("change"))) == QLatin1String("reload")) {
        askBoundCombinations([this](const std::optional<QSet<QString>>& bound) { bindAgain(bound); });
    }
}

void SwayHotKeyBackend::bindAgain(const std::optional<QSet<QString>>& bound) {
    for (qsizetype index = 0; index < m_bindings.size();) {
        const Binding binding = m_bindings.at(index);
        if (bound && bound->contains(SwayConfigBindings::normalised(binding.combination))) {
            // The configuration binds it now: theirs stands. The key stays without a binding of
            // ours until another one is recorded.
            qCWarning(lcUi).noquote() << "Hot key taken after a sway reload combination=" + binding.combination;
            // Unbinding it for us after a crash would unbind the user's.
            m_leftovers->release(leftoverID(binding));
            m_bindings.removeAt(index);
            continue;
        }
        m_ipc->runCommand(bindCommand(binding).toUtf8(), [combination = binding.combination](bool success) {
            if (!success) {
                qCWarning(lcUi).noquote() << "Bind hot key again after a sway reload failed combination=" + combination;
            }
        });
        ++index;
    }
}
