/*
 * Lays out a confirmation card with a bold wrapped title, a plain-text message and a confirm and a
 * cancel button, and hands each button's click to the matching callback. Keyboard handling leans
 * to cancelling: focus lands on cancel when the sheet shows, and Escape, Return and Enter all run
 * the cancel callback.
 */
#include "panel/PanelConfirmationSheet.h"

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

PanelConfirmationSheet::PanelConfirmationSheet(const QString& title, const QString& message,
                                               const QString& confirmTitle, const QString& cancelTitle,
                                               std::function<void()> onConfirm, std::function<void()> onCancel,
                                               QWidget* parent)
    : QWidget(parent), m_onConfirm(std::move(onConfirm)), m_onCancel(std::move(onCancel)) {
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
    // Plain text, so markup in the message shows as written rather than being rendered.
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
    // The delete it confirms cannot be undone: the red wash of a destructive action.
    OrrisHollowsStyle::setBrandLook(confirm, ButtonLook::Kind::settingsAction, true);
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
    m_cancelButton = cancel;
    // Confirm comes first in both the button row and the tab order, with cancel after it.
    setTabOrder(confirm, cancel);
}

QSize PanelConfirmationSheet::sizeHint() const {
    // The width hint is 360 pixels whatever the texts; the height comes from the layout, so long
    // texts wrap instead of widening the card.
    return QSize(360, QWidget::sizeHint().height());
}

void PanelConfirmationSheet::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
    // Return and Enter cancel just like Escape, so no key handled here can run the irreversible
    // confirm.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_onCancel) {
            m_onCancel();
        }
        event->accept();
        return;
    default:
        // Every other key goes to QWidget's usual handling.
        QWidget::keyPressEvent(event);
    }
}

void PanelConfirmationSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Deferred to the next event-loop turn, so the focus is set after a host's own focus call on
    // the newly shown sheet; the lambda is bound to the button and does not run if the button is
    // gone.
    QTimer::singleShot(0, m_cancelButton, [button = m_cancelButton] { button->setFocus(Qt::OtherFocusReason); });
}
