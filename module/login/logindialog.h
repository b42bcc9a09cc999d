#pragma once

#include <QDialog>
#include <QString>

#include <memory>

#include "uisimplecallback.h"

namespace Ui {
class LoginDialog;
}
namespace cr {
class ChatRoom;
}
class QRWidget;

// Where the user signs in to the vendor account: account and password, a WeChat login
// code, or the phone-scan page paired through a chat room. The dialog only gathers input,
// starts the requests and reacts to their answers; the requests store the account in
// AccountData. One per process, created hidden and kept; closing only hides it.
class LoginDialog : public QDialog, public UISimpleCallBack
{
    Q_OBJECT
public:
    explicit LoginDialog(QWidget* parent = nullptr);
    ~LoginDialog() override;

    // The chat room of the phone-scan page, null when there is none.
    cr::ChatRoom* chatRoom() const { return m_chatRoom.get(); }
    QRWidget* wechatWidget() const;
    // The process-wide counter of WeChat code requests (0 before the first).
    static int wechatRequestCounter();

signals:
    void sig_login(bool login);

public slots:
    void slot_accountPwdLogin(QString account, QString password);
    void slot_loginCallBack(QString json_result, QString errMsg);
    void slot_wechatQRCodeCallBack(QString json_result, QString errMsg);
    void slot_wechatQRState(int state, QString wechatCode);
    void slot_QRcodeCallBack(QString json_result, QString errMsg);
    void slot_linkOpen(QString url);
    void slot_wechatRefresh();

private slots:
    void on_pushButton_userlogin_clicked();
    void on_toolButton_qrcodelogin_clicked();
    void on_toolButton_userlogin_clicked();
    void on_toolButton_pwdlogin_clicked();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    void connectionLost(bool lost) override;
    void messageReceived(const QString& text) override;

private:
    // Shows the text in red; an empty text hides the label.
    void setError(const QString& text);
    // Shows the WeChat page and asks for a code: at once the first time in the process,
    // else a second later unless another ask came meanwhile.
    void showWechatPage();
    void requestWechatCode();
    bool joinChatRoom(const QString& roomId, const QString& password);
    void setLinks();

    Ui::LoginDialog* m_ui;
    std::unique_ptr<cr::ChatRoom> m_chatRoom;
};
