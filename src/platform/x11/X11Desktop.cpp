/*
 * Answers questions about the desktop around the app's windows and makes small requests to the X
 * server. Most of the work runs on Qt's own xcb connection, which qtConnection hands out only
 * under the xcb platform; every public function treats its absence as "do nothing" or "false".
 * Atom names go through one per-connection cache, so a name costs a round trip once, and
 * prepareFloatingWindows can send several lookups ahead so their replies arrive while other work
 * runs. Dock struts are gathered from the top two levels of the window tree and reduced by
 * areaLeftByStruts to a free rectangle, which availableGeometry intersects with Qt's. Two private
 * connections carry events Qt must not swallow: one in serverTime, which reads a timestamp from
 * its own PropertyNotify, and one in X11TrayWatcher, which follows the tray selection's owner
 * through a socket notifier.
 */
#include "platform/x11/X11Desktop.h"

#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QSocketNotifier>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

// Gives Qt's connection only when the platform plugin is xcb and the connection reports no error;
// every other case gives null.
xcb_connection_t* qtConnection() {
    if (qGuiApp == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr || xcb_connection_has_error(connection) != 0) {
        return nullptr;
    }
    return connection;
}

int defaultScreenNumber() {
    // Qt's connection and ours both follow $DISPLAY; its screen number is the one after the dot.
    const QByteArray display = qgetenv("DISPLAY");
    // The screen number follows the last dot only when that dot comes after the last colon. For
    // ":0.1" the dot (2) follows the colon (0), giving 1. For ":0" there is no dot, giving 0. For
    // "host.lan:0" the dot (4) comes before the colon (8), so a dot in a host name is not taken
    // for a screen.
    const int dot = display.lastIndexOf('.');
    const int colon = display.lastIndexOf(':');
    return dot > colon ? display.mid(dot + 1).toInt() : 0;
}

// Walks the setup's list of screens in order; a number at or past its end gives null.
xcb_screen_t* screenOf(xcb_connection_t* connection, int number) {
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; screens.rem > 0; ++i, xcb_screen_next(&screens)) {
        if (i == number) {
            return screens.data;
        }
    }
    return nullptr;
}

// An atom stays the same for as long as the server runs: on Qt's connection each name is asked
// for once, so that showing a window waits for no answer from the server. Names asked for ahead
// (askForAtoms) wait here for their answers until first needed. (Used on the UI thread only,
// like Qt's connection.)
struct AtomCache {
    xcb_connection_t* connection = nullptr;
    QHash<QByteArray, xcb_atom_t> atoms;
    QHash<QByteArray, xcb_intern_atom_cookie_t> asked;
};

// One static cache serves one connection at a time: a different connection pointer replaces it
// whole, dropping its atoms and pending cookies.
AtomCache& atomCacheFor(xcb_connection_t* connection) {
    static AtomCache cache;
    if (connection != cache.connection) {
        cache = AtomCache{connection, {}, {}};
    }
    return cache;
}

// Sends an intern request only for names neither known nor already asked, and keeps the cookie.
// The flush starts the server answering now; nothing here waits for a reply.
void askForAtoms(xcb_connection_t* connection, std::initializer_list<const char*> names) {
    AtomCache& cache = atomCacheFor(connection);
    for (const char* name : names) {
        const QByteArray key(name);
        if (!cache.atoms.contains(key) && !cache.asked.contains(key)) {
            cache.asked.insert(key, xcb_intern_atom(connection, 0, quint16(key.size()), key.constData()));
        }
    }
    xcb_flush(connection);
}

xcb_atom_t internAtom(xcb_connection_t* connection, const QByteArray& name) {
    // Only Qt's connection uses the cache. On any other connection, such as serverTime's, each
    // call is a round trip and nothing is kept.
    AtomCache* cache = connection == qtConnection() ? &atomCacheFor(connection) : nullptr;
    if (cache != nullptr) {
        if (const auto found = cache->atoms.constFind(name); found != cache->atoms.constEnd()) {
            return *found;
        }
    }
    // A name asked ahead is taken out of `asked`, so its pending reply is read once here and then
    // lives on in `atoms`.
    const xcb_intern_atom_cookie_t cookie =
        cache != nullptr && cache->asked.contains(name)
            ? cache->asked.take(name)
            : xcb_intern_atom(connection, 0, quint16(name.size()), name.constData());
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    // A failed reply gives NONE and is not cached, so the next call asks again.
    if (!reply) {
        return XCB_ATOM_NONE;
    }
    if (cache != nullptr) {
        cache->atoms.insert(name, reply->atom);
    }
    return reply->atom;
}

