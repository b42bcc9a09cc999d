#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "chrome/framebackwidget.h"
#include "chrome/framelesshittest.h"
#include "chrome/framelesstitlewidget.h"
#include "chrome/framelesswidgethelper.h"
#include "testenv.h"

namespace {

// A dialog laid out the way framed windows are: everything inside "top_childWidget".
struct LaidOutDialog
{
    QDialog dialog;
    QWidget* content = nullptr;

    explicit LaidOutDialog(bool fixed = false)
    {
        auto* layout = new QVBoxLayout(&dialog);
        layout->setContentsMargins(9, 9, 9, 9);
        content = new QWidget(&dialog);
        content->setObjectName(QStringLiteral("top_childWidget"));
        new QLabel(QStringLiteral("content"), content);
        layout->addWidget(content);
        if (fixed)
            dialog.setFixedSize(320, 240);
        else
            dialog.resize(320, 240);
        dialog.setWindowTitle(QStringLiteral("Dialog title"));
    }
};

} // namespace

class TestFramelessHelper : public QObject
{
    Q_OBJECT

private slots:
    void hitTest_data();
    void hitTest();
    void framesALaidOutDialog();
    void fixedSizeWindowIsNotResizable();
    void marginsIgnoreNegativeAndUnchangedValues();
    void widgetWithoutLayoutIsNotFramed();
    void mainWindowGetsFrameAsCentralWidget();
    void titleAreaSkipsTitleButtons();
    void pressOnCloseButtonIsNoDrag();
    void pressOnCaptionMovesWindow();
    void edgePressResizesWindow();
    void maximiseButtonTogglesState();
    void fullScreenDropsTitleAndBorder();
    void loginFollowsStayOnTop();
};

void TestFramelessHelper::hitTest_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("leftMargin");
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<bool>("resizable");
    QTest::addColumn<bool>("titleArea");
    QTest::addColumn<int>("expected");

    // A 400 x 300 window, margins 6 (left margin per row), caption strip 46.
    QTest::newRow("top-left at 3px") << 3 << 3 << 6 << false << true << true << 13;
    QTest::newRow("bottom-left") << 3 << 297 << 6 << false << true << true << 16;
    QTest::newRow("top-right") << 397 << 3 << 6 << false << true << true << 14;
    QTest::newRow("bottom-right") << 397 << 297 << 6 << false << true << true << 17;
    QTest::newRow("left") << 3 << 150 << 6 << false << true << true << 10;
    QTest::newRow("top") << 200 << 3 << 6 << false << true << true << 12;
    QTest::newRow("right") << 397 << 150 << 6 << false << true << true << 11;
    QTest::newRow("bottom") << 200 << 297 << 6 << false << true << true << 15;
    QTest::newRow("left zone ends at margin") << 6 << 150 << 6 << false << true << true << 10;
    QTest::newRow("past left zone") << 7 << 150 << 6 << false << true << true << 1;
    QTest::newRow("caption") << 200 << 20 << 6 << false << true << true << 2;
    QTest::newRow("caption over a button") << 200 << 20 << 6 << false << true << false << 1;
    QTest::newRow("caption strip is exclusive") << 200 << 46 << 6 << false << true << true << 1;
    QTest::newRow("maximized corner is caption") << 3 << 3 << 6 << true << true << true << 2;
    QTest::newRow("maximized corner over button") << 3 << 3 << 6 << true << true << false << 1;
    QTest::newRow("maximized top row is client") << 200 << 0 << 6 << true << true << true << 1;
    QTest::newRow("maximized left edge") << 3 << 150 << 6 << true << true << true << 1;
    QTest::newRow("fixed size edge") << 3 << 150 << 6 << false << false << true << 1;
    QTest::newRow("fixed size corner") << 3 << 3 << 6 << false << false << true << 2;
    QTest::newRow("zero margin, no left zone") << 0 << 150 << 0 << false << true << true << 1;
    QTest::newRow("zero left margin keeps top") << 0 << 3 << 0 << false << true << true << 12;
}

