#include "widgets/SheetLook.h"

#include "widgets/IslandDesignTokens.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace {

int basePixels(SheetLook::TextSize size) {
    switch (size) {
    case SheetLook::TextSize::comfortable:
        return 15;
    case SheetLook::TextSize::large:
        return 17;
    case SheetLook::TextSize::system:
        break;
    }
    return 13;
}

int captionPixels(SheetLook::TextSize size) {
    switch (size) {
    case SheetLook::TextSize::comfortable:
        return 12;
    case SheetLook::TextSize::large:
        return 13;
    case SheetLook::TextSize::system:
        break;
    }
    return 10;
}

// Paints a card's rounded surface and border under its content. A style sheet would do the same,
// but a widget styled by one no longer hands its font down to its children, so the fields of a
// card would keep the default size whatever the interface text size.
class CardPainter final : public QObject {
public:
    static constexpr const char* name = "sheetLookCardPainter";

    explicit CardPainter(QWidget* card) : QObject(card) { setObjectName(QLatin1String(name)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* card = static_cast<QWidget*>(watched);
            QPainter painter(card);
            painter.setRenderHint(QPainter::Antialiasing);
            const QRectF bounds = QRectF(card->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            QPainterPath shape;
            shape.addRoundedRect(bounds, 18, 18);
            painter.fillPath(shape, IslandDesignTokens::Brand::surface);
            painter.setPen(QPen(IslandDesignTokens::Brand::border, 1));
            painter.drawPath(shape);
        }
        return false;
    }
};

} // namespace

namespace SheetLook {

TextSize textSize(const UserDefaults& defaults) {
    const std::optional<QString> raw = defaults.stringValue(textSizeKey);
    if (raw == QLatin1String("comfortable")) {
        return TextSize::comfortable;
    }
    if (raw == QLatin1String("large")) {
        return TextSize::large;
    }
    return TextSize::system;
}

QFont baseFont(TextSize size) {
    QFont font;
    font.setPixelSize(basePixels(size));
    return font;
}

QFont headingFont(TextSize size) {
    QFont font;
    font.setPixelSize(basePixels(size) + 2);
    font.setBold(true);
    return font;
}

QFont captionFont(TextSize size, bool semibold) {
    QFont font;
    font.setPixelSize(captionPixels(size));
    if (semibold) {
        font.setWeight(QFont::DemiBold);
    }
    return font;
}

void styleCard(QWidget* card) {
    // Found by its name: a filter without a meta-object of its own cannot be looked up by type.
    if (card->findChild<QObject*>(QLatin1String(CardPainter::name), Qt::FindDirectChildrenOnly) == nullptr) {
        card->installEventFilter(new CardPainter(card));
    }
}

PromptPanelTextSize panelTextSize(TextSize size) {
    switch (size) {
    case TextSize::comfortable:
        return PromptPanelTextSize::comfortable;
    case TextSize::large:
        return PromptPanelTextSize::large;
    case TextSize::system:
        break;
    }
    return PromptPanelTextSize::system;
}

void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

} // namespace SheetLook
