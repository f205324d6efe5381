#pragma once

#include <QString>

#include <optional>

// What /proc tells about the process that owns a window: the program it runs and, for a
// sandboxed app, the id its desktop entry is exported under.
namespace ProcessIdentity {

struct Facts {
    QString executableName;              // base name of /proc/<pid>/exe, e.g. "code"
    std::optional<QString> sandboxAppId; // the Flatpak application id, or the snap's desktop id
};

// Nothing for a process that is gone or not ours to read.
Facts of(qint64 pid);

} // namespace ProcessIdentity