// NONE short-circuits without a request, so an atom that could not be interned reads as "no
// owner".
xcb_window_t selectionOwner(xcb_connection_t* connection, xcb_atom_t selection) {
    if (selection == XCB_ATOM_NONE) {
        return XCB_WINDOW_NONE;
    }
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr), &std::free);
    return reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
}

// A property of one window id (type WINDOW), or 0.
quint32 windowProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
    if (property == XCB_ATOM_NONE) {
        return 0;
    }
    // Asks for a single 32-bit item of type WINDOW. A property that is missing, of another type,
    // or of another format gives 0, which callers read as "no window".
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_WINDOW, 0, 1),
                               nullptr),
        &std::free);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) {
        return 0;
    }
    return *static_cast<const quint32*>(xcb_get_property_value(reply.get()));
}

// xcb replies are malloc'ed and freed with std::free; this alias ties that to scope, as the
// explicit unique_ptrs above do.
template <typename T> using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// The values of a CARDINAL list property, at most `count` of them; empty when it is not set.
std::vector<quint32> cardinals(xcb_connection_t* connection, xcb_get_property_cookie_t cookie, int count) {
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    if (!reply || reply->format != 32 || reply->type != XCB_ATOM_CARDINAL) {
        return {};
    }
    const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes, so dividing by 4 gives the count of 32-bit values, then
    // clamped to `count`. For example, a 16-byte _NET_WM_STRUT read with count 12 gives 4 values.
    const int length = std::min(xcb_get_property_value_length(reply.get()) / 4, count);
    return std::vector<quint32>(values, values + length);
}