void TestFramelessHelper::hitTest()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, leftMargin);
    QFETCH(bool, maximized);
    QFETCH(bool, resizable);
    QFETCH(bool, titleArea);
    QFETCH(int, expected);

    FramelessHitTest::Input in;
    in.x = x;
    in.y = y;
    in.width = 400;
    in.height = 300;
    in.leftMargin = leftMargin;
    in.topMargin = in.rightMargin = in.bottomMargin = 6;
    in.titleHeight = 46;
    in.maximized = maximized;
    in.resizable = resizable;
    QCOMPARE(int(FramelessHitTest::hitTest(in, [&](int, int) { return titleArea; })), expected);
}

void TestFramelessHelper::framesALaidOutDialog()
{
    LaidOutDialog d;
    auto* helper = new FramelessWidgetHelper(&d.dialog, QStringLiteral(R"({"titleHeight": 30,
        "titleText": "关于我们", "titleBorderColor": "#B2E2FF"})"));
    QVERIFY(helper->isFramed());
    QCOMPARE(helper->parent(), &d.dialog);
    QVERIFY(d.dialog.windowFlags() & Qt::FramelessWindowHint);

    FrameBackWidget* frame = helper->frame();
    QCOMPARE(frame->parentWidget(), &d.dialog);
    QCOMPARE(d.content->parentWidget(), frame);
    QCOMPARE(frame->layout()->itemAt(0)->widget(), helper->titleBar());
    QCOMPARE(frame->layout()->itemAt(1)->widget(), d.content);
    QCOMPARE(frame->layout()->contentsMargins(), QMargins(1, 1, 1, 1));
    QCOMPARE(d.dialog.layout()->contentsMargins(), QMargins(0, 0, 0, 0));

    QCOMPARE(helper->titleBar()->height(), 30);
    QCOMPARE(frame->titleHeight(), 30);
    QCOMPARE(helper->titleHeight(), 36);
    QCOMPARE(frame->titleBorderColor(), QStringLiteral("#B2E2FF"));
    QCOMPARE(helper->titleBar()->titleText(), QStringLiteral("关于我们"));
    QVERIFY(helper->isResizable());
    QVERIFY(helper->maximizable());
    const QList<QWidget*> buttons = helper->titleBar()->buttons();
    QCOMPARE(helper->titleObjects().size(), buttons.size());

    d.dialog.setWindowTitle(QStringLiteral("New title"));
    QCOMPARE(helper->titleBar()->titleText(), QStringLiteral("New title"));
}

void TestFramelessHelper::fixedSizeWindowIsNotResizable()
{
    LaidOutDialog d(true);
    auto* helper = new FramelessWidgetHelper(&d.dialog, QStringLiteral(R"({"titleHeight": 0})"));
    QVERIFY(!helper->isResizable());
    QVERIFY(!helper->maximizable());
    QCOMPARE(helper->titleHeight(), helper->titleBar()->height() + 6);
    QCOMPARE(helper->hitTest(2, 120), FramelessHitTest::Client);
    // The window's own title fills an empty title.
    QCOMPARE(helper->titleBar()->titleText(), QStringLiteral("Dialog title"));
}

void TestFramelessHelper::marginsIgnoreNegativeAndUnchangedValues()
{
    LaidOutDialog d;
    auto* helper = new FramelessWidgetHelper(&d.dialog, QString());
    QSignalSpy left(helper, &BasicFramelessHelper::leftResizeMarginChanged);
    QSignalSpy title(helper, &BasicFramelessHelper::titleHeightChanged);

    helper->setLeftResizeMargin(-1);
    helper->setLeftResizeMargin(6);
    helper->setTitleHeight(-1);
    QCOMPARE(left.count(), 0);
    QCOMPARE(title.count(), 0);
    QCOMPARE(helper->leftResizeMargin(), 6);

    helper->setLeftResizeMargin(0);
    QCOMPARE(left.count(), 1);
    QCOMPARE(left.at(0).at(0).toInt(), 0);
    QCOMPARE(helper->hitTest(0, 120), FramelessHitTest::Client);
    QVERIFY(helper->setProperty("topResizeMargin", 9));
    QCOMPARE(helper->topResizeMargin(), 9);
}

