#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QWidget>
#include <QtTest>

#include "testenv.h"

#include <gui/skin/resources.h>
#include <gui/skin/skinmgr.h>
#include <style/stylescaler.h>

namespace {

// The sheets in kind order, as the widgets ask for them.
const char* const kSheets[] = {
    ":/qss/MainWindow.css",
    ":/qss/SpeechcraftAddWidget.css",
    ":/qss/SpeechcraftWidget.css",
    ":/qss/CenterWidget.css",
    ":/qss/WeChatImageListWidget.css",
    ":/qss/WeChatImage.css",
    ":/qss/WeChatLoginWidget.css",
    ":/qss/WeChatLoginItemWidget.css",
    ":/qss/SpeechcraftTypeWidget.css",
    ":/qss/TreeWidgetItemWidget.css",
    ":/qss/MessageBoxWidget.css",
    ":/qss/CustomContextMenuWidget.css",
    ":/qss/AboutWidget.css",
    ":/qss/FeedBackWidget.css",
    ":/qss/WeChatContentWidget.css",
    ":/qss/TitleWidget.css",
};

// Images that the program's widgets name directly (everything a sheet names is checked
// through its url() references).
const char* const kCodeImages[] = {
    ":/image/weixin_left_small.png", // account entry and login records while logging in
    ":/image/add_weixin.png",        // new-account row of the login records
    ":/image/warning.png",           ":/image/LOGO.png",
    ":/image/logo_title.png",        ":/image/shouye_img.png",
};

QString readRaw(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

class TestSkinMgr : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initProgramResources(); }

    void missingFileGivesEmptySheet()
    {
        QVERIFY(StyleScaler::loadSheet(QStringLiteral(":/qss/NoSuchSheet.css"), 1.0).isNull());
        QVERIFY(StyleScaler::loadSheet(QStringLiteral(":/qss/NoSuchSheet.css"), 1.5).isNull());
        QVERIFY(SkinMgr::instance()->loadStyle(QStringLiteral("/no/such/file.css")).isEmpty());
    }

    void scaleIsOneAt96Dpi()
    {
        // The tests run at 96 logical DPI.
        QCOMPARE(dpiScale(), 1.0);
    }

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

        const QString raw = readRaw(path);
        QVERIFY2(!raw.isEmpty(), qPrintable(path + " is not a resource"));
        QCOMPARE(SkinMgr::instance()->loadStyle(path), raw);

        QWidget widget;
        widget.setStyleSheet(QStringLiteral("QWidget{color:red;}"));
        SkinMgr::instance()->setStyle(static_cast<SkinType>(kind), &widget);
        QCOMPARE(widget.styleSheet(), raw);
    }

    void unknownKindClearsTheSheet()
    {
        QWidget widget;
        widget.setStyleSheet(QStringLiteral("QWidget{color:red;}"));
        SkinMgr::instance()->setStyle(static_cast<SkinType>(16), &widget);
        QVERIFY(widget.styleSheet().isEmpty());
        SkinMgr::instance()->setStyle(static_cast<SkinType>(-1), &widget);
        QVERIFY(widget.styleSheet().isEmpty());
        SkinMgr::instance()->setStyle(Skin_MainWindow, nullptr); // must not crash
    }

    void rulesThatWidgetsRewriteAreVerbatim_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("rule");
        // Row highlighting and menu hovering replace these exact texts in the sheet.
        QTest::newRow("tree row") << ":/qss/TreeWidgetItemWidget.css"
                                  << "QWidget#widget_treewidgetitem{background-color:#F5F5F5;}";
        QTest::newRow("menu entry")
            << ":/qss/CustomContextMenuWidget.css"
            << "QWidget#widget_customcontextmenu{background-color:#FFFFFF;}";
        QTest::newRow("menu hint") << ":/qss/CustomContextMenuWidget.css"
                                   << "QLabel#label_customcontextmenu_hint{color:#333333;}";
    }

    void rulesThatWidgetsRewriteAreVerbatim()
    {
        QFETCH(QString, path);
        QFETCH(QString, rule);
        QVERIFY(SkinMgr::instance()->loadStyle(path).contains(rule));
    }

    void everyImageOfTheSheetsExists()
    {
        static const QRegularExpression url(QStringLiteral("url\\((:[^)]+)\\)"));
        int images = 0;
        for (const char* sheet : kSheets) {
            const QString text = readRaw(QString::fromLatin1(sheet));
            auto it = url.globalMatch(text);
            while (it.hasNext()) {
                const QString path = it.next().captured(1);
                QVERIFY2(!QImage(path).isNull(),
                         qPrintable(QString::fromLatin1(sheet) + ": " + path));
                ++images;
            }
        }
        QVERIFY(images > 40);
    }

    void everyImageNamedInCodeExists_data()
    {
        QTest::addColumn<QString>("path");
        for (const char* path : kCodeImages)
            QTest::newRow(path) << QString::fromLatin1(path);
    }

    void everyImageNamedInCodeExists()
    {
        QFETCH(QString, path);
        const QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path));
        QVERIFY(image.hasAlphaChannel());
    }
};

POLYVANE_TEST_MAIN(TestSkinMgr)

#include "tst_skinmgr.moc"
