#include "widgets/accessibility/WindowAccessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace {

constexpr char markProperty[] = "orrisTopLevelWindow";

enum class Kind { window = 1, toolTip = 2 };

class WindowAccessible final : public QAccessibleWidget {
public:
    WindowAccessible(QWidget* window, Kind kind) : QAccessibleWidget(window), m_kind(kind) {}

    // Asked each time: a window may become modal while it lives.
    QAccessible::Role role() const override {
        if (m_kind == Kind::toolTip) {
            return QAccessible::ToolTip;
        }
        const QWidget* window = widget();
        const Qt::WindowType type = window->windowType();
        return type == Qt::Dialog || type == Qt::Sheet || window->isModal() ? QAccessible::Dialog : QAccessible::Window;
    }

private:
    Kind m_kind;
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    if (object == nullptr || !object->isWidgetType()) {
        return nullptr;
    }
    const int kind = object->property(markProperty).toInt();
    if (kind == int(Kind::window) || kind == int(Kind::toolTip)) {
        return new WindowAccessible(static_cast<QWidget*>(object), Kind(kind));
    }
    return nullptr;
}

void markAs(QWidget* window, Kind kind) {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
    window->setProperty(markProperty, int(kind));
}

} // namespace

void WindowAccessibility::mark(QWidget* window) {
    markAs(window, Kind::window);
}

void WindowAccessibility::markToolTip(QWidget* window) {
    markAs(window, Kind::toolTip);
}
