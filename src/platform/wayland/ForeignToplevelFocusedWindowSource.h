#pragma once

#include "platform/wayland/FocusedWindowSource.h"
#include "platform/wayland/ForeignToplevelList.h"
#include "platform/wayland/WaylandModule.h"

#include <memory>

class QSocketNotifier;

// The focused window on wlroots compositors other than sway, over the foreign toplevel protocol
// (ForeignToplevelList): each toplevel's app id and title, and which one is activated. No pid:
// the app's own windows are known by their app id. On a Wayland connection of its own (the app's
// windows are on Xwayland), read when its socket has something: nothing here waits for the
// compositor. The Wayland module is loaded at the first start(), on the background pool.
//
// Unavailable when the module cannot be loaded, there is no Wayland display, the compositor does
// not offer the protocol, or the connection breaks; there is nothing the user could do about
// either.
class ForeignToplevelFocusedWindowSource final : public FocusedWindowSource {
    Q_OBJECT
public:
    // The display of the session's WAYLAND_DISPLAY, or the one named; the installed module, or
    // the one named.
    explicit ForeignToplevelFocusedWindowSource(QByteArray displayName = {},
                                                QString modulePath = WaylandModule::installedPath(),
                                                QObject* parent = nullptr);
    ~ForeignToplevelFocusedWindowSource() override;

    void start() override;
    void stop() override;
    State state() const override { return m_state; }
    std::optional<FocusedWindow> focusedWindow() const override { return m_window; }

private:
    void connectList(ForeignToplevelListConnect entry);
    void readEvents();
    // What the list says after it read: its state and the window in front.
    void follow();
    void disconnectList();
    void setState(State state);

    QByteArray m_displayName;
    QString m_modulePath;
    std::unique_ptr<ForeignToplevelList> m_list;
    QSocketNotifier* m_notifier = nullptr;
    // Between start() and the module's arrival; m_wanted says whether stop() came meanwhile.
    bool m_loading = false;
    bool m_wanted = false;
    State m_state = State::connecting;
    std::optional<FocusedWindow> m_window;
};
