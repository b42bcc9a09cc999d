#include "framelesswidgethelper.h"

#include <QEvent>
#include <QHoverEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

#include <bg/log.h>

#include "chrome/framebackwidget.h"
#include "chrome/framelesstitlewidget.h"

namespace {

Qt::Edges edgesOf(FramelessHitTest::Result hit)
{
    switch (hit) {
    case FramelessHitTest::Left:
        return Qt::LeftEdge;
    case FramelessHitTest::Right:
        return Qt::RightEdge;
    case FramelessHitTest::Top:
        return Qt::TopEdge;
    case FramelessHitTest::Bottom:
        return Qt::BottomEdge;
    case FramelessHitTest::TopLeft:
        return Qt::TopEdge | Qt::LeftEdge;
    case FramelessHitTest::TopRight:
        return Qt::TopEdge | Qt::RightEdge;
    case FramelessHitTest::BottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case FramelessHitTest::BottomRight:
        return Qt::BottomEdge | Qt::RightEdge;
    default:
        return Qt::Edges();
    }
}

Qt::CursorShape cursorOf(FramelessHitTest::Result hit)
{
    switch (hit) {
    case FramelessHitTest::Left:
    case FramelessHitTest::Right:
        return Qt::SizeHorCursor;
    case FramelessHitTest::Top:
    case FramelessHitTest::Bottom:
        return Qt::SizeVerCursor;
    case FramelessHitTest::TopLeft:
    case FramelessHitTest::BottomRight:
        return Qt::SizeFDiagCursor;
    case FramelessHitTest::TopRight:
    case FramelessHitTest::BottomLeft:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace

FramelessWidgetHelper::FramelessWidgetHelper(QWidget* widget, const QString& options)
    : BasicFramelessHelper(widget)
    , m_widget(widget)
    , m_options(options)
{
    if (!widget)
        return;
    auto* mainWindow = qobject_cast<QMainWindow*>(widget);
    if (!mainWindow && !widget->layout()) {
        // Nowhere to put a frame: the widget stays as it is, with its system frame.
        BG_LOGE("%s has no layout, not framed", widget->metaObject()->className());
        return;
    }
    m_titleBar = new FrameLessTitleWidget(options, mainWindow != nullptr);
    widget->setWindowFlags(widget->windowFlags() | Qt::FramelessWindowHint);

    m_frame = new FrameBackWidget;
    auto* layout = new QVBoxLayout(m_frame);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(m_titleBar);
    if (mainWindow) {
        if (QWidget* central = mainWindow->takeCentralWidget())
            layout->addWidget(central);
        mainWindow->setCentralWidget(m_frame);
    } else {
        if (auto* content = widget->findChild<QWidget*>(QStringLiteral("top_childWidget")))
            layout->addWidget(content);
        widget->layout()->setContentsMargins(0, 0, 0, 0);
        widget->layout()->addWidget(m_frame);
    }

    const int h = m_titleBar->height();
    m_titleBar->setFixedHeight(h);
    m_frame->setTitleHeight(h);
    setTitleHeight(h + 6);

    m_frame->setTitleBorderColor(m_titleBar->titleBorderColor());
    const QList<QWidget*> buttons = m_titleBar->buttons();
    for (QWidget* button : buttons)
        addTitleObject(button);

    if (m_titleBar->titleText().isEmpty())
        m_titleBar->setTitleText(widget->windowTitle());

    connect(m_titleBar, &FrameLessTitleWidget::sigCloseClicked, this,
            &FramelessWidgetHelper::slot_close);
    connect(m_titleBar, &FrameLessTitleWidget::sigShowMax, this,
            &FramelessWidgetHelper::slot_showMax);
    connect(m_titleBar, &FrameLessTitleWidget::sigShowMin, this, &FramelessWidgetHelper::slot_min);
    connect(m_titleBar, &FrameLessTitleWidget::sigLogin, this, &FramelessWidgetHelper::slot_login);
    connect(widget, &QWidget::windowTitleChanged, m_titleBar,
            &FrameLessTitleWidget::slot_windowTitleChanged);

    widget->installEventFilter(this);
    // The portable path sets resize cursors from hover moves.
    widget->setAttribute(Qt::WA_Hover, true);

    const bool fixedSize = widget->minimumSize() == widget->maximumSize();
    setResizable(!fixedSize);
    setMaximizable(!fixedSize);
}

void FramelessWidgetHelper::setFullScreen(bool on)
{
    if (!m_titleBar)
        return;
    if (on) {
        m_titleBar->hide();
        setTitleHeight(0);
    } else {
        m_titleBar->show();
        setTitleHeight(m_titleBar->height() + 6);
    }
    m_frame->setFullScreen(on);
}

void FramelessWidgetHelper::setHeaderText(const QString& text)
{
    if (m_titleBar)
        m_titleBar->setHeaderText(text);
}

bool FramelessWidgetHelper::customLogin() const
{
    return m_titleBar ? m_titleBar->customLogin() : false;
}

bool FramelessWidgetHelper::nativeMessage(void* message, long* result)
{
    if (baseNativeMessage(message, result))
        return true;
    return minMaxInfoMessage(message, result);
}

bool FramelessWidgetHelper::isTitleArea(int x, int y) const
{
    QWidget* target = targetWidget();
    if (!target || titleObjects().isEmpty())
        return true;
    QObject* child = target->childAt(x, y);
    return !titleObjects().contains(child);
}

void FramelessWidgetHelper::slot_close()
{
    if (m_widget)
        m_widget->close();
}

void FramelessWidgetHelper::slot_min()
{
    if (m_widget)
        m_widget->showMinimized();
}

void FramelessWidgetHelper::slot_showMax(bool max)
{
    if (!m_widget)
        return;
    if (max)
        m_widget->showMaximized();
    else
        m_widget->showNormal();
}

void FramelessWidgetHelper::slot_setUserName(QString userName, bool login)
{
    Q_UNUSED(login)
    if (m_titleBar)
        m_titleBar->setUserInfo(userName);
}

void FramelessWidgetHelper::slot_login()
{
    const bool onTop = m_widget && (m_widget->windowFlags() & Qt::WindowStaysOnTopHint);
    emit sigLogin(onTop ? 2 : 1);
}

bool FramelessWidgetHelper::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_widget || !m_titleBar)
        return BasicFramelessHelper::eventFilter(watched, event);

    // The maximise button follows the window's state. Only on state changes and shows: a
    // click on the button repaints the window in between its toggle and its clicked signal,
    // and syncing on that paint would take the click back.
    if (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Show) {
        const Qt::WindowStates state = m_widget->windowState() & ~Qt::WindowActive;
        if (state == Qt::WindowMaximized)
            m_titleBar->slot_maxWindow(true);
        else if (state == Qt::WindowNoState)
            m_titleBar->slot_maxWindow(false);
    }

    if (event->type() == QEvent::WinIdChange) {
        registerNativeWindow();
        event->accept();
        return true;
    }
    if (!nativeHitTesting() && handleMouse(event))
        return true;
    return BasicFramelessHelper::eventFilter(watched, event);
}

bool FramelessWidgetHelper::handleMouse(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton)
            return false;
        const FramelessHitTest::Result hit = hitTest(e->pos().x(), e->pos().y());
        QWindow* window = m_widget->windowHandle();
        if (FramelessHitTest::isResizeEdge(hit)) {
            if (window && window->startSystemResize(edgesOf(hit)))
                return true;
            m_drag = Drag::Resize;
            emit sigResizeBegin();
        } else if (hit == FramelessHitTest::Caption) {
            if (window && window->startSystemMove())
                return true;
            m_drag = Drag::Move;
        } else {
            return false;
        }
        // The window system offers no move or resize of its own: follow the mouse by hand.
        m_dragEdge = hit;
        m_pressGlobal = e->globalPos();
        m_pressGeometry = m_widget->geometry();
        return true;
    }
    case QEvent::MouseMove: {
        if (m_drag == Drag::None)
            return false;
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint delta = e->globalPos() - m_pressGlobal;
        if (m_drag == Drag::Move) {
            if (!m_widget->isMaximized())
                m_widget->move(m_pressGeometry.topLeft() + delta);
            return true;
        }
        QRect g = m_pressGeometry;
        const QSize minSize = m_widget->minimumSize();
        const QSize maxSize = m_widget->maximumSize();
        const Qt::Edges edges = edgesOf(m_dragEdge);
        if (edges & Qt::LeftEdge) {
            const int w = qBound(minSize.width(), g.width() - delta.x(), maxSize.width());
            g.setLeft(g.right() - w + 1);
        }
        if (edges & Qt::RightEdge)
            g.setWidth(qBound(minSize.width(), g.width() + delta.x(), maxSize.width()));
        if (edges & Qt::TopEdge) {
            const int h = qBound(minSize.height(), g.height() - delta.y(), maxSize.height());
            g.setTop(g.bottom() - h + 1);
        }
        if (edges & Qt::BottomEdge)
            g.setHeight(qBound(minSize.height(), g.height() + delta.y(), maxSize.height()));
        m_widget->setGeometry(g);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (m_drag == Drag::None)
            return false;
        if (m_drag == Drag::Resize)
            emit sigResizeEnd();
        m_drag = Drag::None;
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton ||
            hitTest(e->pos().x(), e->pos().y()) != FramelessHitTest::Caption || !maximizable())
            return false;
        slot_showMax(!m_widget->isMaximized());
        return true;
    }
    case QEvent::HoverMove:
        if (m_drag == Drag::None)
            updateCursor(static_cast<QHoverEvent*>(event)->pos());
        return false;
    case QEvent::HoverLeave:
        if (m_cursorSet) {
            m_widget->unsetCursor();
            m_cursorSet = false;
        }
        return false;
    default:
        return false;
    }
}

void FramelessWidgetHelper::updateCursor(const QPoint& pos)
{
    const FramelessHitTest::Result hit = hitTest(pos.x(), pos.y());
    if (FramelessHitTest::isResizeEdge(hit)) {
        m_widget->setCursor(cursorOf(hit));
        m_cursorSet = true;
    } else if (m_cursorSet) {
        m_widget->unsetCursor();
        m_cursorSet = false;
    }
}
