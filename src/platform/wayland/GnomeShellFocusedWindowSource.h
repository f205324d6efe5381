#pragma once

#include "platform/wayland/FocusedWindowSource.h"

#include <QVariantMap>

#include <memory>

class GnomeShellExtension;
class QDBusMessage;

// The focused window on GNOME Shell, as the Orris Hollows extension's bridge tells it: asked once
// with WatchFocus, then each change of focus, title or app id arrives as a FocusedWindowChanged
// signal sent to the app alone. Unavailable while the extension is not running, with the step the
// user must take as the missing piece; when the user turns it on, the source follows again by
// itself.
class GnomeShellFocusedWindowSource final : public FocusedWindowSource {
    Q_OBJECT
public:
    explicit GnomeShellFocusedWindowSource(std::shared_ptr<GnomeShellExtension> extension, QObject* parent = nullptr);
    ~GnomeShellFocusedWindowSource() override;

    void start() override;
    void stop() override;
    State state() const override { return m_state; }
    std::optional<FocusedWindow> focusedWindow() const override { return m_window; }
    QString missingPiece() const override;
    // The shell announces the extension turned on.
    bool comesBack() const override { return true; }

    // The window a bridge's payload describes: none for an empty one (no window has the focus).
    // The app id is the window's class (a Wayland app id, or an X11 class); the desktop entry id
    // is the sandbox's app id, else the desktop file the shell matched (without ".desktop").
    static std::optional<FocusedWindow> windowFromPayload(const QVariantMap& payload);

private slots:
    void bridgeFocusChanged(const QDBusMessage& message);

private:
    void watch();
    void extensionChanged();
    void setState(State state);
    void setWindow(const std::optional<FocusedWindow>& window);

    std::shared_ptr<GnomeShellExtension> m_extension;
    bool m_running = false;
    State m_state = State::connecting;
    std::optional<FocusedWindow> m_window;
    // Raised by every WatchFocus call and every signal: a WatchFocus answer that a signal has
    // overtaken, or one of an earlier start, is older than what the app knows.
    quint64 m_generation = 0;
};
