// The frameless chrome's native side on real Windows windows: what the window answers when the
// system asks where a point lies (WM_NCHITTEST), how large it may grow (WM_GETMINMAXINFO, as
// the system asks on maximising), which style bits framing leaves, and what real pointer
// input does on the caption and at an edge.
#include <QApplication>
#include <QScreen>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "chrome/framelesstitlewidget.h"
#include "chrome/framelesswidgethelper.h"

#include <atomic>
#include <thread>

#include <windows.h>

namespace {

HWND hwndOf(QWidget* widget)
{
    return reinterpret_cast<HWND>(widget->winId());
}

// What the window answers for a point given relative to its top left corner.
LRESULT hitTestAt(HWND window, QPoint local)
{
    RECT rect;
    GetWindowRect(window, &rect);
    const LPARAM at = MAKELPARAM(rect.left + local.x(), rect.top + local.y());
    return SendMessageW(window, WM_NCHITTEST, 0, at);
}

QRect windowRect(HWND window)
{
    RECT r;
    GetWindowRect(window, &r);
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

QRect workArea()
{
    RECT r;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

// A press, a move in steps and a release at screen points, through the system's input queue,
// sent from a thread of its own while the test's thread runs the window's event loop (the
// system's move and size loops run on the window's thread).
class PointerDrag
{
public:
    PointerDrag(QPoint from, QPoint to)
        : m_thread([from, to, this] {
            const int sx = GetSystemMetrics(SM_CXSCREEN) - 1;
            const int sy = GetSystemMetrics(SM_CYSCREEN) - 1;
            const auto send = [&](QPoint p, DWORD flags) {
                INPUT input{};
                input.type = INPUT_MOUSE;
                input.mi.dx = LONG(p.x() * 65535.0 / sx + 0.5);
                input.mi.dy = LONG(p.y() * 65535.0 / sy + 0.5);
                input.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
                SendInput(1, &input, sizeof(input));
                Sleep(60);
            };
            send(from, 0);
            send(from, MOUSEEVENTF_LEFTDOWN);
            for (int step = 1; step <= 5; ++step)
                send(from + (to - from) * step / 5, 0);
            Sleep(200);
            send(to, MOUSEEVENTF_LEFTUP);
            m_done = true;
        })
    {
    }
    ~PointerDrag() { m_thread.join(); }
    bool done() const { return m_done; }

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

} // namespace

class TestChromeWin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void hitTestAnswers_data();
    void hitTestAnswers();
    void titleButtonStaysClickable();
    void fixedSizeWindow();
    void stylesAndClientAreaAfterFraming();
    void maximiseFollowsMinMaxInfo();
    void captionDragMovesTheWindow();
    void edgeDragResizesTheWindow();

private:
    // A 600 x 400 main window at (100, 100), framed with the full title bar.
    struct Framed
    {
        QMainWindow window;
        FramelessWidgetHelper* helper = nullptr;
    };
    bool showFramed(Framed& f);
    // A point of the caption strip on no title bar button, relative to the window.
    static QPoint captionPoint(const Framed& f);
};

QPoint TestChromeWin::captionPoint(const Framed& f)
{
    auto* header = f.helper->titleBar()->findChild<QLabel*>(QStringLiteral("label_header"));
    return header ? header->mapTo(&f.window, QPoint(-20, header->height() / 2)) : QPoint(-1, -1);
}

void TestChromeWin::initTestCase()
{
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), workArea());
}

void TestChromeWin::init()
{
    // Whatever a test case left behind must not cover the next one's window.
    for (QWidget* w : QApplication::topLevelWidgets())
        w->hide();
}

bool TestChromeWin::showFramed(Framed& f)
{
    f.window.setCentralWidget(new QLabel(QStringLiteral("内容")));
    f.window.setGeometry(100, 100, 600, 400);
    f.window.setMinimumSize(300, 200);
    f.helper = new FramelessWidgetHelper(&f.window, QString());
    f.window.show();
    if (!QTest::qWaitForWindowExposed(&f.window))
        return false;
    // Framing moves and sizes the window through the system; wait until it has settled.
    return QTest::qWaitFor([&] { return windowRect(hwndOf(&f.window)).size() == QSize(600, 400); });
}

