#pragma once

#include <QObject>

#include <functional>
#include <optional>

class QKeyEvent;
class QWidget;
class RequestBus;

// The application's own keys, given to every window and sheet of the app from one place: Ctrl+,
// opens the settings, Ctrl+Q quits and Ctrl+W closes a window that can be closed. One filter on
// the application sees each key press that reaches a top-level window unhandled, so a window or
// dialog made anywhere has them without asking, while a control or view that takes a key itself
// (the panel's own keys, a shortcut being recorded) keeps it; a pop-up list's type-ahead search,
// which would take them too, does not.
class ApplicationCommands final : public QObject {
    Q_OBJECT
public:
    enum class Command { openSettings, quit, closeWindow };

    // Installs itself on the application; lives as long as its parent.
    explicit ApplicationCommands(RequestBus& requests, QObject* parent = nullptr);
    ~ApplicationCommands() override;

    // The command a key press asks for, none for any other key.
    static std::optional<Command> commandFor(const QKeyEvent& event);
    // Whether Ctrl+W may close the window: a window or dialog with a frame of its own, never the
    // frameless panel or status item, nor a menu.
    static bool canClose(const QWidget* window);

    // Asked before a command runs for a key that reached `window`; false takes the key and does
    // nothing. Without one every command runs.
    using Availability = std::function<bool(Command command, const QWidget* window)>;
    void setAvailability(Availability availability) { m_availability = std::move(availability); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RequestBus& m_requests;
    Availability m_availability;
};
