#include "windows/manager/WorkspaceManagerStyle.h"

#include <QWidget>

namespace WorkspaceManagerStyle {

void setSecondary(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, IslandDesignTokens::secondaryText);
    widget->setPalette(palette);
}

} // namespace WorkspaceManagerStyle
