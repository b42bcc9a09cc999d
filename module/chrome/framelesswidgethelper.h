#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>

#include "chrome/basicframelesshelper.h"

class FrameBackWidget;
class FrameLessTitleWidget;

// Frames one widget: a title bar from the widget's style JSON inside a 1-pixel frame, no
// system frame, and the window behaviour of a native one (move by the title bar, resize at
// the edges, maximise). A child of the widget, it dies with it.
class FramelessWidgetHelper final : public BasicFramelessHelper
{
    Q_OBJECT
public:
    FramelessWidgetHelper(QWidget* widget, const QString& options);

    // false when the widget could not be framed (neither a main window nor laid out).
    bool isFramed() const { return m_titleBar != nullptr; }
    FrameLessTitleWidget* titleBar() const { return m_titleBar; }
    FrameBackWidget* frame() const { return m_frame; }
    QString options() const { return m_options; }

    void setFullScreen(bool on);
    void setHeaderText(const QString& text);
    // The title bar's "customLogin" option; false without a title bar.
    bool customLogin() const;

    bool nativeMessage(void* message, long* result) override;
    bool isTitleArea(int x, int y) const override;

signals:
    void sigLogin(int state);

public slots:
    void slot_close();
    void slot_min();
    void slot_showMax(bool max);
    void slot_setUserName(QString userName, bool login);
    void slot_login();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // WM_GETMINMAXINFO on Windows; nothing elsewhere.
    bool minMaxInfoMessage(void* message, long* result);
    // The portable path: presses in the resize zones and the caption strip.
    bool handleMouse(QEvent* event);
    void updateCursor(const QPoint& pos);

    QPointer<QWidget> m_widget;
    FrameLessTitleWidget* m_titleBar = nullptr;
    QString m_options;
    FrameBackWidget* m_frame = nullptr;

    // A move or resize done by hand where the window system offers none.
    enum class Drag { None, Move, Resize };
    Drag m_drag = Drag::None;
    FramelessHitTest::Result m_dragEdge = FramelessHitTest::Client;
    QPoint m_pressGlobal;
    QRect m_pressGeometry;
    bool m_cursorSet = false;
};
