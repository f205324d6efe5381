#include "widgets/ConfirmationSheet.h"

#include "widgets/accessibility/AccessibleText.h"
#include "widgets/InterfaceEnvironment.h"
#include "widgets/OrrisHollowsStyle.h"
#include "widgets/SheetLook.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

ConfirmationSheet::ConfirmationSheet(const QString& title, const QString& message, const QString& confirmTitle,
                                     const QString& cancelTitle, std::function<void()> onConfirm,
                                     std::function<void()> onCancel, QWidget* parent, bool destructive)
    : QWidget(parent), m_onConfirm(std::move(onConfirm)), m_onCancel(std::move(onCancel)), m_destructive(destructive) {
    setObjectName(QStringLiteral("confirmationSheet"));
    AccessibleText::setName(this, title);
    SheetLook::styleCard(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 18);
    layout->setSpacing(12);

    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("confirmationTitle"));
    heading->setWordWrap(true);
    QFont font = heading->font();
    font.setPixelSize(15);
    font.setBold(true);
    InterfaceEnvironment::setScaledFont(heading, font);
    layout->addWidget(heading);

    auto* body = new QLabel(message, this);
    body->setObjectName(QStringLiteral("confirmationMessage"));
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    layout->addWidget(body);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(cancelTitle, this);
    cancel->setObjectName(QStringLiteral("confirmationCancel"));
    AccessibleText::setName(cancel, cancelTitle);
    auto* confirm = new QPushButton(confirmTitle, this);
    confirm->setObjectName(QStringLiteral("confirmationConfirm"));
    AccessibleText::setName(confirm, confirmTitle);
    OrrisHollowsStyle::setBrandLook(cancel, ButtonLook::Kind::secondary);
    if (destructive) {
        // What it confirms cannot be undone: the red wash of a destructive action.
        OrrisHollowsStyle::setBrandLook(confirm, ButtonLook::Kind::settingsAction, true);
    } else {
        OrrisHollowsStyle::setBrandLook(confirm, ButtonLook::Kind::primary);
    }
    connect(confirm, &QPushButton::clicked, this, [this] {
        if (m_onConfirm) {
            m_onConfirm();
        }
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_onCancel) {
            m_onCancel();
        }
    });
    buttons->addWidget(confirm);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // Return is the sheet's to decide, also inside a dialog, whose buttons would take it otherwise.
    cancel->setAutoDefault(false);
    confirm->setAutoDefault(false);
    m_cancelButton = cancel;
    m_confirmButton = confirm;
    setTabOrder(confirm, cancel);
}

QSize ConfirmationSheet::sizeHint() const {
    return QSize(360, QWidget::sizeHint().height());
}

void ConfirmationSheet::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!m_destructive) {
            if (m_onConfirm) {
                m_onConfirm();
            }
            event->accept();
            return;
        }
        [[fallthrough]];
    case Qt::Key_Escape:
        if (m_onCancel) {
            m_onCancel();
        }
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ConfirmationSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QWidget* first = m_destructive ? m_cancelButton : m_confirmButton;
    QTimer::singleShot(0, first, [first] { first->setFocus(Qt::OtherFocusReason); });
}