// The server's current time, for the requests a window manager weighs by their time (a request
// stamped "now" without a time is one some refuse). It comes as the time of a property change,
// an event, so it is read on a connection of our own: Qt's hands its events to Qt.
xcb_timestamp_t serverTime() {
    // Holds the private connection for the process's life. The static's destructor disconnects it
    // at exit, which also destroys the helper window.
    struct TimeSource {
        xcb_connection_t* connection = nullptr;
        xcb_window_t window = XCB_WINDOW_NONE;
        xcb_atom_t atom = XCB_ATOM_NONE;
        ~TimeSource() { reset(); }
        void reset() {
            if (connection != nullptr) {
                xcb_disconnect(connection);
            }
            connection = nullptr;
        }
    };
    static TimeSource source;
    // A connection that has failed is dropped here and reopened below on this same call.
    if (source.connection != nullptr && xcb_connection_has_error(source.connection) != 0) {
        source.reset();
    }
    if (source.connection == nullptr) {
        int screenNumber = 0;
        xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
        xcb_screen_t* screen = xcb_connection_has_error(connection) == 0 ? screenOf(connection, screenNumber) : nullptr;
        if (screen == nullptr) {
            xcb_disconnect(connection);
            return XCB_CURRENT_TIME;
        }
        source.connection = connection;
        source.window = xcb_generate_id(connection);
        const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // A 1x1 input-only window at -1,-1, which is never mapped, selects PropertyChange on
        // itself. Its own property changes therefore come back to it as events carrying the
        // server's time.
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, source.window, screen->root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        // Interned on the private connection, so it takes a round trip and bypasses Qt's cache.
        source.atom = internAtom(connection, "_ORRIS_HOLLOWS_TIME");
    }
    // Appending nothing changes nothing but still tells the window's listeners, with the time.
    xcb_change_property(source.connection, XCB_PROP_MODE_APPEND, source.window, source.atom, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    xcb_flush(source.connection);
    // Blocks until an event arrives and discards any that are not PropertyNotify. If the
    // connection breaks, the wait returns null and the caller gets CURRENT_TIME.
    while (xcb_generic_event_t* event = xcb_wait_for_event(source.connection)) {
        // Masking with 0x7F clears the bit X sets on events delivered through SendEvent, so such
        // events match their type too.
        const bool isNotify = (event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY;
        const xcb_timestamp_t time = isNotify ? reinterpret_cast<xcb_property_notify_event_t*>(event)->time : 0;
        std::free(event);
        if (isNotify) {
            return time;
        }
    }
    return XCB_CURRENT_TIME;
}

// The selection's name ends in the default screen number, e.g. "_NET_SYSTEM_TRAY_S0" on screen 0.
bool selectionHasOwner(const QByteArray& prefix) {
    xcb_connection_t* connection = qtConnection();
    if (connection == nullptr) {
        return false;
    }
    return selectionOwner(connection, internAtom(connection, prefix + QByteArray::number(defaultScreenNumber()))) !=
           XCB_WINDOW_NONE;
}

} // namespace

namespace X11Desktop {

// QueryExtension costs a round trip on the given connection; the parameterless overload caches its
// result.
bool isXwayland(xcb_connection_t* connection) {
    const char name[] = "XWAYLAND";
    XcbReply<xcb_query_extension_reply_t> reply(
        xcb_query_extension_reply(connection, xcb_query_extension(connection, sizeof name - 1, name), nullptr),
        &std::free);
    // The extension came with Xwayland 23.1; before it, the session's Wayland display says so.
    return (reply && reply->present != 0) || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool isXwayland() {
    xcb_connection_t* connection = qtConnection();
    if (connection == nullptr) {
        return false;
    }
    // Remembers the answer for the connection pointer it was asked on, so later calls send no
    // request.
    static xcb_connection_t* askedOf = nullptr;
    static bool answer = false;
    if (connection != askedOf) {
        answer = isXwayland(connection);
        askedOf = connection;
    }
    return answer;
}

// A window manager that follows EWMH names a check window on the root. That window's _NET_WM_NAME
// is read as UTF8_STRING, up to 64 32-bit units (256 bytes). A name of another type comes back
// with no value, giving an empty array.
QByteArray windowManagerName() {
    xcb_connection_t* connection = qtConnection();
    xcb_screen_t* screen = connection != nullptr ? screenOf(connection, defaultScreenNumber()) : nullptr;
    if (screen == nullptr) {
        return {};
    }
    const quint32 check = windowProperty(connection, screen->root, internAtom(connection, "_NET_SUPPORTING_WM_CHECK"));
    if (check == 0) {
        return {};
    }
    XcbReply<xcb_get_property_reply_t> name(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, check, internAtom(connection, "_NET_WM_NAME"),
                                                internAtom(connection, "UTF8_STRING"), 0, 64),
                               nullptr),
        &std::free);
    if (!name) {
        return {};
    }
    return QByteArray(static_cast<const char*>(xcb_get_property_value(name.get())),
                      xcb_get_property_value_length(name.get()));
}

// winId() gives the native window id used for the property changes below.
void prepareFloatingWindow(QWindow* window) {
    xcb_connection_t* connection = qtConnection();
    if (connection == nullptr || window == nullptr) {
        return;
    }
    const auto id = xcb_window_t(window->winId());
    // The four states replace the whole _NET_WM_STATE list; the count 4 passed below must match
    // this array.
    const xcb_atom_t states[] = {
        internAtom(connection, "_NET_WM_STATE_ABOVE"),
        internAtom(connection, "_NET_WM_STATE_STICKY"),
        internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
        internAtom(connection, "_NET_WM_STATE_SKIP_PAGER"),
    };
    // Qt merges its own states into what the unmapped window already has.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, internAtom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM,
                        32, 4, states);
    // 0xFFFFFFFF is the EWMH value for "all desktops".
    const quint32 allDesktops = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, internAtom(connection, "_NET_WM_DESKTOP"),
                        XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    xcb_flush(connection);
}

// Prefetches every name used by windowManagerName, prepareFloatingWindow, requestAllDesktops and
// refuseKeyboardFocus. Off X11 this does nothing.
void prepareFloatingWindows() {
    if (xcb_connection_t* connection = qtConnection()) {
        askForAtoms(connection, {"_NET_SUPPORTING_WM_CHECK", "_NET_WM_NAME", "UTF8_STRING", "_NET_WM_STATE",
                                 "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
                                 "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_DESKTOP", "WM_PROTOCOLS", "WM_TAKE_FOCUS"});
    }
}

