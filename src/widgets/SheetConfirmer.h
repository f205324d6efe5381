#pragma once

#include "services/Confirmer.h"

// Asks in the app's own look: the confirmation sheet in a window-modal dialog over the window
// that asks, in that window's interface text size.
class SheetConfirmer final : public Confirmer {
public:
    bool confirm(QWidget* parent, const QString& title, const QString& message, const QString& confirmTitle,
                 const QString& cancelTitle, bool destructive) override;
};
