// The instance page, the process-wide capture state and the synthetic input helpers.

#include <QFrame>
#include <QtTest>

#include <platform/sim/simdesktop.h>

#include "gui/skin/skinmgr.h"
#include "gui/messenger/capturestate.h"
#include "gui/messenger/wechatcontentwidget.h"
#include "base/phrases/inputsynth.h"
#include "testenv.h"

using namespace platform;

class TestCaptureWidgets : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void theLoginLayoutCentresTheHostInItsFrame();
    void theMainLayoutFillsThePage();
    void theCurrentPageIsGuarded();

    void keyEventData_data();
    void keyEventData();
    void mouseEventData_data();
    void mouseEventData();
    void normalisedCoordinates_data();
    void normalisedCoordinates();

private:
    SimDesktop* m_sim = nullptr;
};

void TestCaptureWidgets::init()
{
    m_sim = &TestEnv::instance()->resetDesktop();
}

void TestCaptureWidgets::theLoginLayoutCentresTheHostInItsFrame()
{
    // The login window's size on this screen (1.5 in the scaled run: 420 x 600).
    const double s = dpiScale();
    const QSize login(int(280 * s), int(400 * s));
    WeChatContentWidget page;
    QCOMPARE(page.mode(), 0);
    page.setMode(WeChatContentWidget::LoginMode);
    page.fitTo(QSize(1000, 800));
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    QCOMPARE(page.size(), QSize(1000, 800));
    QCOMPARE(page.hostSize(), login);
    auto* frame = page.findChild<QFrame*>(QStringLiteral("frame_wechat"));
    QVERIFY(frame);
    QCOMPARE(frame->size(), login + QSize(2, 2));
    // The 1 px border of the frame is all around the host.
    QCOMPARE(page.host()->geometry(), QRect(QPoint(1, 1), login));
    for (const char* name : {"widget_top", "widget_left", "widget_right", "widget_bottom"})
        QVERIFY2(page.findChild<QWidget*>(QLatin1String(name))->isVisible(), name);
    // Centred: the spacers take the same room on both sides.
    const QRect inPage(frame->mapTo(&page, QPoint(0, 0)), frame->size());
    QVERIFY(qAbs(inPage.left() - (page.width() - inPage.right() - 1)) <= 1);
    QVERIFY(qAbs(inPage.top() - (page.height() - inPage.bottom() - 1)) <= 1);
    QCOMPARE(page.lastSize(), QSize());
}

void TestCaptureWidgets::theMainLayoutFillsThePage()
{
    WeChatContentWidget page;
    page.setMode(WeChatContentWidget::MainMode);
    page.fitTo(QSize(760, 600));
    QCOMPARE(page.size(), QSize(760, 600));
    QCOMPARE(page.hostSize(), QSize(760, 600));
    QCOMPARE(page.lastSize(), QSize(760, 600));
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    for (const char* name : {"widget_top", "widget_left", "widget_right", "widget_bottom"})
        QVERIFY2(page.findChild<QWidget*>(QLatin1String(name))->isHidden(), name);
    // Laid out, the host fills the page inside the frame's border.
    QCOMPARE(page.host()->mapTo(&page, QPoint(0, 0)), QPoint(1, 1));
    QCOMPARE(page.hostSize(), QSize(758, 598));

    // A page that held the login layout grows again.
    WeChatContentWidget reused;
    reused.setMode(WeChatContentWidget::LoginMode);
    reused.fitTo(QSize(760, 600));
    reused.setMode(WeChatContentWidget::MainMode);
    reused.fitTo(QSize(900, 700));
    QCOMPARE(reused.hostSize(), QSize(900, 700));
}

void TestCaptureWidgets::theCurrentPageIsGuarded()
{
    CaptureState::clear();
    QCOMPARE(CaptureState::currentWindow(), Handle(0));
    QVERIFY(!CaptureState::currentPage());

    auto* page = new WeChatContentWidget;
    CaptureState::setCurrentPage(page);
    CaptureState::setCurrentWindow(0x4242);
    QCOMPARE(CaptureState::currentPage(), page);
    QCOMPARE(CaptureState::currentWindow(), Handle(0x4242));
    delete page;
    QVERIFY(!CaptureState::currentPage());
    QCOMPARE(CaptureState::currentWindow(), Handle(0x4242));
    CaptureState::clear();
    QCOMPARE(CaptureState::currentWindow(), Handle(0));
}

