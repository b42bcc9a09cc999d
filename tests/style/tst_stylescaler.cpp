// The style sheets' scaling, which the program and the module share: lengths in pixels
// grow with the screen's scale factor, everything else in a sheet stays as it is.
#include <QTemporaryDir>
#include <QtTest>

#include "testenv.h"
#include "testfiles.h"

#include <style/stylescaler.h>

class TestStyleScaler : public QObject
{
    Q_OBJECT

private slots:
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
        QTest::newRow("1.25: several lengths") << 1.25 << "16px 5px 1px 88px 0px"
                                               << "20px 6px 1px 110px 0px";
        QTest::newRow("1.5: several lengths") << 1.5 << "5px 42px 85px"
                                              << "7px 63px 127px";
        QTest::newRow("2.0: a radius doubles") << 2.0 << "border-radius:20px;"
                                               << "border-radius:40px;";
        QTest::newRow("two lengths on one line, line end kept")
            << 1.25 << "min-width:5px;max-width:5px;\n"
            << "min-width:6px;max-width:6px;\n";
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
        const QString path = dir.filePath(QStringLiteral("sheet.css"));
        QVERIFY(
            writeFile(path, QStringLiteral("/* 提示 */\r\nQWidget{min-width:5px;max-width:5px;}\r\n"
                                           "QLabel{font-size:9pt;margin:12345px;}")
                                .toUtf8()));

        // Text mode: both paths hand out plain line feeds; the last line has none.
        QCOMPARE(StyleScaler::loadSheet(path, 1.0),
                 QStringLiteral("/* 提示 */\nQWidget{min-width:5px;max-width:5px;}\n"
                                "QLabel{font-size:9pt;margin:12345px;}"));
        QCOMPARE(StyleScaler::loadSheet(path, 1.25),
                 QStringLiteral("/* 提示 */\nQWidget{min-width:6px;max-width:6px;}\n"
                                "QLabel{font-size:9pt;margin:12931px;}"));
    }
};

POLYVANE_TEST_MAIN_CORE(TestStyleScaler)

#include "tst_stylescaler.moc"
