#include "widgets/ConfigIssueBanner.h"

#include "model/FilePaths.h"
#include "services/FileRevealer.h"
#include "services/RequestBus.h"
#include "store/PromptStore.h"
#include "widgets/InterfaceEnvironment.h"
#include "widgets/IslandDesignTokens.h"

#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int subheadlinePixels = 12;
constexpr int captionPixels = 11;

// The warning triangle, painted so that no icon theme is needed.
QPixmap warningIcon(int size, qreal ratio) {
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    triangle.moveTo(size / 2.0, 1);
    triangle.lineTo(size - 1, size - 2);
    triangle.lineTo(1, size - 2);
    triangle.closeSubpath();
    painter.fillPath(triangle, IslandDesignTokens::systemOrange);
    painter.setPen(QPen(IslandDesignTokens::Surface::glyphInk, 1.8, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(size / 2.0, size * 0.38), QPointF(size / 2.0, size * 0.62));
    painter.drawPoint(QPointF(size / 2.0, size * 0.76));
    return pixmap;
}

QString objectNameFor(PromptConfigRecoveryAction action) {
    switch (action) {
    case PromptConfigRecoveryAction::reload:
        return QStringLiteral("configIssueReloadButton");
    case PromptConfigRecoveryAction::showInFinder:
        return QStringLiteral("configIssueShowInFolderButton");
    case PromptConfigRecoveryAction::openWorkspaceManager:
        return QStringLiteral("configIssueOpenManagerButton");
    }
    return {};
}

} // namespace

QList<PromptConfigRecoveryAction> ConfigIssueBanner::offeredActions(const QSet<PromptConfigRecoveryAction>& actions,
                                                                    bool showsOpenWorkspaceManager) {
    QList<PromptConfigRecoveryAction> offered;
    for (const PromptConfigRecoveryAction action :
         {PromptConfigRecoveryAction::reload, PromptConfigRecoveryAction::showInFinder,
          PromptConfigRecoveryAction::openWorkspaceManager}) {
        if (!actions.contains(action)) {
            continue;
        }
        if (action == PromptConfigRecoveryAction::openWorkspaceManager && !showsOpenWorkspaceManager) {
            continue;
        }
        offered.append(action);
    }
    return offered;
}

QString ConfigIssueBanner::actionTitleKey(PromptConfigRecoveryAction action) {
    switch (action) {
    case PromptConfigRecoveryAction::reload:
        return L10N("action.reload.config");
    case PromptConfigRecoveryAction::showInFinder:
        return L10N("action.show.in.finder");
    case PromptConfigRecoveryAction::openWorkspaceManager:
        return L10N("action.open.workspace.manager");
    }
    return {};
}

