/*
 * Registers a combination through the first of an ordered list of backends that can take it,
 * moving on to the next when one answers unavailable. Each success gets a chain reference of its
 * own, recorded with the backend index and that backend's reference, so unregistering goes back to
 * the backend that holds it. Only backends whose press handler installed are tried, so
 * installEventHandler must come before registering. reach() follows the backend that last
 * registered.
 */
#include "platform/HotKeyBackendChain.h"

#include <algorithm>

HotKeyBackendChain::HotKeyBackendChain(QList<std::shared_ptr<HotKeyBackend>> backends)
    : m_backends(std::move(backends)), m_handlerInstalled(m_backends.size(), false) {}

HotKeyBackendChain::~HotKeyBackendChain() = default;

bool HotKeyBackendChain::isAvailable() const {
    for (const auto& backend : m_backends) {
        if (backend->isAvailable()) {
            return true;
        }
    }
    return false;
}

qint32 HotKeyBackendChain::installEventHandler(PressHandler handler) {
    // The first status other than unavailable is kept; backends that answer unavailable leave it
    // unchanged. For example, answers of unavailable, -2 and taken return -2, but any success
    // returns 0.
    qint32 firstFailure = unavailableStatus;
    bool anyInstalled = false;
    for (qsizetype index = 0; index < m_backends.size(); ++index) {
        const qint32 status = m_backends.at(index)->installEventHandler(handler);
        m_handlerInstalled[index] = status == 0;
        if (status == 0) {
            anyInstalled = true;
        } else if (firstFailure == unavailableStatus) {
            firstFailure = status;
        }
    }
    return anyInstalled ? 0 : firstFailure;
}

void HotKeyBackendChain::removeEventHandler() {
    for (qsizetype index = 0; index < m_backends.size(); ++index) {
        if (m_handlerInstalled.at(index)) {
            m_backends.at(index)->removeEventHandler();
            m_handlerInstalled[index] = false;
        }
    }
}

void HotKeyBackendChain::registerHotKey(const PromptKeyboardShortcut& shortcut, EventHotKeyID hotKeyID,
                                        RegisterCompletion done) {
    registerFrom(0, shortcut, hotKeyID, std::move(done));
}

void HotKeyBackendChain::registerFrom(qsizetype first, const PromptKeyboardShortcut& shortcut, EventHotKeyID hotKeyID,
                                      RegisterCompletion done) {
    // Starting at `first` lets a fallback resume after the backend that refused, without asking
    // the earlier ones again.
    for (qsizetype index = first; index < m_backends.size(); ++index) {
        HotKeyBackend& backend = *m_backends.at(index);
        // A backend whose presses could not reach us would register a key that does nothing.
        if (!m_handlerInstalled.at(index) || !backend.isAvailable()) {
            continue;
        }
        backend.registerHotKey(shortcut, hotKeyID,
                               [this, alive = aliveToken(), index, shortcut, hotKeyID,
                                done = std::move(done)](qint32 status, std::optional<HotKeyRef> backendRef) mutable {
                                   if (alive.expired()) {
                                       return;
                                   }
                                   if (status == unavailableStatus) {
                                       // Only unavailable falls through. A taken or no-answer
                                       // status is final and goes to the caller.
                                       registerFrom(index + 1, shortcut, hotKeyID, std::move(done));
                                       return;
                                   }
                                   if (status != 0 || !backendRef) {
                                       // A success without a reference cannot be taken back later,
                                       // so it is reported as a failure.
                                       done(status != 0 ? status : unknownReferenceStatus, std::nullopt);
                                       return;
                                   }
                                   const Registration registration{m_nextRef++, int(index), *backendRef};
                                   m_registrations.append(registration);
                                   m_lastBackend = int(index);
                                   done(0, registration.ref);
                               });
        // `done` has moved into the lambda, so only that backend's answer can complete the
        // request.
        return;
    }
    // Also reached when the last fallback runs out. The answer is queued, never given inside this
    // call.
    answerLater(std::move(done), unavailableStatus, std::nullopt);
}

qint32 HotKeyBackendChain::unregisterHotKey(HotKeyRef ref) {
    for (qsizetype index = 0; index < m_registrations.size(); ++index) {
        // Copied before removeAt, which would otherwise leave a dangling reference.
        const Registration registration = m_registrations.at(index);
        if (registration.ref == ref) {
            m_registrations.removeAt(index);
            return m_backends.at(registration.backend)->unregisterHotKey(registration.backendRef);
        }
    }
    // An unknown reference, or one already taken back.
    return unknownReferenceStatus;
}

void HotKeyBackendChain::setAvailabilityObserver(std::function<void()> observer) {
    for (const auto& backend : m_backends) {
        backend->setAvailabilityObserver(observer);
    }
}

HotKeyReach HotKeyBackendChain::reach() const {
    const HotKeyBackend* backend = lastRegistrar();
    // Without any registration, presses are assumed heard in every window.
    return backend ? backend->reach() : HotKeyReach::everyWindow;
}

bool HotKeyBackendChain::isAskingUser() const {
    return std::any_of(m_backends.cbegin(), m_backends.cend(),
                       [](const std::shared_ptr<HotKeyBackend>& backend) { return backend->isAskingUser(); });
}

HotKeyBackend* HotKeyBackendChain::lastRegistrar() const {
    // The index is not cleared on unregistering, so reach() keeps describing the last successful
    // backend.
    return m_lastBackend >= 0 ? m_backends.at(m_lastBackend).get() : nullptr;
}
