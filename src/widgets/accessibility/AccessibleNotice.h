#pragma once

#include <QWidget>

// A short message for a screen reader, such as the outcome of a copy: assistive technology sees a
// notification, which a screen reader speaks as it appears, while the keyboard focus stays where
// it is. Nothing is drawn; the widget only shows (to the accessibility tree) while its message
// holds.
class AccessibleNotice final : public QWidget {
    Q_OBJECT
public:
    explicit AccessibleNotice(QWidget* parent);

    // Shows the message, with a detail read after it; a message already shown is replaced and
    // spoken again.
    void announce(const QString& message, const QString& detail);
    // Hides the message, which is no longer true.
    void withdraw();
};
