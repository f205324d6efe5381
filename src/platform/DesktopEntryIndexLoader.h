#pragma once

#include "model/environment/AppEnvironment.h"
#include "platform/DesktopEntryIndex.h"

#include <QObject>

#include <memory>
#include <optional>

// The installed applications' desktop entries, indexed once on a worker (reading every .desktop
// file takes a while: never on the UI thread) and shared by whatever names the application in
// front, on X11 and Wayland alike. Until the index is there, index() is null.
class DesktopEntryIndexLoader : public QObject {
    Q_OBJECT
public:
    // Starts indexing the entries of the environment's XDG data folders.
    static std::shared_ptr<DesktopEntryIndexLoader> start(const AppEnvironment& environment);
    // An index that is complete from the start (tests).
    static std::shared_ptr<DesktopEntryIndexLoader> ready(DesktopEntryIndex index);

    const DesktopEntryIndex* index() const { return m_index ? &*m_index : nullptr; }

signals:
    void indexed();

private:
    DesktopEntryIndexLoader() = default;

    std::optional<DesktopEntryIndex> m_index;
};
