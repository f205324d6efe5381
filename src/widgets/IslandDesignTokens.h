#pragma once

#include <QColor>
#include <QString>

// Every colour the views draw with, in one place: the brand colours, the platform colours the
// brand leaves to the system, the surfaces of the dark appearance and the white and black washes
// of the island's own controls. Components are the exact values the colours are made from (sRGB).
namespace IslandDesignTokens {

namespace Brand {
// Primary fill, focus ring, accent icons.
inline const QColor accent = QColor::fromRgbF(1.0f, 0.3019f, 0.4941f);
// Text on the accent fill.
inline const QColor onAccent = QColor::fromRgbF(0.0431f, 0.0549f, 0.102f);
// Main light text.
inline const QColor textPrimary = QColor::fromRgbF(0.949f, 0.949f, 0.9608f);
// Outlines, disabled text, pressed tint.
inline const QColor steel = QColor::fromRgbF(0.4784f, 0.5255f, 0.6f);
// Field and disabled fills; the same colour as onAccent in another role.
inline const QColor neutral = QColor::fromRgbF(0.0431f, 0.0549f, 0.102f);
// Secondary button fill.
inline const QColor surface = QColor::fromRgbF(0.0784f, 0.0941f, 0.1569f);
// Unfocused field outline: steel at half its opacity.
inline const QColor border = QColor::fromRgbF(0.4784f, 0.5255f, 0.6f, 0.5f);
} // namespace Brand

// `color` with its opacity multiplied by `opacity`.
inline QColor withOpacity(QColor color, qreal opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

// White and black at an opacity, as the island's own controls draw them.
inline QColor white(qreal opacity = 1.0) {
    return withOpacity(Qt::white, opacity);
}
inline QColor black(qreal opacity = 1.0) {
    return withOpacity(Qt::black, opacity);
}
// The same at an 8-bit alpha, for the washes tuned in those steps.
inline QColor whiteAlpha(int alpha) {
    return QColor(255, 255, 255, alpha);
}
inline QColor blackAlpha(int alpha) {
    return QColor(0, 0, 0, alpha);
}

// The platform's colours in its dark appearance, for the roles the brand leaves to the system.
// Destructive actions and failures.
inline const QColor systemRed = QColor(255, 69, 58);
// Success: a copied prompt, a hot key in place, a finished step.
inline const QColor systemGreen = QColor(48, 209, 88);
// Notices: a prompt file that could not be read, a read-only workspace, a file to trust.
inline const QColor systemOrange = QColor(255, 159, 10);
// The secondary style: captions, help lines, notes.
inline const QColor secondaryText = QColor(235, 235, 245, 153);
// A form's error line: a lighter red that stays legible at caption size on the dark surfaces.
inline const QColor errorText = QColor(255, 105, 97);
// The title of a destructive button on its red wash: the red lightened so that the title keeps
// 4.5:1 against the wash, pressed or not, on the windows' cards and the panel's sheets.
inline const QColor destructiveText = QColor(255, 138, 130);
// Placeholders of text fields on the dark fields: dimmer than typed text, still 4.5:1 or more.
inline constexpr qreal placeholderOpacity = 0.58;

// The surfaces of the dark appearance, under the brand's own fills.
namespace Surface {
// The window palette: windows, text fields, alternate rows and tool tips, buttons.
inline const QColor window = QColor(30, 31, 36);
inline const QColor base = QColor(21, 22, 27);
inline const QColor alternate = QColor(36, 37, 43);
inline const QColor button = QColor(44, 46, 54);
// The island's body under its glass.
inline const QColor island = QColor(38, 40, 48);
// Cards drawn over other content (the hover preview, the environment popover): opaque, since the
// desktop gives no backdrop blur and what lies under a translucent fill would read through.
inline const QColor overlay = QColor(14, 15, 18);
// The status capsule's body over the desktop, lighter under the pointer.
inline const QColor capsule = QColor(40, 40, 48, 225);
inline const QColor capsuleHovered = QColor(58, 58, 68, 235);
// The dark mark cut into a light disc or sign: the open info button, the search field's clear
// button, the warning sign of a prompt file that could not be read.
inline const QColor glyphInk = QColor(20, 20, 26);
} // namespace Surface

// A colour as a style sheet writes it.
inline QString css(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

} // namespace IslandDesignTokens
