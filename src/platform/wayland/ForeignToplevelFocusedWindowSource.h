#pragma once

#include "platform/wayland/FocusedWindowSource.h"

#include <QHash>

#include <memory>

class QSocketNotifier;
struct wl_display;
struct wl_proxy;

// The focused window on wlroots compositors other than sway, over the foreign toplevel protocol
// (zwlr_foreign_toplevel_manager_v1): each toplevel's app id and title, and which one is
// activated. No pid: the app's own windows are known by their app id. On a Wayland connection of
// its own (the app's windows are on Xwayland), read when its socket has something: nothing here
// waits for the compositor.
//
// Unavailable when there is no Wayland display, the compositor does not offer the protocol, or
// the connection breaks; there is nothing the user could do about either.
class ForeignToplevelFocusedWindowSource final : public FocusedWindowSource {
    Q_OBJECT
public:
    // The display of the session's WAYLAND_DISPLAY, or the one named.
    explicit ForeignToplevelFocusedWindowSource(QByteArray displayName = {}, QObject* parent = nullptr);
    ~ForeignToplevelFocusedWindowSource() override;

    void start() override;
    void stop() override;
    State state() const override { return m_state; }
    std::optional<FocusedWindow> focusedWindow() const override;

    // The protocol's callbacks, called by libwayland while events are dispatched.
    struct Callbacks;

private:
    struct Toplevel {
        QString appId;
        QString title;
        bool activated = false;
        // What the compositor sends before its "done": applied together.
        QString pendingAppId;
        QString pendingTitle;
        bool pendingActivated = false;
        // Order of activation, to pick the latest where several claim it (several seats).
        quint64 activatedAt = 0;
    };

    void readEvents();
    void flush();
    // From inside libwayland's dispatch the connection cannot go: it goes right after.
    void fail();
    void failNow();
    void setState(State state);
    void globalAnnounced(quint32 name, const char* interface, quint32 version);
    void firstSyncDone();
    void secondSyncDone();
    void toplevelAnnounced(wl_proxy* handle);
    void toplevelDone(wl_proxy* handle);
    void toplevelClosed(wl_proxy* handle);
    void takeFocus();
    void disconnectDisplay();

    QByteArray m_displayName;
    wl_display* m_display = nullptr;
    wl_proxy* m_registry = nullptr;
    wl_proxy* m_manager = nullptr;
    wl_proxy* m_sync = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    bool m_failing = false;
    State m_state = State::connecting;
    QHash<wl_proxy*, Toplevel> m_toplevels;
    wl_proxy* m_focused = nullptr;
    quint64 m_activations = 0;
    // A toplevel changed since the window in front was last decided.
    bool m_toplevelsChanged = false;
    std::optional<FocusedWindow> m_window;
};
