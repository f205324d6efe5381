#pragma once

#include "widgets/IslandDesignTokens.h"

#include <QColor>
#include <QFont>

class QWidget;

// The fonts of the workspace manager in one place, and the row backgrounds its list and detail share.
namespace WorkspaceManagerStyle {

// The row background: the accent at 0.16 when selected, a faint white otherwise.
inline const QColor selectedRow = IslandDesignTokens::withOpacity(IslandDesignTokens::Brand::accent, 0.16);
inline const QColor plainRow = IslandDesignTokens::whiteAlpha(20);

// Pixel sizes from the default interface text size.
inline constexpr int bodyPixels = 13;
inline constexpr int headlinePixels = 13;
inline constexpr int captionPixels = 11;
inline constexpr int caption2Pixels = 10;
inline constexpr int title2Pixels = 20;
inline constexpr int title3Pixels = 17;
inline constexpr int largeTitlePixels = 30;

inline QFont font(const QFont& base, int pixels, QFont::Weight weight = QFont::Normal) {
    QFont result = base;
    result.setPixelSize(pixels);
    result.setWeight(weight);
    return result;
}

inline QFont monospaced(const QFont& base, int pixels) {
    QFont result = font(base, pixels);
    result.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Monospace")});
    result.setStyleHint(QFont::Monospace);
    return result;
}

// Secondary text: captions, help lines, notes.
void setSecondary(QWidget* widget);

} // namespace WorkspaceManagerStyle
