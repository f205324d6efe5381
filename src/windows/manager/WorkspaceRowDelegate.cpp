#include "windows/manager/WorkspaceRowDelegate.h"

#include "widgets/CheckIndicator.h"
#include "widgets/ElidedTextBlock.h"
#include "widgets/InterfaceEnvironment.h"
#include "windows/manager/WorkspaceManagerListModel.h"
#include "windows/manager/WorkspaceManagerStyle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int tickColumn = 24;
constexpr int gap = 8;      // between the tick box and the block, and between rows
constexpr int padding = 10; // inside the block
constexpr int lineSpacing = 5;
// A read-only reason wraps; only a reason far longer than any of ours is cut.
constexpr int reasonMaxLines = 6;

struct Fonts {
    QFont headline;
    QFont caption;
    QFont path;
    QFont reason;
};

// The row's fonts at the interface text size of the list they are drawn in.
Fonts fontsFor(const QStyleOptionViewItem& option) {
    using namespace WorkspaceManagerStyle;
    const PromptPanelTextSize size = InterfaceEnvironment::textSize(option.widget);
    const auto scaled = [size](const QFont& font) { return InterfaceEnvironment::scaledFont(font, size); };
    const QFont& base = option.font;
    return {scaled(font(base, headlinePixels, QFont::DemiBold)), scaled(font(base, captionPixels)),
            scaled(monospaced(base, caption2Pixels)), scaled(font(base, caption2Pixels))};
}

// The width of a row's text inside a list of the given viewport width.
int contentWidth(int rowWidth) {
    return rowWidth - tickColumn - gap - 2 * padding;
}

} // namespace

WorkspaceRowDelegate::WorkspaceRowDelegate(WorkspaceManagerListModel& rows, QObject* parent)
    : QStyledItemDelegate(parent), m_rows(rows) {}

QRect WorkspaceRowDelegate::tickRect(const QRect& rowRect) {
    return QRect(rowRect.left() + 2, rowRect.top() + padding, tickColumn - 4, tickColumn - 4);
}

QRect WorkspaceRowDelegate::blockRect(const QRect& rowRect) {
    return QRect(rowRect.left() + tickColumn + gap, rowRect.top(), rowRect.width() - tickColumn - gap,
                 rowRect.height() - gap);
}

QSize WorkspaceRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The list asks for every row's size at each relayout: the two heights are measured once per
    // font.
    if (option.font != m_measuredFont || m_plainHeight == 0) {
        const Fonts fonts = fontsFor(option);
        m_measuredFont = option.font;
        m_plainHeight = padding + QFontMetrics(fonts.headline).height() + lineSpacing +
                        QFontMetrics(fonts.caption).height() + lineSpacing + QFontMetrics(fonts.path).height() +
                        padding + gap;
        m_readOnlyHeight = m_plainHeight + lineSpacing + QFontMetrics(fonts.reason).height();
    }
    const WorkspaceManagerModel::Row* row = m_rows.rowAt(index);
    if (row == nullptr || row->readOnlyReason.isEmpty()) {
        return QSize(200, m_plainHeight);
    }
    // The rows fill the list's width; the reason's lines are counted at that width.
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const int rowWidth = view != nullptr ? view->viewport()->width() : option.rect.width();
    ElidedTextBlock reason;
    reason.setText(row->readOnlyReason, fontsFor(option).reason, contentWidth(rowWidth), reasonMaxLines);
    const int lines = qMax(1, int(reason.lines().size()));
    return QSize(200, m_readOnlyHeight + (lines - 1) * QFontMetrics(fontsFor(option).reason).height());
}

void WorkspaceRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const WorkspaceManagerModel::Row* row = m_rows.rowAt(index);
    if (row == nullptr) {
        return;
    }
    using namespace WorkspaceManagerStyle;
    const Fonts fonts = fontsFor(option);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    // The tick box: drawn for every row, enabled for user workspaces only.
    CheckIndicator::paintBox(
        *painter, QRectF(tickRect(option.rect)),
        {row->isTicked ? CheckIndicator::Mark::tick : CheckIndicator::Mark::none, row->isTickable, false},
        IslandDesignTokens::Brand::accent);

    const QRect block = blockRect(option.rect);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(block), 8, 8);
    painter->fillPath(shape, row->isSelected ? selectedRow : plainRow);
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(IslandDesignTokens::Brand::accent, 1));
        painter->drawPath(shape);
    }

    const QRect content = block.adjusted(padding, padding, -padding, -padding);
    const QColor primary = option.palette.color(QPalette::Text);
    const QColor secondary = IslandDesignTokens::secondaryText;
    int y = content.top();

    // Name, then the prompt count at the right.
    const QFontMetrics countMetrics(fonts.caption);
    const int countWidth = countMetrics.horizontalAdvance(row->promptCountText);
    const QFontMetrics headlineMetrics(fonts.headline);
    painter->setFont(fonts.caption);
    painter->setPen(secondary);
    painter->drawText(QRect(content.right() - countWidth, y, countWidth, headlineMetrics.height()),
                      Qt::AlignRight | Qt::AlignVCenter, row->promptCountText);
    painter->setFont(fonts.headline);
    painter->setPen(primary);
    const int nameWidth = content.width() - countWidth - gap;
    painter->drawText(QRect(content.left(), y, nameWidth, headlineMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      ElidedText::right(headlineMetrics, row->name, nameWidth));
    y += headlineMetrics.height() + lineSpacing;

    painter->setFont(fonts.caption);
    painter->setPen(secondary);
    painter->drawText(QRect(content.left(), y, content.width(), countMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      ElidedText::right(countMetrics, row->detailLine, content.width()));
    y += countMetrics.height() + lineSpacing;

    const QFontMetrics pathMetrics(fonts.path);
    painter->setFont(fonts.path);
    painter->drawText(QRect(content.left(), y, content.width(), pathMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      pathMetrics.elidedText(row->pathText, Qt::ElideMiddle, content.width()));
    y += pathMetrics.height() + lineSpacing;

    if (!row->readOnlyReason.isEmpty()) {
        ElidedTextBlock reason;
        reason.setText(row->readOnlyReason, fonts.reason, content.width(), reasonMaxLines);
        reason.paint(*painter, QPointF(content.left(), y), IslandDesignTokens::systemOrange);
    }
    painter->restore();
}

bool WorkspaceRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    const WorkspaceManagerModel::Row* row = m_rows.rowAt(index);
    if (row == nullptr) {
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    }
    if (event->type() != QEvent::MouseButtonRelease) {
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) {
        return false;
    }
    const QPoint position = mouse->position().toPoint();
    if (tickRect(option.rect).adjusted(-2, -2, 2, 2).contains(position)) {
        if (row->isTickable) {
            model->setData(index, row->isTicked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        }
        return true;
    }
    if (blockRect(option.rect).contains(position)) {
        emit selectRequested(row->id);
        return true;
    }
    return false;
}
