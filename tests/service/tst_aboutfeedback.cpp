// The About and feedback windows of the program. The feedback goes the program's real way:
// through the bridge to the module loaded from the built library, to a local vendor service,
// and back as "NetResultSignal" to the application's handler, which shows the box.
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <json/json.h>

#include <bg/bridge.h>

#include "gui/app/wechatapplication.h"
#include "gui/dialogs/aboutwidget.h"
#include "gui/dialogs/feedbackwidget.h"
#include "childofclass.h"
#include "localvendorservice.h"
#include "servicetestsupport.h"
#include "testenv.h"

#include <memory>

class TestAboutFeedback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void aboutWindow();
    void aboutNotice_data();
    void aboutNotice();
    void feedbackWindow();
    void okButtonRules_data();
    void okButtonRules();
    void showingEmptiesTheEdits();
    void sendReachesTheServiceAndTheAnswerIsShown_data();
    void sendReachesTheServiceAndTheAnswerIsShown();

private:
    std::unique_ptr<LocalVendorService> m_service;
    bg::SignalCallback m_hostRecord;
};

void TestAboutFeedback::initTestCase()
{
    m_service = std::make_unique<LocalVendorService>(vendortest::Salt, vendortest::TestKey);
    QVERIFY(m_service->start(TestEnv::instance()->home()));
    TestEnv::instance()->writeConfig(vendortest::config(*m_service));
    bg::CD->app->setVersion("1.0.0");
    bg::CD->values->set("host", bg::Value(m_service->baseUrl().toStdString()));
    const char* files[] = {KEELSON_MODULE_PATH};
    QCOMPARE(bg::LoadModules(files, 1, true), 1);

    // The application object's handler, as it subscribes at start.
    m_hostRecord.function = &WeChatApplication::onBridgeSignal;
    QVERIFY(bg::CD->values->subscribe("NetResultSignal", &m_hostRecord));
}

void TestAboutFeedback::cleanupTestCase()
{
    bg::CD->values->unsubscribe("NetResultSignal", &m_hostRecord);
}

void TestAboutFeedback::aboutWindow()
{
    AboutWidget about;
    QCOMPARE(about.objectName(), QStringLiteral("AboutWidget"));
    QVERIFY(about.testAttribute(Qt::WA_ShowModal));
    QCOMPARE(about.size(), QSize(494, 370));
    QCOMPARE(about.minimumSize(), about.maximumSize());

    const auto label = [&](const char* name) { return about.findChild<QLabel*>(name); };
    QVERIFY(label("label_about_app_logo")->text().isEmpty());
    QCOMPARE(label("label_about_app_name")->text(), QStringLiteral("Mosaiq"));
    QCOMPARE(label("label_about_app_version")->text(), QStringLiteral("Ver.1.0.0"));
    QCOMPARE(label("label_about_author_hint_en")->text(),
             QStringLiteral("Copyright (c) Vendor & Co."));
    QCOMPARE(label("label_about_author_hint_en")->textFormat(), Qt::PlainText);
    QLabel* chinese = label("label_about_author_hint_cn");
    QCOMPARE(chinese->text(), AboutWidget::chineseNotice(
                                  QStringLiteral("<b>厂商</b> 版权所有"),
                                  QStringLiteral("https://www.example.invalid/agreement?a=1&b=2")));
    QVERIFY(chinese->openExternalLinks());
    for (QLabel* l : about.findChildren<QLabel*>(QRegularExpression("^label_about_")))
        QCOMPARE(l->alignment(), Qt::AlignCenter);
    for (const char* name :
         {"top_childWidget", "widget_about_app_logo_top_space", "widget_app_logo_left_space",
          "widget_app_logo_right_space", "widget_about_app_version_bottom_space",
          "widget_about_author_mid_space", "widget_about_bottom_space"})
        QVERIFY2(about.findChild<QWidget*>(name), name);
    QVERIFY(about.styleSheet().contains(QStringLiteral(":/image/LOGO.png")));

    // Framed by the module with its title.
    QVERIFY(childOfClass(&about, "FrameBackWidget"));
    QWidget* title = childOfClass(&about, "FrameLessTitleWidget");
    QVERIFY(title);
    QCOMPARE(title->height(), 38);
    QCOMPARE(title->findChild<QLabel*>(QStringLiteral("label_title"))->text(),
             QStringLiteral("关于我们"));
}

