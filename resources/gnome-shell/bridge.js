// The part of the Orris Hollows extension that every GNOME Shell version shares; each version's
// extension.js is made from it and from a few lines that import Gio, GLib, Meta, Shell and Main
// the way that version loads extensions.
//
// On Wayland an ordinary client can learn neither which window has the focus nor a key pressed
// over another client's window, and GNOME Shell keeps both from its own D-Bus interfaces on
// purpose. The shell knows both; this bridge tells them to Orris Hollows, and to no other program,
// over the shell's own session-bus connection:
//   WatchFocus() -> a{sv}            the focused window now; FocusedWindowChanged follows each
//                                    change of focus, title or app id, sent to the watcher alone
//   UnwatchFocus()
//   GrabAccelerator(s) -> u          "<Super><Shift>p": an action number, 0 when the shell or
//                                    another client holds the combination (the caller's own
//                                    grab of it answers with its number)
//   UngrabAccelerator(u) -> b
//   AcceleratorActivated(u, u)       the action and the event's time, sent to its grabber alone
// A caller's watch and grabs end with its connection to the bus, and all of them with disable().
//
// Who may call: the program that owns APP_BUS_NAME on the session bus at the moment of the call,
// checked for each call by asking the bus for the name's owner. Orris Hollows asks for the name
// before its first call and holds it, without letting anyone take it over, until it quits;
// everyone else's calls are refused (org.freedesktop.DBus.Error.AccessDenied). Signals go to the
// one connection that asked for them, never to the whole bus. A caller that gives the name up
// loses its watch and grabs.
// Only combinations that Orris Hollows itself sends are grabbed (its keys, named as it names
// them), with Control, Alt or Super, and not Control with the editing keys (select all, copy,
// paste, cut, undo), so no key that the user types into a window is taken away.

const BRIDGE_PATH = '/app/orris_hollows/ShellBridge';
const BRIDGE_INTERFACE = 'app.orris_hollows.ShellBridge1';
const APP_BUS_NAME = 'app.orris_hollows.OrrisHollows';
const BRIDGE_XML = `<node>
  <interface name="${BRIDGE_INTERFACE}">
    <method name="WatchFocus">
      <arg type="a{sv}" name="window" direction="out"/>
    </method>
    <method name="UnwatchFocus"/>
    <method name="GrabAccelerator">
      <arg type="s" name="accelerator" direction="in"/>
      <arg type="u" name="action" direction="out"/>
    </method>
    <method name="UngrabAccelerator">
      <arg type="u" name="action" direction="in"/>
      <arg type="b" name="released" direction="out"/>
    </method>
    <signal name="FocusedWindowChanged">
      <arg type="a{sv}" name="window"/>
    </signal>
    <signal name="AcceleratorActivated">
      <arg type="u" name="action"/>
      <arg type="u" name="timestamp"/>
    </signal>
  </interface>
</node>`;

// Bounds on what one session's clients can make the shell keep.
const MAX_CLIENTS = 16;
const MAX_GRABS_PER_CLIENT = 4;
const MAX_TEXT_LENGTH = 4096;
// What Orris Hollows sends: its modifiers, each at most once and in this order, then a key name.
const ACCELERATOR_PATTERN = /^(<Control>)?(<Alt>)?(<Super>)?(<Shift>)?([A-Za-z0-9_]+)$/;
// The names of the keys Orris Hollows has (its key table), exactly as it spells them. No other
// spelling passes: the shell reads "0x36" as a key code, other names in any case, and names of
// other layouts' keys, any of which can land on a key this bridge keeps for the windows.
const KEY_NAMES = new Set([
    'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's',
    't', 'u', 'v', 'w', 'x', 'y', 'z',
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9',
    'F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10', 'F11', 'F12', 'F13', 'F14', 'F15',
    'space', 'apostrophe', 'comma', 'minus', 'period', 'slash', 'semicolon', 'equal', 'bracketleft',
    'backslash', 'bracketright', 'grave', 'BackSpace', 'Tab', 'Clear', 'Return', 'Escape', 'Home',
    'Left', 'Up', 'Right', 'Down', 'Page_Up', 'Page_Down', 'End', 'Insert', 'Delete',
    'KP_0', 'KP_1', 'KP_2', 'KP_3', 'KP_4', 'KP_5', 'KP_6', 'KP_7', 'KP_8', 'KP_9', 'KP_Enter',
    'KP_Multiply', 'KP_Add', 'KP_Subtract', 'KP_Decimal', 'KP_Divide', 'KP_Equal',
]);
// Keys that, with Control (and Shift, in terminals), select all, copy, paste, cut and undo.
const EDITING_KEYS = ['a', 'c', 'v', 'x', 'z'];

