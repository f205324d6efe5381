#pragma once

#include "platform/wayland/DesktopLeftovers.h"

#include <QMap>

// The desktop leftovers a backend holds, as a keeper would be told them.
class RecordingLeftovers final : public DesktopLeftovers {
public:
    void hold(const QString& id, const DesktopLeftover& leftover) override { held.insert(id, leftover); }
    void release(const QString& id) override { held.remove(id); }

    QMap<QString, DesktopLeftover> held;
};
