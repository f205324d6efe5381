#pragma once

#include <wayland-util.h>

#include <cstdint>

// The two interfaces of wlroots' foreign toplevel protocol (zwlr_foreign_toplevel_manager_v1,
// version 3), as its documentation lists their requests and events, in order: libwayland reads a
// message's arguments from its signature. For either side of a connection.
namespace ForeignToplevelProtocol {

extern const wl_interface managerInterface;
extern const wl_interface handleInterface;

// Message numbers: a request's or event's place in its interface's list.
enum ManagerRequest : std::uint32_t { stopRequest = 0 };
enum ManagerEvent : std::uint32_t { toplevelEvent = 0, finishedEvent = 1 };
enum HandleRequest : std::uint32_t { destroyRequest = 7 };
enum HandleEvent : std::uint32_t {
    titleEvent = 0,
    appIdEvent = 1,
    outputEnterEvent = 2,
    outputLeaveEvent = 3,
    stateEvent = 4,
    doneEvent = 5,
    closedEvent = 6,
    parentEvent = 7,
};
// The "activated" value of the state event's array.
constexpr std::uint32_t activatedState = 2;

} // namespace ForeignToplevelProtocol
