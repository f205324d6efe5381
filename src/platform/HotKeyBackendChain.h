#pragma once

#include "platform/HotKeyBackend.h"

#include <QList>

#include <memory>

// Several ways of making a key global, in the order a session prefers them (the compositor's own
// first, X11 key grabs last). A registration goes to the first backend that is available and
// does not answer unavailableStatus; any other answer, "taken" included, is the chain's answer:
// one press never reaches two backends, and a key taken in the compositor is not quietly grabbed
// where it would be heard over X11 windows alone.
class HotKeyBackendChain final : public HotKeyBackend {
public:
    explicit HotKeyBackendChain(QList<std::shared_ptr<HotKeyBackend>> backends);
    ~HotKeyBackendChain() override;

    bool isAvailable() const override;
    // Installs the handler on every backend; 0 when at least one took it.
    qint32 installEventHandler(PressHandler handler) override;
    void removeEventHandler() override;
    // Asks each backend in turn, the next one only once the one before answered unavailable.
    void registerHotKey(const PromptKeyboardShortcut& shortcut, EventHotKeyID hotKeyID,
                        RegisterCompletion done) override;
    qint32 unregisterHotKey(HotKeyRef ref) override;
    // That of the backend that took the last registration.
    HotKeyReach reach() const override;
    // Whether any backend asks the user now.
    bool isAskingUser() const override;
    // The observer hears each backend's changes.
    void setAvailabilityObserver(std::function<void()> observer) override;

    const QList<std::shared_ptr<HotKeyBackend>>& backends() const { return m_backends; }
    // The backend that took the last registration, or null.
    HotKeyBackend* lastRegistrar() const;

private:
    void registerFrom(qsizetype first, const PromptKeyboardShortcut& shortcut, EventHotKeyID hotKeyID,
                      RegisterCompletion done);

    struct Registration {
        HotKeyRef ref = 0;
        int backend = 0;
        HotKeyRef backendRef = 0;
    };

    QList<std::shared_ptr<HotKeyBackend>> m_backends;
    QList<bool> m_handlerInstalled;
    QList<Registration> m_registrations;
    HotKeyRef m_nextRef = 1;
    int m_lastBackend = -1;
};
