#include "messageboxwidget.h"
#include "ui_messageboxwidget.h"

#include <QKeyEvent>
#include <QShowEvent>

#include <json/json.h>

#include "gui/dialogs/framerequest.h"
#include "gui/skin/resources.h"
#include "gui/skin/skinmgr.h"
#include "gui/dialogs/stripdrag.h"

namespace {

struct BoxTexts
{
    MessageBoxType kind;
    const char* hint;
    const char* cancel;
    const char* ok;
};

#define BOX_TEXT(text) QT_TRANSLATE_NOOP("MessageBoxWidget", text)

// The texts of every kind; the notices differ from the questions only in their OK text.
const BoxTexts kBoxTexts[] = {
    {DeleteSpeech, BOX_TEXT("是否删除当前话术"), BOX_TEXT("取消"), BOX_TEXT("删除")},
    {DeleteSpeechType, BOX_TEXT("是否删除当前分类及分类下所有话术"), BOX_TEXT("取消"),
     BOX_TEXT("删除")},
    {DeleteAllSpeechTypes, BOX_TEXT("是否删除所有分类及分类下话术"), BOX_TEXT("取消"),
     BOX_TEXT("删除")},
    {EmptySpeechList, BOX_TEXT("当前列表为空，去新增分类！"), BOX_TEXT("取消"), BOX_TEXT("确定")},
    {EmptySpeechTitle, BOX_TEXT("话术标题不能为空"), BOX_TEXT("取消"), BOX_TEXT("确定")},
    {EmptySpeechContent, BOX_TEXT("话术内容不能为空"), BOX_TEXT("取消"), BOX_TEXT("确定")},
    {EmptySpeechTypeTitle, BOX_TEXT("话术分类标题不能为空"), BOX_TEXT("取消"), BOX_TEXT("确定")},
    {QuitWeChat, BOX_TEXT("是否确认退出当前微信"), BOX_TEXT("取消"), BOX_TEXT("退出")},
    {DeleteLoginRecord, BOX_TEXT("是否删除该用户的登录记录"), BOX_TEXT("取消"), BOX_TEXT("确定")},
};

#undef BOX_TEXT

constexpr int kDefaultWidth = 297;
constexpr int kDefaultHeight = 192;

} // namespace

MessageBoxWidget::MessageBoxWidget(QSize size, QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui::MessageBoxWidget)
{
    setAttribute(Qt::WA_ShowModal);
    initProgramResources(); // the form's icon is a compiled-in image
    m_ui->setupUi(this);
    // Dragged by its title strip only.
    new StripDrag(this, m_ui->widget_deletemessage_title);

    if (size.isEmpty())
        size = QSize(kDefaultWidth, kDefaultHeight);
    const double scale = dpiScale();
    setFixedSize(int(size.width() * scale), int(size.height() * scale));

    Json::Value options(Json::objectValue);
    options["titleHeight"] = 0;
    requestFrame(this, options);

    m_ui->label_deletemessage_hint->setWordWrap(true);
    SkinMgr::instance()->setStyle(Skin_MessageBoxWidget, this);

    connect(m_ui->pushButton_deletemessage_cancel, &QPushButton::clicked, this,
            &MessageBoxWidget::slotConcel);
    connect(m_ui->pushButton_deletemessage_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_ui->pushButton_deletemessage_ok, &QPushButton::clicked, this,
            &MessageBoxWidget::slotOk);
}

MessageBoxWidget::~MessageBoxWidget()
{
    delete m_ui;
}

void MessageBoxWidget::showEvent(QShowEvent* event)
{
    const MessageBoxType kind = m_kind;

    QString hint;
    QString cancel = tr("取消");
    QString ok = tr("删除");
    for (const BoxTexts& texts : kBoxTexts) {
        if (texts.kind == kind) {
            hint = tr(texts.hint);
            cancel = tr(texts.cancel);
            ok = tr(texts.ok);
            break;
        }
    }

    m_ui->pushButton_deletemessage_ok->setObjectName(QStringLiteral("pushButton_deletemessage_ok"));
    m_ui->label_hint_icon->setObjectName(QStringLiteral("label_hint_icon"));
    m_ui->widget_message_icon_left_space->setObjectName(
        QStringLiteral("widget_message_icon_left_space"));
    m_ui->pushButton_deletemessage_ok->setText(ok);
    m_ui->label_deletemessage_hint->setText(hint);
    m_ui->pushButton_deletemessage_cancel->setText(cancel);
    // Setting the sheet again makes Qt evaluate the rules selected by object name anew.
    setStyleSheet(styleSheet());

    QWidget::showEvent(event);
}

void MessageBoxWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        hide();
    QWidget::keyPressEvent(event);
}

void MessageBoxWidget::slotOk()
{
    emit sigConfirm();
    close();
}

void MessageBoxWidget::slotConcel()
{
    close();
}
