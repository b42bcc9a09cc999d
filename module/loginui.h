#pragma once

#include <QString>

class QWidget;

// The account side of the module as the central object sees it: the login dialog, the
// account information dialog and the signed-in account. The login part installs its
// implementation at start (see ModuleParts); until one is installed, login requests are
// logged and dropped.
class LoginUi
{
public:
    virtual ~LoginUi();

    // Both dialogs are created on first call and kept; both emit sig_login(bool).
    virtual QWidget* loginDialog() = 0;
    virtual QWidget* userInfoDialog() = 0;

    virtual bool isLoggedIn() const = 0;
    // The signed-in account's name for the title bar.
    virtual QString userName() const = 0;
    // The account information dialog shows the current account again.
    virtual void refreshUserInfo() = 0;
    // The account information dialog rebuilds its advertisement area.
    virtual void refreshAd() = 0;
    // The account information dialog signs the account out, emits sig_login(false) and
    // closes.
    virtual void signOut() = 0;

    // Not owned: an installed implementation lives as long as the process.
    static void install(LoginUi* ui);
    static LoginUi* instance();
};
