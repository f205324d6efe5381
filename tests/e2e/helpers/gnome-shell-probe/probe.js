// The end-to-end tests' own look into GNOME Shell, for any client of the test session: which
// process has the keys (and the windows), how many clients the Orris Hollows extension's bridge
// tells the focus and how many keys it holds for one, and a broadcast signal on request. The
// extension tells the focus to the app alone; the scripts ask here. with-wayland makes this into
// extension.js with the lines that import Gio, GLib and Main the way the running shell loads
// extensions.

const PROBE_PATH = '/app/orris_hollows/E2EProbe';
const PROBE_INTERFACE = 'app.orris_hollows.E2EProbe';
// The Orris Hollows extension's copies, for GNOME Shell 43 and 44 and for 45 and later.
const BRIDGE_UUIDS = ['orris-hollows-legacy@orris-hollows.app', 'orris-hollows@orris-hollows.app'];
const PROBE_XML = `<node>
  <interface name="${PROBE_INTERFACE}">
    <method name="FocusedPid">
      <arg type="x" name="pid" direction="out"/>
    </method>
    <method name="Windows">
      <arg type="s" name="windows" direction="out"/>
    </method>
    <method name="BridgeWatchers">
      <arg type="i" name="watchers" direction="out"/>
    </method>
    <method name="BridgeGrabs">
      <arg type="s" name="client" direction="in"/>
      <arg type="i" name="grabs" direction="out"/>
    </method>
    <method name="Mark">
      <arg type="s" name="text" direction="in"/>
    </method>
    <signal name="Marked">
      <arg type="s" name="text"/>
    </signal>
  </interface>
</node>`;

function runningBridge() {
    for (const uuid of BRIDGE_UUIDS) {
        const bridge = Main.extensionManager.lookup(uuid)?.stateObj?._bridge;
        if (bridge)
            return bridge;
    }
    return null;
}

class FocusProbe {
    enable() {
        this._exported = Gio.DBusExportedObject.wrapJSObject(PROBE_XML, this);
        this._exported.export(Gio.DBus.session, PROBE_PATH);
    }

    disable() {
        this._exported.unexport();
        this._exported = null;
    }

    // 0 when no window has the keys.
    FocusedPid() {
        const window = global.display.focus_window;
        return window ? window.get_pid() : 0;
    }

    // The shell's windows, a line each: pid, class, title, and whether it has the keys; for a
    // test's failure to say what is on the screen.
    Windows() {
        const focus = global.display.focus_window;
        return global.get_window_actors().map(actor => actor.meta_window).map(window =>
            `${window.get_pid()} ${window.get_wm_class()} "${window.get_title()}"` +
            `${window === focus ? ' (keys)' : ''}`).join('\n');
    }

    // How many clients the running bridge sends focus changes to; -1 when none runs.
    BridgeWatchers() {
        const bridge = runningBridge();
        return bridge ? [...bridge._clients.values()].filter(client => client.watching).length : -1;
    }

    // How many keys the running bridge holds for the client with that unique bus name; -1 when
    // none runs.
    BridgeGrabs(client) {
        const bridge = runningBridge();
        return bridge ? bridge._clients.get(client)?.actions.size ?? 0 : -1;
    }

    // Sent to the whole bus, after every signal the shell sent before it.
    Mark(text) {
        this._exported.emit_signal('Marked', new GLib.Variant('(s)', [text]));
    }
}