void TestFramelessHelper::widgetWithoutLayoutIsNotFramed()
{
    QWidget plain;
    new QLabel(QStringLiteral("no layout"), &plain);
    auto* helper = new FramelessWidgetHelper(&plain, QStringLiteral(R"({"titleText": "x"})"));
    QVERIFY(!helper->isFramed());
    QVERIFY(!helper->titleBar());
    QVERIFY(!helper->frame());
    QVERIFY(!(plain.windowFlags() & Qt::FramelessWindowHint));
    QVERIFY(!helper->customLogin());
    helper->setFullScreen(true);
    helper->setHeaderText(QStringLiteral("h"));
    helper->slot_setUserName(QStringLiteral("u"), true);
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
}

void TestFramelessHelper::mainWindowGetsFrameAsCentralWidget()
{
    QMainWindow window;
    auto* central = new QLabel(QStringLiteral("central"));
    window.setCentralWidget(central);
    auto* helper = new FramelessWidgetHelper(&window, QString());
    QVERIFY(helper->isFramed());
    QCOMPARE(window.centralWidget(), helper->frame());
    QCOMPARE(central->parentWidget(), helper->frame());
    // An empty style on a main window: the full bar, 44 pixels.
    QCOMPARE(helper->titleBar()->height(), 44);
    QCOMPARE(helper->titleHeight(), 50);
}

void TestFramelessHelper::titleAreaSkipsTitleButtons()
{
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("central")));
    window.resize(800, 500);
    auto* helper = new FramelessWidgetHelper(&window, QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto* close = helper->titleBar()->findChild<QToolButton*>(QStringLiteral("toolButton_close"));
    QVERIFY(close && close->isVisible());
    const QPoint onClose = close->mapTo(&window, close->rect().center());
    QVERIFY(!helper->isTitleArea(onClose.x(), onClose.y()));
    QCOMPARE(helper->hitTest(onClose.x(), onClose.y()), FramelessHitTest::Client);

    auto* header = helper->titleBar()->findChild<QLabel*>(QStringLiteral("label_header"));
    const QPoint beside = header->mapTo(&window, QPoint(-20, header->height() / 2));
    QVERIFY(helper->isTitleArea(beside.x(), beside.y()));
    QCOMPARE(helper->hitTest(beside.x(), beside.y()), FramelessHitTest::Caption);
    QCOMPARE(helper->nativeWindow(), window.windowHandle());
}

// Presses go through the window as the platform delivers them.
void TestFramelessHelper::pressOnCloseButtonIsNoDrag()
{
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("central")));
    window.setGeometry(100, 100, 800, 500);
    auto* helper = new FramelessWidgetHelper(&window, QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy closed(helper->titleBar(), &FrameLessTitleWidget::sigCloseClicked);

    auto* close = helper->titleBar()->findChild<QToolButton*>(QStringLiteral("toolButton_close"));
    const QPoint at = close->mapTo(&window, close->rect().center());
    const QPoint before = window.pos();
    QTest::mousePress(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseMove(window.windowHandle(), at + QPoint(-40, 30));
    QCOMPARE(window.pos(), before);
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!window.isVisible());
}

void TestFramelessHelper::pressOnCaptionMovesWindow()
{
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("central")));
    window.setGeometry(100, 100, 800, 500);
    auto* helper = new FramelessWidgetHelper(&window, QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto* header = helper->titleBar()->findChild<QLabel*>(QStringLiteral("label_header"));
    const QPoint at = header->mapTo(&window, QPoint(-20, header->height() / 2));
    QCOMPARE(helper->hitTest(at.x(), at.y()), FramelessHitTest::Caption);
    const QPoint before = window.pos();
    QTest::mousePress(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseMove(window.windowHandle(), at + QPoint(-40, 30));
    // The pointer stays where it was moved to: relative to the moved window that is `at`.
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    QTRY_COMPARE(window.pos(), before + QPoint(-40, 30));

    // A double click in the caption maximises; another restores.
    const QPoint now = header->mapTo(&window, QPoint(-20, header->height() / 2));
    QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, now);
    QTRY_VERIFY(window.isMaximized());
}

