#pragma once

#include "model/environment/Scheduler.h"
#include "model/KeyboardShortcutModels.h"
#include "model/seams/HotKeyEventSource.h"
#include "platform/HotKeyBackend.h"
#include "services/HotKeySuspending.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The application's one global hot key. Every registration is stamped with a generation, the
// number in its hot-key id, so that a press that arrives after the shortcut changed or was
// removed never runs an action. The platform's press handler never runs the action itself: it
// posts a queued call, so the action always runs in a later turn of the event loop, after any
// registration change made in the current one.
//
// While suspended (a shortcut recorder listens), the platform registration is really removed, so
// that the combination reaches the application or another client; the registration, its
// generation and its action are kept and grabbed again when the last suspension ends.
//
// Whatever way the desktop offers, a registration it has not answered within
// registrationTimeLimit is given up ("the desktop did not answer"), except while the desktop
// asks the user to confirm it: a desktop service that hangs never leaves the key "registering"
// for good, nor holds back the registrations after it. An answer that comes after all is taken
// back, never left half-bound, and the owner is asked once to register again
// (backendAvailabilityChanged), since the desktop answers now.
class HotKeyService : public QObject, public HotKeySuspending {
    Q_OBJECT
public:
    // "OHRW" as a big-endian four-character code.
    static constexpr quint32 signature = 0x4F485257;
    // Beyond every way's own waits for its desktop (a D-Bus call's, a shell that has not said
    // whether its extension runs), short of the portal's start on demand.
    static constexpr std::chrono::milliseconds registrationTimeLimit{10000};

    // Starts a platform registration; its completion runs later, on the main thread.
    using RegisterHandler = std::function<void(const PromptKeyboardShortcut& shortcut, EventHotKeyID hotKeyID,
                                               HotKeyBackend::RegisterCompletion done)>;
    // The outcome of registerHotKey(): 0 once the key is live, else the platform's status.
    using Completion = std::function<void(qint32 status)>;
    using UnregisterHandler = std::function<qint32(HotKeyRef ref)>;

    // With installsEventHandler the handler is installed on eventSource at once; a failed
    // installation is tried again at the next registration. eventSource may be null only
    // when installsEventHandler is false.
    HotKeyService(std::shared_ptr<HotKeyEventSource> eventSource, bool installsEventHandler,
                  RegisterHandler registerHandler, UnregisterHandler unregisterHandler, QObject* parent = nullptr);
    ~HotKeyService() override;

    // The service over X11 key grabs, installing its event handler. Where there is no X
    // connection, every registration reports a failure.
    static std::unique_ptr<HotKeyService> createPlatformService(QObject* parent = nullptr);
    // The service over the given backend, installing its event handler.
    static std::unique_ptr<HotKeyService> createPlatformService(std::shared_ptr<HotKeyBackend> backend,
                                                                QObject* parent = nullptr);

    // Makes the shortcut the one live hot key with that action, once the platform has answered:
    // `done` runs later (never inside this call) with 0, or the platform status of the
    // registration or of the handler installation. Unless the handler is missing and cannot be
    // installed, the previous registration is removed at once, whether or not the new one
    // succeeds. The platform is asked one registration at a time: a request made while another
    // waits for its answer is asked for once that answer came. A registration that another
    // one, invalidateRegistration() or tearDown() overtakes before the platform answered is
    // dropped: when the platform grants it after all, it is taken back (before the next is asked
    // for, so that a desktop never holds the same key twice), and `done` is never called.
    void registerHotKey(const PromptKeyboardShortcut& shortcut, std::function<void()> onPressed, Completion done);
    // Whether the last registration asked for waits for the platform's answer.
    bool isRegistering() const { return m_pendingGeneration.has_value(); }

    // Forgets the live registration without touching the platform's.
    void invalidateRegistration();

    // Releases the platform registration until the matching resume(). A registration made while
    // suspended is tried on the platform (its status is real) and released again once granted.
    void suspend() override;
    // After the last suspension: registers the kept shortcut again under the same generation;
    // resumeFailed() tells when the platform refuses it.
    void resume() override;
    bool isSuspended() const { return m_suspensions > 0; }
    // The platform status of the last re-registration after a suspension (0 when it worked).
    qint32 lastResumeStatus() const { return m_lastResumeStatus; }
    // At termination: invalidates, unregisters the hot key and removes the event handler.
    void tearDown();

