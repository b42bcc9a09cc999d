// The title bar: its looks when logged out and in, the elided user name, the login request,
// the list menu and the window buttons.
#include <QAction>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <bg/bridge.h>

#include "gui/skin/skinmgr.h"
#include "gui/mainwindow/titlewidget.h"
#include "base/phrases/datamgr.h"
#include "testenv.h"

namespace {

// Records every "NeedLoginSignal" the program emits.
struct LoginRequests
{
    LoginRequests()
    {
        record.function = &LoginRequests::received;
        record.context = this;
        bg::CD->values->subscribe("NeedLoginSignal", &record);
    }
    ~LoginRequests() { bg::CD->values->unsubscribe("NeedLoginSignal", &record); }

    static void received(const char*, const bg::Value& value, bg::SignalCallback* cb)
    {
        static_cast<LoginRequests*>(cb->context)->values.append(value.toInt());
    }

    bg::SignalCallback record;
    QList<long long> values;
};

} // namespace

class TestTitleWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsLoggedOut();
    void loginSwitchesTheAreas();
    void userNameIsElidedToItsWidth_data();
    void userNameIsElidedToItsWidth();
    void loginButtonsAskForLogin_data();
    void loginButtonsAskForLogin();
    void menuEntriesInOrder();
    void eachEntryEmitsItsKey_data();
    void eachEntryEmitsItsKey();
    void minimizeButton();
    void maximizeButtonTogglesFullScreen();
    void closeButtonHidesTheWindow();

private:
    QPushButton* button(const char* name) const
    {
        return m_title->findChild<QPushButton*>(QLatin1String(name));
    }
    QWidget* area(const char* name) const
    {
        return m_title->findChild<QWidget*>(QLatin1String(name));
    }

    QWidget* m_host = nullptr;
    TitleWidget* m_title = nullptr;
};

void TestTitleWidget::initTestCase()
{
    qApp->setQuitOnLastWindowClosed(false);
    QCOMPARE(dpiScale(), 1.0);
}

void TestTitleWidget::init()
{
    m_host = new QWidget;
    auto* layout = new QVBoxLayout(m_host);
    m_title = new TitleWidget(m_host);
    layout->addWidget(m_title);
    layout->addStretch();
    m_host->resize(949, 300);
    DataMgr::instance()->topMost = false;
}

void TestTitleWidget::cleanup()
{
    delete m_host;
    m_host = nullptr;
    m_title = nullptr;
}

void TestTitleWidget::startsLoggedOut()
{
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host));
    QVERIFY(area("widget_title_login")->isVisible());
    QVERIFY(!area("widget_title_user")->isVisible());
    // The buttons carry no text of their own; the login text comes from the sheet.
    QCOMPARE(button("pushButton_title_login_text")->text(), QStringLiteral("登录/注册"));
    QVERIFY(button("pushButton_title_login_icon")->text().isEmpty());
    QCOMPARE(m_title->findChild<QLabel*>("label_title_appName")->text(), QStringLiteral("Mosaiq"));
    QCOMPARE(m_title->findChild<QLabel*>("label_title_appVersion")->text(),
             QStringLiteral("V1.0.0"));
    QCOMPARE(area("widget_title")->height(), 48);
}

void TestTitleWidget::loginSwitchesTheAreas()
{
    m_host->show();
    bg::CD->values->set("user.userName", bg::Value(std::string("李雷")));
    m_title->slotUpdate(true);
    QVERIFY(!area("widget_title_login")->isVisible());
    QVERIFY(area("widget_title_user")->isVisible());
    m_title->slotUpdate(false);
    QVERIFY(area("widget_title_login")->isVisible());
    QVERIFY(!area("widget_title_user")->isVisible());
}

void TestTitleWidget::userNameIsElidedToItsWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("elided");
    QTest::newRow("short") << 40 << false;
    QTest::newRow("exactly 80") << 80 << false;
    QTest::newRow("200 px") << 200 << true;
}

void TestTitleWidget::userNameIsElidedToItsWidth()
{
    QFETCH(int, width);
    QFETCH(bool, elided);
    QPushButton* nameButton = button("pushButton_title_user_text");
    nameButton->ensurePolished();
    const QFontMetrics metrics(nameButton->font());
    // A name of the wanted width in the button's own font (an "i" is the finest step).
    QString name;
    while (metrics.horizontalAdvance(name + QLatin1Char('W')) <= width)
        name += QLatin1Char('W');
    while (metrics.horizontalAdvance(name + QLatin1Char('i')) <= width)
        name += QLatin1Char('i');
    QVERIFY(qAbs(metrics.horizontalAdvance(name) - width) <= 2);

    bg::CD->values->set("user.userName", bg::Value(name.toStdString()));
    m_title->slotUpdate(true);
    const QString shown = nameButton->text();
    if (!elided) {
        QCOMPARE(shown, name);
        return;
    }
    QVERIFY(shown != name);
    QVERIFY(shown.endsWith(QChar(0x2026)));
    QVERIFY(metrics.horizontalAdvance(shown) <= 80);
    QVERIFY(name.startsWith(shown.left(shown.size() - 1)));
}

