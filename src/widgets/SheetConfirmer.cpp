#include "widgets/SheetConfirmer.h"

#include "widgets/ConfirmationSheet.h"
#include "widgets/InterfaceEnvironment.h"
#include "widgets/IslandDesignTokens.h"

#include <QDialog>
#include <QVBoxLayout>

bool SheetConfirmer::confirm(QWidget* parent, const QString& title, const QString& message, const QString& confirmTitle,
                             const QString& cancelTitle, bool destructive) {
    QDialog dialog(parent != nullptr ? parent->window() : nullptr);
    dialog.setObjectName(QStringLiteral("confirmationDialog"));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setWindowTitle(title);
    // The window in the colour of the sheet's card, so the card's rounded corners do not show.
    QPalette palette = dialog.palette();
    palette.setColor(QPalette::Window, IslandDesignTokens::Brand::surface);
    dialog.setPalette(palette);
    if (parent != nullptr) {
        // A dialog is a window of its own and inherits nothing: it takes the interface text size
        // of the view that asks, before the sheet joins it.
        applyInterfaceTextSize(&dialog, InterfaceEnvironment::textSize(parent));
    }
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* sheet = new ConfirmationSheet(
        title, message, confirmTitle, cancelTitle, [&dialog] { dialog.accept(); }, [&dialog] { dialog.reject(); },
        &dialog, destructive);
    layout->addWidget(sheet);
    return dialog.exec() == QDialog::Accepted;
}
