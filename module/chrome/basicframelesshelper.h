#pragma once

#include <QObject>
#include <QObjectList>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include "chrome/framelesshittest.h"

// Geometry rules of a frameless window: resize zones along the edges, the caption strip
// that moves the window, and the widgets inside that strip that must stay clickable. The
// native side (Windows messages) is wired per platform; on other systems the same hit test
// drives Qt's system move and resize.
class BasicFramelessHelper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int titleHeight READ titleHeight WRITE setTitleHeight NOTIFY titleHeightChanged)
    Q_PROPERTY(int leftResizeMargin READ leftResizeMargin WRITE setLeftResizeMargin NOTIFY
                   leftResizeMarginChanged)
    Q_PROPERTY(int topResizeMargin READ topResizeMargin WRITE setTopResizeMargin NOTIFY
                   topResizeMarginChanged)
    Q_PROPERTY(int rightResizeMargin READ rightResizeMargin WRITE setRightResizeMargin NOTIFY
                   rightResizeMarginChanged)
    Q_PROPERTY(int bottomResizeMargin READ bottomResizeMargin WRITE setBottomResizeMargin NOTIFY
                   bottomResizeMarginChanged)
    Q_PROPERTY(bool maximizable READ maximizable WRITE setMaximizable)
    Q_PROPERTY(bool minimable READ minimable WRITE setMinimable)
public:
    explicit BasicFramelessHelper(QWidget* target);
    ~BasicFramelessHelper() override;

    int titleHeight() const { return m_titleHeight; }
    int leftResizeMargin() const { return m_leftResizeMargin; }
    int topResizeMargin() const { return m_topResizeMargin; }
    int rightResizeMargin() const { return m_rightResizeMargin; }
    int bottomResizeMargin() const { return m_bottomResizeMargin; }
    bool maximizable() const { return m_maximizable; }
    void setMaximizable(bool on) { m_maximizable = on; }
    bool minimable() const { return m_minimable; }
    void setMinimable(bool on) { m_minimable = on; }
    bool isResizable() const { return m_resizable; }

    QWidget* targetWidget() const { return m_target; }
    QWindow* nativeWindow() const { return m_window; }
    const QObjectList& titleObjects() const { return m_titleObjects; }

    Q_INVOKABLE void addTitleObjects(QObjectList objs);
    Q_INVOKABLE void addTitleObject(QObject* obj);

    // Where (x, y), relative to the target window, lies right now.
    FramelessHitTest::Result hitTest(int x, int y) const;

    // Native message handling (message, result); true when the message was handled.
    virtual bool nativeMessage(void* message, long* result) = 0;
    // Whether a press at (x, y) in the caption strip may move the window.
    virtual bool isTitleArea(int x, int y) const = 0;

signals:
    void titleHeightChanged(int);
    void leftResizeMarginChanged(int);
    void topResizeMarginChanged(int);
    void rightResizeMarginChanged(int);
    void bottomResizeMarginChanged(int);
    void sigResizeBegin();
    void sigResizeEnd();

public slots:
    void setTitleHeight(int h);
    void setLeftResizeMargin(int m);
    void setTopResizeMargin(int m);
    void setRightResizeMargin(int m);
    void setBottomResizeMargin(int m);

protected:
    void setResizable(bool on) { m_resizable = on; }
    // Takes the target's native window and, where the platform has one, routes its native
    // messages to this helper. A window registered before is left as it is.
    void registerNativeWindow();
    // Whether native messages of the target reach this helper (so the portable Qt path for
    // moving and resizing stands aside).
    bool nativeHitTesting() const;
    // The rules every frameless window shares (hit testing, client area, activation,
    // resize notices).
    bool baseNativeMessage(void* message, long* result);

private:
    void unregisterNativeWindow();

    QPointer<QWidget> m_target;
    QPointer<QWindow> m_window;
    WId m_nativeHandle = 0;
    QObjectList m_titleObjects;
    int m_titleHeight = 0;
    int m_leftResizeMargin = 6;
    int m_topResizeMargin = 6;
    int m_rightResizeMargin = 6;
    int m_bottomResizeMargin = 6;
    bool m_resizable = true;
    bool m_maximizable = true;
    bool m_minimable = true;
};