// Sends the EWMH client message to the root with both substructure masks, which is where window
// managers listen for requests about mapped windows.
void requestAllDesktops(QWindow* window) {
    xcb_connection_t* connection = qtConnection();
    if (connection == nullptr || window == nullptr) {
        return;
    }
    xcb_screen_t* screen = screenOf(connection, defaultScreenNumber());
    if (screen == nullptr) {
        return;
    }
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window->winId());
    event.type = internAtom(connection, "_NET_WM_DESKTOP");
    event.data.data32[0] = 0xFFFFFFFF; // every desktop
    event.data.data32[1] = 1;          // from an application
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}

// The role is written as 8-bit STRING, exactly role.size() bytes with no terminator; an empty role
// writes an empty property.
void setWindowRole(QWindow* window, const QByteArray& role) {
    xcb_connection_t* connection = qtConnection();
    if (connection == nullptr || window == nullptr) {
        return;
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()),
                        internAtom(connection, "WM_WINDOW_ROLE"), XCB_ATOM_STRING, 8, quint32(role.size()),
                        role.constData());
    xcb_flush(connection);
}

// The result is discarded: the call exists for its side effect of filling the atom cache, at the
// cost of one round trip now.
void prepareWindowRole() {
    if (xcb_connection_t* connection = qtConnection()) {
        internAtom(connection, "WM_WINDOW_ROLE");
    }
}

void resetInputShape(QWindow* window) {
    xcb_connection_t* connection = qtConnection();
    if (connection == nullptr || window == nullptr) {
        return;
    }
    // Qt has asked for the extension on its connection already: no answer is awaited here.
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(connection, &xcb_shape_id);
    // Without the SHAPE extension, the window's input shape is left as it is.
    if (shape == nullptr || shape->present == 0) {
        return;
    }
    // A mask of None removes the input shape: the window takes input over all of itself again,
    // at whatever size it has now or gets later.
    xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, xcb_window_t(window->winId()), 0, 0, XCB_NONE);
    xcb_flush(connection);
}

void flush() {
    if (xcb_connection_t* connection = qtConnection()) {
        xcb_flush(connection);
    }
}

// A one-time check; X11TrayWatcher follows changes over time.
bool trayAvailable() {
    return selectionHasOwner("_NET_SYSTEM_TRAY_S");
}

// Reads up to 32 atoms of WM_PROTOCOLS and writes back all of them except WM_TAKE_FOCUS. For
// example, [WM_DELETE_WINDOW, WM_TAKE_FOCUS] becomes [WM_DELETE_WINDOW]. A missing property reads
// with format 0, so the window is left untouched.
void refuseKeyboardFocus(QWindow* window) {
    xcb_connection_t* connection = qtConnection();
    if (connection == nullptr || window == nullptr) {
        return;
    }
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t protocolsAtom = internAtom(connection, "WM_PROTOCOLS");
    const xcb_atom_t takeFocus = internAtom(connection, "WM_TAKE_FOCUS");
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, id, protocolsAtom, XCB_ATOM_ATOM, 0, 32),
                               nullptr),
        &std::free);
    if (!reply || reply->format != 32) {
        return;
    }
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes; dividing by 4 gives the number of atoms.
    std::vector<xcb_atom_t> kept(atoms, atoms + xcb_get_property_value_length(reply.get()) / 4);
    // Removes every occurrence, not only the first.
    kept.erase(std::remove(kept.begin(), kept.end(), takeFocus), kept.end());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, protocolsAtom, XCB_ATOM_ATOM, 32, quint32(kept.size()),
                        kept.data());
    // The input hint is Qt's, from the window's "does not accept focus" flag.
    xcb_flush(connection);
}

// With an EWMH window manager the answer comes from _NET_ACTIVE_WINDOW; without one, from the
// server's input focus. For example, an active window of 0 gives true on a plain X server, but on
// Xwayland it gives true only if 0 is listed in `cannotHold`.
bool focusIsNowhere(const QList<quint32>& cannotHold) {
    xcb_connection_t* connection = qtConnection();
    xcb_screen_t* screen = connection != nullptr ? screenOf(connection, defaultScreenNumber()) : nullptr;
    if (screen == nullptr) {
        return false;
    }
    if (windowProperty(connection, screen->root, internAtom(connection, "_NET_SUPPORTING_WM_CHECK")) != 0) {
        const quint32 active = windowProperty(connection, screen->root, internAtom(connection, "_NET_ACTIVE_WINDOW"));
        // Under Xwayland none is also what a native Wayland window holding the keys looks like:
        // the compositor has given them back to someone.
        return (active == 0 && !isXwayland()) || cannotHold.contains(active);
    }
    XcbReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr), &std::free);
    // A failed reply answers false: focus is not assumed lost.
    return focus && (focus->focus == XCB_WINDOW_NONE || cannotHold.contains(focus->focus));
}

