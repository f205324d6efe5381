/*
 * Gives each prompt tile a button-role accessibility interface: a factory, registered once, wraps
 * only widgets of class PromptTileView that also implement AccessibleTile. The wrapper reads
 * value, selection and hover from that interface and forwards the press action to it.
 */
#include "panel/tiles/PromptTileAccessible.h"

#include "model/Localization.h"
#include "panel/tiles/AccessibleTile.h"

#include <QWidget>

namespace {

// Returning null for every other class leaves those widgets to Qt's other factories and default
// interfaces.
QAccessibleInterface* tileFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("PromptTileView") && object && object->isWidgetType() &&
        dynamic_cast<AccessibleTile*>(object) != nullptr) {
        return new PromptTileAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

} // namespace

PromptTileAccessible::PromptTileAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button) {}

AccessibleTile* PromptTileAccessible::tile() const {
    return dynamic_cast<AccessibleTile*>(widget());
}

QString PromptTileAccessible::text(QAccessible::Text type) const {
    if (type == QAccessible::Value) {
        // An empty value here reads as no value.
        return tile()->accessibleValue();
    }
    if (type == QAccessible::Description) {
        // The Linux accessibility bus reads only numbers as values: the state ("Copied",
        // "Selected", "Retry Copy") leads the description, the way a screen reader speaks a
        // value before the hint.
        const QString hint = QAccessibleWidget::text(type);
        const QString value = tile()->accessibleValue();
        if (value.isEmpty()) {
            return hint;
        }
        // With value "Copied" and a hint, the result is "Copied", the localized list separator,
        // then the hint; an empty hint yields the value alone.
        return hint.isEmpty() ? value : value + L10n::string(L10N("list.separator"), std::nullopt) + hint;
    }
    return QAccessibleWidget::text(type);
}

QAccessible::State PromptTileAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    // Always selectable, so screen readers can report the arrow-key selection.
    state.selectable = true;
    state.selected = tile()->isSelected();
    state.hotTracked = tile()->isHovered();
    return state;
}

QStringList PromptTileAccessible::actionNames() const {
    return {pressAction()};
}

void PromptTileAccessible::doAction(const QString& actionName) {
    if (actionName == pressAction()) {
        tile()->activate();
    }
}

void PromptTileAccessible::install() {
    // The static initializer runs once, however many tiles call install.
    static const bool installed = [] {
        QAccessible::installFactory(tileFactory);
        return true;
    }();
    Q_UNUSED(installed);
}
