/*
 * Registers the panel hot key through the injected function and records each outcome as a status
 * in the settings store. Every completion runs through guarded(), so one that arrives after the
 * registrar is gone does nothing.
 */
#include "model/environment/ToggleShortcutRegistrar.h"

#include "model/environment/ShortcutSettingsStore.h"

ToggleShortcutRegistrar::ToggleShortcutRegistrar(ShortcutSettingsStore& store, RegisterFunction registerHotKey,
                                                 ActiveFunction isActive, ReachFunction reach)
    : m_store(store), m_register(std::move(registerHotKey)), m_isActive(std::move(isActive)),
      m_reach(std::move(reach)) {}

// The wrapper holds only a weak pointer to m_alive. Destroying the registrar frees m_alive, so the
// completion, which captures `this`, is never run after that.
ToggleShortcutRegistrar::Completion ToggleShortcutRegistrar::guarded(std::function<void(qint32)> completion) const {
    return [alive = std::weak_ptr<int>(m_alive), completion = std::move(completion)](qint32 status) {
        if (!alive.expired()) {
            completion(status);
        }
    };
}

void ToggleShortcutRegistrar::registerCurrentToggleShortcut() {
    const PromptKeyboardShortcut shortcut = m_store.togglePanelShortcut();
    m_store.setHotKeyStatus(HotKeyStatus::registering(shortcut));
    // A failure also records whether any hot key is still live, as the active function reports.
    m_register(shortcut, guarded([this, shortcut](qint32 status) {
                   m_store.setHotKeyStatus(status == 0 ? HotKeyStatus::registered(shortcut, reach())
                                                       : HotKeyStatus::failed(shortcut, status, m_isActive()));
               }));
}

void ToggleShortcutRegistrar::registerRequestedToggleShortcut(const PromptKeyboardShortcut& requested) {
    m_register(requested, guarded([this, requested](qint32 status) {
                   if (status == 0) {
                       m_store.setTogglePanelShortcut(requested);
                       m_store.setHotKeyStatus(HotKeyStatus::registered(requested, reach()));
                       return;
                   }
                   // The stored shortcut is written only on success. On failure the stored
                   // shortcut is registered again: if that works, the status is failed with the
                   // first status; if not, it is restoreFailed with both statuses.
                   m_register(m_store.togglePanelShortcut(), guarded([this, requested, status](qint32 restoreStatus) {
                                  m_store.setHotKeyStatus(restoreStatus == 0
                                                              ? HotKeyStatus::failed(requested, status, m_isActive())
                                                              : HotKeyStatus::restoreFailed(status, restoreStatus));
                              }));
               }));
}
