#pragma once

#include "platform/wayland/ForeignToplevelList.h"

#include <QByteArray>
#include <QHash>

struct wl_callback;
struct wl_display;
struct wl_registry;
struct zwlr_foreign_toplevel_handle_v1;
struct zwlr_foreign_toplevel_manager_v1;

// The foreign toplevel list over libwayland: each toplevel's app id and title, and which one is
// activated. No pid: the protocol does not tell it.
class WaylandForeignToplevelList final : public ForeignToplevelList {
public:
    // Takes the connection, which start() sets up.
    explicit WaylandForeignToplevelList(wl_display* display);
    ~WaylandForeignToplevelList() override;

    // Asks for the globals; the answers come with readEvents().
    void start();

    int socket() const override;
    void readEvents() override;
    Status status() const override { return m_status; }
    std::optional<Window> focusedWindow() const override { return m_window; }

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

    void flush();
    // Also called from inside libwayland's dispatch: the connection is closed by the destructor.
    void fail();
    void globalAnnounced(quint32 name, const char* interface, quint32 version);
    void firstSyncDone();
    void secondSyncDone();
    void toplevelAnnounced(zwlr_foreign_toplevel_handle_v1* handle);
    void toplevelDone(zwlr_foreign_toplevel_handle_v1* handle);
    void toplevelClosed(zwlr_foreign_toplevel_handle_v1* handle);
    void takeFocus();

    wl_display* m_display;
    wl_registry* m_registry = nullptr;
    zwlr_foreign_toplevel_manager_v1* m_manager = nullptr;
    wl_callback* m_sync = nullptr;
    Status m_status = Status::connecting;
    QHash<zwlr_foreign_toplevel_handle_v1*, Toplevel> m_toplevels;
    quint64 m_activations = 0;
    // A toplevel changed since the window in front was last decided.
    bool m_toplevelsChanged = false;
    std::optional<Window> m_window;
};