void TestChromeWin::hitTestAnswers_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("expected");
    // Margins 6; the caption strip is the title bar's 44 + 6 pixels.
    QTest::newRow("top-left corner") << QPoint(3, 3) << int(HTTOPLEFT);
    QTest::newRow("top-right corner") << QPoint(596, 3) << int(HTTOPRIGHT);
    QTest::newRow("bottom-left corner") << QPoint(3, 396) << int(HTBOTTOMLEFT);
    QTest::newRow("bottom-right corner") << QPoint(596, 396) << int(HTBOTTOMRIGHT);
    QTest::newRow("left edge") << QPoint(2, 200) << int(HTLEFT);
    QTest::newRow("right edge") << QPoint(597, 200) << int(HTRIGHT);
    QTest::newRow("top edge") << QPoint(300, 2) << int(HTTOP);
    QTest::newRow("bottom edge") << QPoint(300, 397) << int(HTBOTTOM);
    QTest::newRow("below the caption strip") << QPoint(300, 250) << int(HTCLIENT);
}

void TestChromeWin::hitTestAnswers()
{
    QFETCH(QPoint, at);
    QFETCH(int, expected);
    Framed f;
    QVERIFY(showFramed(f));
    QCOMPARE(int(hitTestAt(hwndOf(&f.window), at)), expected);
}

void TestChromeWin::titleButtonStaysClickable()
{
    Framed f;
    QVERIFY(showFramed(f));
    const HWND hwnd = hwndOf(&f.window);
    for (const char* name : {"toolButton_close", "toolButton_max", "toolButton_min"}) {
        auto* button = f.helper->titleBar()->findChild<QToolButton*>(QLatin1String(name));
        QVERIFY2(button && button->isVisible(), name);
        const QPoint centre = button->mapTo(&f.window, button->rect().center());
        QVERIFY2(centre.y() < f.helper->titleHeight(), name);
        QCOMPARE(int(hitTestAt(hwnd, centre)), int(HTCLIENT));
    }
    // Beside the header text the strip moves the window.
    QCOMPARE(int(hitTestAt(hwnd, captionPoint(f))), int(HTCAPTION));
    // Maximised: no resize zones, the strip still moves the window.
    f.window.showMaximized();
    QTRY_VERIFY(IsZoomed(hwnd));
    QCOMPARE(int(hitTestAt(hwnd, QPoint(3, 3))), int(HTCAPTION));
    QCOMPARE(int(hitTestAt(hwnd, QPoint(2, 300))), int(HTCLIENT));
}

