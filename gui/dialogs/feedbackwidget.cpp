#include "feedbackwidget.h"
#include "ui_feedbackwidget.h"

#include <QShowEvent>

#include <json/json.h>

#include <bg/bridge.h>

#include "gui/dialogs/framerequest.h"
#include "gui/skin/skinmgr.h"

const char* const FeedBackWidget::Path = "/product/addFeedBack";

FeedBackWidget::FeedBackWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui::FeedBackWidget)
{
    m_ui->setupUi(this);
    openServiceDialogFrame(this, "意见反馈");

    m_ui->pushButton_feedback_ok->setEnabled(false);
    SkinMgr::instance()->setStyle(Skin_FeedBackWidget, this);
}

FeedBackWidget::~FeedBackWidget()
{
    delete m_ui;
}

std::string FeedBackWidget::requestBody(const QString& appName, const QString& content,
                                        const QString& contact)
{
    Json::Value body(Json::objectValue);
    body["app_name"] = appName.toStdString();
    body["content"] = content.toStdString();
    body["contact"] = contact.toStdString();
    return Json::StyledWriter().write(body);
}

void FeedBackWidget::showEvent(QShowEvent* event)
{
    m_ui->plainTextEdit_feedback_content->clear();
    m_ui->lineEdit_feedback_contact->clear();
    QWidget::showEvent(event);
}

void FeedBackWidget::updateOkButton()
{
    m_ui->pushButton_feedback_ok->setEnabled(m_hasContent && m_hasContact);
}

void FeedBackWidget::on_plainTextEdit_feedback_content_textChanged()
{
    m_hasContent = !m_ui->plainTextEdit_feedback_content->toPlainText().trimmed().isEmpty();
    updateOkButton();
}

void FeedBackWidget::on_lineEdit_feedback_contact_textChanged(QString text)
{
    m_hasContact = !text.trimmed().isEmpty();
    updateOkButton();
}

void FeedBackWidget::on_pushButton_feedback_ok_clicked()
{
    const QString content = m_ui->plainTextEdit_feedback_content->toPlainText().trimmed();
    const QString contact = m_ui->lineEdit_feedback_contact->text().trimmed();
    if (bg::CD) {
        const QString appName =
            bg::CD->app ? QString::fromStdString(bg::CD->app->appName()) : QString();
        const std::string body = requestBody(appName, content, contact);
        bg::CD->call("Keelson", 200, "this is net post", const_cast<char*>(Path), body.c_str());
    }
    m_ui->lineEdit_feedback_contact->clear();
    m_ui->plainTextEdit_feedback_content->clear();
}