void TestAboutFeedback::aboutNotice_data()
{
    QTest::addColumn<QString>("copyright");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("text");
    const QString link = QStringLiteral(
        " <a href=\"%1\" style=\"color:#666666; text-decoration:underline;\">《用户协议》</a>");
    QTest::newRow("link") << "厂商 版权所有"
                          << "https://a.example.invalid/u?x=1&y=2"
                          << "厂商 版权所有" + link.arg("https://a.example.invalid/u?x=1&amp;y=2");
    QTest::newRow("markup stays text")
        << "<i>x</i>"
        << "https://a.example.invalid/"
        << "&lt;i&gt;x&lt;/i&gt;" + link.arg("https://a.example.invalid/");
    QTest::newRow("quote in address") << "c"
                                      << "https://a.example.invalid/\"onclick"
                                      << "c";
    QTest::newRow("no address") << "c"
                                << ""
                                << "c";
    QTest::newRow("script address") << "c"
                                    << "javascript:alert(1)"
                                    << "c";
    QTest::newRow("local file") << "c"
                                << "file:///etc/passwd"
                                << "c";
}

void TestAboutFeedback::aboutNotice()
{
    QFETCH(QString, copyright);
    QFETCH(QString, url);
    QFETCH(QString, text);
    QCOMPARE(AboutWidget::chineseNotice(copyright, url), text);
}

void TestAboutFeedback::feedbackWindow()
{
    FeedBackWidget feedback;
    QCOMPARE(feedback.objectName(), QStringLiteral("FeedBackWidget"));
    QVERIFY(feedback.testAttribute(Qt::WA_ShowModal));
    QCOMPARE(feedback.size(), QSize(494, 370));
    QCOMPARE(
        feedback.findChild<QPlainTextEdit*>("plainTextEdit_feedback_content")->placeholderText(),
        QStringLiteral("请输入您的意见"));
    QCOMPARE(feedback.findChild<QLineEdit*>("lineEdit_feedback_contact")->placeholderText(),
             QStringLiteral("手机号码、QQ或者邮箱"));
    auto* ok = feedback.findChild<QPushButton*>("pushButton_feedback_ok");
    QCOMPARE(ok->text(), QStringLiteral("确定"));
    QVERIFY(!ok->isEnabled());
    for (const char* name :
         {"top_childWidget", "widget_feedback_top_space", "widget_feedback_contact_top_space",
          "widget_feedback_ok_top_space", "widget_feedback_ok_left_space",
          "widget_feedback_ok_right_space", "widget_feedback_bottom_space",
          "widget_feedback_content_left_space", "widget_feedback_content_right_space"})
        QVERIFY2(feedback.findChild<QWidget*>(name), name);
    QVERIFY(feedback.styleSheet().contains(QStringLiteral("#pushButton_feedback_ok:disabled")));
    QWidget* title = childOfClass(&feedback, "FrameLessTitleWidget");
    QVERIFY(title);
    QCOMPARE(title->findChild<QLabel*>(QStringLiteral("label_title"))->text(),
             QStringLiteral("意见反馈"));
}

void TestAboutFeedback::okButtonRules_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("contact");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("both empty") << ""
                                << "" << false;
    QTest::newRow("content only") << "很好"
                                  << "" << false;
    QTest::newRow("contact only") << ""
                                  << "13800000000" << false;
    QTest::newRow("blank content") << "  \n\t "
                                   << "13800000000" << false;
    QTest::newRow("blank contact") << "很好"
                                   << "   " << false;
    QTest::newRow("both") << "很好"
                          << "13800000000" << true;
    QTest::newRow("both padded") << "  很好 "
                                 << " qq " << true;
}

void TestAboutFeedback::okButtonRules()
{
    QFETCH(QString, content);
    QFETCH(QString, contact);
    QFETCH(bool, enabled);
    FeedBackWidget feedback;
    feedback.show();
    auto* ok = feedback.findChild<QPushButton*>("pushButton_feedback_ok");
    auto* contentEdit = feedback.findChild<QPlainTextEdit*>("plainTextEdit_feedback_content");
    auto* contactEdit = feedback.findChild<QLineEdit*>("lineEdit_feedback_contact");
    contentEdit->setPlainText(content);
    QTest::keyClicks(contactEdit, contact);
    QCOMPARE(ok->isEnabled(), enabled);
    // Taking either away again disables the button.
    contentEdit->clear();
    QVERIFY(!ok->isEnabled());
}