void TestFramelessHelper::edgePressResizesWindow()
{
    LaidOutDialog d;
    d.dialog.setGeometry(100, 100, 320, 240);
    auto* helper = new FramelessWidgetHelper(&d.dialog, QStringLiteral(R"({"titleHeight": 30})"));
    QSignalSpy begin(helper, &BasicFramelessHelper::sigResizeBegin);
    QSignalSpy end(helper, &BasicFramelessHelper::sigResizeEnd);
    d.dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d.dialog));

    // Hovering a resize zone shows the matching cursor; leaving it restores the arrow.
    QTest::mouseMove(d.dialog.windowHandle(), QPoint(317, 120));
    QTRY_COMPARE(d.dialog.cursor().shape(), Qt::SizeHorCursor);
    QTest::mouseMove(d.dialog.windowHandle(), QPoint(160, 120));
    QTRY_COMPARE(d.dialog.cursor().shape(), Qt::ArrowCursor);

    const QPoint corner(317, 237);
    QCOMPARE(helper->hitTest(corner.x(), corner.y()), FramelessHitTest::BottomRight);
    QTest::mousePress(d.dialog.windowHandle(), Qt::LeftButton, Qt::NoModifier, corner);
    QTest::mouseMove(d.dialog.windowHandle(), corner + QPoint(50, 20));
    QTest::mouseRelease(d.dialog.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                        corner + QPoint(50, 20));
    QCOMPARE(d.dialog.pos(), QPoint(100, 100));
    QTRY_COMPARE(d.dialog.size(), QSize(370, 260));
    QCOMPARE(begin.count(), 1);
    QCOMPARE(end.count(), 1);
}

void TestFramelessHelper::maximiseButtonTogglesState()
{
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("central")));
    window.resize(600, 400);
    auto* helper = new FramelessWidgetHelper(&window, QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto* max = helper->titleBar()->findChild<QToolButton*>(QStringLiteral("toolButton_max"));
    QTest::mouseClick(max, Qt::LeftButton);
    QTRY_VERIFY(window.isMaximized());
    QVERIFY(max->isChecked());
    QTest::mouseClick(max, Qt::LeftButton);
    QTRY_VERIFY(!window.isMaximized());
    QVERIFY(!max->isChecked());

    // A state change from elsewhere still reaches the button.
    window.showMaximized();
    QTRY_VERIFY(max->isChecked());
}

void TestFramelessHelper::fullScreenDropsTitleAndBorder()
{
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("central")));
    auto* helper = new FramelessWidgetHelper(&window, QStringLiteral(R"({"titleHeight": 32})"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy title(helper, &BasicFramelessHelper::titleHeightChanged);

    helper->setFullScreen(true);
    QCOMPARE(helper->titleHeight(), 0);
    QVERIFY(!helper->titleBar()->isVisible());
    QVERIFY(helper->frame()->isFullScreen());
    QCOMPARE(helper->frame()->layout()->contentsMargins(), QMargins(0, 0, 0, 0));

    helper->setFullScreen(false);
    QCOMPARE(helper->titleHeight(), 38);
    QVERIFY(helper->titleBar()->isVisible());
    QCOMPARE(helper->frame()->layout()->contentsMargins(), QMargins(1, 1, 1, 1));
    QCOMPARE(title.count(), 2);
}

void TestFramelessHelper::loginFollowsStayOnTop()
{
    QMainWindow window;
    auto* helper = new FramelessWidgetHelper(&window, QString());
    QSignalSpy login(helper, &FramelessWidgetHelper::sigLogin);
    emit helper->titleBar()->sigLogin();
    window.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    emit helper->titleBar()->sigLogin();
    QCOMPARE(login.count(), 2);
    QCOMPARE(login.at(0).at(0).toInt(), 1);
    QCOMPARE(login.at(1).at(0).toInt(), 2);
}

POLYVANE_TEST_MAIN(TestFramelessHelper)

#include "tst_framelesshelper.moc"