// The window is checked for being viewable first, so focus is never given to an unmapped or hidden
// window.
bool activateOtherWindow(quint32 window) {
    xcb_connection_t* connection = qtConnection();
    xcb_screen_t* screen = connection != nullptr ? screenOf(connection, defaultScreenNumber()) : nullptr;
    if (screen == nullptr || window == 0) {
        return false;
    }
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr),
        &std::free);
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
        return false;
    }
    if (windowProperty(connection, screen->root, internAtom(connection, "_NET_SUPPORTING_WM_CHECK")) == 0) {
        // With no window manager, focus is set directly and reverts to PointerRoot if the window
        // goes away. serverTime may block while it opens its connection.
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, serverTime());
        xcb_flush(connection);
        return true;
    }
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = internAtom(connection, "_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2; // from a pager
    // serverTime blocks for one round trip on its own connection before the message is sent.
    event.data.data32[1] = serverTime();
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
    return true;
}

std::optional<QRect> areaLeftByDocks(const QRect& screenGeometry, qreal devicePixelRatio) {
    xcb_connection_t* connection = qtConnection();
    xcb_screen_t* screen = connection != nullptr ? screenOf(connection, defaultScreenNumber()) : nullptr;
    if (screen == nullptr || screenGeometry.isEmpty()) {
        return std::nullopt;
    }
    const xcb_atom_t workArea = internAtom(connection, "_NET_WORKAREA");
    // Asks for up to 4 values, enough to tell whether a work area exists. Any value at all means
    // the window manager's own figure is left to stand.
    if (!cardinals(connection, xcb_get_property(connection, 0, screen->root, workArea, XCB_ATOM_CARDINAL, 0, 4), 4)
             .empty()) {
        return std::nullopt;
    }
    // Docks are the root's children, or their children where the window manager puts its frames
    // around them: two levels of the tree, each asked for in one go.
    std::vector<xcb_window_t> windows;
    std::vector<xcb_window_t> level{screen->root};
    // Depth 0 collects the root's children and depth 1 their children, and `windows` ends up
    // holding both levels. Each level's QueryTree requests all go out before any reply is read, so
    // a level costs one round trip.
    for (int depth = 0; depth < 2; ++depth) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        cookies.reserve(level.size());
        for (const xcb_window_t window : level) {
            cookies.push_back(xcb_query_tree(connection, window));
        }
        std::vector<xcb_window_t> next;
        for (const xcb_query_tree_cookie_t cookie : cookies) {
            XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, cookie, nullptr), &std::free);
            if (tree) {
                const xcb_window_t* children = xcb_query_tree_children(tree.get());
                next.insert(next.end(), children, children + xcb_query_tree_children_length(tree.get()));
            }
        }
        windows.insert(windows.end(), next.begin(), next.end());
        level = std::move(next);
    }
    const xcb_atom_t strutPartial = internAtom(connection, "_NET_WM_STRUT_PARTIAL");
    const xcb_atom_t strut = internAtom(connection, "_NET_WM_STRUT");
    struct Asked {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_property_cookie_t partial;
        xcb_get_property_cookie_t plain;
    };
    std::vector<Asked> asked;
    asked.reserve(windows.size());
    // Three requests per window are sent before any reply is read, so the whole list costs about
    // one round trip.
    for (const xcb_window_t window : windows) {
        asked.push_back({xcb_get_window_attributes(connection, window),
                         xcb_get_property(connection, 0, window, strutPartial, XCB_ATOM_CARDINAL, 0, 12),
                         xcb_get_property(connection, 0, window, strut, XCB_ATOM_CARDINAL, 0, 4)});
    }
    QList<Strut> struts;
    for (const Asked& one : asked) {
        // All three replies are read before the viewable test, so the `continue` below leaves no
        // reply pending.
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, one.attributes, nullptr), &std::free);
        const std::vector<quint32> partial = cardinals(connection, one.partial, 12);
        const std::vector<quint32> plain = cardinals(connection, one.plain, 4);
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
            continue;
        }
        const QSize root(screen->width_in_pixels, screen->height_in_pixels);
        // The 12-value partial form wins when present. The 4-value form gets full-edge ranges: on
        // a 1920x1080 root, {0,0,30,0} becomes a top band spanning x 0 to 1919, 30 pixels tall.
        if (partial.size() == 12) {
            Strut strut{};
            std::copy(partial.begin(), partial.end(), strut.begin());
            struts.append(strut);
        } else if (plain.size() == 4) {
            // The old form reserves along the whole edge.
            const auto lastRow = quint32(root.height() - 1);
            const auto lastColumn = quint32(root.width() - 1);
            struts.append(
                Strut{plain[0], plain[1], plain[2], plain[3], 0, lastRow, 0, lastRow, 0, lastColumn, 0, lastColumn});
        }
    }
    // In the server's pixels: the screen at its own origin, its size scaled.
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // Example: geometry (1920,0 1280x720) at ratio 1.5 gives native (1920,0 1920x1080); a
    // non-positive ratio is treated as 1.
    const QRect native(screenGeometry.topLeft(), screenGeometry.size() * ratio);
    const QRect free = areaLeftByStruts(native, QSize(screen->width_in_pixels, screen->height_in_pixels), struts);
    // Rounds up, so any part of a logical pixel that a dock covers is lost whole: 31 pixels at 1.5
    // give ceil(20.67) = 21.
    const auto logical = [ratio](int pixels) { return int(std::ceil(pixels / ratio)); };
    // Each inset is the native distance between the free area and the native edge, converted to
    // logical pixels and applied to the unscaled geometry.
    return screenGeometry.adjusted(logical(free.left() - native.left()), logical(free.top() - native.top()),
                                   -logical(native.right() - free.right()), -logical(native.bottom() - free.bottom()));
}