void TestTitleWidget::loginButtonsAskForLogin_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("topMost");
    QTest::addColumn<int>("expected");
    for (const char* name : {"pushButton_title_login_icon", "pushButton_title_login_text",
                             "pushButton_title_user_text"}) {
        QTest::addRow("%s normal", name) << QString::fromLatin1(name) << false << 1;
        QTest::addRow("%s top-most", name) << QString::fromLatin1(name) << true << 2;
    }
}

void TestTitleWidget::loginButtonsAskForLogin()
{
    QFETCH(QString, name);
    QFETCH(bool, topMost);
    QFETCH(int, expected);
    m_title->slotUpdate(name == QLatin1String("pushButton_title_user_text"));
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host));
    DataMgr::instance()->topMost = topMost;
    LoginRequests requests;
    QTest::mouseClick(button(name.toLatin1().constData()), Qt::LeftButton);
    QCOMPARE(requests.values, QList<long long>{expected});
}

void TestTitleWidget::menuEntriesInOrder()
{
    QMenu* menu = m_title->listMenu();
    QVERIFY(menu);
    QCOMPARE(menu->parent(), m_title);
    QStringList texts;
    QStringList keys;
    for (QAction* action : menu->actions()) {
        texts << action->text();
        keys << action->objectName();
    }
    // The five entries, the phrase library's, then, apart, the setting to bring back the
    // last session's accounts and the picker's key combination.
    QCOMPARE(texts, (QStringList{QStringLiteral("窗口置顶"), QStringLiteral("关于我们"),
                                 QStringLiteral("意见反馈"), QStringLiteral("版本检测"),
                                 QStringLiteral("官方网站"), QString(),
                                 QStringLiteral("导出话术..."), QStringLiteral("导入话术..."),
                                 QStringLiteral("从备份恢复..."), QStringLiteral("团队话术..."),
                                 QString(), QStringLiteral("启动时恢复上次的账号"),
                                 QStringLiteral("快捷键设置...")}));
    QCOMPARE(keys, (QStringList{QStringLiteral("topMost"), QStringLiteral("about"),
                                QStringLiteral("feedback"), QStringLiteral("versions"),
                                QStringLiteral("site"), QString(), QStringLiteral("exportPhrases"),
                                QStringLiteral("importPhrases"), QStringLiteral("restorePhrases"),
                                QStringLiteral("teamPhrases"), QString(),
                                QStringLiteral("restoreSession"), QStringLiteral("pickerKeys")}));
    QVERIFY(menu->actions().at(10)->isSeparator());
    QVERIFY(menu->actions().at(11)->isCheckable());
}

void TestTitleWidget::eachEntryEmitsItsKey_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("key");
    const QStringList keys{QStringLiteral("topMost"), QStringLiteral("about"),
                           QStringLiteral("feedback"), QStringLiteral("versions"),
                           QStringLiteral("site")};
    for (int i = 0; i < keys.size(); ++i)
        QTest::addRow("%s", qPrintable(keys[i])) << i << keys[i];
    QTest::addRow("restoreSession") << 11 << QStringLiteral("restoreSession");
    QTest::addRow("pickerKeys") << 12 << QStringLiteral("pickerKeys");
}

void TestTitleWidget::eachEntryEmitsItsKey()
{
    QFETCH(int, index);
    QFETCH(QString, key);
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host));
    const QRect before = m_host->geometry();
    const bool topMostBefore = DataMgr::instance()->topMost;
    LoginRequests requests;
    QSignalSpy spy(m_title, &TitleWidget::sigClickMenu);
    m_title->listMenu()->actions().at(index)->trigger();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), key);
    // The title bar only reports the entry: it acts on nothing itself.
    QCOMPARE(m_host->geometry(), before);
    QVERIFY(m_host->isVisible());
    QCOMPARE(DataMgr::instance()->topMost, topMostBefore);
    QVERIFY(requests.values.isEmpty());
}

void TestTitleWidget::minimizeButton()
{
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host));
    QTest::mouseClick(button("pushButton_title_minimize"), Qt::LeftButton);
    QTRY_VERIFY(m_host->isMinimized());
}

void TestTitleWidget::maximizeButtonTogglesFullScreen()
{
    m_host->move(40, 30);
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host));
    const QRect normal = m_host->geometry();
    QTest::mouseClick(button("pushButton_title_maximize"), Qt::LeftButton);
    QTRY_VERIFY(m_host->isFullScreen());
    QVERIFY(!m_host->isMaximized());
    QTest::mouseClick(button("pushButton_title_maximize"), Qt::LeftButton);
    QTRY_VERIFY(!m_host->isFullScreen());
    QTRY_COMPARE(m_host->geometry(), normal);
}

void TestTitleWidget::closeButtonHidesTheWindow()
{
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host));
    QPointer<QWidget> host = m_host;
    QTest::mouseClick(button("pushButton_title_close"), Qt::LeftButton);
    QTRY_VERIFY(m_host->isHidden());
    QCoreApplication::processEvents();
    QVERIFY(host);
}

POLYVANE_TEST_MAIN(TestTitleWidget)
#include "tst_titlewidget.moc"
