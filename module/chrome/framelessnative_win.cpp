// Windows: the frameless window's native side. The window keeps WS_THICKFRAME so that the
// system resizes, snaps, maximises and animates it; WM_NCHITTEST answers from the pure hit
// test, and WM_NCCALCSIZE turns the whole window into client area.
// The module's build is meant to leave this file out elsewhere; the guard keeps a build
// whose filter misses it working.
#if defined(_WIN32)

#include "chrome/basicframelesshelper.h"
#include "chrome/framelesswidgethelper.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QTimer>

#include <windows.h>

namespace {

using HelperHash = QHash<WId, BasicFramelessHelper*>;

HelperHash& helpers()
{
    static HelperHash hash;
    return hash;
}

// One per process, installed by the first registration and never removed.
class NativeEventFilter final : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override
    {
        Q_UNUSED(eventType)
        const MSG* msg = static_cast<const MSG*>(message);
        if (!msg)
            return false;
        BasicFramelessHelper* helper = helpers().value(reinterpret_cast<WId>(msg->hwnd), nullptr);
        return helper ? helper->nativeMessage(message, result) : false;
    }
};

NativeEventFilter* g_filter = nullptr;

// Desktop composition and the frame extension that gives the window its shadow; looked up
// at run time so that the module needs no import library for them.
void extendFrame(HWND hwnd)
{
    HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
    if (!dwm)
        return;
    using IsEnabled = HRESULT(WINAPI*)(BOOL*);
    struct Margins
    {
        int left, right, top, bottom;
    };
    using Extend = HRESULT(WINAPI*)(HWND, const Margins*);
    // Through void(*)(): the generic function pointer type, which converts to any other
    // without a warning about incompatible function types.
    using Generic = void (*)();
    auto isEnabled = reinterpret_cast<IsEnabled>(
        reinterpret_cast<Generic>(GetProcAddress(dwm, "DwmIsCompositionEnabled")));
    auto extend = reinterpret_cast<Extend>(
        reinterpret_cast<Generic>(GetProcAddress(dwm, "DwmExtendFrameIntoClientArea")));
    BOOL enabled = FALSE;
    if (isEnabled && extend && SUCCEEDED(isEnabled(&enabled)) && enabled) {
        const Margins margins = {20, 20, 20, 20};
        extend(hwnd, &margins);
    }
}

} // namespace

void BasicFramelessHelper::registerNativeWindow()
{
    if (!m_target)
        return;
    m_window = m_target->windowHandle();
    if (!m_window)
        return;
    if (!g_filter) {
        g_filter = new NativeEventFilter;
        QCoreApplication::instance()->installNativeEventFilter(g_filter);
    }
    const WId handle = m_window->winId();
    if (helpers().contains(handle))
        return;
    HWND hwnd = reinterpret_cast<HWND>(handle);
    LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    style |= WS_THICKFRAME;
    style = m_maximizable ? (style | WS_MAXIMIZEBOX) : (style & ~WS_MAXIMIZEBOX);
    style = m_minimable ? (style | WS_MINIMIZEBOX) : (style & ~WS_MINIMIZEBOX);
    SetWindowLongW(hwnd, GWL_STYLE, style);
    helpers().insert(handle, this);
    m_nativeHandle = handle;
    QTimer::singleShot(100, this, [handle]() { extendFrame(reinterpret_cast<HWND>(handle)); });
}

void BasicFramelessHelper::unregisterNativeWindow()
{
    HelperHash& hash = helpers();
    const auto it = hash.find(m_nativeHandle);
    if (it != hash.end() && it.value() == this)
        hash.erase(it);
    m_nativeHandle = 0;
}

bool BasicFramelessHelper::nativeHitTesting() const
{
    return m_nativeHandle != 0 && helpers().value(m_nativeHandle) == this;
}

bool BasicFramelessHelper::baseNativeMessage(void* message, long* result)
{
    const MSG* msg = static_cast<const MSG*>(message);
    if (!m_window || !m_nativeHandle || !msg || reinterpret_cast<WId>(msg->hwnd) != m_nativeHandle)
        return false;
    switch (msg->message) {
    case WM_NCHITTEST: {
        RECT rect;
        if (!GetWindowRect(msg->hwnd, &rect))
            return false;
        // Native pixels to the widget's logical ones, so the title-area test can ask the
        // widget for the child under the point.
        const qreal ratio = m_window->devicePixelRatio() > 0 ? m_window->devicePixelRatio() : 1;
        const int x =
            static_cast<int>((static_cast<short>(LOWORD(msg->lParam)) - rect.left) / ratio);
        const int y =
            static_cast<int>((static_cast<short>(HIWORD(msg->lParam)) - rect.top) / ratio);
        *result = hitTest(x, y);
        return true;
    }
    case WM_NCCALCSIZE:
        *result = 0;
        return true;
    case WM_NCACTIVATE:
        *result = 1;
        return true;
    case WM_SIZING:
        emit sigResizeBegin();
        return true;
    case WM_EXITSIZEMOVE:
        emit sigResizeEnd();
        return true;
    default:
        return false;
    }
}

bool FramelessWidgetHelper::minMaxInfoMessage(void* message, long* result)
{
    const MSG* msg = static_cast<const MSG*>(message);
    QWindow* window = nativeWindow();
    if (!msg || !window || msg->message != WM_GETMINMAXINFO)
        return false;
    auto* info = reinterpret_cast<MINMAXINFO*>(msg->lParam);
    const qreal ratio = window->devicePixelRatio() > 0 ? window->devicePixelRatio() : 1;
    info->ptMinTrackSize.x = static_cast<LONG>(window->minimumWidth() * ratio);
    info->ptMinTrackSize.y = static_cast<LONG>(window->minimumHeight() * ratio);
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect available = screen->availableGeometry();
        info->ptMaxTrackSize.x = static_cast<LONG>(available.width() * ratio);
        info->ptMaxTrackSize.y = static_cast<LONG>(available.height() * ratio);
    }
    info->ptMaxPosition.x = 0;
    info->ptMaxPosition.y = 0;
    if (IsZoomed(msg->hwnd) && m_widget)
        m_widget->setContentsMargins(0, 0, 0, 0);
    *result = 0;
    return true;
}

#endif
