#include "platform/wayland/SwayHotKeyBackend.h"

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
      m_leftovers(&DesktopLeftovers::process()) {}

SwayHotKeyBackend::~SwayHotKeyBackend() {
    // Bindings left live (the service tears down first, normally) would run our no-op for nothing
    // until sway reloads.
    for (const Binding& binding : std::as_const(m_bindings)) {
        SwayIpc::exchangeNow(m_socketPath, SwayIpc::runCommandMessage, unbindCommand(binding).toUtf8(), roundTripLimit);
        m_leftovers->release(leftoverID(binding));
    }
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

std::optional<bool> SwayHotKeyBackend::configurationBinds(const QString& combination) const {
    const QJsonObject config =
        objectOf(SwayIpc::exchangeNow(m_socketPath, SwayIpc::getConfigMessage, {}, roundTripLimit));
    if (!config.value(QStringLiteral("config")).isString()) {
        return std::nullopt;
    }
    const QJsonObject version =
        objectOf(SwayIpc::exchangeNow(m_socketPath, SwayIpc::getVersionMessage, {}, roundTripLimit));
    const QString configFile = stringOf(version.value(QStringLiteral("loaded_config_file_name")));
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    SwayConfigBindings::Sources sources;
    sources.readFile = [](const QString& path) -> std::optional<QString> {
        const Result<QByteArray> text = StateFiles::readRegularFile(path, largestConfigFile);
        return text.ok() ? std::optional(QString::fromUtf8(*text)) : std::nullopt;
    };
    sources.environmentVariable = [environment](const QString& name) -> std::optional<QString> {
        return environment.contains(name) ? std::optional(environment.value(name)) : std::nullopt;
    };
    sources.homePath = QDir::homePath();
    sources.configDirectory = configFile.isEmpty() ? QDir::homePath() : QFileInfo(configFile).absolutePath();
    return SwayConfigBindings::boundCombinations(config.value(QStringLiteral("config")).toString(), sources)
        .contains(SwayConfigBindings::normalised(combination));
}

qint32 SwayHotKeyBackend::registerHotKeyNow(const PromptKeyboardShortcut& shortcut, EventHotKeyID hotKeyID,
                                            std::optional<HotKeyRef>& ref) {
    ref.reset();
    if (!isAvailable()) {
        return unavailableStatus;
    }
    const QString keys = combination(shortcut);
    if (keys.isEmpty()) {
        return unknownKeyStatus;
    }
    const std::optional<bool> taken = configurationBinds(keys);
    if (!taken) {
        return unavailableStatus;
    }
    if (*taken) {
        return takenStatus;
    }
    const HotKeyRef made = m_nextRef++;
    const QString command = commandFor(QStringLiteral("%1-%2").arg(QCoreApplication::applicationPid()).arg(made));
    const std::optional<QByteArray> answer =
        SwayIpc::exchangeNow(m_socketPath, SwayIpc::runCommandMessage,
                             QStringLiteral("bindsym --no-repeat %1 %2").arg(keys, command).toUtf8(), roundTripLimit);
    if (!answer) {
        return unavailableStatus;
    }
    if (!SwayIpc::answerIsSuccess(*answer)) {
        // sway read the line and refused it: a key name it does not know.
        return unknownKeyStatus;
    }
    m_bindings.append({made, hotKeyID, keys, command});
    m_leftovers->hold(leftoverID(m_bindings.constLast()),
                      {DesktopLeftover::SwayCommand{m_socketPath, unbindCommand(m_bindings.constLast())}});
    ref = made;
    return 0;
}

qint32 SwayHotKeyBackend::unregisterHotKey(HotKeyRef ref) {
    for (qsizetype index = 0; index < m_bindings.size(); ++index) {
        if (m_bindings.at(index).ref != ref) {
            continue;
        }
        const Binding binding = m_bindings.takeAt(index);
        // A reload may have dropped it already: sway then says it has no such binding, which is
        // what we want.
        SwayIpc::exchangeNow(m_socketPath, SwayIpc::runCommandMessage, unbindCommand(binding).toUtf8(), roundTripLimit);
        m_leftovers->release(leftoverID(binding));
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
        bindAgain();
    }
}

void SwayHotKeyBackend::bindAgain() {
    for (qsizetype index = 0; index < m_bindings.size();) {
        const Binding& binding = m_bindings.at(index);
        const std::optional<bool> taken = configurationBinds(binding.combination);
        if (taken.value_or(false)) {
            // The configuration binds it now: theirs stands. The key stays without a binding of
            // ours until another one is recorded.
            qCWarning(lcUi).noquote() << "Hot key taken after a sway reload combination=" + binding.combination;
            // Unbinding it for us after a crash would unbind the user's.
            m_leftovers->release(leftoverID(binding));
            m_bindings.removeAt(index);
            continue;
        }
        const std::optional<QByteArray> answer = SwayIpc::exchangeNow(
            m_socketPath, SwayIpc::runCommandMessage,
            QStringLiteral("bindsym --no-repeat %1 %2").arg(binding.combination, binding.command).toUtf8(),
            roundTripLimit);
        if (!answer || !SwayIpc::answerIsSuccess(*answer)) {
            qCWarning(lcUi).noquote() << "Bind hot key again after a sway reload failed combination=" +
                                             binding.combination;
        }
        ++index;
    }
}
