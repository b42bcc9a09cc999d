#include "moduleloginui.h"

#include "accountdata.h"
#include "logindialog.h"
#include "userinfodialog.h"

ModuleLoginUi* ModuleLoginUi::instance()
{
    static ModuleLoginUi* const ui = new ModuleLoginUi;
    return ui;
}

QWidget* ModuleLoginUi::loginDialog()
{
    if (!m_login)
        m_login = new LoginDialog;
    return m_login;
}

UserInfoDialog* ModuleLoginUi::accountWindow()
{
    if (!m_userInfo)
        m_userInfo = new UserInfoDialog;
    return m_userInfo;
}

QWidget* ModuleLoginUi::userInfoDialog()
{
    return accountWindow();
}

bool ModuleLoginUi::isLoggedIn() const
{
    return AccountData::instance()->isLoggedIn();
}

QString ModuleLoginUi::userName() const
{
    AccountData* account = AccountData::instance();
    return account->isLoggedIn() ? account->displayName() : QString();
}

void ModuleLoginUi::refreshUserInfo()
{
    accountWindow()->refreshUserInfo();
}

void ModuleLoginUi::refreshAd()
{
    accountWindow()->refreshAd();
}

void ModuleLoginUi::signOut()
{
    accountWindow()->signOut();
}
