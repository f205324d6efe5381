#pragma once

#include "model/KeyboardShortcutModels.h"
#include "model/seams/HotKeyEventSource.h"

#include <QtGlobal>

#include <functional>
#include <optional>

// One way of making a key combination global on this desktop: X11 key grabs, or a compositor's
// own binding on a Wayland session. The hot-key service registers through exactly one backend,
// chosen at start-up for the session. Presses come back through the event source's handler, on
// the main thread.
//
// Statuses: 0 on success, else one of the codes below or a backend's own nonzero code. The
// settings show the code, and the ones named here also say what it means.
class HotKeyBackend : public HotKeyEventSource {
public:
    // This desktop offers no way to grab the combination (no X connection, the compositor's
    // interface is missing or refused us).
    static constexpr qint32 unavailableStatus = HotKeyStatusCodes::unavailable;
    // The shortcut's key is not in the key table, or has no key code on the current keyboard.
    static constexpr qint32 unknownKeyStatus = -2;
    static constexpr qint32 unknownReferenceStatus = -3;
    // Another application holds the combination (X11's BadAccess, and its stand-in elsewhere).
    static constexpr qint32 takenStatus = HotKeyStatusCodes::taken;

    // Whether the backend can register at all on this session.
    virtual bool isAvailable() const = 0;
    virtual qint32 registerHotKey(const PromptKeyboardShortcut& shortcut, EventHotKeyID hotKeyID,
                                  std::optional<HotKeyRef>& ref) = 0;
    virtual qint32 unregisterHotKey(HotKeyRef ref) = 0;
    // Where the presses of the live registration are heard.
    virtual HotKeyReach reach() const { return HotKeyReach::everyWindow; }
    // Called on the main thread, never inside a call of the backend's own, whenever isAvailable()
    // may answer otherwise than before (a compositor's way came or went), so that the owner can
    // register its key again where it is heard best. Backends whose availability never changes
    // while the app runs ignore it.
    virtual void setAvailabilityObserver(std::function<void()> observer) { Q_UNUSED(observer); }
};