void TestCaptureWidgets::keyEventData_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<uint>("flags");

    QTest::newRow("left control down") << int(VK_LCONTROL) << 0 << true << 0u;
    QTest::newRow("V down, any other action") << int('V') << 5 << true << 0u;
    QTest::newRow("V up") << int('V') << 1 << true << uint(KEYEVENTF_KEYUP);
    QTest::newRow("no input") << int('V') << -1 << false << 0u;
}

void TestCaptureWidgets::keyEventData()
{
    QFETCH(int, key);
    QFETCH(int, action);
    QFETCH(bool, sent);
    QFETCH(uint, flags);

    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("KeyEventData: %1").arg(key)));
    KeyEventData(key, action);
    const std::vector<SimEvent> journal = m_sim->journal();
    QCOMPARE(journal.size(), size_t(sent ? 1 : 0));
    if (sent) {
        QCOMPARE(journal[0].kind, SimEvent::KeyInput);
        QCOMPARE(journal[0].a, std::int64_t(key));
        QCOMPARE(journal[0].b, std::int64_t(flags));
    }
}

void TestCaptureWidgets::mouseEventData_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<uint>("flags");

    const uint move = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    QTest::newRow("0 move") << 0 << true << move;
    QTest::newRow("1 left down") << 1 << true << (move | MOUSEEVENTF_LEFTDOWN);
    QTest::newRow("2 left up") << 2 << true << (move | MOUSEEVENTF_LEFTUP);
    QTest::newRow("3 right down") << 3 << true << (move | MOUSEEVENTF_RIGHTDOWN);
    QTest::newRow("4 right up") << 4 << true << (move | MOUSEEVENTF_RIGHTUP);
    QTest::newRow("5 middle down") << 5 << true << (move | MOUSEEVENTF_MIDDLEDOWN);
    QTest::newRow("6 middle up") << 6 << true << (move | MOUSEEVENTF_MIDDLEUP);
    QTest::newRow("7 empty input") << 7 << true << 0u;
    QTest::newRow("8 nothing") << 8 << false << 0u;
    QTest::newRow("-1 nothing") << -1 << false << 0u;
}

void TestCaptureWidgets::mouseEventData()
{
    QFETCH(int, action);
    QFETCH(bool, sent);
    QFETCH(uint, flags);

    MouseEventData(4778, 4247, action);
    const std::vector<SimEvent> journal = m_sim->journal();
    QCOMPARE(journal.size(), size_t(sent ? 1 : 0));
    if (!sent)
        return;
    QCOMPARE(journal[0].kind, SimEvent::MouseInput);
    QCOMPARE(journal[0].c, std::int64_t(flags));
    // The empty input carries no movement.
    const bool moves = action != 7;
    QCOMPARE(journal[0].a, std::int64_t(moves ? 4778 : 0));
    QCOMPARE(journal[0].b, std::int64_t(moves ? 4247 : 0));
}

void TestCaptureWidgets::normalisedCoordinates_data()
{
    QTest::addColumn<double>("pixel");
    QTest::addColumn<int>("extent");
    QTest::addColumn<int>("expected");

    // 10 px inside a center area at (130, 60) on a 1920 x 1080 screen.
    QTest::newRow("x of (140, 70)") << 140.0 << 1920 << 4778;
    QTest::newRow("y of (140, 70)") << 70.0 << 1080 << 4247;
    QTest::newRow("origin") << 0.0 << 1920 << 0;
    QTest::newRow("far edge") << 1920.0 << 1920 << 65536;
    QTest::newRow("truncated, not rounded") << 1919.0 << 1920 << 65501;
    QTest::newRow("no screen") << 100.0 << 0 << 0;
}

void TestCaptureWidgets::normalisedCoordinates()
{
    QFETCH(double, pixel);
    QFETCH(int, extent);
    QFETCH(int, expected);
    QCOMPARE(InputSynth::normalised(pixel, extent), expected);
}

POLYVANE_TEST_MAIN(TestCaptureWidgets)
#include "tst_capturewidgets.moc"
