#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <bg/bridge.h>

#include "chrome/framelesstitlewidget.h"
#include "chrome/titlestyle.h"
#include "testenv.h"

namespace {

// Every element that the style can show or hide.
const char* const kElements[] = {
    "label_logo",         "label_title",       "label_version",   "label_user",
    "label_header",       "toolButton_new",    "toolButton_open", "toolButton_save",
    "toolButton_archive", "toolButton_export", "toolButton_user", "toolButton_setting",
    "toolButton_other",   "toolButton_min",    "toolButton_max",  "toolButton_close",
};

QWidget* element(const QWidget& bar, const char* name)
{
    return bar.findChild<QWidget*>(QLatin1String(name));
}

QStringList shownElements(const QWidget& bar)
{
    QStringList shown;
    for (const char* name : kElements) {
        if (QWidget* w = element(bar, name); w && w->isVisibleTo(&bar))
            shown << QLatin1String(name);
    }
    return shown;
}

QToolButton* appButton(const QWidget& bar)
{
    for (auto* b : bar.findChildren<QToolButton*>()) {
        if (b->objectName().startsWith(QLatin1String("toolButton_app")))
            return b;
    }
    return nullptr;
}

QString logText()
{
    QFile log(QDir(TestEnv::instance()->home()).filePath(QStringLiteral("polyvane.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

void restartBridge()
{
    bg::UninitBridge();
    static char arg0[] = "tst_framelesstitlewidget";
    static char* argv[] = {arg0, nullptr};
    bg::InitBridge(1, argv);
}

} // namespace

class TestFrameLessTitleWidget : public QObject
{
    Q_OBJECT

private slots:
    void emptyStyle();
    void onlyTitleText();
    void booleanKeys_data();
    void booleanKeys();
    void closeButton_data();
    void closeButton();
    void hiddenTitleBarStaysHidden();
    void invalidJsonKeepsBareStateAndLogs();
    void defaultTitleColourIsHandedOn();
    void paintsHeadInTitleColour();
    void versionLabel();
    void menuRule_data();
    void menuRule();
    void menuButtonWithoutMenuShowsNothing();
    void menuEmitsChosenKey();
    void buttonsListExtrasFirst();
    void phoneAppLookPersistsAcrossRestart();
    void firstPhoneAppLookIsCommitted();
    void userInfo();
    void hiddenTitleLabelIgnoresWindowTitle();
};

void TestFrameLessTitleWidget::emptyStyle()
{
    FrameLessTitleWidget mainBar(QString(), true);
    QCOMPARE(shownElements(mainBar).size(), int(std::size(kElements)));
    QCOMPARE(mainBar.height(), 44);
    QCOMPARE(element(mainBar, "label_header")->property("text").toString(),
             QStringLiteral("[未知]"));

    FrameLessTitleWidget dialogBar(QString(), false);
    QVERIFY(shownElements(dialogBar).isEmpty());
    QCOMPARE(dialogBar.height(), 44);
    QVERIFY(!dialogBar.customLogin());
}

void TestFrameLessTitleWidget::onlyTitleText()
{
    FrameLessTitleWidget bar(QStringLiteral(R"({"titleText": "意见反馈"})"), false);
    QCOMPARE(bar.height(), 40);
    QCOMPARE(shownElements(bar), QStringList{QStringLiteral("label_title")});
    QCOMPARE(bar.titleText(), QStringLiteral("意见反馈"));
}

void TestFrameLessTitleWidget::booleanKeys_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("shown");
    QTest::newRow("true") << "true" << true;
    QTest::newRow("integer 1") << "1" << true;
    QTest::newRow("integer 7") << "7" << true;
    QTest::newRow("integer 0") << "0" << false;
    QTest::newRow("negative") << "-1" << false;
    QTest::newRow("false") << "false" << false;
    QTest::newRow("string 1") << "\"1\"" << false;
    QTest::newRow("string true") << "\"true\"" << false;
    QTest::newRow("real 1.5") << "1.5" << false;
    QTest::newRow("null") << "null" << false;
}

void TestFrameLessTitleWidget::booleanKeys()
{
    QFETCH(QString, value);
    QFETCH(bool, shown);
    // The same rule for a main window, whose elements start out shown.
    for (bool isMain : {false, true}) {
        FrameLessTitleWidget bar(QStringLiteral(R"({"showMin": %1})").arg(value), isMain);
        QCOMPARE(element(bar, "toolButton_min")->isVisibleTo(&bar), shown);
        QVERIFY(!element(bar, "toolButton_max")->isVisibleTo(&bar));
    }
}

void TestFrameLessTitleWidget::closeButton_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<bool>("isMain");
    QTest::addColumn<bool>("shown");
    QTest::newRow("dialog") << R"({"titleText": "a"})" << false << false;
    QTest::newRow("dialog asks") << R"({"showClose": true})" << false << true;
    QTest::newRow("dialog asks with 1") << R"({"showClose": 1})" << false << true;
    QTest::newRow("dialog, text is no answer") << R"({"showClose": "1"})" << false << false;
    QTest::newRow("main window") << R"({"titleText": "a"})" << true << true;
    QTest::newRow("main window without") << R"({"showClose": false})" << true << false;
    QTest::newRow("main window, text is no answer") << R"({"showClose": "no"})" << true << true;
}

void TestFrameLessTitleWidget::closeButton()
{
    QFETCH(QString, style);
    QFETCH(bool, isMain);
    QFETCH(bool, shown);
    FrameLessTitleWidget bar(style, isMain);
    QCOMPARE(element(bar, "toolButton_close")->isVisibleTo(&bar), shown);
    // On a dialog the close button comes alone; nothing else appears with it.
    if (!isMain)
        QCOMPARE(shownElements(bar).size(), int(shown) + int(style.contains("titleText")));
}

void TestFrameLessTitleWidget::hiddenTitleBarStaysHidden()
{
    QWidget host;
    FrameLessTitleWidget bar(
        QStringLiteral(R"({"titleHeight": 80, "showTitleBar": false, "showMin": 1})"), false,
        &host);
    QVERIFY(!bar.isVisibleTo(&host));
    QCOMPARE(bar.height(), 80);

    FrameLessTitleWidget shown(QStringLiteral(R"({"showTitleBar": 1})"), false, &host);
    QVERIFY(shown.isVisibleTo(&host));
}

void TestFrameLessTitleWidget::invalidJsonKeepsBareStateAndLogs()
{
    FrameLessTitleWidget bar(QStringLiteral("{\"titleText\": \"x\", \"showMin\":"), true);
    QCOMPARE(shownElements(bar).size(), int(std::size(kElements)));
    QCOMPARE(bar.height(), 44);
    QVERIFY(bar.titleText().isEmpty());
    QVERIFY(!bar.customLogin());
    QVERIFY(logText().contains(QStringLiteral("style json error: {")));
}

void TestFrameLessTitleWidget::defaultTitleColourIsHandedOn()
{
    FrameLessTitleWidget::setDefaultTitleColor(QStringLiteral("#010203"));
    FrameLessTitleWidget dialog1(QStringLiteral(R"({"titleColor": "#445566"})"), false);
    // A dialog's colour is its own.
    QCOMPARE(FrameLessTitleWidget::defaultTitleColor(), QStringLiteral("#010203"));

    FrameLessTitleWidget main(QStringLiteral(R"({"titleColor": "#123456"})"), true);
    QCOMPARE(FrameLessTitleWidget::defaultTitleColor(), QStringLiteral("#123456"));
    FrameLessTitleWidget later(QStringLiteral(R"({"titleText": "t"})"), false);
    QCOMPARE(later.titleColor(), QStringLiteral("#123456"));
    QCOMPARE(dialog1.titleColor(), QStringLiteral("#445566"));
}

void TestFrameLessTitleWidget::paintsHeadInTitleColour()
{
    FrameLessTitleWidget::setDefaultTitleColor(QStringLiteral("#00FF00"));
    FrameLessTitleWidget bar(QStringLiteral(R"({"titleColor": "#FF0000", "titleHeight": 30})"),
                             false);
    bar.resize(200, 30);
    QCOMPARE(bar.grab().toImage().pixelColor(100, 15), QColor(QStringLiteral("#FF0000")));

    // Without a style the bar takes the default colour at the time it paints.
    FrameLessTitleWidget bare(QString(), false);
    bare.resize(200, 44);
    FrameLessTitleWidget::setDefaultTitleColor(QStringLiteral("#0000FF"));
    QCOMPARE(bare.grab().toImage().pixelColor(100, 20), QColor(QStringLiteral("#0000FF")));
}

void TestFrameLessTitleWidget::versionLabel()
{
    bg::CD->app->setVersion("1.2.3");
    FrameLessTitleWidget bar(QStringLiteral(R"({"showVersion": true})"), false);
    auto* version = bar.findChild<QLabel*>(QStringLiteral("label_version"));
    QVERIFY(version->isVisibleTo(&bar));
    QCOMPARE(version->text(), QStringLiteral("v1.2.3"));
}

void TestFrameLessTitleWidget::menuRule_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("items"); // "-" is a separator, else "key=text"

    QTest::newRow("four entries") << "a:Alpha,b:Beta,c:Gamma,d:Delta"
                                  << QStringList{"a=Alpha", "b=Beta", "c=Gamma", "-", "d=Delta"};
    QTest::newRow("trimmed") << " k : Text ,x:y" << QStringList{"k=Text", "x=y"};
    QTest::newRow("bad entries still count")
        << "a:A,nocolon,b:B:C,d:D,e:E,f:F,g:G,h:H"
        << QStringList{"a=A", "-", "d=D", "e=E", "f=F", "g=G", "-", "h=H"};
    QTest::newRow("empty") << "" << QStringList{};
}

void TestFrameLessTitleWidget::menuRule()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, items);
    QStringList got;
    for (const TitleStyle::MenuItem& item : TitleStyle::menuItems(menu))
        got << (item.separator ? QStringLiteral("-") : item.key + QLatin1Char('=') + item.text);
    QCOMPARE(got, items);
}

void TestFrameLessTitleWidget::menuButtonWithoutMenuShowsNothing()
{
    FrameLessTitleWidget bar(QStringLiteral(R"({"showMenu": true})"), false);
    QSignalSpy menu(&bar, &FrameLessTitleWidget::sigMenu);
    bar.on_toolButton_other_clicked();
    QVERIFY(!bar.menu());
    QCOMPARE(menu.count(), 0);

    FrameLessTitleWidget bare(QString(), true);
    bare.on_toolButton_other_clicked();
    QVERIFY(!bare.menu());
}

void TestFrameLessTitleWidget::menuEmitsChosenKey()
{
    FrameLessTitleWidget bar(
        QStringLiteral(R"({"showMenu": true, "menu": "a:Alpha,b:Beta,c:Gamma,d:Delta"})"), true);
    bar.resize(600, 44);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QSignalSpy chosen(&bar, &FrameLessTitleWidget::sigMenu);

    // The menu runs modally: choose from inside its loop.
    QTimer::singleShot(0, &bar, [&bar]() {
        QMenu* menu = bar.menu();
        if (!menu)
            return;
        QStringList texts;
        for (QAction* a : menu->actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        if (texts == QStringList{"Alpha", "Beta", "Gamma", "-", "Delta"})
            menu->actions().at(1)->trigger();
        menu->close();
    });
    QTest::mouseClick(bar.findChild<QToolButton*>(QStringLiteral("toolButton_other")),
                      Qt::LeftButton);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toString(), QStringLiteral("b"));

    // The menu is kept, not rebuilt.
    QMenu* first = bar.menu();
    QTimer::singleShot(0, &bar, [&bar]() { bar.menu()->close(); });
    bar.on_toolButton_other_clicked();
    QCOMPARE(bar.menu(), first);
}

void TestFrameLessTitleWidget::buttonsListExtrasFirst()
{
    QWidget host;
    QWidget* extra = new QWidget(&host);
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<void*>(extra));
    // A stale or mistyped address is left out instead of being followed.
    FrameLessTitleWidget bar(
        QStringLiteral(R"({"btns": ["%1", "0x10", 5, "junk"]})").arg(QLatin1String(address)),
        false);
    const QList<QWidget*> list = bar.buttons();
    QCOMPARE(list.size(), 14);
    QCOMPARE(list.at(0), extra);
    QStringList names;
    for (int i = 1; i < list.size(); ++i)
        names << list.at(i)->objectName();
    QCOMPARE(names,
             (QStringList{"label_user", "toolButton_close", "toolButton_max", "toolButton_min",
                          "toolButton_other", "toolButton_user", "toolButton_new",
                          "toolButton_open", "toolButton_save", "toolButton_archive",
                          "toolButton_export", "toolButton_setting", "toolButton_app_first"}));
}

void TestFrameLessTitleWidget::phoneAppLookPersistsAcrossRestart()
{
    std::string stored;
    {
        FrameLessTitleWidget bar(QStringLiteral(R"({"showApp": true})"), false);
        QCOMPARE(appButton(bar)->objectName(), QStringLiteral("toolButton_app_first"));
        QVERIFY(bg::CD->store->read("phone_app_clicked", &stored));
        QCOMPARE(stored, std::string("0"));

        bar.move(30, 40);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QSignalSpy app(&bar, &FrameLessTitleWidget::sigApp);
        QToolButton* button = appButton(bar);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(app.count(), 1);
        const QPoint expected = button->mapToGlobal(QPoint(0, 0)) + QPoint(0, button->height() + 2);
        QCOMPARE(app.at(0).at(0).toPoint(), expected);
        QCOMPARE(button->objectName(), QStringLiteral("toolButton_app"));
    }
    // Same data directory, new bridge: the store must have kept the click.
    restartBridge();
    FrameLessTitleWidget again(QStringLiteral(R"({"showApp": true})"), false);
    QCOMPARE(appButton(again)->objectName(), QStringLiteral("toolButton_app"));
}

void TestFrameLessTitleWidget::firstPhoneAppLookIsCommitted()
{
    QVERIFY(bg::CD->store->remove("phone_app_clicked") && bg::CD->store->commit());
    FrameLessTitleWidget bar(QStringLiteral(R"({"showApp": true})"), false);
    QCOMPARE(appButton(bar)->objectName(), QStringLiteral("toolButton_app_first"));

    // Another process sees only what was committed.
    QProcess probe;
    probe.start(QStringLiteral(STORE_PROBE_PATH),
                {QStringLiteral("read"), QStringLiteral("phone_app_clicked")});
    QVERIFY(probe.waitForFinished(20000));
    QCOMPARE(probe.exitCode(), 0);
    QCOMPARE(probe.readAllStandardOutput().trimmed(), QByteArray("0"));
}

void TestFrameLessTitleWidget::userInfo()
{
    FrameLessTitleWidget bar(QString(), true);
    auto* label = bar.findChild<QLabel*>(QStringLiteral("label_user"));
    auto* user = bar.findChild<QToolButton*>(QStringLiteral("toolButton_user"));
    QSignalSpy login(&bar, &FrameLessTitleWidget::sigLogin);

    bar.setUserInfo(QStringLiteral("张三"));
    QCOMPARE(label->text(), QStringLiteral("张三"));
    QCOMPARE(label->styleSheet(),
             QStringLiteral("color:#FFFFFF;font-size:9pt; font-family:\"Microsoft YaHei\";"));

    user->hide();
    bar.setUserInfo(QString());
    QVERIFY(label->text().isEmpty());
    QVERIFY(user->isVisibleTo(&bar));

    // A release over the name asks for the login, and goes no further.
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QTest::mouseRelease(label, Qt::LeftButton);
    QTest::mouseClick(user, Qt::LeftButton);
    QCOMPARE(login.count(), 2);
}

void TestFrameLessTitleWidget::hiddenTitleLabelIgnoresWindowTitle()
{
    FrameLessTitleWidget hidden(QStringLiteral(R"({"showMin": true})"), false);
    hidden.slot_windowTitleChanged(QStringLiteral("changed"));
    QVERIFY(hidden.titleText().isEmpty());

    FrameLessTitleWidget shown(QStringLiteral(R"({"titleText": "a"})"), false);
    shown.slot_windowTitleChanged(QStringLiteral("changed"));
    QCOMPARE(shown.titleText(), QStringLiteral("changed"));
}

POLYVANE_TEST_MAIN(TestFrameLessTitleWidget)

#include "tst_framelesstitlewidget.moc"
