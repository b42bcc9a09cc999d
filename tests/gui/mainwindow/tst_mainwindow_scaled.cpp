// The main window on a 144 dpi screen: every size of the window and its parts at scale 1.5.
#include <QtTest>

#include "gui/skin/skinmgr.h"
#include "gui/mainwindow/coverstrip.h"
#include "gui/mainwindow/mainwindow.h"
#include "testenv.h"

class TestMainWindowScaled : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void opensAt1650x1081AndCannotShrink();
    void partsAreScaled();
};

void TestMainWindowScaled::initTestCase()
{
    qApp->setQuitOnLastWindowClosed(false);
    QCOMPARE(dpiScale(), 1.5);
}

void TestMainWindowScaled::opensAt1650x1081AndCannotShrink()
{
    MainWindow w;
    QCOMPARE(w.size(), QSize(1650, 1081));
    QCOMPARE(w.minimumSize(), QSize(1650, 1081));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.size(), QSize(1650, 1081));

    w.resize(800, 600);
    QCOMPARE(w.size(), QSize(1650, 1081));
    w.resize(1700, 1000);
    QCOMPARE(w.size(), QSize(1700, 1081));
    w.resize(2000, 1200);
    QCOMPARE(w.size(), QSize(2000, 1200));
}

void TestMainWindowScaled::partsAreScaled()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.findChild<QWidget*>("widget_wechat_image_list")->width(), 180);
    QCOMPARE(w.findChild<QWidget*>("widget_speechcraft")->width(), 324);
    // The title strip's sheet height scales; the strip under the center area stays 20 px.
    QCOMPARE(w.findChild<QWidget*>("widget_title")->height(), 72);
    QCOMPARE(w.findChild<QWidget*>("widget_mainWindow_bottom_space")->height(), 20);

    auto* strip = w.findChild<CoverStrip*>();
    QVERIFY(strip);
    QCOMPARE(strip->size(), QSize(296, 36));
    w.move(10, 20);
    QTRY_COMPARE(strip->pos(), QPoint(10 + 1650 - 324 - 300 - 2, 20 + 72 + 4));
}

POLYVANE_TEST_MAIN(TestMainWindowScaled)
#include "tst_mainwindow_scaled.moc"