    bool isRunning() const { return m_isRunning; }
    quint32 registrationGeneration() const { return m_registrationGeneration; }
    std::optional<quint64> activeGeneration() const { return m_activeGeneration; }
    std::optional<quint32> activeEventID() const { return m_activeEventID; }
    qint32 eventHandlerStatus() const { return m_eventHandlerStatus; }
    // Where presses of the live registration are heard, as the platform tells; every window
    // unless a reach function was given.
    HotKeyReach reach() const { return m_reach ? m_reach() : HotKeyReach::everyWindow; }
    void setReachFunction(std::function<HotKeyReach()> reach) { m_reach = std::move(reach); }
    // Whether the platform asks the user to confirm the registration under way; never unless given.
    void setAskingUserFunction(std::function<bool()> askingUser) { m_askingUser = std::move(askingUser); }
    // Where the time limit runs; timers of the service's own unless given.
    void setScheduler(std::shared_ptr<Scheduler> scheduler);

signals:
    // Grabbing the kept shortcut again after a suspension failed: no hot key is live now.
    void resumeFailed(qint32 status);
    // The platform's ways of making a key global changed (a compositor's extension was turned on
    // or off, a desktop service that held the key went or came back, a desktop that did not answer
    // in time answered at last): registering again may reach more windows, or is needed to keep a
    // key at all.
    void backendAvailabilityChanged();

private:
    friend class TestHotKeyService;

    struct Request {
        quint32 generation = 0;
        PromptKeyboardShortcut shortcut;
        std::function<void()> onPressed;
        Completion done;
    };

    using Landed = std::function<void(qint32 status, std::optional<HotKeyRef> ref)>;

    void installEventHandler();
    // Hands one registration to the platform: `landed` hears its answer, unless it is given up
    // first at the time limit, when `givenUp` runs instead.
    void fly(const PromptKeyboardShortcut& shortcut, EventHotKeyID hotKeyID, Landed landed,
             std::function<void()> givenUp);
    void armTimeLimit(quint64 flight);
    void timeLimitReached(quint64 flight);
    // The answer to a registration given up at the time limit.
    void landedLate(qint32 status, std::optional<HotKeyRef> ref);
    void startRegistration(Request request);
    void finishRegistration(Request request, qint32 status, std::optional<HotKeyRef> ref);
    void giveUpRegistration(Request request);
    void finishResume(quint32 generation, qint32 status, std::optional<HotKeyRef> ref);
    void giveUpResume(quint32 generation);
    // Takes back what the platform granted to an overtaken request, then asks for the request
    // that waited.
    void dropAndContinue(qint32 status, std::optional<HotKeyRef> ref);
    void continueWithQueued();
    // Runs `call` in a later turn of the event loop, unless this service is gone by then.
    void later(std::function<void()> call);
    void handlePlatformPress(const EventHotKeyID& hotKeyID);
    void handleHotKeyEvent(quint32 id, quint64 generation);

    std::shared_ptr<HotKeyEventSource> m_eventSource;
    bool m_eventHandlerInstalled = false;
    qint32 m_eventHandlerStatus = 0;
    std::optional<HotKeyRef> m_hotKeyRef;
    // The generation of the registration that waits for the platform.
    std::optional<quint32> m_pendingGeneration;
    // The registration (or grab again after a suspension) the platform has to answer, by number.
    std::optional<quint64> m_inFlight;
    quint64 m_flights = 0;
    // The request in flight, and what giving it up does.
    std::optional<Request> m_flying;
    std::function<void()> m_givenUp;
    std::optional<Scheduler::Token> m_timeLimit;
    // A registration of the current shortcut was given up: the owner is asked to register again
    // once the platform answers after all.
    bool m_askAgainWhenAnswered = false;
    std::shared_ptr<Scheduler> m_scheduler;
    // The request made while another was in flight.
    std::optional<Request> m_queued;
    // The shortcut of the live registration, kept to grab it again after a suspension.
    std::optional<PromptKeyboardShortcut> m_shortcut;
    int m_suspensions = 0;
    qint32 m_lastResumeStatus = 0;
    std::function<void()> m_callback;
    quint32 m_registrationGeneration = 0;
    std::optional<quint64> m_activeGeneration;
    std::optional<quint32> m_activeEventID;
    bool m_isRunning = false;
    const bool m_installsEventHandler;
    const RegisterHandler m_registerHandler;
    const UnregisterHandler m_unregisterHandler;
    std::function<HotKeyReach()> m_reach;
    std::function<bool()> m_askingUser;
};
