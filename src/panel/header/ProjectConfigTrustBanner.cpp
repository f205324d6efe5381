/*
 * Shows a rounded, orange-tinted notice saying a project configuration file was found, with the
 * file's name and a Trust button. The constructor builds the title, the help text, and a row
 * holding the file name and the button, then fills them through setConfigPath and retranslate.
 * Both of these can be called again later, and the header does so on every setInput. A click runs
 * the stored onTrust callback if one is set; the banner itself keeps no path beyond the label's
 * text.
 */
#include "panel/header/ProjectConfigTrustBanner.h"

#include "model/FilePaths.h"
#include "model/Localization.h"
#include "widgets/accessibility/AccessibleText.h"
#include "widgets/BrandButton.h"
#include "widgets/InterfaceEnvironment.h"
#include "widgets/IslandDesignTokens.h"
#include "widgets/PanelLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The platform orange of warnings; the design tokens have no such colour.
const QColor orange = IslandDesignTokens::systemOrange;
// This size is shared by the captions and the trust button.
constexpr int captionPixels = 11;

QLabel* captionLabel(const QString& objectName, const QColor& colour, QWidget* parent) {
    QLabel* label = PanelLabel::make(objectName, captionPixels, colour, parent);
    // Captions follow the interface text size.
    InterfaceEnvironment::setScaledFont(label, label->font());
    return label;
}

} // namespace

ProjectConfigTrustBanner::ProjectConfigTrustBanner(const QString& configPath, std::function<void()> onTrust,
                                                   QWidget* parent)
    : QFrame(parent), m_onTrust(std::move(onTrust)) {
    setObjectName(QStringLiteral("projectConfigTrustBanner"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    m_title = captionLabel(QStringLiteral("projectConfigFound"), IslandDesignTokens::white(), this);
    QFont bold = m_title->font();
    bold.setWeight(QFont::DemiBold);
    // The bold font is passed through setScaledFont again, so the title keeps following the
    // interface text size.
    InterfaceEnvironment::setScaledFont(m_title, bold);
    m_help = captionLabel(QStringLiteral("projectConfigHelp"), IslandDesignTokens::white(0.82), this);
    m_help->setWordWrap(true);
    layout->addWidget(m_title);
    layout->addWidget(m_help);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_fileName = captionLabel(QStringLiteral("projectConfigFileName"), IslandDesignTokens::white(0.72), this);
    QFont mono = m_fileName->font();
    // A family name plus a Monospace style hint lets Qt fall back to any fixed-pitch font when
    // none has that name.
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    InterfaceEnvironment::setScaledFont(m_fileName, mono);
    // Stretch 1 gives the file name the spare width, which keeps the button at the row's right
    // end.
    row->addWidget(m_fileName, 1);
    auto* trust = new BrandButton(ButtonLook::Kind::primary, QString(), this);
    trust->setObjectName(QStringLiteral("projectConfigTrustButton"));
    QFont buttonFont = trust->font();
    // Unlike the captions, the button's font is set directly and never passed to setScaledFont.
    buttonFont.setPixelSize(captionPixels);
    buttonFont.setWeight(QFont::DemiBold);
    trust->setFont(buttonFont);
    trust->setFixedHeight(26);
    trust->setCursor(Qt::PointingHandCursor);
    connect(trust, &QAbstractButton::clicked, this, [this] {
        // With no callback set, for example when constructed with an empty function, a click does
        // nothing.
        if (m_onTrust) {
            m_onTrust();
        }
    });
    m_trust = trust;
    row->addWidget(trust);
    layout->addLayout(row);
    setConfigPath(configPath);
    retranslate();
}

void ProjectConfigTrustBanner::setConfigPath(const QString& configPath) {
    // The label shows only the path's last component; the caller keeps the full path, and that is
    // what the trust callback uses.
    m_fileName->setText(FilePaths::lastComponent(configPath));
}

void ProjectConfigTrustBanner::retranslate() {
    m_title->setText(L10n::string(L10N("project.config.found"), std::nullopt));
    m_help->setText(L10n::string(L10N("project.config.trust.help"), std::nullopt));
    const QString trust = L10n::string(L10N("action.trust"), std::nullopt);
    m_trust->setText(trust);
    AccessibleText::setName(m_trust, trust);
    // The banner's accessible name is its title, so a screen reader announces what was found.
    AccessibleText::setName(this, m_title->text());
}

void ProjectConfigTrustBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // 18-pixel corners with the half-pixel inset for the 1-pixel outline; the fill and the stroke
    // are the warning orange at 18% and 32% opacity.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    painter.fillPath(shape, IslandDesignTokens::withOpacity(orange, 0.18));
    painter.setPen(QPen(IslandDesignTokens::withOpacity(orange, 0.32), 1));
    painter.drawPath(shape);
}
