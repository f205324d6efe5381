#pragma once

#include "model/KeyboardShortcutModels.h"

#include <functional>
#include <memory>

class ShortcutSettingsStore;

// The rules for turning the stored and requested panel hot keys into a registration. The
// register function installs one global hot key in place of the previous one and reports the
// platform status (0 on success) to its completion, later, once the desktop has answered; it
// never reports a registration that a newer one overtook. The active function asks the hot-key
// service whether a hot key is live, so that a failure reports what is really left (none at
// launch). While the desktop has not answered, the status is "registering".
class ToggleShortcutRegistrar {
public:
    using Completion = std::function<void(qint32 status)>;
    using RegisterFunction = std::function<void(const PromptKeyboardShortcut&, Completion)>;
    using ActiveFunction = std::function<bool()>;
    // Where the live registration is heard; every window when not given.
    using ReachFunction = std::function<HotKeyReach()>;

    ToggleShortcutRegistrar(ShortcutSettingsStore& store, RegisterFunction registerHotKey, ActiveFunction isActive,
                            ReachFunction reach = {});

    // At launch: registers the stored hot key; registering, then registered or failed. Nothing
    // is written.
    void registerCurrentToggleShortcut();
    // A requested hot key: on success it becomes the stored one; on failure the previous one
    // is registered again and the stored hot key stays as it was.
    void registerRequestedToggleShortcut(const PromptKeyboardShortcut& requested);

private:
    ShortcutSettingsStore& m_store;
    RegisterFunction m_register;
    ActiveFunction m_isActive;
    ReachFunction m_reach;
    // Completions that come back after this object is gone do nothing.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);

    HotKeyReach reach() const { return m_reach ? m_reach() : HotKeyReach::everyWindow; }
    // Wraps a completion so that it runs only while this object lives.
    Completion guarded(std::function<void(qint32)> completion) const;
};
