#include "widgets/accessibility/ActiveItemAccessibility.h"

#include <QAccessible>
#include <QWidget>

void ActiveItemAccessibility::present(QWidget* item) {
    if (item == nullptr || !QAccessible::isActive()) {
        return;
    }
    QAccessibleEvent event(item, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}