ConfigIssueBanner::ConfigIssueBanner(const PromptConfigIssue& issue, PromptStore& store, FileRevealer& revealer,
                                     RequestBus* requests, bool showsOpenWorkspaceManager, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("configIssueBanner"));
    setAccessibleName(issue.displayName);
    setAccessibleDescription(issue.message);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setHorizontalSpacing(10);
    layout->setVerticalSpacing(8);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("configIssueIcon"));
    icon->setPixmap(warningIcon(16, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignTop);
    layout->addWidget(icon, 0, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* name = new QLabel(issue.displayName, this);
    name->setObjectName(QStringLiteral("configIssueName"));
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    QFont nameFont = font();
    nameFont.setPixelSize(subheadlinePixels);
    nameFont.setWeight(QFont::DemiBold);
    // The subheadline and captions follow the interface text size.
    InterfaceEnvironment::setScaledFont(name, nameFont);
    auto* message = new QLabel(issue.message, this);
    message->setObjectName(QStringLiteral("configIssueMessage"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    QFont messageFont = font();
    messageFont.setPixelSize(captionPixels);
    InterfaceEnvironment::setScaledFont(message, messageFont);
    QPalette secondary = message->palette();
    secondary.setColor(QPalette::WindowText, IslandDesignTokens::secondaryText);
    message->setPalette(secondary);
    texts->addWidget(name);
    texts->addWidget(message);
    // Shown when the file's folder could not be shown: names the folder, so the user can open it
    // another way (and copy its path from here).
    m_revealFailure = new QLabel(this);
    m_revealFailure->setObjectName(QStringLiteral("configIssueRevealFailure"));
    m_revealFailure->setTextFormat(Qt::PlainText);
    m_revealFailure->setWordWrap(true);
    m_revealFailure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Selectable for copying the folder's path, never a Tab stop.
    m_revealFailure->setFocusPolicy(Qt::NoFocus);
    InterfaceEnvironment::setScaledFont(m_revealFailure, messageFont);
    m_revealFailure->hide();
    texts->addWidget(m_revealFailure);
    layout->addLayout(texts, 0, 1);
    layout->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    for (const PromptConfigRecoveryAction action : offeredActions(issue.recoveryActions, showsOpenWorkspaceManager)) {
        const QString title = L10n::string(actionTitleKey(action), std::nullopt);
        auto* button = new QPushButton(title, this);
        button->setObjectName(objectNameFor(action));
        button->setAccessibleName(title);
        button->setFlat(true);
        InterfaceEnvironment::setScaledFont(button, messageFont);
        button->setCursor(Qt::PointingHandCursor);
        switch (action) {
        case PromptConfigRecoveryAction::reload:
            connect(button, &QPushButton::clicked, &store, [&store] { store.reload(); });
            break;
        case PromptConfigRecoveryAction::showInFinder:
            connect(button, &QPushButton::clicked, this,
                    [this, &revealer, path = issue.fileURL, home = store.homeDirectory()] {
                        QPointer<ConfigIssueBanner> self(this);
                        m_revealFailure->hide();
                        revealer.reveal(path, [self, path, home] {
                            if (self) {
                                self->showRevealFailure(
                                    FilePaths::abbreviatingHome(QFileInfo(path).absolutePath(), home));
                            }
                        });
                    });
            break;
        case PromptConfigRecoveryAction::openWorkspaceManager:
            if (requests != nullptr) {
                connect(button, &QPushButton::clicked, requests,
                        [requests] { emit requests->requestOpenWorkspaceManager(std::nullopt); });
            }
            break;
        }
        connect(button, &QPushButton::clicked, this, [this, action] { emit actionTaken(action); });
        buttons->addWidget(button, 0, Qt::AlignLeft);
    }
    m_layout = layout;
    m_buttons = buttons;
    placeButtons();
}

void ConfigIssueBanner::showRevealFailure(const QString& folder) {
    m_revealFailure->setText(L10n::string(L10N("config.issue.reveal.failed"), std::nullopt, folder));
    m_revealFailure->show();
}

void ConfigIssueBanner::placeButtons() {
    // Beside the texts where there is room (the manager window); under them in the narrow
    // island, so that neither the message nor the button titles are cut; one under the other
    // when even that row is too narrow for them (the larger text sizes).
    const QBoxLayout::Direction previous = m_buttons->direction();
    m_buttons->setDirection(QBoxLayout::LeftToRight);
    const int buttonsWidth = m_buttons->sizeHint().width();
    const bool below = width() > 0 && width() < buttonsWidth + 260;
    // The row under the texts starts after the icon's column (10 + 16 + 10) and keeps the margin.
    const bool stacked = below && width() - 46 < buttonsWidth;
    m_buttons->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    if (m_buttonsBelow == below && m_buttonsStacked == stacked && m_buttons->parent() != nullptr) {
        if (m_buttons->direction() != previous) {
            m_buttons->invalidate();
        }
        return;
    }
    m_buttonsBelow = below;
    m_buttonsStacked = stacked;
    m_layout->removeItem(m_buttons);
    if (below) {
        m_layout->addLayout(m_buttons, 1, 1, Qt::AlignLeft);
    } else {
        m_layout->addLayout(m_buttons, 0, 2, Qt::AlignVCenter);
    }
}

void ConfigIssueBanner::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    placeButtons();
}

void ConfigIssueBanner::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The buttons' titles change width with the text size: after they have taken it.
        QMetaObject::invokeMethod(this, &ConfigIssueBanner::placeButtons, Qt::QueuedConnection);
    }
}

void ConfigIssueBanner::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(shape, IslandDesignTokens::withOpacity(IslandDesignTokens::systemOrange, 0.1));
    painter.setPen(QPen(IslandDesignTokens::withOpacity(IslandDesignTokens::systemOrange, 0.35), 1));
    painter.drawPath(shape);
}
