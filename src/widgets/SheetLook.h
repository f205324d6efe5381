#pragma once

#include "model/environment/UserDefaults.h"
#include "model/PromptPanelTextSize.h"

#include <QColor>
#include <QFont>

class QWidget;

// The look the editing sheets and the shortcut recorder share beside the design tokens: the
// interface text size the user chose for the panel, the fonts it gives, and the sheet's card.
namespace SheetLook {

enum class TextSize { system, comfortable, large };

inline const QString textSizeKey = QStringLiteral("OrrisHollows.panelTextSize.v1");

// The stored text size; anything else reads as system.
TextSize textSize(const UserDefaults& defaults);

// The sheet's base font for the text size (13, 15 or 17 pixels).
QFont baseFont(TextSize size);
// Headings: the base font, bold, a little larger.
QFont headingFont(TextSize size);
// Captions and help lines (10, 12 or 13 pixels).
QFont captionFont(TextSize size, bool semibold = false);

// A sheet card: the brand surface, a thin brand border and rounded corners, painted under its content.
void styleCard(QWidget* card);

// The interface text size of the same name.
PromptPanelTextSize panelTextSize(TextSize size);

// The colour a label's text is drawn in.
void setTextColour(QWidget* widget, const QColor& colour);

} // namespace SheetLook
