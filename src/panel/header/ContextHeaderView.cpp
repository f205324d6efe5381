/*
 * Builds the header block of the island panel and redraws it from an Input value. The constructor
 * lays out every widget once and ends by calling setInput with the default Input. setInput stores
 * the values, derives the lines through ContextHeaderLines::make, shows or hides each optional
 * line, and then syncs the diagnostics popover. User actions never write to the stored Input: the
 * info button's toggle and the popover's closing go out through onShowDebugDetailsChange, and the
 * trust button goes through onTrustProjectConfig, so the owner answers with a new setInput. The
 * panel calls optionalLinesHeight to measure the optional lines before it is shown.
 */
#include "panel/header/ContextHeaderView.h"

#include "model/Localization.h"
#include "panel/header/ContextHeaderPresentation.h"
#include "panel/header/EnvironmentInfoPopoverView.h"
#include "panel/header/ProjectConfigTrustBanner.h"
#include "panel/header/SourceNoticeView.h"
#include "widgets/accessibility/AccessibleText.h"
#include "widgets/InterfaceEnvironment.h"
#include "widgets/IslandDesignTokens.h"
#include "widgets/IslandIcons.h"
#include "widgets/MiddleElidedLabel.h"
#include "widgets/PanelLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A rounded fill (and optional outline) behind a row of children.
class Backdrop final : public QWidget {
public:
    Backdrop(qreal radius, QColor fill, QColor outline, QWidget* parent)
        : QWidget(parent), m_radius(radius), m_fill(fill), m_outline(outline) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // A negative radius means a pill shape: half the height, so the ends are fully round at
        // any height. The count capsule passes -1, which at its fixed height of 40 gives 20.
        const qreal radius = m_radius < 0 ? height() / 2.0 : m_radius;
        // The half-pixel inset puts the 1-pixel outline on pixel centres inside the widget, so it
        // is not clipped at the edges.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        painter.fillPath(shape, m_fill);
        // An outline colour with alpha 0, such as Qt::transparent, skips the stroke entirely.
        if (m_outline.alpha() > 0) {
            painter.setPen(QPen(m_outline, 1));
            painter.drawPath(shape);
        }
    }

private:
    qreal m_radius;
    QColor m_fill;
    QColor m_outline;
};

// The round diagnostics button: an "i" in a circle, brighter while the popover is open.
class InfoButton final : public QToolButton {
public:
    explicit InfoButton(QWidget* parent) : QToolButton(parent) {
        setFixedSize(40, 40);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The checked state stands for the popover being open; setInput sets it from
        // showDebugDetails.
        const bool open = isChecked();
        const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(IslandDesignTokens::white(open ? 0.14 : 0.07));
        painter.setPen(QPen(IslandDesignTokens::Brand::border, 1));
        painter.drawEllipse(circle);
        const QColor ink = IslandDesignTokens::white(open ? 1.0 : 0.72);
        // A 16×16 square centred in the button; at the fixed 40×40 size its top-left corner is
        // (12, 12).
        const QRectF glyph(width() / 2.0 - 8, height() / 2.0 - 8, 16, 16);
        // When open, the glyph is a filled disc with the stem drawn over it in glyphInk. When
        // closed, it is an outlined ring with the stem in the same ink as the ring.
        if (open) {
            painter.setBrush(ink);
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(glyph);
            painter.setPen(QPen(IslandDesignTokens::Surface::glyphInk, 1.8, Qt::SolidLine, Qt::RoundCap));
        } else {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(ink, 1.4));
            painter.drawEllipse(glyph.adjusted(0.7, 0.7, -0.7, -0.7));
            painter.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap));
        }
        const qreal cx = glyph.center().x();
        // The stem runs from 7 below the glyph's top to 4 above its bottom. The point at 4.3 below
        // the top sits just above the stem and shows as a round dot because of the round-cap pen.
        painter.drawLine(QPointF(cx, glyph.top() + 7), QPointF(cx, glyph.bottom() - 4));
        painter.drawPoint(QPointF(cx, glyph.top() + 4.3));
        // The focus ring is drawn last so it lies over the fill and the border.
        if (hasFocus()) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(IslandDesignTokens::Brand::accent, 1.5));
            painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
    }
};

} // namespace