// Each strut yields four bands: left and right span rows [4],[5] and [6],[7]; top and bottom span
// columns [8],[9] and [10],[11]. An edge's inset is the largest of all struts' intrusions, so
// overlapping docks on one edge are not added together.
QRect areaLeftByStruts(const QRect& screen, const QSize& rootSize, const QList<Strut>& struts) {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    for (const Strut& values : struts) {
        // Values are widened to qint64 so `end - start + 1` and `rootSize - width` cannot overflow
        // for any 32-bit value.
        const auto at = [&values](int index) { return qint64(values[size_t(index)]); };
        // Each edge's band, in the root's pixels; it takes from the screen only where they meet.
        const auto band = [](qint64 x, qint64 y, qint64 width, qint64 height) {
            // A band with zero, negative or oversized extent becomes a null QRect, which
            // intersects nothing.
            return width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX
                       ? QRect()
                       : QRect(int(x), int(y), int(width), int(height));
        };
        const QRect leftBand = band(0, at(4), at(0), at(5) - at(4) + 1);
        const QRect rightBand = band(rootSize.width() - at(1), at(6), at(1), at(7) - at(6) + 1);
        const QRect topBand = band(at(8), 0, at(9) - at(8) + 1, at(2));
        const QRect bottomBand = band(at(10), rootSize.height() - at(3), at(11) - at(10) + 1, at(3));
        if (leftBand.intersects(screen)) {
            // Example: a screen at x 0 and a left strut 48 wide give a band ending at column 47,
            // so the inset is 47 + 1 - 0 = 48.
            left = std::max(left, leftBand.right() + 1 - screen.left());
        }
        if (rightBand.intersects(screen)) {
            right = std::max(right, screen.right() + 1 - rightBand.left());
        }
        if (topBand.intersects(screen)) {
            top = std::max(top, topBand.bottom() + 1 - screen.top());
        }
        // Example: screen A (0,0 1920x1080) beside B (1920,0 1920x1200), root 3840x1200. A bottom
        // strut of 40 over columns 1920 to 3839 gives rows 1160 to 1199, which miss A, so A's
        // bottom inset stays 0.
        if (bottomBand.intersects(screen)) {
            bottom = std::max(bottom, screen.bottom() + 1 - bottomBand.top());
        }
    }
    const QRect free = screen.adjusted(left, top, -right, -bottom);
    // Docks that would leave nothing are not believed.
    return free.isValid() ? free : screen;
}

