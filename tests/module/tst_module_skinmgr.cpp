#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QWidget>
#include <QtTest>

#include "testenv.h"

#include <skinmgr.h>

namespace {

// The module's sheets in kind order.
const char* const kSheets[] = {
    ":/qss/logindialog.css",   ":/qss/userdialog_new.css", ":/qss/updatedialog.css",
    ":/title/title_black.css", ":/qss/qrwidget.css",
};

// Images that the module's widgets set or paint in code.
const char* const kCodeImages[] = {
    ":/imgs/qr_login.png",      ":/imgs/qr_login_hover.png",
    ":/imgs/account_login.png", ":/imgs/account_login_hover.png",
    ":/imgs/user_head.png",
};

QString readRaw(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

class TestModuleSkinMgr : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initModuleResources(); }

    void everySheetLoadsUnchangedAtScaleOne_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("path");
        for (int kind = 0; kind < static_cast<int>(std::size(kSheets)); ++kind)
            QTest::newRow(kSheets[kind]) << kind << QString::fromLatin1(kSheets[kind]);
    }

    void everySheetLoadsUnchangedAtScaleOne()
    {
        QFETCH(int, kind);
        QFETCH(QString, path);
        QCOMPARE(dpiScale(), 1.0);

        const QString raw = readRaw(path);
        QVERIFY2(!raw.isEmpty(), qPrintable(path + " is not a resource"));
        QWidget widget;
        SkinMgr::instance()->setStyle(static_cast<SkinType>(kind), &widget);
        QCOMPARE(widget.styleSheet(), raw);
    }

    void missingResourceGivesEmptySheet()
    {
        QVERIFY(SkinMgr::instance()->loadStyle(QStringLiteral(":/qss/nosuch.css")).isEmpty());
        QVERIFY(StyleScaler::loadSheet(QStringLiteral(":/qss/nosuch.css"), 1.5).isEmpty());
        QWidget widget;
        widget.setStyleSheet(QStringLiteral("QWidget{color:red;}"));
        SkinMgr::instance()->setStyle(static_cast<SkinType>(5), &widget);
        QVERIFY(widget.styleSheet().isEmpty());
    }

    void everyImageOfTheSheetsExists()
    {
        static const QRegularExpression url(QStringLiteral("url\\((:[^)]+)\\)"));
        int images = 0;
        for (const char* sheet : kSheets) {
            auto it = url.globalMatch(readRaw(QString::fromLatin1(sheet)));
            while (it.hasNext()) {
                const QString path = it.next().captured(1);
                QVERIFY2(!QImage(path).isNull(),
                         qPrintable(QString::fromLatin1(sheet) + ": " + path));
                ++images;
            }
        }
        QVERIFY(images > 30);
    }

    void everyImageNamedInCodeExists()
    {
        for (const char* path : kCodeImages)
            QVERIFY2(!QImage(QString::fromLatin1(path)).isNull(), path);
    }
};

POLYVANE_TEST_MAIN(TestModuleSkinMgr)

#include "tst_module_skinmgr.moc"