ContextHeaderView::ContextHeaderView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("contextHeader"));
    auto* layout = new QVBoxLayout(this);
    // There is no bottom margin, and optionalLinesHeight counts only the spacing above each line.
    layout->setContentsMargins(28, 24, 28, 0);
    layout->setSpacing(12);

    auto* firstRow = new QHBoxLayout;
    firstRow->setSpacing(12);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    m_product = PanelLabel::make(QStringLiteral("headerTitle"), 22, IslandDesignTokens::Brand::textPrimary, this);
    QFont productFont = m_product->font();
    productFont.setBold(true);
    m_product->setFont(productFont);
    m_summary = new MiddleElidedLabel(this);
    m_summary->setObjectName(QStringLiteral("headerDetail"));
    m_summary->setPrefersFullWidth(true);
    PanelLabel::style(m_summary, 13, IslandDesignTokens::white(0.82));
    // The Ignored horizontal policy lets the summary shrink below its text's width, so a long
    // summary does not widen the first row.
    m_summary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    names->addWidget(m_product);
    names->addWidget(m_summary);
    // Stretch 1 gives the names column all the spare width, which pushes the capsule and the
    // button to the right end.
    firstRow->addLayout(names, 1);

    m_countCapsule = new Backdrop(-1, IslandDesignTokens::white(0.075), Qt::transparent, this);
    m_countCapsule->setObjectName(QStringLiteral("promptCountCapsule"));
    m_countCapsule->setFixedHeight(40);
    auto* countLayout = new QHBoxLayout(m_countCapsule);
    countLayout->setContentsMargins(14, 0, 14, 0);
    countLayout->setSpacing(5);
    m_count = PanelLabel::make(QStringLiteral("promptCount"), 14, IslandDesignTokens::Brand::accent, m_countCapsule);
    QFont countFont = m_count->font();
    countFont.setBold(true);
    m_count->setFont(countFont);
    m_countSuffix =
        PanelLabel::make(QStringLiteral("promptCountSuffix"), 12, IslandDesignTokens::white(0.72), m_countCapsule);
    countLayout->addWidget(m_count);
    countLayout->addWidget(m_countSuffix);
    firstRow->addWidget(m_countCapsule);

    m_debugButton = new InfoButton(this);
    m_debugButton->setObjectName(QStringLiteral("debugToggle"));
    // Its new state, not a click: a screen reader's toggle action changes the state without one.
    connect(m_debugButton, &QToolButton::toggled, this, [this](bool checked) {
        // Comparing with the stored state stops setInput's own setChecked from echoing back to the
        // owner. m_input is assigned before setChecked runs, so in that case checked already
        // equals showDebugDetails and no callback is made.
        if (checked != m_input.showDebugDetails && onShowDebugDetailsChange) {
            onShowDebugDetailsChange(checked);
        }
    });
    firstRow->addWidget(m_debugButton);
    layout->addLayout(firstRow);

    m_unboundBanner = new Backdrop(14, IslandDesignTokens::white(0.065), IslandDesignTokens::white(0.07), this);
    m_unboundBanner->setObjectName(QStringLiteral("unboundBanner"));
    m_unboundBanner->setFixedHeight(44);
    auto* bannerLayout = new QHBoxLayout(m_unboundBanner);
    bannerLayout->setContentsMargins(15, 0, 15, 0);
    bannerLayout->setSpacing(10);
    // An 8×8 square with a radius of 4 is drawn as a circle.
    auto* dot = new Backdrop(4, IslandDesignTokens::Brand::accent, Qt::transparent, m_unboundBanner);
    dot->setFixedSize(8, 8);
    bannerLayout->addWidget(dot);
    m_unboundText =
        PanelLabel::make(QStringLiteral("unboundText"), 13, IslandDesignTokens::white(0.82), m_unboundBanner);
    bannerLayout->addWidget(m_unboundText, 1);
    layout->addWidget(m_unboundBanner);

    m_error = PanelLabel::make(QStringLiteral("headerError"), 11,
                               IslandDesignTokens::withOpacity(IslandDesignTokens::systemRed, 0.92), this);
    m_error->setWordWrap(true);
    // A caption: it follows the interface text size.
    InterfaceEnvironment::setScaledFont(m_error, m_error->font());
    layout->addWidget(m_error);

    // The banner is created with no path and no callback; setOnTrust installs the handler, and
    // setInput supplies the path.
    m_trustBanner = new ProjectConfigTrustBanner(QString(), {}, this);
    m_trustBanner->setOnTrust([this] {
        // The banner trusts exactly the file it names, even if a newer match arrived meanwhile.
        const QString path = m_input.matchDetails.projectConfigPath.value_or(QString());
        // Nothing is sent while no config path is known.
        if (onTrustProjectConfig && !path.isEmpty()) {
            onTrustProjectConfig(path);
        }
    });
    m_trustBanner->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(m_trustBanner);
    m_notice = new SourceNoticeView(QString(), this);
    layout->addWidget(m_notice);
    // Brings the texts and visibility in line with a default Input before the owner's first call.
    // syncPopover returns early here because showDebugDetails is false.
    setInput(m_input);
}

ContextHeaderView::~ContextHeaderView() {
    // The popover's parent is the window, not this header, so it would outlive the header unless
    // it is deleted here. The QPointer is null if the popover is already gone.
    if (m_popover != nullptr) {
        // Clearing onClosed before the delete stops the popover from calling back into a header
        // that is being destroyed.
        m_popover->onClosed = nullptr;
        delete m_popover;
    }
}

