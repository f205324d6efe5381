#pragma once

#include "app/IslandPanelHosting.h"

#include <QWidget>

#include <functional>
#include <memory>

class WindowPlacement;

// The island panel's window: frameless, above everything, on every desktop, left out of
// taskbars, never a popup (a popup would close when a sheet or file dialog opens). It takes the
// keyboard focus when shown. Its content is built by the factory when the panel first opens (the
// panel's own widgets when the opening measures them, before the first frame), so that a panel
// never opened holds no widgets, fonts or text layouts while the app waits in the tray; it is
// rebuilt on request. The session's placement says what kind of window it is and puts it in its
// place where the window manager would not.
class IslandPanelWindow final : public QWidget, public IslandPanelHosting {
    Q_OBJECT
public:
    using ContentFactory = std::function<QWidget*(QWidget* parent)>;

    // Without a placement, the window manager places the window where it asks.
    explicit IslandPanelWindow(ContentFactory factory, std::shared_ptr<WindowPlacement> placement = nullptr);
    ~IslandPanelWindow() override;

    bool isVisible() const override;
    QRect frame() const override;
    void setFrame(const QRect& frame) override;
    void orderFront() override;
    void orderOut() override;
    void setIgnoresInput(bool ignores) override;
    bool hasOpenPopup() const override;
    void rebuildContent() override;
    int headerLinesHeight(int width) override;
    int listRowHeight() override;

    // The content, built now if it has not been yet.
    QWidget* content();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void makeContent();
    void prepareWindowImage();
    void placeAt(const QPoint& topLeft);
    // Asks the session's placement to give the shown window the frame; false when it was not asked.
    bool askPlacement(const QRect& frame);
    // Asks the X server (and so the window manager) for the frame.
    void applyFrame(const QRect& frame);
    void applyIgnoresInput(bool ignores);

    ContentFactory m_makeContent;
    std::shared_ptr<WindowPlacement> m_placement;
    QWidget* m_content = nullptr;
    bool m_compositing = false;
    // What the panel asked for; a hidden window's flag follows when it shows.
    bool m_ignoresInput = false;
    // Where the controller put the panel, and whether the window manager was asked once more for
    // that place since the panel was last shown.
    QRect m_requestedFrame;
    bool m_replaced = false;
};
