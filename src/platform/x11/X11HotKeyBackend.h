#pragma once

#include "model/KeyboardShortcutModels.h"
#include "platform/HotKeyBackend.h"

#include <QAbstractNativeEventFilter>
#include <QList>

#include <optional>

struct xcb_connection_t;

// Global hot keys on X11: passive key grabs on the root window, one for each combination of
// the shortcut's modifiers with Caps Lock and Num Lock, so that the hot key works whatever
// lock is on. Grabs are checked requests: a combination that another client holds gives its
// X error code (BadAccess, 10) as the status. Presses come in through a native event filter,
// which ignores auto-repeat and passes every event that is not ours on to Qt.
//
// Works only on the "xcb" platform with a live connection; otherwise (offscreen, Wayland)
// every operation reports noDisplayStatus and nothing touches X.
class X11HotKeyBackend final : public HotKeyBackend, private QAbstractNativeEventFilter {
public:
    static constexpr qint32 noDisplayStatus = unavailableStatus;

    // Takes Qt's X connection when the application runs on "xcb".
    X11HotKeyBackend();
    ~X11HotKeyBackend() override;
    X11HotKeyBackend(const X11HotKeyBackend&) = delete;
    X11HotKeyBackend& operator=(const X11HotKeyBackend&) = delete;

    bool isAvailable() const override { return m_connection != nullptr; }

    qint32 installEventHandler(PressHandler handler) override;
    void removeEventHandler() override;

    // The grab is one round trip to the X server, made at once; the answer comes in a later turn.
    void registerHotKey(const PromptKeyboardShortcut& shortcut, EventHotKeyID hotKeyID,
                        RegisterCompletion done) override;
    qint32 unregisterHotKey(HotKeyRef ref) override;
    // Under Xwayland the compositor hands X clients the keys of X windows only.
    HotKeyReach reach() const override { return m_onXwayland ? HotKeyReach::x11WindowsOnly : HotKeyReach::everyWindow; }

    // The X modifier masks grabbed for a shortcut whose own mask is `modifiers`: alone, with
    // Caps Lock, with Num Lock and with both.
    static QList<quint16> lockVariants(quint16 modifiers, quint16 numLockMask);

private:
    qint32 grab(const PromptKeyboardShortcut& shortcut, EventHotKeyID hotKeyID, std::optional<HotKeyRef>& ref);
    struct Grab {
        HotKeyRef ref = 0;
        EventHotKeyID hotKeyID;
        QList<quint8> keycodes;
        quint16 modifiers = 0;
        QList<quint16> masks;
        // Auto-repeat detection: whether the key is down and the time of its last event.
        bool down = false;
        quint32 lastPressTime = 0;
        std::optional<quint32> lastReleaseTime;
    };

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    bool handleKeyPress(quint8 keycode, quint16 state, quint32 time, quint32 window);
    bool handleKeyRelease(quint8 keycode, quint32 time, quint32 window);
    void ungrab(const Grab& grab);
    quint16 numLockMask() const;

    xcb_connection_t* m_connection = nullptr;
    quint32 m_root = 0;
    PressHandler m_handler;
    bool m_filterInstalled = false;
    bool m_onXwayland = false;
    QList<Grab> m_grabs;
    HotKeyRef m_nextRef = 1;
};
