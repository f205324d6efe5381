#pragma once

#include "context/ContextDetector.h"
#include "platform/ApplicationIdentity.h"
#include "platform/DesktopEntryIndexLoader.h"
#include "platform/ProcessIdentity.h"
#include "platform/wayland/FocusedWindowSource.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

// The context detector's platform on a Wayland session, over one compositor's focused-window
// source: the frontmost application (named through the same table and desktop entries as on
// X11), its window's title, and an activation whenever the user's window changes, its title
// included (a `cd` in a terminal is a new context at once).
//
// Windows of this process never count. The compositor reports them like any other (the panel
// takes the keys), so while one of ours has the focus the user's last window stands. Ours are
// known by their process, or, where the compositor names no process, by the app ids ours carry.
class WaylandContextProviders : public QObject {
    Q_OBJECT
public:
    // The source must outlive this object. Null desktop entries: applications are named from
    // their app id alone.
    WaylandContextProviders(FocusedWindowSource& source, std::shared_ptr<DesktopEntryIndexLoader> desktopEntries,
                            QObject* parent = nullptr);
    ~WaylandContextProviders() override;

    // Tests and the owner may treat another process, or other app ids, as ours.
    void setOwnProcessId(qint64 pid) { m_ownPid = pid; }
    void setOwnAppIds(const QStringList& appIds) { m_ownAppIds = appIds; }
    // The app ids compositors report for this process's windows: on Xwayland the WM_CLASS strings
    // Qt gives them (its program name and its application name); on Wayland the application's
    // desktop file name, which Qt gives a native window as its app id.
    static QStringList ownAppIds();

    FocusedWindowSource& source() const { return m_source; }
    // The user's window as last reported: the focused window, or the one before ours.
    const std::optional<FocusedWindow>& usersWindow() const { return m_usersWindow; }

    ContextDetector::FrontmostApplication frontmostApplication();
    ContextDetector::WindowTitleRead frontWindowTitle();
    ContextDetector::ActivationObserverRegistration observeActivations(std::function<void()> onActivated);
    // The three providers for the detector, safe to call after this object is gone.
    ContextDetector::Platform detectorPlatform();

    // How a window's facts become the identity the classifier reads: the compositor's desktop id,
    // else the sandbox's app id, else the app id itself names the desktop entry (a Wayland app id
    // is by convention its desktop entry's name); the app id stands where X11 has WM_CLASS.
    static ApplicationIdentity identityOf(const FocusedWindow& window, const ProcessIdentity::Facts& process,
                                          const DesktopEntryIndex* desktopEntries);

signals:
    // The user's window changed: another window, or a new title or app id of the same one.
    void usersWindowChanged();

private:
    void takeFocusedWindow();
    bool isOurs(const FocusedWindow& window) const;

    FocusedWindowSource& m_source;
    std::shared_ptr<DesktopEntryIndexLoader> m_desktopEntries;
    qint64 m_ownPid;
    QStringList m_ownAppIds;
    std::optional<FocusedWindow> m_usersWindow;
    // The identity of m_usersWindow, kept while the window and the index stay the same: a poll
    // reads /proc only when something changed.
    std::optional<ApplicationIdentity> m_identity;
    bool m_identityHadIndex = false;
};
