#pragma once

class QWidget;

// A field that owns a list (the panel's search owns its tiles): the arrow keys choose an item of
// the list while the keyboard focus stays in the field. A screen reader is told of the chosen item
// as of a newly focused object, so it speaks it, the way it follows the active item of a combo
// box; the keyboard focus itself does not move.
namespace ActiveItemAccessibility {

void present(QWidget* item);

} // namespace ActiveItemAccessibility