void TestAboutFeedback::showingEmptiesTheEdits()
{
    FeedBackWidget feedback;
    feedback.show();
    auto* ok = feedback.findChild<QPushButton*>("pushButton_feedback_ok");
    feedback.findChild<QPlainTextEdit*>("plainTextEdit_feedback_content")->setPlainText("x");
    feedback.findChild<QLineEdit*>("lineEdit_feedback_contact")->setText("y");
    QVERIFY(ok->isEnabled());
    feedback.hide();
    feedback.show();
    QVERIFY(feedback.findChild<QPlainTextEdit*>("plainTextEdit_feedback_content")
                ->toPlainText()
                .isEmpty());
    QVERIFY(feedback.findChild<QLineEdit*>("lineEdit_feedback_contact")->text().isEmpty());
    QVERIFY(!ok->isEnabled());
}

void TestAboutFeedback::sendReachesTheServiceAndTheAnswerIsShown_data()
{
    using Answer = LocalVendorService::Answer;
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("text");
    const int info = QMessageBox::Information;
    const int warning = QMessageBox::Warning;
    QTest::newRow("accepted") << Answer::success() << info << "提交成功，感谢您的反馈！";
    QTest::newRow("refused") << Answer::failure(3, "内容过长") << warning << "内容过长";
    QTest::newRow("refused without message")
        << Answer::failureWithoutMessage(3) << warning << "unknow error !";
    QTest::newRow("404") << Answer::raw(404, "gone") << warning << "gone";
    QTest::newRow("no JSON") << Answer::raw(200, "<html>") << warning << "json解析错误";
}

void TestAboutFeedback::sendReachesTheServiceAndTheAnswerIsShown()
{
    QFETCH(LocalVendorService::Answer, answer);
    QFETCH(int, icon);
    QFETCH(QString, text);
    m_service->setAnswer(FeedBackWidget::Path, answer);
    m_service->clearCalls();

    FeedBackWidget feedback;
    feedback.show();
    auto* ok = feedback.findChild<QPushButton*>("pushButton_feedback_ok");
    auto* content = feedback.findChild<QPlainTextEdit*>("plainTextEdit_feedback_content");
    auto* contact = feedback.findChild<QLineEdit*>("lineEdit_feedback_contact");
    content->setPlainText(QStringLiteral("  希望支持\n更多账号 \n"));
    contact->setText(QStringLiteral(" 13800000000 "));
    ModalCatcher catcher(QStringLiteral("确定"));
    QTest::mouseClick(ok, Qt::LeftButton);

    // The form is ready for the next comment at once, and stays open.
    QVERIFY(content->toPlainText().isEmpty());
    QVERIFY(contact->text().isEmpty());
    QVERIFY(!ok->isEnabled());
    QVERIFY(feedback.isVisible());

    QTRY_COMPARE(catcher.seen().size(), 1);
    const ModalCatcher::Seen box = catcher.seen().first();
    QCOMPARE(box.className, QStringLiteral("QMessageBox"));
    QCOMPARE(box.icon, icon);
    QCOMPARE(box.title, QStringLiteral("提示"));
    QCOMPARE(box.text, text);
    QCOMPARE(box.buttons, QStringList{QStringLiteral("确定")});

    QCOMPARE(m_service->callCount(), 1);
    const LocalVendorService::Call call = m_service->lastCall();
    QCOMPARE(call.path, QByteArray("/product/addFeedBack"));
    QVERIFY(call.enveloped && call.deciphered && call.signatureValid);
    QCOMPARE(call.params["app_name"].asString(), bg::CD->app->appName());
    QCOMPARE(QString::fromStdString(call.params["content"].asString()),
             QStringLiteral("希望支持\n更多账号"));
    QCOMPARE(call.params["contact"].asString(), std::string("13800000000"));
    QCOMPARE(call.params["account_id"].asInt(), 0);
    QCOMPARE(call.params["app_version"].asString(), std::string("1.0.0"));
}

POLYVANE_TEST_MAIN(TestAboutFeedback)

#include "tst_aboutfeedback.moc"
