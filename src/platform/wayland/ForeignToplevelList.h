#pragma once

#include <QString>

#include <optional>

// The list of toplevel windows that a wlroots compositor keeps for other clients (its foreign
// toplevel protocol, zwlr_foreign_toplevel_manager_v1), followed on a Wayland connection of the
// app's own. It is the app's only use of the Wayland client library, so it lives in a module of
// its own (WaylandModule), loaded when a Wayland session asks for it: an X11 session never loads
// that library. Used from one thread; nothing in it waits for the compositor.
class ForeignToplevelList {
public:
    struct Window {
        QString appId;
        QString title;
    };
    enum class Status {
        // Waiting for the compositor to list the globals and the toplevels it has.
        connecting,
        // focusedWindow() follows the compositor.
        following,
        // The compositor does not offer the protocol, ended it, or the connection broke.
        failed,
    };

    virtual ~ForeignToplevelList() = default;

    // The connection's socket: readable when the compositor has sent something.
    virtual int socket() const = 0;
    // Reads what the socket holds, applies it all, then sends what is pending.
    virtual void readEvents() = 0;
    virtual Status status() const = 0;
    // The toplevel activated last; none while no toplevel is activated.
    virtual std::optional<Window> focusedWindow() const = 0;
};

// The module's entry point, exported by this name: a list on a new connection to the display named
// (WAYLAND_DISPLAY's when null), or null when there is no display to connect to.
using ForeignToplevelListConnect = ForeignToplevelList* (*)(const char* displayName);
inline constexpr char foreignToplevelListConnectName[] = "orris_hollows_connect_foreign_toplevels";
