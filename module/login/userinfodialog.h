#pragma once

#include <QDialog>

namespace Ui {
class UserInfoDialog;
}

// The account window: avatar, name and id of the signed-in account, links to the user
// centre and the password change, sign-out, and an advertisement area fed by the app
// configuration.
class UserInfoDialog : public QDialog
{
    Q_OBJECT
public:
    explicit UserInfoDialog(QWidget* parent = nullptr);
    ~UserInfoDialog() override;

    void refreshUserInfo(); // name, id, avatar from AccountData
    void refreshAd();       // advertisement area from "AppConfigsSignal"
    // Signs the account out, emits sig_login(false) and closes, as the sign-out button does.
    void signOut();

signals:
    void sig_login(bool login);

private slots:
    void on_toolButton_usercenter_clicked();
    void on_toolButton_changepwd_clicked();
    void on_toolButton_loginout_clicked();

private:
    Ui::UserInfoDialog* m_ui;
};
