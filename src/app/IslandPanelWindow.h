#pragma once

#include "app/IslandPanelHosting.h"

#include <QDeadlineTimer>
#include <QWidget>

#include <functional>

class QTimer;
class SwayIpc;

// The island panel's window: frameless, above everything, on every desktop, left out of
// taskbars, never a popup (a popup would close when a sheet or file dialog opens). It takes the
// keyboard focus when shown. Its content is built by the factory when the panel first opens (the
// panel's own widgets right after its first frame), so that a panel never opened holds no widgets,
// fonts or text layouts while the app waits in the tray; it is rebuilt on request.
class IslandPanelWindow final : public QWidget, public IslandPanelHosting {
    Q_OBJECT
public:
    using ContentFactory = std::function<QWidget*(QWidget* parent)>;

    explicit IslandPanelWindow(ContentFactory factory);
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
    // A new placement: sway is asked, and asked again for a while if it knows no such window yet.
    void startSwayPlacement();
    void askSwayForPlace();
    void swayAnswered(bool success);
    void applyIgnoresInput(bool ignores);

    ContentFactory m_makeContent;
    QWidget* m_content = nullptr;
    bool m_compositing = false;
    // What the panel asked for; a hidden window's flag follows when it shows.
    bool m_ignoresInput = false;
    // Where the controller put the panel, and whether the window manager was asked once more for
    // that place since the panel was last shown.
    QRect m_requestedFrame;
    bool m_replaced = false;
    // Under sway, which moves a window only when asked over its own socket.
    SwayIpc* m_sway = nullptr;
    // A request to sway under way, and whether the window left its place again meanwhile.
    bool m_swayAsking = false;
    bool m_swayAskAgain = false;
    // Until when a request that matched no window is sent again (sway knows a window only a
    // little after its map), and how often more the window is put back where sway moved it.
    QDeadlineTimer m_swayRetryDeadline;
    int m_swayPutBacksLeft = 0;
    // While sway has not yet put the window in its place, and a moment after.
    bool m_pointerCrossingsHeld = false;
    QTimer* m_crossingsRelease = nullptr;
};