void TestChromeWin::fixedSizeWindow()
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* content = new QWidget(&dialog);
    content->setObjectName(QStringLiteral("top_childWidget"));
    new QLabel(QStringLiteral("固定大小"), content);
    layout->addWidget(content);
    dialog.setFixedSize(320, 240);
    dialog.move(200, 150);
    auto* helper = new FramelessWidgetHelper(&dialog, QStringLiteral(R"({"titleHeight": 30})"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const HWND hwnd = hwndOf(&dialog);
    QTRY_COMPARE(windowRect(hwnd).size(), QSize(320, 240));

    const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    QVERIFY(style & WS_THICKFRAME);
    QVERIFY2(!(style & WS_MAXIMIZEBOX), qPrintable(QString::number(style, 16)));
    QVERIFY(style & WS_MINIMIZEBOX);
    // No resize zone anywhere: the corner lies in the caption strip, the edges are client.
    QCOMPARE(helper->titleHeight(), 36);
    QCOMPARE(int(hitTestAt(hwnd, QPoint(3, 3))), int(HTCAPTION));
    QCOMPARE(int(hitTestAt(hwnd, QPoint(2, 120))), int(HTCLIENT));
    QCOMPARE(int(hitTestAt(hwnd, QPoint(317, 237))), int(HTCLIENT));
    QCOMPARE(int(hitTestAt(hwnd, QPoint(160, 20))), int(HTCAPTION));
}

void TestChromeWin::stylesAndClientAreaAfterFraming()
{
    Framed f;
    QVERIFY(showFramed(f));
    const HWND hwnd = hwndOf(&f.window);
    const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    QVERIFY(style & WS_THICKFRAME);
    QVERIFY(style & WS_MAXIMIZEBOX);
    QVERIFY(style & WS_MINIMIZEBOX);
    QVERIFY(style & WS_VISIBLE);
    // No system caption of its own: the title bar is the program's.
    QVERIFY2((style & WS_CAPTION) != WS_CAPTION, qPrintable(QString::number(style, 16)));
    // WM_NCCALCSIZE leaves no frame: the whole window is client area.
    RECT client;
    GetClientRect(hwnd, &client);
    QCOMPARE(QSize(client.right, client.bottom), QSize(600, 400));
}

void TestChromeWin::maximiseFollowsMinMaxInfo()
{
    Framed f;
    QVERIFY(showFramed(f));
    const HWND hwnd = hwndOf(&f.window);

    MINMAXINFO info{};
    info.ptMaxTrackSize = {1, 1};
    info.ptMaxPosition = {-8, -8};
    SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    const QRect area = workArea();
    QCOMPARE(QPoint(info.ptMinTrackSize.x, info.ptMinTrackSize.y), QPoint(300, 200));
    QCOMPARE(QSize(info.ptMaxTrackSize.x, info.ptMaxTrackSize.y), area.size());
    QCOMPARE(QPoint(info.ptMaxPosition.x, info.ptMaxPosition.y), QPoint(0, 0));

    // By default the system maximises a thick-framed window beyond the work area by its
    // border; the answer keeps it on the work area.
    ShowWindow(hwnd, SW_MAXIMIZE);
    QTRY_VERIFY(IsZoomed(hwnd));
    QTRY_COMPARE(windowRect(hwnd), area);
    QTRY_VERIFY(f.window.isMaximized());
    QCOMPARE(f.window.contentsMargins(), QMargins(0, 0, 0, 0));
    // (The title bar's maximise button is not checked here: Wine's work area is the whole
    // screen, so Qt reports the maximised frameless window as full screen as well.)

    ShowWindow(hwnd, SW_RESTORE);
    QTRY_COMPARE(windowRect(hwnd).size(), QSize(600, 400));
    // Shrinking below the minimum is refused by the system from the same answer.
    MoveWindow(hwnd, 100, 100, 100, 100, TRUE);
    QTRY_COMPARE(windowRect(hwnd).size(), QSize(300, 200));
}

void TestChromeWin::captionDragMovesTheWindow()
{
    Framed f;
    QVERIFY(showFramed(f));
    const HWND hwnd = hwndOf(&f.window);
    SetForegroundWindow(hwnd);
    const QRect before = windowRect(hwnd);
    const QPoint from = before.topLeft() + captionPoint(f);
    QCOMPARE(int(hitTestAt(hwnd, captionPoint(f))), int(HTCAPTION));
    {
        PointerDrag drag(from, from + QPoint(120, 90));
        QTRY_VERIFY_WITH_TIMEOUT(drag.done(), 10000);
    }
    QTRY_COMPARE(windowRect(hwnd).topLeft(), before.topLeft() + QPoint(120, 90));
    QCOMPARE(windowRect(hwnd).size(), before.size());
}

void TestChromeWin::edgeDragResizesTheWindow()
{
    Framed f;
    QVERIFY(showFramed(f));
    const HWND hwnd = hwndOf(&f.window);
    SetForegroundWindow(hwnd);
    QSignalSpy began(f.helper, &BasicFramelessHelper::sigResizeBegin);
    QSignalSpy ended(f.helper, &BasicFramelessHelper::sigResizeEnd);
    const QRect before = windowRect(hwnd);
    const QPoint from(before.right() - 2, before.top() + 200);
    {
        PointerDrag drag(from, from + QPoint(80, 0));
        QTRY_VERIFY_WITH_TIMEOUT(drag.done(), 10000);
    }
    QTRY_COMPARE(windowRect(hwnd).width(), before.width() + 80);
    QCOMPARE(windowRect(hwnd).topLeft(), before.topLeft());
    QCOMPARE(windowRect(hwnd).height(), before.height());
    QCOMPARE(ended.count(), 1);
    // The system sends WM_SIZING, and Qt's Windows platform runs native event filters for it
    // only when it comes through Qt's own event loop (a WM_SIZING sent straight to the window
    // does not reach the filter either): the start of a resize is never seen from the helper
    // on Windows.
    QEXPECT_FAIL("", "Qt 5.15's Windows platform keeps WM_SIZING from native filters", Continue);
    QVERIFY(began.count() >= 1);
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestChromeWin test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_chrome_win.moc"
