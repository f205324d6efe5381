#include "widgets/accessibility/WindowAccessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace {

constexpr char markProperty[] = "orrisTopLevelWindow";

class WindowAccessible final : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget* window) : QAccessibleWidget(window) {}

    // Asked each time: a window may become modal while it lives.
    QAccessible::Role role() const override {
        const QWidget* window = widget();
        const Qt::WindowType type = window->windowType();
        return type == Qt::Dialog || type == Qt::Sheet || window->isModal() ? QAccessible::Dialog : QAccessible::Window;
    }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    if (object != nullptr && object->isWidgetType() && object->property(markProperty).toBool()) {
        return new WindowAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

} // namespace

void WindowAccessibility::mark(QWidget* window) {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
    window->setProperty(markProperty, true);
}