void ContextHeaderView::setInput(const Input& input) {
    // The input is stored first so the toggled handler sees the new showDebugDetails when
    // setChecked fires below.
    m_input = input;
    // The language is read again on every call, so a setInput after a language change shows the
    // new texts.
    const AppLanguage language = L10n::currentLanguage();
    const ContextHeaderLines lines =
        ContextHeaderLines::make(input.context, input.workspace, input.errorMessage, input.matchDetails, language);
    m_product->setText(L10n::string(L10N("product.name"), language));
    AccessibleText::setName(m_summary, lines.statusSummary);
    m_summary->setFullText(lines.statusSummary);
    m_count->setText(QString::number(input.promptCount));
    m_countSuffix->setText(
        L10n::string(input.promptCount == 1 ? L10N("prompt.count.suffix.one") : L10N("prompt.count.suffix"), language));
    // The capsule is read as one name: the count, a space, then the suffix.
    AccessibleText::setName(m_countCapsule, m_count->text() + QLatin1Char(' ') + m_countSuffix->text());

    m_debugButton->setChecked(input.showDebugDetails);
    m_debugButton->setToolTip(L10n::string(L10N("help.debug.toggle"), language));
    AccessibleText::setName(m_debugButton,
                            L10n::string(input.showDebugDetails ? L10N("debug.hide") : L10N("debug.show"), language));
    m_debugButton->update();

    m_unboundBanner->setVisible(lines.unboundBanner.has_value());
    // value_or leaves a hidden line with empty text rather than the previous text.
    m_unboundText->setText(lines.unboundBanner.value_or(QString()));
    AccessibleText::setName(m_unboundBanner, m_unboundText->text());
    m_error->setVisible(lines.errorLine.has_value());
    m_error->setText(lines.errorLine.value_or(QString()));

    // At most one of the trust banner and the notice shows, since both test the single projectLine
    // value.
    m_trustBanner->setVisible(lines.projectLine == ContextHeaderLines::ProjectLine::trustBanner);
    m_trustBanner->setConfigPath(lines.projectConfigPath);
    m_trustBanner->retranslate();
    m_notice->setVisible(lines.projectLine == ContextHeaderLines::ProjectLine::trustedNotice);
    m_notice->setText(L10n::string(L10N("project.config.trusted.notice"), language));
    // Called last, so the popover is built from the fully stored input.
    syncPopover();
}

// For example, at a width of 600 with margins of 28 on each side, inner is 544. A visible error
// line wanting 30 pixels then adds 30 plus the spacing of 12, which is 42.
int ContextHeaderView::optionalLinesHeight(int width) const {
    const QMargins margins = layout()->contentsMargins();
    const int inner = width - margins.left() - margins.right();
    int height = 0;
    // isHidden, not isVisible: the panel measures its content before its window is shown.
    for (const QWidget* line : {m_unboundBanner, static_cast<QWidget*>(m_error), static_cast<QWidget*>(m_trustBanner),
                                static_cast<QWidget*>(m_notice)}) {
        if (!line->isHidden()) {
            // Word-wrapped labels report a height for width and are measured at the inner width;
            // other lines give their size hint.
            const int wanted = line->hasHeightForWidth() ? line->heightForWidth(inner) : line->sizeHint().height();
            // The height is clamped to the line's minimum and maximum as a layout would do, so the
            // fixed-height unbound banner always counts 44.
            height += layout()->spacing() + qBound(line->minimumHeight(), wanted, line->maximumHeight());
        }
    }
    return height;
}

void ContextHeaderView::syncPopover() {
    // In the closed state an open popover is hidden but kept for reuse.
    if (!m_input.showDebugDetails) {
        if (m_popover != nullptr && m_popover->isVisible()) {
            // Hiding runs onClosed, but showDebugDetails is already false, so no callback goes
            // out.
            m_popover->hide();
        }
        return;
    }
    // The popover is created on the first open and reused after that.
    if (m_popover == nullptr) {
        // A child of the panel's window, so focus rules and the window manager treat it as ours.
        m_popover = new EnvironmentInfoPopoverView(window());
        // hideEvent runs this on every hide. It reports false only while the stored state still
        // says open, which is the case when the popover closed by itself, such as after a click
        // outside it.
        m_popover->onClosed = [this] {
            // A click outside closed it: the owner's state follows.
            if (m_input.showDebugDetails && onShowDebugDetailsChange) {
                onShowDebugDetailsChange(false);
            }
        };
    }
    // The text size is set before the input. setTextSize rebuilds with the old input only if the
    // size changed, and setInput then rebuilds with the new values.
    m_popover->setTextSize(InterfaceEnvironment::textSize(this));
    m_popover->setInput({m_input.context, m_input.workspace, m_input.matchDetails, m_input.needsAutomationPermission,
                         m_input.detectionErrorMessage, m_input.statusMessage, m_input.missingPiece});
    // The popover opens only while the header is visible; if not, a later setInput with
    // showDebugDetails still true opens it.
    if (!m_popover->isVisible() && isVisible()) {
        m_popover->popUp(m_debugButton);
    }
}
