#include "platform/wayland/SwayWindowPlacement.h"

#include "platform/wayland/SwayEventStream.h"
#include "platform/wayland/SwayIpc.h"
#include "platform/x11/X11Desktop.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWindow>

#include <cstdlib>

namespace {

struct Direction {
    char token;
    const char* command;
};
// In the order the rules run: the moves along x, then those along y.
constexpr Direction directions[] = {{'r', "right"}, {'l', "left"}, {'d', "down"}, {'u', "up"}};

// The role's tokens for one coordinate: the powers of two it is made of, each way.
void appendTokens(QByteArray& role, int coordinate, char positive, char negative) {
    const char token = coordinate < 0 ? negative : positive;
    const int magnitude = std::abs(coordinate);
    for (int bit = 0; bit < SwayWindowPlacement::placeBits; ++bit) {
        if ((magnitude & (1 << bit)) != 0) {
            role += token + QByteArray::number(1 << bit) + ':';
        }
    }
}

} // namespace

SwayWindowPlacement::SwayWindowPlacement(const QString& socketPath, std::shared_ptr<SwayEventStream> events,
                                         QObject* parent)
    : WindowPlacement(parent), m_ipc(new SwayIpc(socketPath, this)), m_events(std::move(events)) {
    // Setting the role before each showing then waits for no answer of the X server.
    X11Desktop::prepareWindowRole();
    giveRules();
    if (m_events) {
        connect(m_events.get(), &SwayEventStream::workspaceEvent, this, [this](const QJsonObject& event) {
            if (event.value(QStringLiteral("change")).toString() == QLatin1String("reload")) {
                giveRules();
            }
        });
        m_events->open();
    }
}

SwayWindowPlacement::~SwayWindowPlacement() = default;

QByteArray SwayWindowPlacement::placementRules() {
    const QByteArray anchored = '^' + rolePrefix;
    QByteArray rules = "for_window [window_role=\"" + anchored + "\"] move absolute position 0 0";
    for (const Direction& direction : directions) {
        for (int bit = 0; bit < placeBits; ++bit) {
            const QByteArray step = QByteArray::number(1 << bit);
            rules += "; for_window [window_role=\"" + anchored + "(.*:)?" + direction.token + step + ":\"] move " +
                     direction.command + ' ' + step + " px";
        }
    }
    return rules;
}

QByteArray SwayWindowPlacement::roleFor(const QPoint& topLeft) {
    QByteArray role = rolePrefix;
    appendTokens(role, topLeft.x(), 'r', 'l');
    appendTokens(role, topLeft.y(), 'd', 'u');
    return role;
}

QByteArray SwayWindowPlacement::frameCommand(quint64 windowId, const QRect& frame) {
    return QStringLiteral("[id=%1] resize set width %2 px height %3 px, move absolute position %4 %5")
        .arg(windowId)
        .arg(frame.width())
        .arg(frame.height())
        .arg(frame.x())
        .arg(frame.y())
        .toLatin1();
}

std::optional<QList<QRect>> SwayWindowPlacement::visibleWorkspaceAreas(const QByteArray& answer) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(answer, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    QList<QRect> areas;
    for (const QJsonValue& value : document.array()) {
        const QJsonObject workspace = value.toObject();
        const QJsonObject rect = workspace.value(QStringLiteral("rect")).toObject();
        const QRect area(rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt(),
                         rect.value(QStringLiteral("width")).toInt(), rect.value(QStringLiteral("height")).toInt());
        if (workspace.value(QStringLiteral("visible")).toBool() && !area.isEmpty()) {
            areas.append(area);
        }
    }
    return areas;
}

std::optional<QRect> SwayWindowPlacement::usableArea(const QRect& screenGeometry) const {
    for (const QRect& area : m_areas) {
        if (screenGeometry.contains(area.center())) {
            return area.intersected(screenGeometry);
        }
    }
    return std::nullopt;
}

void SwayWindowPlacement::giveRules() {
    m_ipc->runCommand(placementRules(), nullptr);
}

void SwayWindowPlacement::prepare(std::function<void()> ready) {
    m_waiting.push_back(std::move(ready));
    if (m_waiting.size() > 1) {
        return; // answered with the request under way
    }
    m_ipc->request(SwayIpc::getWorkspacesMessage, {},
                   [this](std::optional<QByteArray> answer) { workspacesAnswered(answer); });
}

void SwayWindowPlacement::workspacesAnswered(const std::optional<QByteArray>& answer) {
    // Without an answer the areas stay as sway last gave them.
    if (answer) {
        if (std::optional<QList<QRect>> areas = visibleWorkspaceAreas(*answer)) {
            m_areas = *areas;
        }
    }
    std::vector<std::function<void()>> waiting;
    waiting.swap(m_waiting);
    for (const std::function<void()>& ready : waiting) {
        if (ready) {
            ready();
        }
    }
}

void SwayWindowPlacement::placeBeforeShowing(QWindow* window, const QRect& frame) {
    X11Desktop::setWindowRole(window, roleFor(frame.topLeft()));
}

bool SwayWindowPlacement::placeShown(QWindow* window, const QRect& frame, Placed placed) {
    // The connection is open from the opening's preparation on; without it the window is left to
    // ask for itself rather than wait for a connection that may not come.
    if (window == nullptr || !m_ipc->isConnected()) {
        return false;
    }
    // sway refuses the command for a window it has not taken in yet, or after it went.
    m_ipc->runCommand(frameCommand(quint64(window->winId()), frame), std::move(placed));
    return true;
}
