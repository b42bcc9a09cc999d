#pragma once

#include <QPointer>

#include "loginui.h"

class LoginDialog;
class UserInfoDialog;

// The module's login part as the central object reaches it: the login dialog and the
// account window, each created on first need and kept, and the signed-in account from
// AccountData. Use on the GUI thread.
class ModuleLoginUi final : public LoginUi
{
public:
    static ModuleLoginUi* instance();

    QWidget* loginDialog() override;
    QWidget* userInfoDialog() override;
    bool isLoggedIn() const override;
    QString userName() const override;
    void refreshUserInfo() override;
    void refreshAd() override;
    void signOut() override;

private:
    ModuleLoginUi() = default;
    UserInfoDialog* accountWindow();

    QPointer<LoginDialog> m_login;
    QPointer<UserInfoDialog> m_userInfo;
};