// Why the bridge does not grab a combination: 'InvalidAccelerator' for one Orris Hollows never
// sends, 'ReservedAccelerator' for one that types (no modifier, or Shift alone) or edits (Control
// with an editing key, with Shift or without); null for one it grabs.
function acceleratorRefusal(accelerator) {
    const parts = ACCELERATOR_PATTERN.exec(accelerator);
    if (!parts || !KEY_NAMES.has(parts[5]))
        return 'InvalidAccelerator';
    const [, control, alt, superKey, , key] = parts;
    if (!control && !alt && !superKey)
        return 'ReservedAccelerator';
    if (control && !alt && !superKey && EDITING_KEYS.includes(key))
        return 'ReservedAccelerator';
    return null;
}

function boundedText(value) {
    if (typeof value !== 'string' || value.length === 0)
        return null;
    if (value.length <= MAX_TEXT_LENGTH)
        return value;
    // Never cut a surrogate pair in two: half of one is no text.
    let end = MAX_TEXT_LENGTH;
    const last = value.charCodeAt(end - 1);
    if (last >= 0xd800 && last <= 0xdbff)
        end -= 1;
    return value.slice(0, end);
}

// The focused window's facts as the wire carries them; an empty dictionary for no window.
function describeWindow(window) {
    const fields = {};
    if (!window)
        return fields;
    fields['id'] = new GLib.Variant('t', window.get_id());
    fields['title'] = new GLib.Variant('s', boundedText(window.get_title()) ?? '');
    const texts = {
        'wm-class': window.get_wm_class(),
        'sandboxed-app-id': window.get_sandboxed_app_id(),
    };
    const app = Shell.WindowTracker.get_default().get_window_app(window);
    if (app)
        texts['shell-app-id'] = app.get_id();
    for (const [key, value] of Object.entries(texts)) {
        const text = boundedText(value);
        if (text !== null)
            fields[key] = new GLib.Variant('s', text);
    }
    const pid = window.get_pid();
    if (Number.isInteger(pid) && pid > 0)
        fields['pid'] = new GLib.Variant('x', pid);
    return fields;
}

class ShellBridge {
    constructor() {
        // Unique bus name -> {watching, actions: Map of action number -> accelerator}.
        this._clients = new Map();
        // Action number -> the unique bus name that grabbed it.
        this._grabs = new Map();
        this._window = null;
        this._windowHandlers = [];
        this._focusHandler = 0;
        this._announceSource = 0;
        this._lastAnnounced = null;
    }

    start() {
        this._bus = Gio.DBus.session;
        this._exported = Gio.DBusExportedObject.wrapJSObject(BRIDGE_XML, this);
        this._exported.export(this._bus, BRIDGE_PATH);
        this._acceleratorHandler = global.display.connect('accelerator-activated',
            (display, action, device, timestamp) => this._acceleratorActivated(action, timestamp));
        this._ownerSubscription = this._bus.signal_subscribe('org.freedesktop.DBus', 'org.freedesktop.DBus',
            'NameOwnerChanged', '/org/freedesktop/DBus', null, Gio.DBusSignalFlags.NONE,
            (connection, sender, path, iface, signal, parameters) => {
                const [name, oldOwner, newOwner] = parameters.deepUnpack();
                if (newOwner === '' && this._clients.has(name))
                    this._forgetClient(name);
                // What the app's name was given for goes with it. This finds every client a call
                // admitted: GetNameOwner's answer reaches the shell before a later
                // NameOwnerChanged, since the bus sends both to the shell in order.
                else if (name === APP_BUS_NAME && this._clients.has(oldOwner))
                    this._forgetClient(oldOwner);
            });
    }

