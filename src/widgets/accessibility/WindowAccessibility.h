#pragma once

class QWidget;

// Qt presents a window built from a plain widget (the panel, the settings, the manager, the
// welcome guide) as a "filler", which a screen reader does not take for a window: it names no
// window as the focus moves into one. A window marked here is a frame, or a dialog when it is one
// (a dialog window, or modal).
namespace WindowAccessibility {

// Call in the window's constructor, before anything sets its title or accessible name: the
// interface is made once per widget, at its first accessibility event.
void mark(QWidget* window);

// A window that shows what the pointer rests on (a tile's full-text preview) is a tool tip, which
// a screen reader reads by its name when it appears. Name it by what it shows.
void markToolTip(QWidget* window);

} // namespace WindowAccessibility
