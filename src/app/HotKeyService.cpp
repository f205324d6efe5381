/*
 * Grabs one global hot key at a time through injected register and unregister handlers, keeping at
 * most one platform request in flight and at most one queued behind it. Each registration gets a
 * generation number. A platform press or a late answer counts only while its generation is still
 * the current one, so replaced or torn-down registrations lose their grabs. A scheduler time limit
 * gives up on a desktop that does not answer, but keeps waiting while the backend is asking the
 * user. suspend and resume are counted and release and retake the grab under the same event id,
 * and tearDown and the destructor undo the event handler.
 */
#include "app/HotKeyService.h"

#include "model/AppLog.h"
#include "platform/x11/X11HotKeyBackend.h"

#include <QPointer>

#include <limits>
#include <utility>

// When installsEventHandler is false, m_eventHandlerStatus keeps whatever the header gives it, and
// registerHotKey refuses unless that status is 0.
HotKeyService::HotKeyService(std::shared_ptr<HotKeyEventSource> eventSource, bool installsEventHandler,
                             RegisterHandler registerHandler, UnregisterHandler unregisterHandler, QObject* parent)
    : QObject(parent), m_eventSource(std::move(eventSource)), m_scheduler(std::make_shared<TimerScheduler>()),
      m_installsEventHandler(installsEventHandler), m_registerHandler(std::move(registerHandler)),
      m_unregisterHandler(std::move(unregisterHandler)) {
    if (m_installsEventHandler) {
        installEventHandler();
    }
}

std::unique_ptr<HotKeyService> HotKeyService::createPlatformService(QObject* parent) {
    // The default backend is X11, shared by both handlers and the reach and asking-user functions.
    return createPlatformService(std::make_shared<X11HotKeyBackend>(), parent);
}

std::unique_ptr<HotKeyService> HotKeyService::createPlatformService(std::shared_ptr<HotKeyBackend> backend,
                                                                    QObject* parent) {
    // The handlers share the backend, so it lives as long as the service that uses it.
    auto service = std::make_unique<HotKeyService>(
        backend, true,
        [backend](const PromptKeyboardShortcut& shortcut, EventHotKeyID hotKeyID,
                  HotKeyBackend::RegisterCompletion done) {
            backend->registerHotKey(shortcut, hotKeyID, std::move(done));
        },
        [backend](HotKeyRef ref) { return backend->unregisterHotKey(ref); }, parent);
    service->setReachFunction([backend] { return backend->reach(); });
    service->setAskingUserFunction([backend] { return backend->isAskingUser(); });
    QPointer<HotKeyService> notified(service.get());
    // The QPointer lets an availability change reported after the service is destroyed do nothing,
    // instead of emitting on a dead object.
    backend->setAvailabilityObserver([notified] {
        if (notified) {
            emit notified->backendAvailabilityChanged();
        }
    });
    return service;
}

HotKeyService::~HotKeyService() {
    if (m_timeLimit) {
        m_scheduler->cancel(*m_timeLimit);
    }
    // The platform handler captures this object; it must not outlive it.
    if (m_eventHandlerInstalled && m_eventSource) {
        m_eventSource->removeEventHandler();
    }
}

void HotKeyService::installEventHandler() {
    // Installs at most once. A missing source is status -1, and only status 0 counts as installed,
    // so registerHotKey retries installation on each call until it succeeds.
    if (m_eventHandlerInstalled) {
        return;
    }
    if (!m_eventSource) {
        m_eventHandlerStatus = -1;
        return;
    }
    m_eventHandlerStatus =
        m_eventSource->installEventHandler([this](const EventHotKeyID& hotKeyID) { handlePlatformPress(hotKeyID); });
    m_eventHandlerInstalled = m_eventHandlerStatus == 0;
}

void HotKeyService::setScheduler(std::shared_ptr<Scheduler> scheduler) {
    if (!scheduler) {
        return;
    }
    // The pending timer id belongs to the old scheduler, so it is cancelled there before the swap
    // and re-armed on the new one for the flight still waiting.
    if (m_timeLimit) {
        m_scheduler->cancel(*m_timeLimit);
        m_timeLimit.reset();
    }
    m_scheduler = std::move(scheduler);
    if (m_inFlight) {
        armTimeLimit(*m_inFlight);
    }
}

