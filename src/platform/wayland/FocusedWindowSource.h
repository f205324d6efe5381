#pragma once

#include <QObject>
#include <QString>

#include <optional>

// What a Wayland compositor tells about the window that has the keyboard focus. Native Wayland
// windows and Xwayland windows alike: the compositor sees both.
struct FocusedWindow {
    // The Wayland app id ("foot", "org.gnome.Terminal", "code"); for an Xwayland window, the
    // X11 class the compositor reports ("XTerm").
    QString appId;
    QString title;
    // The client's process; none where the compositor does not tell it.
    std::optional<qint64> pid;
    // The window's desktop entry id when the compositor knows it ("org.kde.konsole",
    // "com.visualstudio.code" for a sandboxed app); empty otherwise.
    QString desktopEntryId;

    bool operator==(const FocusedWindow& other) const = default;
};

// Follows the focused window through one compositor's own interface (sway's IPC, the foreign
// toplevel protocol of wlroots, a KWin script, the GNOME Shell extension). Asynchronous: start()
// returns at once and the state follows. Lives on the main thread.
class FocusedWindowSource : public QObject {
    Q_OBJECT
public:
    enum class State {
        // start() not called yet, or waiting for the compositor's first answer.
        connecting,
        // Focus changes arrive; focusedWindow() is current.
        following,
        // The compositor's interface is missing, refused us or went away; missingPiece() says why.
        unavailable,
    };

    using QObject::QObject;

    // Begins to follow the compositor.
    virtual void start() = 0;
    // Stops following and takes back whatever start() set up in the compositor.
    virtual void stop() = 0;

    virtual State state() const = 0;
    // The focused window as last reported, of any process (ours included: the reader decides);
    // none when no window has the focus or nothing is known yet.
    virtual std::optional<FocusedWindow> focusedWindow() const = 0;
    // While unavailable: what is missing, as one sentence for the user in the interface language
    // ("The Orris Hollows extension for GNOME Shell is not enabled."); empty when nothing the user
    // can do would help.
    virtual QString missingPiece() const { return {}; }
    // Whether, left started while unavailable, the source follows again by itself once the user
    // adds what was missing (a compositor extension turned on later), so that it can take over
    // again without a restart of the app.
    virtual bool comesBack() const { return false; }
    // The focused window is about to be read (the panel opens, the detector looks again): a source
    // whose compositor may drop what start() set up without a word asks it, without waiting, and
    // sets it up again if it is gone.
    virtual void confirm() {}

signals:
    // Another window took the focus, or the focused window's title or app id changed.
    void focusedWindowChanged();
    void stateChanged();
};
