#pragma once

#include "model/KeyboardShortcutModels.h"
#include "model/seams/HotKeyEventSource.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <functional>
#include <memory>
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
    // The desktop did not answer a registration in time (the hot-key service's limit).
    static constexpr qint32 noAnswerStatus = HotKeyStatusCodes::noAnswer;

    // The desktop's answer to a registration: its status and, when it is 0, the reference that
    // takes the registration back.
    using RegisterCompletion = std::function<void(qint32 status, std::optional<HotKeyRef> ref)>;

    // Whether the backend can register at all on this session.
    virtual bool isAvailable() const = 0;
    // Starts registering the combination and returns at once: the thread is never held while
    // the desktop answers, which may take a while when it first asks the user. `done` runs
    // exactly once, on the main thread and never inside this call; never after the backend is
    // gone.
    virtual void registerHotKey(const PromptKeyboardShortcut& shortcut, EventHotKeyID hotKeyID,
                                RegisterCompletion done) = 0;
    // Takes a registration back and returns at once: the desktop is told without waiting for its
    // answer.
    virtual qint32 unregisterHotKey(HotKeyRef ref) = 0;
    // Where the presses of the live registration are heard.
    virtual HotKeyReach reach() const { return HotKeyReach::everyWindow; }
    // Whether a registration waits for the user now (a desktop that asks them to confirm the
    // shortcut): a person takes the time they need, which no time limit cuts short.
    virtual bool isAskingUser() const { return false; }
    // Called on the main thread, never inside a call of the backend's own, whenever isAvailable()
    // may answer otherwise than before (a compositor's way came or went) or a live registration was
    // lost with the desktop service that held it, so that the owner can register its key again
    // where it is heard best. Backends whose availability never changes while the app runs ignore
    // it.
    virtual void setAvailabilityObserver(std::function<void()> observer) { Q_UNUSED(observer); }

protected:
    // Runs `done` with the answer in a later turn of the main thread's event loop, unless this
    // backend is gone by then.
    void answerLater(RegisterCompletion done, qint32 status, std::optional<HotKeyRef> ref) const {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive = std::weak_ptr<const int>(m_alive), done = std::move(done), status, ref] {
                if (!alive.expired()) {
                    done(status, ref);
                }
            },
            Qt::QueuedConnection);
    }
    // A token that expires with the backend, for answers that come back later.
    std::weak_ptr<const int> aliveToken() const { return m_alive; }

private:
    std::shared_ptr<const int> m_alive = std::make_shared<const int>(0);
};
