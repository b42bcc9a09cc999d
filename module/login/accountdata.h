#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

#include <string>

namespace Json {
class Value;
}

// The signed-in vendor account: the record the login requests hand back, the remembered
// login (account, password digest, automatic login) kept in the bridge store, and the
// named values the rest of the module reads. One instance for the life of the module.
class AccountData : public QObject
{
    Q_OBJECT
public:
    enum class UserPage { UserCenter };

    // Created on first call (call it first on the GUI thread), never deleted.
    static AccountData* instance();

    // Thread-safe: the login requests call it on NetMgr's worker threads with the parsed
    // result JSON (jsoncpp). Copies the record, publishes the named values and signs the
    // module's AccountSession in (AccountSession::signIn(user_id, token)).
    void setUserData(const Json::Value& result);
    void reset(); // also AccountSession::signOut()
    void setLogin(const QString& account, const QString& digest, bool autoLogin);

    bool isLoggedIn() const;
    QString displayName() const;
    QString userName() const;
    qint64 userId() const;
    qint64 deviceId() const;
    QString token() const;
    QString avatar() const;
    QString email() const;
    QString telphone() const;
    bool autoLogin() const;
    QString account() const; // the remembered login

    static int productType(); // named value "FKey_ProductType"
    static QString channelId();

    bool openUserPage(UserPage target);

    // Opens a web address (http or https with a host) in the system's browser. Anything
    // else is refused: addresses that arrive from the service must not start a local file
    // or another registered handler.
    static bool openWebPage(const QString& address);

public slots:
    void slot_setAutoLogin(bool yes);
    void slot_delayRead();
    void slot_write();
    void slot_read();

signals:
    void sig_autoLogin(QString account, QString password); // password = the digest
    // The remembered login was read from the store (slot_read); `autoLogin` is its flag.
    void sig_loginRead(bool autoLogin);

private:
    explicit AccountData(QObject* parent = nullptr);

    mutable QMutex m_mutex;
    QString m_userName;
    QString m_nickName;
    qint64 m_userId = 0;
    qint64 m_deviceId = 0;
    QString m_token;
    QString m_avatar;
    QString m_email;
    QString m_telphone;
    // The remembered login. The password digest is kept only in its protected form, as
    // stored (base64 of the per-user protected blob), and unprotected only for the
    // automatic login.
    QString m_account;
    std::string m_protectedDigest;
    bool m_autoLogin = false;
};
