#include "widgets/accessibility/GroupAccessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace {

constexpr char markProperty[] = "orrisAccessibleGroup";

QAccessibleInterface* factory(const QString&, QObject* object) {
    if (object == nullptr || !object->isWidgetType() || !object->property(markProperty).toBool()) {
        return nullptr;
    }
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Grouping);
}

} // namespace

void GroupAccessibility::mark(QWidget* container) {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
    container->setProperty(markProperty, true);
}
