#pragma once

#include "platform/wayland/ForeignToplevelList.h"

#include <QString>

#include <functional>

class QObject;

// The module that holds the app's Wayland client code and links the Wayland client library
// (ForeignToplevelList.h). It is installed in a folder of the app's own among the libraries, and
// the build puts it at the same place relative to the executable.
namespace WaylandModule {

// The module beside this executable: <its folder>/<the install's path from the executables'
// folder to the module>.
QString installedPath();

// Loads the module at `path` on the background pool, once for the process (a loaded module
// stays), and then calls `done` on the main thread, where `context` lives, with the module's entry point, or with null
// when it could not be loaded (logged). Never before it returns; never once `context` is gone.
void load(const QString& path, QObject* context, std::function<void(ForeignToplevelListConnect)> done);

} // namespace WaylandModule
