#pragma once

#include "platform/HotKeyBackend.h"

#include <QDBusPendingCall>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class GnomeShellExtension;
class QDBusMessage;

// The global hot key on GNOME Shell, grabbed by the Orris Hollows extension's bridge: the shell
// sees the key over every window, native Wayland ones included, and tells the app alone. A
// registration is one call to the shell (GrabAccelerator, bounded by grabTimeoutMs), answered
// once the shell has; nothing waits for it on the main thread. An action number of 0 means the
// shell or another client holds the combination, and the bridge refuses Control with an editing
// key (copy, paste, cut, undo, select all): both are "taken". A shell too busy to answer in time
// gives "unavailable"; the grab it may still make is taken back, and the owner is asked once to
// register again. A bridge that refuses the app (it does not hold its bus name yet) gives
// "unavailable" too, and the owner is told when the status changes. When the user turns the
// extension off and on again (the shell also does so around its lock screen), its grabs are gone:
// they are grabbed again, under the same registrations, as soon as it runs. A grab the shell makes
// after its registration was taken back, or after the backend went, is taken back once the shell
// answers.
class GnomeShellHotKeyBackend final : public QObject, public HotKeyBackend {
    Q_OBJECT
public:
    // The longest a registration waits for the shell before it gives up ("unavailable", so that
    // the next way stands in).
    static constexpr int grabTimeoutMs = 500;
    // How long a busy shell is waited for to take back a grab it made after the registration
    // stopped waiting.
    static constexpr int lateGrabTimeoutMs = 10000;

    explicit GnomeShellHotKeyBackend(std::shared_ptr<GnomeShellExtension> extension, QObject* parent = nullptr);
    ~GnomeShellHotKeyBackend() override;
    GnomeShellHotKeyBackend(const GnomeShellHotKeyBackend&) = delete;
    GnomeShellHotKeyBackend& operator=(const GnomeShellHotKeyBackend&) = delete;

    // Whether the extension runs, as the shell last told; true until the shell has answered: a
    // registration then waits for its answer (at most grabTimeoutMs) before it grabs.
    bool isAvailable() const override;

    qint32 installEventHandler(PressHandler handler) override;
    void removeEventHandler() override;

    void registerHotKey(const PromptKeyboardShortcut& shortcut, EventHotKeyID hotKeyID,
                        RegisterCompletion done) override;
    // Sends the release and returns; the shell's answer is not waited for.
    qint32 unregisterHotKey(HotKeyRef ref) override;

    // The shortcut as GNOME names accelerators ("<Super><Shift>p"): the modifiers mapped the
    // Qt way (command Ctrl, option Alt, control Super) and the key's keysym name. None for a key
    // outside the key table.
    static std::optional<QString> acceleratorFor(const PromptKeyboardShortcut& shortcut);

    // Told when the extension begins or ceases to run.
    void setAvailabilityObserver(std::function<void()> observer) override;

private slots:
    void bridgeAcceleratorActivated(const QDBusMessage& message);

private:
    struct Grab {
        HotKeyRef ref = 0;
        EventHotKeyID hotKeyID;
        QString accelerator;
        // The bridge's action number; 0 while not held.
        quint32 action = 0;
        // Raised by each grab sent: only the latest one's answer counts.
        quint64 attempt = 0;
        // The latest grab sent, until its answer is handled.
        std::optional<QDBusPendingCall> call;
        // Until the shell has answered: the registration's answer, still to be told.
        RegisterCompletion done;
        // Made before the shell said whether the extension runs: nothing sent yet.
        bool awaitingStatus = false;
    };

    void sendGrab(Grab& grab);
    // The extension's status became known: registrations waiting for it that cannot be had are
    // answered (those the bridge can take are grabbed as it starts).
    void statusKnown();
    // A registration that waited grabTimeoutMs for the status in vain.
    void statusNotKnownInTime(HotKeyRef ref);
    void grabAnswered(HotKeyRef ref, quint64 attempt, const QDBusMessage& reply);
    // A registration's status from the shell's answer to its first grab.
    qint32 registrationStatus(const QDBusMessage& reply, const QString& accelerator);
    void grabAgain();
    void releaseAction(quint32 action);
    // After a registration that gave up waiting for a busy shell.
    void releaseLateGrab(const QString& accelerator);

    std::shared_ptr<GnomeShellExtension> m_extension;
    std::function<void()> m_availabilityObserver;
    PressHandler m_handler;
    // Those being registered as well as the live ones.
    QList<Grab> m_grabs;
    HotKeyRef m_nextRef = 1;
    // Once per run of registrations that time out, the owner is asked to register again when the
    // shell answers; never in a loop with a shell that stays slow.
    bool m_askedAgainAfterSlowGrab = false;
};
