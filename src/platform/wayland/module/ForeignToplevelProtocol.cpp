/*
 * Spells out the foreign-toplevel manager and handle interfaces as libwayland tables. Each message
 * gives a name, an argument signature and a types list indexed by argument position, with null for
 * arguments that are not objects. The two wl_interface records tie each message list to its length
 * and the interface version.
 */
#include "platform/wayland/module/ForeignToplevelProtocol.h"

#include <wayland-client-protocol.h>

namespace ForeignToplevelProtocol {

namespace {

const wl_interface* noTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
const wl_interface* seatTypes[] = {&wl_seat_interface};
const wl_interface* rectangleTypes[] = {&wl_surface_interface, nullptr, nullptr, nullptr, nullptr};
const wl_interface* outputTypes[] = {&wl_output_interface};
// The parent event and the manager's toplevel event both carry a handle, so they point back at
// handleInterface.
const wl_interface* handleTypes[] = {&handleInterface};

// A message's place in its list is its number on the wire, so this order must match the enums, for
// example destroy at 7.
const wl_message handleRequests[] = {
    {"set_maximized", "", noTypes},
    {"unset_maximized", "", noTypes},
    {"set_minimized", "", noTypes},
    {"unset_minimized", "", noTypes},
    {"activate", "o", seatTypes},
    {"close", "", noTypes},
    {"set_rectangle", "oiiii", rectangleTypes},
    {"destroy", "", noTypes},
    {"set_fullscreen", "2?o", outputTypes},
    {"unset_fullscreen", "2", noTypes},
};
const wl_message handleEvents[] = {
    {"title", "s", noTypes},
    {"app_id", "s", noTypes},
    {"output_enter", "o", outputTypes},
    {"output_leave", "o", outputTypes},
    {"state", "a", noTypes},
    {"done", "", noTypes},
    {"closed", "", noTypes},
    {"parent", "3?o", handleTypes},
};

const wl_message managerRequests[] = {
    {"stop", "", noTypes},
};
const wl_message managerEvents[] = {
    {"toplevel", "n", handleTypes},
    {"finished", "", noTypes},
};

} // namespace

// The counts 10 and 8 must equal the lengths of handleRequests and handleEvents, and 1 and 2 below
// those of managerRequests and managerEvents.
const wl_interface handleInterface = {
    "zwlr_foreign_toplevel_handle_v1", 3, 10, handleRequests, 8, handleEvents,
};
const wl_interface managerInterface = {
    "zwlr_foreign_toplevel_manager_v1", 3, 1, managerRequests, 2, managerEvents,
};

} // namespace ForeignToplevelProtocol
