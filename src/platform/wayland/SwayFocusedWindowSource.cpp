#include "platform/wayland/SwayFocusedWindowSource.h"

#include "platform/wayland/SwayEventStream.h"

#include <QJsonArray>

namespace {

QString stringOf(const QJsonValue& value) {
    return value.isString() ? value.toString() : QString();
}

// Depth-first through tiled and floating children; sway marks exactly one node focused.
QJsonObject findFocused(const QJsonObject& node, int depth) {
    if (node.value(QStringLiteral("focused")).toBool()) {
        return node;
    }
    // A tree deeper than this is none sway builds.
    if (depth > 64) {
        return {};
    }
    for (const QString& key : {QStringLiteral("nodes"), QStringLiteral("floating_nodes")}) {
        for (const QJsonValue& child : node.value(key).toArray()) {
            const QJsonObject found = findFocused(child.toObject(), depth + 1);
            if (!found.isEmpty()) {
                return found;
            }
        }
    }
    return {};
}

qint64 idOf(const QJsonObject& node) {
    const QJsonValue id = node.value(QStringLiteral("id"));
    return id.isDouble() ? qint64(id.toDouble()) : -1;
}

} // namespace

SwayFocusedWindowSource::SwayFocusedWindowSource(std::shared_ptr<SwayEventStream> stream, QObject* parent)
    : FocusedWindowSource(parent), m_stream(std::move(stream)) {}

SwayFocusedWindowSource::~SwayFocusedWindowSource() = default;

std::optional<FocusedWindow> SwayFocusedWindowSource::windowOf(const QJsonObject& node) {
    const QString type = stringOf(node.value(QStringLiteral("type")));
    if (type != QLatin1String("con") && type != QLatin1String("floating_con")) {
        return std::nullopt;
    }
    const QJsonObject properties = node.value(QStringLiteral("window_properties")).toObject();
    const QJsonValue pidValue = node.value(QStringLiteral("pid"));
    FocusedWindow window;
    window.appId = stringOf(node.value(QStringLiteral("app_id")));
    if (window.appId.isEmpty()) {
        // An Xwayland window: its X11 class stands in for the app id, as its instance does without one.
        window.appId = stringOf(properties.value(QStringLiteral("class")));
    }
    if (window.appId.isEmpty()) {
        window.appId = stringOf(properties.value(QStringLiteral("instance")));
    }
    window.title = stringOf(node.value(QStringLiteral("name")));
    if (pidValue.isDouble() && pidValue.toDouble() > 0) {
        window.pid = qint64(pidValue.toDouble());
    }
    // A split container holds windows but is none itself.
    if (window.appId.isEmpty() && !window.pid && !node.contains(QStringLiteral("shell"))) {
        return std::nullopt;
    }
    return window;
}

QJsonObject SwayFocusedWindowSource::focusedNode(const QJsonObject& tree) {
    return findFocused(tree, 0);
}

void SwayFocusedWindowSource::start() {
    if (m_running) {
        return;
    }
    m_running = true;
    if (!m_stream || !m_stream->open()) {
        setState(State::unavailable);
        return;
    }
    connect(m_stream.get(), &SwayEventStream::subscribed, this, [this](bool success) {
        if (!success) {
            setState(State::unavailable);
        }
    });
    connect(m_stream.get(), &SwayEventStream::treeArrived, this, &SwayFocusedWindowSource::treeArrived);
    connect(m_stream.get(), &SwayEventStream::windowEvent, this, &SwayFocusedWindowSource::windowEvent);
    connect(m_stream.get(), &SwayEventStream::workspaceEvent, this, &SwayFocusedWindowSource::workspaceEvent);
    connect(m_stream.get(), &SwayEventStream::closed, this, [this] { setState(State::unavailable); });
    m_stream->requestTree();
}

void SwayFocusedWindowSource::stop() {
    m_running = false;
    if (m_stream) {
        m_stream->disconnect(this);
    }
}

void SwayFocusedWindowSource::setState(State state) {
    if (m_state != state) {
        m_state = state;
        emit stateChanged();
    }
}

void SwayFocusedWindowSource::setFocused(qint64 id, const std::optional<FocusedWindow>& window) {
    m_focusedId = window ? id : -1;
    if (m_window != window) {
        m_window = window;
        emit focusedWindowChanged();
    }
}

void SwayFocusedWindowSource::treeArrived(const QJsonObject& root) {
    const QJsonObject focused = focusedNode(root);
    setFocused(idOf(focused), windowOf(focused));
    setState(State::following);
}

void SwayFocusedWindowSource::windowEvent(const QJsonObject& event) {
    const QString change = stringOf(event.value(QStringLiteral("change")));
    const QJsonObject container = event.value(QStringLiteral("container")).toObject();
    const qint64 id = idOf(container);
    if (change == QLatin1String("focus")) {
        setFocused(id, windowOf(container));
    } else if (id == m_focusedId && id >= 0) {
        if (change == QLatin1String("close")) {
            // Where the focus goes next may be nowhere (the workspace's last window): ask. Until
            // the answer, or a focus event before it, the window stands: no passing "none".
            m_stream->requestTree();
        } else {
            // A new title (a shell's `cd`), or anything else about the window in front.
            setFocused(id, windowOf(container));
        }
    }
}

void SwayFocusedWindowSource::workspaceEvent(const QJsonObject& event) {
    const QString change = stringOf(event.value(QStringLiteral("change")));
    // A switch to an empty workspace, or a reload, moves the focus without a window event.
    if (change == QLatin1String("focus") || change == QLatin1String("reload")) {
        m_stream->requestTree();
    }
}
