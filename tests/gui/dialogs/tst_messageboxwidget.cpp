#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "gui/dialogs/messageboxwidget.h"
#include "gui/skin/skinmgr.h"
#include "dragcheck.h"
#include "testenv.h"

class TestMessageBoxWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void formAndDefaultSize();
    void textsPerKind_data();
    void textsPerKind();
    void textsFollowTheLatestKind();
    void onlyOkConfirms_data();
    void onlyOkConfirms();
    void dragsOnlyFromTheTitleStrip_data();
    void dragsOnlyFromTheTitleStrip();

private:
    QString text(const char* name) const;
    void showKind(MessageBoxType kind);

    MessageBoxWidget* m_box = nullptr;
};

void TestMessageBoxWidget::init()
{
    m_box = new MessageBoxWidget(QSize());
}

void TestMessageBoxWidget::cleanup()
{
    delete m_box;
    m_box = nullptr;
}

QString TestMessageBoxWidget::text(const char* name) const
{
    if (auto* label = m_box->findChild<QLabel*>(name))
        return label->text();
    if (auto* button = m_box->findChild<QPushButton*>(name))
        return button->text();
    return QStringLiteral("<missing %1>").arg(name);
}

void TestMessageBoxWidget::showKind(MessageBoxType kind)
{
    m_box->setKind(kind);
    m_box->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_box));
}

void TestMessageBoxWidget::formAndDefaultSize()
{
    // Until its owner says otherwise, a box asks whether to delete a phrase.
    QCOMPARE(m_box->kind(), DeleteSpeech);
    // The test runs at 96 DPI and again at 120 DPI (scale 1.25, products truncated).
    const QByteArray dpi = qgetenv("QT_FONT_DPI");
    const QSize expected = dpi == "120" ? QSize(371, 240) : QSize(297, 192);
    QCOMPARE(m_box->size(), expected);
    const double scale = dpiScale();
    QCOMPARE(m_box->minimumSize(), m_box->maximumSize());
    MessageBoxWidget custom(QSize(400, 101));
    QCOMPARE(custom.size(), QSize(int(400 * scale), int(101 * scale)));
    QVERIFY(m_box->testAttribute(Qt::WA_ShowModal));
    QCOMPARE(m_box->windowTitle(), QString("Form"));
    QCOMPARE(text("label_deletemessage_title"), QString::fromUtf8("提示"));
    QVERIFY(m_box->findChild<QLabel*>("label_deletemessage_hint")->wordWrap());
    QVERIFY(!m_box->styleSheet().isEmpty());
    for (const char* name : {"widget_delete_message",
                             "widget_deletemessage_top_space",
                             "widget_deletemessage_title",
                             "widget_delete_message_title_left_space",
                             "widget_4",
                             "pushButton_deletemessage_close",
                             "widget_delete_message_close_right_space",
                             "frame_deletemessage_title_bottom_line",
                             "widget_deletemessage_title_bottom_space",
                             "widget_message_icon_left_space",
                             "label_hint_icon",
                             "widget_message_icon_mid_space",
                             "label_deletemessage_hint",
                             "widget_message_icon_right_space",
                             "widget_deletemessage_mid_space",
                             "widget_message_button_left_space",
                             "pushButton_deletemessage_cancel",
                             "widget_5",
                             "pushButton_deletemessage_ok",
                             "widget_6",
                             "widget_deletemessage_bottom"})
        QVERIFY2(m_box->findChild<QWidget*>(name), name);
}

void TestMessageBoxWidget::textsPerKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("ok");

    const auto row = [](const char* name, MessageBoxType kind, const char* hint, const char* ok) {
        QTest::newRow(name) << int(kind) << QString::fromUtf8(hint) << QString::fromUtf8(ok);
    };
    row("DeleteSpeech", DeleteSpeech, "是否删除当前话术", "删除");
    row("DeleteSpeechType", DeleteSpeechType, "是否删除当前分类及分类下所有话术", "删除");
    row("DeleteAllSpeechTypes", DeleteAllSpeechTypes, "是否删除所有分类及分类下话术", "删除");
    row("EmptySpeechList", EmptySpeechList, "当前列表为空，去新增分类！", "确定");
    row("EmptySpeechTitle", EmptySpeechTitle, "话术标题不能为空", "确定");
    row("EmptySpeechContent", EmptySpeechContent, "话术内容不能为空", "确定");
    row("EmptySpeechTypeTitle", EmptySpeechTypeTitle, "话术分类标题不能为空", "确定");
    row("QuitWeChat", QuitWeChat, "是否确认退出当前微信", "退出");
    row("DeleteLoginRecord", DeleteLoginRecord, "是否删除该用户的登录记录", "确定");
}

