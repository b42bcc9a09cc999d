// The center area: its start page and the stack of instance pages.
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

#include "gui/mainwindow/centerwidget.h"
#include "gui/mainwindow/coverstrip.h"
#include "testenv.h"

class TestCenterWidget : public QObject
{
    Q_OBJECT

private slots:
    void startPage();
    void loginButtonAsksForTheLoginRecords();
    void pagesAreAddedInsertedAndTakenOut();
    void resetKeepsOnlyTheStartPage();
    void coverStripPosition_data();
    void coverStripPosition();
};

void TestCenterWidget::startPage()
{
    CenterWidget center;
    center.resize(640, 480);
    center.show();
    QVERIFY(QTest::qWaitForWindowExposed(&center));
    QCOMPARE(center.pageCount(), 1);
    QCOMPARE(center.currentPageIndex(), 0);
    QCOMPARE(center.currentPage()->objectName(), QStringLiteral("page_default"));
    auto* logo = center.findChild<QLabel*>(QStringLiteral("label_login_logo"));
    auto* hint = center.findChild<QLabel*>(QStringLiteral("label_login_hint"));
    auto* login = center.findChild<QPushButton*>(QStringLiteral("pushButton_login"));
    QVERIFY(logo && hint && login);
    QCOMPARE(logo->size(), QSize(140, 140));
    QCOMPARE(login->size(), QSize(140, 40));
    QCOMPARE(hint->text(), QStringLiteral("点击可添加多个微信账号"));
    QCOMPARE(login->text(), QStringLiteral("登录微信"));
    QCOMPARE(login->cursor().shape(), Qt::PointingHandCursor);
    // A centred column: logo, 14 px, hint, 18 px, button.
    QCOMPARE(logo->x() * 2 + logo->width(), center.width());
    QCOMPARE(login->x() * 2 + login->width(), center.width());
    QCOMPARE(hint->geometry().top() - logo->geometry().bottom() - 1, 14);
    QCOMPARE(login->geometry().top() - hint->geometry().bottom() - 1, 18);
    QCOMPARE(center.pageAreaSize(), center.findChild<QStackedWidget*>()->size());
}

void TestCenterWidget::loginButtonAsksForTheLoginRecords()
{
    CenterWidget center;
    center.show();
    QVERIFY(QTest::qWaitForWindowExposed(&center));
    QSignalSpy spy(&center, &CenterWidget::sigShowLogin);
    QTest::mouseClick(center.findChild<QPushButton*>(QStringLiteral("pushButton_login")),
                      Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
}

void TestCenterWidget::pagesAreAddedInsertedAndTakenOut()
{
    CenterWidget center;
    QPointer<QWidget> a = new QWidget;
    QPointer<QWidget> b = new QWidget;
    QPointer<QWidget> c = new QWidget;
    center.addPage(a);
    QCOMPARE(center.currentPage(), a.data());
    center.addPage(b);
    QCOMPARE(center.currentPageIndex(), 2);
    center.insertPage(2, c);
    QCOMPARE(center.pageCount(), 4);
    center.setCurrentPage(2);
    QCOMPARE(center.currentPage(), c.data());

    center.removePage(2);
    QCOMPARE(center.pageCount(), 3);
    QVERIFY(c); // taken out, not deleted
    center.removePage(7);
    QCOMPARE(center.pageCount(), 3);
    center.setCurrentPage(2);
    QCOMPARE(center.currentPage(), b.data());
    delete c.data();
}

void TestCenterWidget::resetKeepsOnlyTheStartPage()
{
    CenterWidget center;
    QPointer<QWidget> a = new QWidget;
    QPointer<QWidget> b = new QWidget;
    center.addPage(a);
    center.addPage(b);
    center.resetPages();
    QCOMPARE(center.pageCount(), 1);
    QCOMPARE(center.currentPageIndex(), 0);
    QVERIFY(a && b);
    delete a.data();
    delete b.data();
}

void TestCenterWidget::coverStripPosition_data()
{
    QTest::addColumn<QPoint>("windowPos");
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("scale 1") << QPoint(100, 50) << 1100 << 1.0 << QPoint(782, 102);
    QTest::newRow("scale 1.5") << QPoint(0, 0) << 1650 << 1.5 << QPoint(1024, 76);
    // 1000 - 237.6 - 220 - 2 = 540.4 and 52.8 + 4 = 56.8: the sums are truncated.
    QTest::newRow("scale 1.1") << QPoint(0, 0) << 1000 << 1.1 << QPoint(540, 56);
}

void TestCenterWidget::coverStripPosition()
{
    QFETCH(QPoint, windowPos);
    QFETCH(int, width);
    QFETCH(double, scale);
    QFETCH(QPoint, expected);
    QCOMPARE(CoverStrip::position(windowPos, width, scale), expected);
}

POLYVANE_TEST_MAIN(TestCenterWidget)
#include "tst_centerwidget.moc"
