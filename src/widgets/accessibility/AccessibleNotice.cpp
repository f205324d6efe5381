#include "widgets/accessibility/AccessibleNotice.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

class NoticeAccessible final : public QAccessibleWidget {
public:
    explicit NoticeAccessible(QWidget* notice) : QAccessibleWidget(notice, QAccessible::Notification) {}
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (className == QLatin1String("AccessibleNotice") && object != nullptr && object->isWidgetType()) {
        return new NoticeAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

} // namespace

AccessibleNotice::AccessibleNotice(QWidget* parent) : QWidget(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("accessibleNotice"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(1, 1);
    hide();
}

void AccessibleNotice::announce(const QString& message, const QString& detail) {
    // A notification is spoken when it appears: hidden first, so a repeated message is heard again.
    withdraw();
    setAccessibleName(message);
    setAccessibleDescription(detail);
    show();
}

void AccessibleNotice::withdraw() {
    if (!isHidden()) {
        hide();
    }
}
