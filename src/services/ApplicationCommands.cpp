#include "services/ApplicationCommands.h"

#include "model/KeyTable.h"
#include "services/KeyInput.h"
#include "services/RequestBus.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

ApplicationCommands::ApplicationCommands(RequestBus& requests, QObject* parent)
    : QObject(parent), m_requests(requests) {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->installEventFilter(this);
    }
}

ApplicationCommands::~ApplicationCommands() {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

std::optional<ApplicationCommands::Command> ApplicationCommands::commandFor(const QKeyEvent& event) {
    const std::optional<KeyEventInfo> key = KeyInput::fromKeyEvent(event);
    if (!key || (key->modifierFlags & ModifierFlags::keptBits) != ModifierFlags::command) {
        return std::nullopt;
    }
    const QString& character = key->charactersIgnoringModifiers;
    if (character == QLatin1String(",")) {
        return Command::openSettings;
    }
    if (character.compare(QLatin1String("q"), Qt::CaseInsensitive) == 0) {
        return Command::quit;
    }
    if (character.compare(QLatin1String("w"), Qt::CaseInsensitive) == 0) {
        return Command::closeWindow;
    }
    return std::nullopt;
}

bool ApplicationCommands::canClose(const QWidget* window) {
    if (window == nullptr || !window->isWindow() || window->windowFlags().testFlag(Qt::FramelessWindowHint)) {
        return false;
    }
    const Qt::WindowType type = window->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet;
}

bool ApplicationCommands::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
        return false;
    }
    // A key press travels from the focused control up to its window and stops where it is taken:
    // only one that reached the window untaken is a command. A menu has keys of its own. A closed
    // pop-up list is the exception: it takes every key with a text for its type-ahead search, a
    // command's control character too, and means nothing by it, so the command goes first there.
    auto* widget = static_cast<QWidget*>(watched);
    const auto* list = qobject_cast<const QComboBox*>(widget);
    if (!widget->isWindow() && (list == nullptr || list->isEditable())) {
        return false;
    }
    QWidget* window = widget->window();
    if (window->windowType() == Qt::Popup) {
        return false;
    }
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    const std::optional<Command> command = commandFor(*keyEvent);
    if (!command || (*command == Command::closeWindow && !canClose(window))) {
        return false;
    }
    keyEvent->accept();
    // Once per press; a command not available here takes the key and does nothing.
    if (keyEvent->isAutoRepeat() || (m_availability && !m_availability(*command, window))) {
        return true;
    }
    switch (*command) {
    case Command::openSettings:
        emit m_requests.requestOpenSettings();
        break;
    case Command::quit:
        emit m_requests.requestQuit();
        break;
    case Command::closeWindow:
        window->close();
        break;
    }
    return true;
}
