#pragma once

#include <QWidget>

#include <functional>

// A question in the app's own look, inside the panel or in a window's dialog: a title, a message
// shown verbatim and two buttons, the confirming one first. Before a destructive action Escape and
// Return cancel, and only a click or Space on the confirming button confirms, so a stray key never
// deletes anything; otherwise Return confirms.
class ConfirmationSheet final : public QWidget {
    Q_OBJECT
public:
    ConfirmationSheet(const QString& title, const QString& message, const QString& confirmTitle,
                      const QString& cancelTitle, std::function<void()> onConfirm, std::function<void()> onCancel,
                      QWidget* parent = nullptr, bool destructive = true);

    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::function<void()> m_onConfirm;
    std::function<void()> m_onCancel;
    QWidget* m_cancelButton = nullptr;
    QWidget* m_confirmButton = nullptr;
    bool m_destructive = true;
};
