#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <variant>

// What the app registers in the desktop while it runs and the desktop keeps after it (a key
// binding in sway, a shortcut in kglobalaccel, a script in KWin), with the way to take it back.
// The app takes each back when it quits; a process forked at its start, the keeper, takes back
// whatever is still held when the app ends without doing so (a crash, SIGKILL, the OOM killer),
// so that no key stays swallowed over every window until the next start.
struct DesktopLeftover {
    // A sway command, run over the IPC socket at `socket`.
    struct SwayCommand {
        QString socket;
        QString command;
        bool operator==(const SwayCommand&) const = default;
    };
    // A method call on the session bus; its arguments are strings or lists of strings.
    struct BusCall {
        QString service;
        QString path;
        QString interface;
        QString method;
        QVariantList arguments;
        bool operator==(const BusCall&) const = default;
    };
    std::variant<SwayCommand, BusCall> undo;

    bool operator==(const DesktopLeftover&) const = default;
};

class DesktopLeftovers {
public:
    virtual ~DesktopLeftovers() = default;

    // Holds `leftover` under `id` (replacing what the id held) until release(id).
    virtual void hold(const QString& id, const DesktopLeftover& leftover) = 0;
    virtual void release(const QString& id) = 0;

    // The process's own: the keeper's, once startKeeper() ran; otherwise holding keeps nothing.
    static DesktopLeftovers& process();
    // Forks the keeper; its process id, or -1 when none could be started. Only while the process
    // has a single thread: first thing in main().
    static int startKeeper();

    // The form the keeper is told the held leftovers in, and its reading; nullopt for a text that is
    // not one.
    static QByteArray encode(const QList<DesktopLeftover>& leftovers);
    static std::optional<QList<DesktopLeftover>> decode(const QByteArray& text);
};
