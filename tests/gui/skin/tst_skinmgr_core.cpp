#include <QtTest>

#include "testenv.h"

#include <gui/skin/skinmgr.h>

// Without a GUI application there is no screen: the factor is 1 and sheets still load.
class TestSkinMgrCore : public QObject
{
    Q_OBJECT

private slots:
    void noScreenMeansScaleOne()
    {
        QCOMPARE(dpiScale(), 1.0);
        QVERIFY(!SkinMgr::instance()->loadStyle(QStringLiteral(":/qss/MainWindow.css")).isEmpty());
    }
};

POLYVANE_TEST_MAIN_CORE(TestSkinMgrCore)

#include "tst_skinmgr_core.moc"
