// A window of another process embedded in a Qt widget's native window on the xcb platform,
// as the capture slot and the fit timer do it, on a private Xvfb.
#include "xsession.h"
#include "xtestmain.h"

#include <platform/desktop.h>
#include <platform/x11/x11desktop.h>

#include <QApplication>
#include <QWidget>
#include <QtTest>

#include <climits>
#include <memory>
#include <unistd.h>

using namespace platform;

namespace {
XSession* g_session = nullptr;
}

class TestX11Embed : public QObject
{
    Q_OBJECT

private slots:
    void embedsIntoAWidgetAndFollowsIt();
    void findsTheProgramsOwnWindowByTitle();
};

void TestX11Embed::embedsIntoAWidgetAndFollowsIt()
{
    X11Desktop desktop(g_session->display().toStdString());
    QVERIFY(desktop.isOpen());
    HelperProcess helper(g_session->display());
    QVERIFY(helper.start());
    const Handle login =
        helper.create("login", "WeChatLoginWndForPC", "微信", 600, 100, 280, 400, "fa5151");
    QVERIFY(helper.send("map", "login"));
    QTRY_VERIFY(desktop.isWindowVisible(login));

    QWidget window;
    window.setGeometry(100, 100, 500, 500);
    QWidget* host = new QWidget(&window);
    host->setGeometry(30, 40, 280, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto hostHandle = static_cast<Handle>(host->winId());

    desktop.showWindow(login, SW_HIDE);
    QVERIFY(desktop.setParent(login, hostHandle));
    desktop.setWindowStyle(login, WS_VISIBLE);
    QVERIFY(desktop.moveWindow(login, 0, 0, host->width(), host->height(), true));
    QCOMPARE(desktop.parent(login), hostHandle);
    QTRY_VERIFY(desktop.isWindowVisible(login));

    // The fit timer's comparison: the window's screen rectangle is the host's.
    const QPoint origin = host->mapToGlobal(QPoint(0, 0));
    const Rect expected{origin.x(), origin.y(), origin.x() + host->width(),
                        origin.y() + host->height()};
    QTRY_COMPARE(
        [&] {
            Rect r;
            desktop.windowRect(login, &r);
            return r;
        }(),
        expected);
    // The unread check reads the embedded window's own pixels.
    QTRY_COMPARE(desktop.clientPixel(login, 40, 80), RGB(0xfa, 0x51, 0x51));
    // The window under a point of the page is the embedded one.
    QCOMPARE(desktop.windowFromPoint(origin.x() + 10, origin.y() + 10), login);

    // Hidden with its page, shown with it.
    window.hide();
    QTRY_VERIFY(!desktop.isWindowVisible(login));
    QVERIFY(desktop.windowStyle(login) & WS_VISIBLE); // its own flag stays
    window.show();
    QTRY_VERIFY(desktop.isWindowVisible(login));

    // Taken out again before the page goes, so the window lives on.
    QVERIFY(desktop.setParent(login, 0) == hostHandle);
    delete host;
    QTest::qWait(100);
    QVERIFY(desktop.isWindow(login));
}

void TestX11Embed::findsTheProgramsOwnWindowByTitle()
{
    X11Desktop desktop(g_session->display().toStdString());
    QWidget window;
    window.setWindowTitle(QStringLiteral("多开助手"));
    window.resize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    struct Search
    {
        X11Desktop* desktop;
        Handle found;
    } search{&desktop, 0};
    QTRY_VERIFY(([&] {
        search.found = 0;
        desktop.enumWindows(
            [](Handle w, void* ctx) {
                auto* s = static_cast<Search*>(ctx);
                if (s->desktop->windowText(w) == L"多开助手")
                    s->found = w;
                return s->found == 0;
            },
            &search);
        return search.found != 0;
    }()));
    QCOMPARE(desktop.windowProcessId(search.found), static_cast<std::uint32_t>(getpid()));
    QVERIFY(desktop.isWindowVisible(search.found));
    QVERIFY(desktop.flashWindow(search.found, FLASHW_TRAY, INT_MAX, 0));
    QVERIFY(desktop.flashWindow(search.found, FLASHW_STOP, INT_MAX, 0));
}

// The toolkit has to draw on the private server: it is started before the application.
int main(int argc, char** argv)
{
    return execOnPrivateServer<QApplication, TestX11Embed>(argc, argv, &g_session, [] {
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    });
}

#include "tst_x11embed.moc"