    stop() {
        for (const name of [...this._clients.keys()])
            this._forgetClient(name);
        this._bus.signal_unsubscribe(this._ownerSubscription);
        global.display.disconnect(this._acceleratorHandler);
        this._stopFollowingFocus();
        this._exported.unexport();
        this._exported = null;
        this._bus = null;
    }

    WatchFocusAsync(parameters, invocation) {
        this._fromApp(invocation, () => this._watchFocus(invocation));
    }

    UnwatchFocusAsync(parameters, invocation) {
        this._fromApp(invocation, () => this._unwatchFocus(invocation));
    }

    GrabAcceleratorAsync([accelerator], invocation) {
        this._fromApp(invocation, () => this._grabAccelerator(accelerator, invocation));
    }

    UngrabAcceleratorAsync([action], invocation) {
        this._fromApp(invocation, () => this._ungrabAccelerator(action, invocation));
    }

    // Runs `handle` when the caller owns the app's name on the bus, and refuses the call
    // otherwise. Every method comes through here, so calls are still carried out in the order
    // they came: the bus answers the owner questions in the order they were asked.
    _fromApp(invocation, handle) {
        const bus = this._bus;
        bus.call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'GetNameOwner',
            new GLib.Variant('(s)', [APP_BUS_NAME]), new GLib.VariantType('(s)'), Gio.DBusCallFlags.NONE, -1,
            null, (connection, result) => {
                let owner = null;
                try {
                    [owner] = connection.call_finish(result).deepUnpack();
                } catch (e) {
                    // The name has no owner: Orris Hollows does not run.
                }
                if (this._bus !== bus) {
                    invocation.return_dbus_error('org.freedesktop.DBus.Error.Failed', 'The bridge has stopped');
                    return;
                }
                if (owner !== invocation.get_sender()) {
                    invocation.return_dbus_error('org.freedesktop.DBus.Error.AccessDenied',
                        `${invocation.get_method_name()} is only for Orris Hollows (the owner of ${APP_BUS_NAME})`);
                    return;
                }
                handle();
            });
    }

    _watchFocus(invocation) {
        const client = this._client(invocation.get_sender());
        if (!client) {
            this._refuseTooMany(invocation);
            return;
        }
        client.watching = true;
        this._followFocus();
        invocation.return_value(this._windowParameters());
    }

    _unwatchFocus(invocation) {
        const name = invocation.get_sender();
        const client = this._clients.get(name);
        if (client) {
            client.watching = false;
            this._dropIfIdle(name);
        }
        invocation.return_value(null);
    }

    _grabAccelerator(accelerator, invocation) {
        const refusal = acceleratorRefusal(accelerator);
        if (refusal === 'InvalidAccelerator') {
            invocation.return_dbus_error(`${BRIDGE_INTERFACE}.Error.InvalidAccelerator`,
                'Not an accelerator this bridge grabs');
            return;
        }
        if (refusal === 'ReservedAccelerator') {
            invocation.return_dbus_error(`${BRIDGE_INTERFACE}.Error.ReservedAccelerator`,
                'Only combinations with Control, Alt or Super, other than Control with A, C, V, X or Z, are grabbed');
            return;
        }
        const name = invocation.get_sender();
        const client = this._client(name);
        if (!client) {
            this._refuseTooMany(invocation);
            return;
        }
        // Asked again (an answer that came too late for the caller): the grab it has.
        for (const [held, heldAccelerator] of client.actions) {
            if (heldAccelerator === accelerator) {
                invocation.return_value(new GLib.Variant('(u)', [held]));
                return;
            }
        }
        if (client.actions.size >= MAX_GRABS_PER_CLIENT) {
            invocation.return_dbus_error(`${BRIDGE_INTERFACE}.Error.TooMany`, 'Too many grabs');
            return;
        }
        // Held keys repeat; the app toggles its panel once per press.
        const action = global.display.grab_accelerator(accelerator, Meta.KeyBindingFlags.IGNORE_AUTOREPEAT);
        if (action === Meta.KeyBindingAction.NONE) {
            this._dropIfIdle(name);
            invocation.return_value(new GLib.Variant('(u)', [0]));
            return;
        }
        // In the ordinary desktop only: not over the lock screen, the overview or a shell menu.
        Main.wm.allowKeybinding(Meta.external_binding_name_for_action(action), Shell.ActionMode.NORMAL);
        client.actions.set(action, accelerator);
        this._grabs.set(action, name);
        invocation.return_value(new GLib.Variant('(u)', [action]));
    }

    _ungrabAccelerator(action, invocation) {
        const name = invocation.get_sender();
        const released = this._grabs.get(action) === name;
        if (released) {
            this._release(action);
            this._clients.get(name).actions.delete(action);
            this._dropIfIdle(name);
        }
        invocation.return_value(new GLib.Variant('(b)', [released]));
    }

    _client(name) {
        let client = this._clients.get(name);
        if (!client) {
            if (this._clients.size >= MAX_CLIENTS)
                return null;
            client = {watching: false, actions: new Map()};
            this._clients.set(name, client);
        }
        return client;
    }

    _refuseTooMany(invocation) {
        invocation.return_dbus_error(`${BRIDGE_INTERFACE}.Error.TooMany`, 'Too many clients');
    }

    _dropIfIdle(name) {
        const client = this._clients.get(name);
        if (client && !client.watching && client.actions.size === 0)
            this._clients.delete(name);
        this._updateFocusFollowing();
    }

    _forgetClient(name) {
        const client = this._clients.get(name);
        for (const action of client.actions.keys())
            this._release(action);
        this._clients.delete(name);
        this._updateFocusFollowing();
    }

    _release(action) {
        global.display.ungrab_accelerator(action);
        Main.wm.allowKeybinding(Meta.external_binding_name_for_action(action), Shell.ActionMode.NONE);
        this._grabs.delete(action);
    }

    _acceleratorActivated(action, timestamp) {
        const name = this._grabs.get(action);
        if (name === undefined)
            return;
        this._bus.emit_signal(name, BRIDGE_PATH, BRIDGE_INTERFACE, 'AcceleratorActivated',
            new GLib.Variant('(uu)', [action, timestamp]));
    }

    // The shell's focus is followed only while someone watches it.
    _updateFocusFollowing() {
        const watched = [...this._clients.values()].some(client => client.watching);
        if (!watched)
            this._stopFollowingFocus();
    }

    _followFocus() {
        if (this._focusHandler)
            return;
        this._focusHandler = global.display.connect('notify::focus-window', () => this._focusMoved());
        this._focusMoved();
        // The first watcher has the window in WatchFocus's answer.
        this._lastAnnounced = this._windowParameters().print(false);
    }

    _stopFollowingFocus() {
        if (this._focusHandler) {
            global.display.disconnect(this._focusHandler);
            this._focusHandler = 0;
        }
        this._leaveWindow();
        if (this._announceSource) {
            GLib.source_remove(this._announceSource);
            this._announceSource = 0;
        }
    }

    _focusMoved() {
        this._leaveWindow();
        const window = global.display.focus_window;
        if (window) {
            this._window = window;
            this._windowHandlers = [
                window.connect('notify::title', () => this._scheduleAnnouncement()),
                window.connect('notify::wm-class', () => this._scheduleAnnouncement()),
                window.connect('unmanaging', () => {
                    this._leaveWindow();
                    this._scheduleAnnouncement();
                }),
            ];
        }
        this._scheduleAnnouncement();
    }

    _leaveWindow() {
        if (this._window) {
            for (const handler of this._windowHandlers)
                this._window.disconnect(handler);
        }
        this._window = null;
        this._windowHandlers = [];
    }

    // Changes of one turn of the main loop (a new window and its title) go out as one signal.
    _scheduleAnnouncement() {
        if (this._announceSource)
            return;
        this._announceSource = GLib.idle_add(GLib.PRIORITY_DEFAULT, () => {
            this._announceSource = 0;
            this._announce();
            return GLib.SOURCE_REMOVE;
        });
    }

    _windowParameters() {
        return new GLib.Variant('(a{sv})', [describeWindow(this._window)]);
    }

    _announce() {
        const parameters = this._windowParameters();
        const printed = parameters.print(false);
        if (printed === this._lastAnnounced)
            return;
        this._lastAnnounced = printed;
        for (const [name, client] of this._clients) {
            if (client.watching)
                this._bus.emit_signal(name, BRIDGE_PATH, BRIDGE_INTERFACE, 'FocusedWindowChanged', parameters);
        }
    }
}