void TestMessageBoxWidget::textsPerKind()
{
    QFETCH(int, kind);
    QFETCH(QString, hint);
    QFETCH(QString, ok);

    showKind(MessageBoxType(kind));
    QCOMPARE(text("label_deletemessage_hint"), hint);
    QCOMPARE(text("pushButton_deletemessage_cancel"), QString::fromUtf8("取消"));
    QCOMPARE(text("pushButton_deletemessage_ok"), ok);
}

void TestMessageBoxWidget::textsFollowTheLatestKind()
{
    showKind(EmptySpeechTitle);
    QCOMPARE(text("pushButton_deletemessage_ok"), QString::fromUtf8("确定"));
    // A change while visible waits for the next show.
    m_box->setKind(QuitWeChat);
    QCOMPARE(text("label_deletemessage_hint"), QString::fromUtf8("话术标题不能为空"));
    m_box->hide();
    showKind(DeleteSpeechType);
    QCOMPARE(text("label_deletemessage_hint"),
             QString::fromUtf8("是否删除当前分类及分类下所有话术"));
    QCOMPARE(text("pushButton_deletemessage_ok"), QString::fromUtf8("删除"));
}

void TestMessageBoxWidget::onlyOkConfirms_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("confirms");

    QTest::newRow("ok") << "pushButton_deletemessage_ok" << 1;
    QTest::newRow("cancel") << "pushButton_deletemessage_cancel" << 0;
    QTest::newRow("close") << "pushButton_deletemessage_close" << 0;
    QTest::newRow("escape") << "escape" << 0;
}

void TestMessageBoxWidget::onlyOkConfirms()
{
    QFETCH(QString, way);
    QFETCH(int, confirms);

    QSignalSpy spy(m_box, &MessageBoxWidget::sigConfirm);
    QPointer<MessageBoxWidget> alive(m_box);
    for (int round = 1; round <= 2; ++round) {
        showKind(DeleteSpeech);
        if (way == "escape")
            QTest::keyClick(m_box, Qt::Key_Escape);
        else
            QTest::mouseClick(m_box->findChild<QPushButton*>(way), Qt::LeftButton);
        QVERIFY(m_box->isHidden());
        QCOMPARE(spy.count(), confirms * round);
    }
    QCoreApplication::processEvents();
    QVERIFY(alive); // hidden, never deleted
}

void TestMessageBoxWidget::dragsOnlyFromTheTitleStrip_data()
{
    QTest::addColumn<QString>("pressOn");
    QTest::addColumn<bool>("moves");

    QTest::newRow("caption") << "label_deletemessage_title" << true;
    QTest::newRow("title strip") << "widget_4" << true;
    QTest::newRow("top space") << "widget_deletemessage_top_space" << false;
    QTest::newRow("message") << "label_deletemessage_hint" << false;
    QTest::newRow("button row") << "widget_5" << false;
    QTest::newRow("bottom") << "widget_deletemessage_bottom" << false;
}

void TestMessageBoxWidget::dragsOnlyFromTheTitleStrip()
{
    QFETCH(QString, pressOn);
    QFETCH(bool, moves);

    showKind(DeleteSpeech);
    m_box->move(100, 100);
    QWidget* target = m_box->findChild<QWidget*>(pressOn);
    QVERIFY(target);
    checkDrag(m_box, target, target->rect().center(), moves);
}

POLYVANE_TEST_MAIN(TestMessageBoxWidget)
#include "tst_messageboxwidget.moc"
