/*
 * Classifies the session from environment variables read through a supplied lookup: not Wayland,
 * sway, KWin, GNOME Shell, or another compositor.
 */
#include "platform/wayland/WaylandCompositor.h"

#include <QStringList>

namespace WaylandCompositor {

Kind detect(const EnvironmentVariable& variable) {
    // A null lookup or an unset variable reads as empty, so a null lookup always gives none.
    const auto value = [&variable](const char* name) {
        return variable ? variable(QString::fromLatin1(name)).value_or(QString()) : QString();
    };
    const bool wayland = !value("WAYLAND_DISPLAY").isEmpty() ||
                         value("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0;
    if (!wayland) {
        return Kind::none;
    }
    // SWAYSOCK is checked before the desktop names, so sway wins even when XDG_CURRENT_DESKTOP
    // says GNOME.
    if (!value("SWAYSOCK").isEmpty()) {
        return Kind::sway;
    }
    // "KDE", "GNOME", or a list such as "ubuntu:GNOME".
    const QStringList desktops = value("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
    // Entries are tried in order and the first known one wins: "ubuntu:GNOME" skips "ubuntu" and
    // gives gnomeShell.
    for (const QString& desktop : desktops) {
        if (desktop.compare(QLatin1String("KDE"), Qt::CaseInsensitive) == 0) {
            return Kind::kwin;
        }
        if (desktop.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0) {
            return Kind::gnomeShell;
        }
    }
    return Kind::other;
}

} // namespace WaylandCompositor
