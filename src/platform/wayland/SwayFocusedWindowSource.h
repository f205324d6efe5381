#pragma once

#include "platform/wayland/FocusedWindowSource.h"

#include <QJsonObject>

#include <memory>

class SwayEventStream;

// The focused window on sway, from its IPC: the tree at start (and again whenever focus may have
// moved without a window event, as to an empty workspace), then window events for focus, title
// and close. A native window's app id, an Xwayland window's X11 class; its pid and title.
class SwayFocusedWindowSource final : public FocusedWindowSource {
    Q_OBJECT
public:
    // The stream may be shared (with the hot-key backend); it is opened here when needed.
    explicit SwayFocusedWindowSource(std::shared_ptr<SwayEventStream> stream, QObject* parent = nullptr);
    ~SwayFocusedWindowSource() override;

    void start() override;
    void stop() override;
    State state() const override { return m_state; }
    std::optional<FocusedWindow> focusedWindow() const override { return m_window; }

    // A view node of sway's tree as a window: none for a workspace, an output, or a container
    // that holds no client.
    static std::optional<FocusedWindow> windowOf(const QJsonObject& node);
    // The focused node of a tree: the one marked focused; an empty object when there is none.
    static QJsonObject focusedNode(const QJsonObject& tree);

private:
    void treeArrived(const QJsonObject& root);
    void windowEvent(const QJsonObject& event);
    void workspaceEvent(const QJsonObject& event);
    void setState(State state);
    void setFocused(qint64 id, const std::optional<FocusedWindow>& window);

    std::shared_ptr<SwayEventStream> m_stream;
    State m_state = State::connecting;
    bool m_running = false;
    // sway's id of the focused node, -1 for none.
    qint64 m_focusedId = -1;
    std::optional<FocusedWindow> m_window;
};
