#include <QFile>
#include <QWidget>
#include <QtTest>

#include "testenv.h"

#include <gui/skin/skinmgr.h>

// Run on a screen of 120 logical DPI (set by the test's environment): the whole path from
// the screen to the widget's sheet, at 1.25.
class TestSkinMgrScaled : public QObject
{
    Q_OBJECT

private slots:
    void scaleComesFromThePrimaryScreen() { QCOMPARE(dpiScale(), 1.25); }

    void sheetsReachTheWidgetScaled()
    {
        QWidget box;
        SkinMgr::instance()->setStyle(Skin_MessageBoxWidget, &box);
        const QString sheet = box.styleSheet();
        // The 42px icon becomes 52px, the 1px border stays, the 9pt font is left to Qt.
        QVERIFY(sheet.contains(QStringLiteral("min-width: 52px;")));
        QVERIFY(!sheet.contains(QStringLiteral("42px")));
        QVERIFY(sheet.contains(QStringLiteral("border: 1px solid #E7E7E7;")));
        QVERIFY(sheet.contains(QStringLiteral("font-size: 9pt;")));

        QFile raw(QStringLiteral(":/qss/MessageBoxWidget.css"));
        QVERIFY(raw.open(QIODevice::ReadOnly));
        QCOMPARE(sheet.count(QLatin1Char('\n')), raw.readAll().count('\n'));
    }

    void aMissingSheetStillGivesNothing()
    {
        QVERIFY(SkinMgr::instance()->loadStyle(QStringLiteral(":/qss/NoSuchSheet.css")).isEmpty());
    }
};

POLYVANE_TEST_MAIN(TestSkinMgrScaled)

#include "tst_skinmgr_scaled.moc"
