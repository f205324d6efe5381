#pragma once

class QWidget;

// A container that a screen reader meets as a group ("panel"): named, it is said as the context of
// the control inside it that takes the focus (the text size's choices say "Text size"); unnamed, it
// is layout a reader passes over, where Qt's own role for it would be said ("layered pane" for a
// stack of pages).
namespace GroupAccessibility {

// Call before anything asks for the widget's accessible interface (in its constructor).
void mark(QWidget* container);

} // namespace GroupAccessibility