void HotKeyService::later(std::function<void()> call) {
    // Queued, so a completion never runs inside the registerHotKey call that produced it.
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void HotKeyService::registerHotKey(const PromptKeyboardShortcut& shortcut, std::function<void()> onPressed,
                                   Completion done) {
    if (m_installsEventHandler && !m_eventHandlerInstalled) {
        installEventHandler();
    }
    // A failed event handler fails each registration with that status; no platform request is
    // made.
    if (m_eventHandlerStatus != 0) {
        later([done = std::move(done), status = m_eventHandlerStatus] { done(status); });
        return;
    }

    // Drops the current registration and any queued one before the new one exists, so no press
    // reaches the old callback while the new one is pending.
    invalidateRegistration();
    if (m_hotKeyRef) {
        m_unregisterHandler(*m_hotKeyRef);
        m_hotKeyRef.reset();
    }
    // Asked for anew: nobody needs asking again once an earlier one lands.
    m_askAgainWhenAnswered = false;

    // Generation 0 is never handed out, so no press can match a registration that never was.
    const quint32 generation =
        m_registrationGeneration == std::numeric_limits<quint32>::max() ? 1 : m_registrationGeneration + 1;
    // Example: with m_registrationGeneration at 5, invalidateRegistration makes it 6 and this
    // request gets 7. If invalidateRegistration left it at the maximum, or it wrapped to 0, the
    // request gets 1.
    m_registrationGeneration = generation;
    m_pendingGeneration = generation;

    Request request{generation, shortcut, std::move(onPressed), std::move(done)};
    // Only one request waits behind the flight, and each newer one replaces it, because
    // invalidateRegistration already cleared m_queued.
    if (m_inFlight) {
        m_queued = std::move(request);
        return;
    }
    startRegistration(std::move(request));
}

void HotKeyService::fly(const PromptKeyboardShortcut& shortcut, EventHotKeyID hotKeyID, Landed landed,
                        std::function<void()> givenUp) {
    // Each flight gets its own number, so an answer or a timer from an abandoned flight can be
    // told apart from the current one.
    const quint64 flight = ++m_flights;
    m_inFlight = flight;
    m_givenUp = std::move(givenUp);
    armTimeLimit(flight);
    QPointer<HotKeyService> self(this);
    m_registerHandler(shortcut, hotKeyID,
                      [self, flight, landed = std::move(landed)](qint32 status, std::optional<HotKeyRef> ref) {
                          if (!self) {
                              return;
                          }
                          // The time limit already gave this flight up, or a newer flight replaced
                          // it. Whatever it granted is released in landedLate.
                          if (self->m_inFlight != flight) {
                              self->landedLate(status, ref);
                              return;
                          }
                          self->m_inFlight.reset();
                          self->m_givenUp = nullptr;
                          if (self->m_timeLimit) {
                              self->m_scheduler->cancel(*self->m_timeLimit);
                              self->m_timeLimit.reset();
                          }
                          // m_inFlight is cleared before landed runs, so landed can start the
                          // queued request at once.
                          landed(status, ref);
                      });
}

void HotKeyService::armTimeLimit(quint64 flight) {
    QPointer<HotKeyService> self(this);
    // Captures the flight number, not the flight, so a timer that fires after its flight landed is
    // ignored by timeLimitReached.
    m_timeLimit = m_scheduler->schedule(registrationTimeLimit, [self, flight] {
        if (self) {
            self->m_timeLimit.reset();
            self->timeLimitReached(flight);
        }
    });
}

void HotKeyService::timeLimitReached(quint64 flight) {
    if (m_inFlight != flight) {
        return;
    }
    // While the backend shows the user a question, the limit is re-armed for the same flight
    // rather than given up.
    if (m_askingUser && m_askingUser()) {
        armTimeLimit(flight);
        return;
    }
    qCWarning(lcUi).noquote() << "Hot key registration given up: the desktop did not answer within " +
                                     QString::number(registrationTimeLimit.count()) + " ms";
    m_inFlight.reset();
    // Taken out with exchange before the call, so a givenUp that starts another flight cannot be
    // cleared afterwards.
    if (const std::function<void()> givenUp = std::exchange(m_givenUp, nullptr)) {
        givenUp();
    }
}

void HotKeyService::landedLate(qint32 status, std::optional<HotKeyRef> ref) {
    if (status == 0 && ref) {
        m_unregisterHandler(*ref);
    }
    // Set when a registration or resume was given up for lack of an answer. A late answer proves
    // the backend is reachable again, so listeners are told once.
    if (std::exchange(m_askAgainWhenAnswered, false)) {
        emit backendAvailabilityChanged();
    }
}

void HotKeyService::startRegistration(Request request) {
    const PromptKeyboardShortcut shortcut = request.shortcut;
    const EventHotKeyID hotKeyID{signature, request.generation};
    // The request is parked in m_flying and moved out by whichever of landed or givenUp runs; fly
    // makes sure only one of them runs per flight.
    m_flying = std::move(request);
    fly(
        shortcut, hotKeyID,
        [this](qint32 status, std::optional<HotKeyRef> ref) {
            Request landed = std::move(*m_flying);
            m_flying.reset();
            finishRegistration(std::move(landed), status, ref);
        },
        [this] {
            Request given = std::move(*m_flying);
            m_flying.reset();
            giveUpRegistration(std::move(given));
        });
}

void HotKeyService::continueWithQueued() {
    if (m_queued) {
        Request next = std::move(*m_queued);
        m_queued.reset();
        startRegistration(std::move(next));
    }
}

void HotKeyService::dropAndContinue(qint32 status, std::optional<HotKeyRef> ref) {
    // A granted grab that nobody owns anymore is released before the queued request goes up.
    if (status == 0 && ref) {
        m_unregisterHandler(*ref);
    }
    continueWithQueued();
}

void HotKeyService::giveUpRegistration(Request request) {
    // The current request gets noAnswerStatus. A stale one is dropped silently, and the queued
    // request, if any, goes next.
    if (request.generation == m_registrationGeneration) {
        m_pendingGeneration.reset();
        m_askAgainWhenAnswered = true;
        request.done(HotKeyBackend::noAnswerStatus);
        return;
    }
    continueWithQueued();
}

void HotKeyService::finishRegistration(Request request, qint32 status, std::optional<HotKeyRef> ref) {
    if (request.generation != m_registrationGeneration) {
        // Overtaken while the platform answered: what it granted is not ours to keep.
        dropAndContinue(status, ref);
        return;
    }
    m_pendingGeneration.reset();
    // Success without a reference is treated as a failure, so m_hotKeyRef is never empty on a
    // running registration that holds a grab.
    if (status == 0 && !ref) {
        status = HotKeyBackend::unknownReferenceStatus;
    }
    if (status != 0) {
        request.done(status);
        return;
    }
    m_askAgainWhenAnswered = false;
    m_hotKeyRef = ref;
    m_shortcut = request.shortcut;
    m_callback = std::move(request.onPressed);
    m_activeGeneration = quint64(request.generation);
    m_activeEventID = request.generation;
    m_isRunning = true;
    if (m_suspensions > 0) {
        // The status is the platform's real answer; the grab itself waits for resume().
        m_unregisterHandler(*m_hotKeyRef);
        m_hotKeyRef.reset();
    }
    request.done(0);
}

void HotKeyService::suspend() {
    // Counted: only the first suspend releases the grab, and a suspend with none held still
    // counts.
    if (m_suspensions++ > 0) {
        return;
    }
    if (m_hotKeyRef) {
        m_unregisterHandler(*m_hotKeyRef);
        m_hotKeyRef.reset();
    }
}

void HotKeyService::resume() {
    // Example: two suspends leave the count at 2; the first resume brings it to 1 and returns, and
    // only the second, at 0, retakes the grab.
    if (m_suspensions == 0 || --m_suspensions > 0) {
        return;
    }
    // What is on its way to the platform is judged when it lands.
    if (!m_isRunning || !m_shortcut || !m_activeEventID || m_hotKeyRef || m_inFlight) {
        return;
    }
    const quint32 generation = m_registrationGeneration;
    // The same id: the registration stays the one its action was made for.
    fly(
        *m_shortcut, EventHotKeyID{signature, *m_activeEventID},
        [this, generation](qint32 status, std::optional<HotKeyRef> ref) { finishResume(generation, status, ref); },
        [this, generation] { giveUpResume(generation); });
}

void HotKeyService::finishResume(quint32 generation, qint32 status, std::optional<HotKeyRef> ref) {
    if (generation != m_registrationGeneration || m_suspensions > 0) {
        // Replaced, torn down or suspended again meanwhile: the grab is not wanted now.
        dropAndContinue(status, ref);
        return;
    }
    // As in finishRegistration, status 0 without a reference becomes unknownReferenceStatus.
    m_lastResumeStatus = status == 0 && !ref ? HotKeyBackend::unknownReferenceStatus : status;
    if (m_lastResumeStatus == 0) {
        m_hotKeyRef = ref;
        return;
    }
    qCWarning(lcUi).noquote() << "Resume hot key failed status=" + QString::number(m_lastResumeStatus);
    // A failed resume ends the registration, so a caller must register again rather than wait for
    // another resume.
    invalidateRegistration();
    emit resumeFailed(m_lastResumeStatus);
}

void HotKeyService::giveUpResume(quint32 generation) {
    if (generation != m_registrationGeneration || m_suspensions > 0) {
        continueWithQueued();
        return;
    }
    m_lastResumeStatus = HotKeyBackend::noAnswerStatus;
    invalidateRegistration();
    m_askAgainWhenAnswered = true;
    emit resumeFailed(m_lastResumeStatus);
}

void HotKeyService::invalidateRegistration() {
    // The increment alone makes every answer, press check and queued request of the old
    // registration stale.
    ++m_registrationGeneration; // wraps at 2^32
    m_pendingGeneration.reset();
    m_queued.reset();
    m_activeGeneration.reset();
    m_activeEventID.reset();
    m_isRunning = false;
    m_callback = nullptr;
    m_shortcut.reset();
}

void HotKeyService::tearDown() {
    invalidateRegistration();
    // An answer still on its way is taken back when it lands; nobody is to be told anything more.
    m_askAgainWhenAnswered = false;
    // Without givenUp, a flight still up when the service tears down is not given up, and the time
    // limit that would do so is cancelled.
    m_givenUp = nullptr;
    if (m_timeLimit) {
        m_scheduler->cancel(*m_timeLimit);
        m_timeLimit.reset();
    }
    if (m_hotKeyRef) {
        m_unregisterHandler(*m_hotKeyRef);
        m_hotKeyRef.reset();
    }
    if (m_eventHandlerInstalled && m_eventSource) {
        m_eventSource->removeEventHandler();
    }
    m_eventHandlerInstalled = false;
}

void HotKeyService::handlePlatformPress(const EventHotKeyID& hotKeyID) {
    // Presses of other signatures belong to other users of the event source and are ignored.
    if (hotKeyID.signature != signature) {
        return;
    }
    const quint32 id = hotKeyID.id;
    // Queued on this object: dropped when the service is gone before the call runs.
    QMetaObject::invokeMethod(
        this, [this, id] { handleHotKeyEvent(id, quint64(id)); }, Qt::QueuedConnection);
}

void HotKeyService::handleHotKeyEvent(quint32 id, quint64 generation) {
    // A press counts only for the live registration's event id and generation while it runs with a
    // callback; anything replaced or torn down since then is dropped here.
    if (!m_isRunning || m_activeEventID != id || m_activeGeneration != generation || !m_callback) {
        return;
    }
    // A copy: the action may register another hot key, which replaces m_callback.
    const std::function<void()> callback = m_callback;
    callback();
}