// When docks reserve nothing beyond Qt's figure, the intersection equals Qt's and nothing changes.
// An empty intersection also falls back to Qt's figure.
QRect availableGeometry(const QScreen* screen) {
    if (screen == nullptr) {
        return QRect();
    }
    const QRect available = screen->availableGeometry();
    const std::optional<QRect> leftByDocks = areaLeftByDocks(screen->geometry(), screen->devicePixelRatio());
    if (!leftByDocks) {
        return available;
    }
    const QRect both = available & *leftByDocks;
    return both.isEmpty() ? available : both;
}

} // namespace X11Desktop

// Runs only when Qt is on xcb. It opens its own connection so that MANAGER and DestroyNotify
// events reach this object rather than Qt's event handling. Every failure leaves m_connection
// null, which isConnected reports.
X11TrayWatcher::X11TrayWatcher(QObject* parent) : QObject(parent) {
    if (qtConnection() == nullptr) {
        return;
    }
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (connection == nullptr || xcb_connection_has_error(connection) != 0) {
        if (connection != nullptr) {
            xcb_disconnect(connection);
        }
        return;
    }
    xcb_screen_t* screen = screenOf(connection, screenNumber);
    if (screen == nullptr) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    m_root = screen->root;
    // Uses the private connection's own screen number, so the atom may differ from the one
    // trayAvailable builds from $DISPLAY.
    m_selection = internAtom(connection, "_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber));
    m_managerAtom = internAtom(connection, "MANAGER");
    const quint32 rootMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // StructureNotify on the root is the mask under which tray hosts broadcast their MANAGER
    // message.
    xcb_change_window_attributes(connection, m_root, XCB_CW_EVENT_MASK, &rootMask);
    // Reads the current owner before the notifier exists; later changes arrive through readEvents.
    updateOwner();
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11TrayWatcher::readEvents);
}

X11TrayWatcher::~X11TrayWatcher() {
    if (m_connection != nullptr) {
        xcb_disconnect(m_connection);
    }
}

// Rereads the selection's owner and selects StructureNotify on it, so its DestroyNotify arrives
// later. The signal fires only when availability flips: one owner replacing another (both
// non-zero) emits nothing.
void X11TrayWatcher::updateOwner() {
    const quint32 previous = m_owner;
    m_owner = selectionOwner(m_connection, m_selection);
    if (m_owner != XCB_WINDOW_NONE) {
        // Its DestroyNotify tells us when the tray host ends.
        const quint32 mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_owner, XCB_CW_EVENT_MASK, &mask);
    }
    xcb_flush(m_connection);
    if ((previous != 0) != (m_owner != 0)) {
        emit trayAvailabilityChanged(m_owner != 0);
    }
}

void X11TrayWatcher::readEvents() {
    bool ownerMayHaveChanged = false;
    // Drains everything queued without blocking; one notifier wakeup can cover several events.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        const quint8 type = event->response_type & 0x7F;
        if (type == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            // A MANAGER message carries its selection atom in data32[1]; announcements for other
            // selections are ignored.
            if (message->type == m_managerAtom && message->data.data32[1] == m_selection) {
                ownerMayHaveChanged = true;
            }
        } else if (type == XCB_DESTROY_NOTIFY) {
            const auto* destroyed = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
            if (destroyed->window == m_owner) {
                ownerMayHaveChanged = true;
            }
        }
        std::free(event);
    }
    // Once the connection has failed, the notifier is disabled so a dead socket stops waking the
    // loop. The last known owner stays as it was.
    if (xcb_connection_has_error(m_connection) != 0) {
        m_notifier->setEnabled(false);
        return;
    }
    if (ownerMayHaveChanged) {
        updateOwner();
    }
}

// Needs neither Qt nor an application object: it connects to exactly $DISPLAY and disconnects
// right away. An empty DISPLAY answers false without trying.
bool X11Desktop::displayReachable() {
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty()) {
        return false;
    }
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    const bool reachable = connection != nullptr && xcb_connection_has_error(connection) == 0;
    if (connection != nullptr) {
        xcb_disconnect(connection);
    }
    return reachable;
}
