#pragma once

#include "services/SheetHost.h"

#include <QPointer>

#include <functional>

class QDialog;

// Shows sheets over a window as window-modal dialogs, centred over the window: placed before they
// show, placed again when the window manager first puts them elsewhere, and moved with the window
// while they stay open.
class DialogSheetHost final : public SheetHost {
public:
    // `interfaceSource`, when given, is the widget whose interface text size the dialogs take (a
    // dialog is a window of its own and inherits nothing from the widget that opened it).
    explicit DialogSheetHost(QWidget* window, const QWidget* interfaceSource = nullptr);
    ~DialogSheetHost() override;

    void present(QWidget* sheet) override;
    void dismiss(QWidget* sheet) override;
    bool isPresenting() const override { return m_sheet != nullptr; }

    QWidget* sheet() const { return m_sheet; }
    // Called after a sheet went away, whether it dismissed itself or its dialog was rejected.
    std::function<void()> onDismissed;

private:
    class Follower;

    void placeDialog(QDialog* dialog, QWidget* sheet) const;
    // Where a dialog of `size` stands centred over `window`, inside its screen's available area
    // with room for a window manager's frame: its top left, without the frame.
    static QPoint centredPlace(const QWidget* window, const QSize& size);

    QPointer<QWidget> m_window;
    QPointer<const QWidget> m_interfaceSource;
    QPointer<QDialog> m_dialog;
    QPointer<QWidget> m_sheet;
};
