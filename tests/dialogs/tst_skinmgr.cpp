#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include "testenv.h"

#include <dialogs/resources.h>
#include <dialogs/skinmgr.h>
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

QString writeTemp(const QTemporaryDir& dir, const QByteArray& bytes)
{
    const QString path = dir.filePath(QStringLiteral("sheet.css"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

} // namespace

class TestSkinMgr : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initProgramResources(); }

    void scaleLine_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");

        QTest::newRow("1.25: 16 -> 20") << 1.25 << "width:16px;"
                                        << "width:20px;";
        QTest::newRow("1.25: 5 -> 6 (truncated)") << 1.25 << "height:5px;"
                                                  << "height:6px;";
        QTest::newRow("1.25: 1 stays 1") << 1.25 << "border:1px solid #CDCDCD;"
                                         << "border:1px solid #CDCDCD;";
        QTest::newRow("1.25: 88 -> 110") << 1.25 << "max-width:88px;"
                                         << "max-width:110px;";
        QTest::newRow("1.25: 0 stays 0") << 1.25 << "margin:0px;"
                                         << "margin:0px;";
        QTest::newRow("1.25: points untouched") << 1.25 << "font-size:9pt;"
                                                << "font-size:9pt;";
        QTest::newRow("1.25: colour digits untouched")
            << 1.25 << "color:#333333; background:#F5F5F5;"
            << "color:#333333; background:#F5F5F5;";
        QTest::newRow("1.5: 5 -> 7") << 1.5 << "min-width:5px;"
                                     << "min-width:7px;";
        QTest::newRow("1.5: 42 -> 63") << 1.5 << "min-height:42px;"
                                       << "min-height:63px;";
        QTest::newRow("1.5: 85 -> 127, not 128") << 1.5 << "width:85px;"
                                                 << "width:127px;";
        QTest::newRow("2.0: every length doubles") << 2.0 << "margin: 3px 4px 5px 6px;"
                                                   << "margin: 6px 8px 10px 12px;";
        QTest::newRow("five digits: only the last four scale") << 1.25 << "width:12345px;"
                                                               << "width:12931px;";
        QTest::newRow("two lengths on one line") << 1.25 << "min-width:5px;max-width:5px;"
                                                 << "min-width:6px;max-width:6px;";
        QTest::newRow("result longer than four digits, search goes on") << 2.0 << "a:9999px b:1px"
                                                                        << "a:19998px b:2px";
        QTest::newRow("sign stays, magnitude scales") << 1.25 << "margin-top:-4px;"
                                                      << "margin-top:-5px;";
        QTest::newRow("line end kept") << 1.5 << "width:10px;\n"
                                       << "width:15px;\n";
        QTest::newRow("no length") << 1.5 << "QLabel { color: red; }"
                                   << "QLabel { color: red; }";
        QTest::newRow("px without digits") << 1.5 << "padding: px;"
                                           << "padding: px;";
        QTest::newRow("UTF-8 text around a length")
            << 2.0 << QStringLiteral("qproperty-text: \"登录/注册\"; width:54px;")
            << QStringLiteral("qproperty-text: \"登录/注册\"; width:108px;");
    }

    void scaleLine()
    {
        QFETCH(double, scale);
        QFETCH(QString, line);
        QFETCH(QString, expected);
        QCOMPARE(StyleScaler::scaleLine(line, scale), expected);
    }

    void loadSheetRewritesLineByLineAndNormalisesLineEnds()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path =
            writeTemp(dir, QStringLiteral("/* 提示 */\r\nQWidget{min-width:5px;max-width:5px;}\r\n"
                                          "QLabel{font-size:9pt;margin:12345px;}")
                               .toUtf8());
        QVERIFY(!path.isEmpty());

        // Text mode: both paths hand out plain line feeds; the last line has none.
        QCOMPARE(StyleScaler::loadSheet(path, 1.0),
                 QStringLiteral("/* 提示 */\nQWidget{min-width:5px;max-width:5px;}\n"
                                "QLabel{font-size:9pt;margin:12345px;}"));
        QCOMPARE(StyleScaler::loadSheet(path, 1.25),
                 QStringLiteral("/* 提示 */\nQWidget{min-width:6px;max-width:6px;}\n"
                                "QLabel{font-size:9pt;margin:12931px;}"));
    }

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
