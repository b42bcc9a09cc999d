// The capture thread on the live X11 desktop of a private Xvfb: a messenger window that another
// process shows is taken in because the desktop told of it, with no cycle running while nothing
// changes.
#include "xsession.h"
#include "xtestmain.h"

#include <platform/desktop.h>
#include <platform/x11/x11desktop.h>

#include <QCoreApplication>
#include <QtTest>

#include "base/messenger/instancetable.h"
#include "base/messenger/wechatcapturer.h"

#include <memory>

using namespace platform;

namespace {
XSession* g_session = nullptr;
}

class TestX11Capture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void aWindowShownByAnotherProcessIsTakenWhenTold();

private:
    bool waitCycles(const WeChatCapturer& capturer, quint64 target);
};

void TestX11Capture::initTestCase()
{
    auto desktop = std::make_unique<X11Desktop>(g_session->display().toStdString());
    QVERIFY(desktop->isOpen());
    platform::install(std::move(desktop));
}

void TestX11Capture::cleanup()
{
    InstanceTable* instances = InstanceTable::instance();
    while (instances->instanceCount() > 0)
        instances->removeInstanceAt(0);
}

bool TestX11Capture::waitCycles(const WeChatCapturer& capturer, quint64 target)
{
    QDeadlineTimer deadline(10000);
    while (capturer.cycleCount() < target && !deadline.hasExpired())
        QTest::qWait(5);
    return capturer.cycleCount() >= target;
}

void TestX11Capture::aWindowShownByAnotherProcessIsTakenWhenTold()
{
    WeChatCapturer capturer;
    // No safety cycle within the test: a cycle runs only when the desktop tells of a change.
    capturer.setSafetyInterval(600000);
    QList<QPair<ulong, WId>> captures;
    connect(&capturer, &WeChatCapturer::sigCapture, this,
            [&captures](ulong pid, WId wid, WINDOWTYPE, bool) {
                captures.append({pid, wid});
            });
    capturer.start();
    QVERIFY(capturer.isEventDriven());
    QVERIFY(waitCycles(capturer, 1));
    QTest::qWait(200);
    const quint64 quiet = capturer.cycleCount();
    QTest::qWait(400);
    QCOMPARE(capturer.cycleCount(), quiet);

    HelperProcess helper(g_session->display());
    QVERIFY(helper.start());
    const Handle login =
        helper.create("login", "WeChatLoginWndForPC", "微信", 600, 100, 280, 400, "ffffff");
    QVERIFY(login);
    QVERIFY(helper.send("map", "login"));
    QTRY_COMPARE(captures.size(), 1);
    QCOMPARE(captures.first().first, ulong(helper.pid()));
    QCOMPARE(captures.first().second, WId(login));
    QTRY_VERIFY(!platform::desktop().isWindowVisible(login));

    // A handful of cycles for the helper's start, the window and its hiding; polling every
    // 10 ms would have made dozens meanwhile.
    QTest::qWait(200);
    const quint64 settled = capturer.cycleCount();
    QVERIFY2(settled - quiet < 15, qPrintable(QString::number(settled - quiet)));
    QTest::qWait(400);
    QCOMPARE(capturer.cycleCount(), settled);
    capturer.stop();
}

// Xlib talks to the private server: it is started before the application.
int main(int argc, char** argv)
{
    return execOnPrivateServer<QCoreApplication, TestX11Capture>(argc, argv, &g_session);
}

#include "tst_x11capture.moc"
