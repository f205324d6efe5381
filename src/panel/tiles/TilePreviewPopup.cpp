/*
 * Shows a read-only full preview of a prompt as a floating tool-tip window beside a tile. The
 * window takes no focus, mouse or input events, and holds one FullPromptPreviewCard sized to the
 * card. showFor refreshes the card and copies its accessible name and description onto the window.
 * It then places the window above the tile, or below when the top does not fit, clamped to the
 * screen's available area. dismiss hides it, and shownPromptID reports the card's prompt only
 * while the window is visible.
 */
#include "panel/tiles/TilePreviewPopup.h"

#include "panel/tiles/FullPromptPreviewCard.h"
#include "platform/x11/X11CompositorProbe.h"
#include "widgets/accessibility/AccessibleText.h"
#include "widgets/accessibility/PopupAccessibility.h"
#include "widgets/accessibility/WindowAccessibility.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QWindow>

#include <algorithm>

TilePreviewPopup::TilePreviewPopup(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                          Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint) {
    setObjectName(QStringLiteral("tilePreviewPopup"));
    // Before anything names it: a screen reader meets a tool tip named by the prompt it shows,
    // listed among the app's windows while it is shown.
    WindowAccessibility::markToolTip(this);
    PopupAccessibility::expose(this);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    m_card = new FullPromptPreviewCard(this);
    m_card->setShowsCopyAction(false);
    m_card->setTextInteractive(false);
    m_card->move(0, 0);
    setFixedSize(FullPromptPreviewCard::cardSize);
    if (!X11CompositorProbe::isCompositing() && QGuiApplication::platformName() == QLatin1String("xcb")) {
        // Without a compositor the translucent corners would be black: cut them off.
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 26, 26);
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
}

// The popup is centred horizontally on the anchor. With an anchor spanning x 100..229 (centre
// 164), a 300-wide popup gets x = 14 before clamping. The std::max in both clamps keeps the bounds
// ordered when the popup is larger than the area, pinning it to the left or top edge.
QRect TilePreviewPopup::placement(const QSize& size, const QRect& anchor, const QRect& available) {
    int x = anchor.center().x() - size.width() / 2;
    const int above = anchor.top() - gap - size.height();
    const int below = anchor.bottom() + 1 + gap;
    int y = above;
    if (above < available.top()) {
        const int roomAbove = anchor.top() - available.top();
        const int roomBelow = available.bottom() - anchor.bottom();
        // It moves below when the popup fits there, or when there is more room below than above.
        // Otherwise it stays above and the clamp pushes it down to available.top(), overlapping
        // the tile.
        if (below + size.height() - 1 <= available.bottom() || roomBelow > roomAbove) {
            y = below;
        }
    }
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - size.width()));
    y = std::clamp(y, available.top(), std::max(available.top(), available.bottom() + 1 - size.height()));
    return QRect(QPoint(x, y), size);
}

void TilePreviewPopup::showFor(const PromptItem& prompt, bool isCopied, const QRect& tileGlobalRect,
                               const TileTypography& typography, std::optional<AppLanguage> language) {
    m_card->setTypography(typography);
    m_card->setLanguage(language);
    m_card->setPrompt(prompt);
    m_card->setCopied(isCopied);
    AccessibleText::setName(this, m_card->accessibleName());
    AccessibleText::setDescription(this, m_card->accessibleDescription());
    // The fallbacks run from the screen under the tile's centre to the primary screen. With
    // neither, a 1×1 area at the tile centre still yields a rect, which the clamps pin to that
    // point.
    QScreen* screen = QGuiApplication::screenAt(tileGlobalRect.center());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    const QRect available = screen ? screen->availableGeometry() : QRect(tileGlobalRect.center(), QSize(1, 1));
    const QRect target = placement(size(), tileGlobalRect, available);
    // Moving and showing only when needed leaves the window alone when showFor repeats for the
    // same place.
    if (pos() != target.topLeft()) {
        move(target.topLeft());
    }
    if (!isVisible()) {
        show();
    }
}

void TilePreviewPopup::dismiss() {
    hide();
}

std::optional<QString> TilePreviewPopup::shownPromptID() const {
    if (!isVisible()) {
        return std::nullopt;
    }
    return m_card->promptID();
}
