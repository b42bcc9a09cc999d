#include "accountdata.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QMutexLocker>
#include <QTimer>
#include <QUrl>

#include <json/json.h>

#include <bg/bridge.h>
#include <bg/log.h>

#include "accountsession.h"
#include "platform/desktop.h"
#include "servicesettings.h"

namespace {

constexpr int kAutoLoginDelayMs = 2000;
constexpr int kUserPageCipherVersion = 100;

const char* const kKeyAuto = "keyauto";
const char* const kKeyAccount = "account";
const char* const kKeyPassword = "password";

// The values the host reads for the signed-in account. Sign-out empties all of them, and
// "user_nickname" too, which a host may have set on its own.
const char* const kPublishedNames[] = {
    "user.userName",   "user.id",    "user.deviceId", "user.token",
    "user.userAvatar", "user_email", "user_telphone", "user_nickname",
};

// Members of a login result; a missing member or one of another type counts as empty.
std::string textMember(const Json::Value& object, const char* name)
{
    if (!object.isObject())
        return std::string();
    const Json::Value& value = object[name];
    return value.isString() ? value.asString() : std::string();
}

qint64 integerMember(const Json::Value& object, const char* name)
{
    if (!object.isObject())
        return 0;
    const Json::Value& value = object[name];
    return value.isInt64() ? static_cast<qint64>(value.asInt64()) : 0;
}

QString namedText(const char* key)
{
    if (!bg::CD || !bg::CD->values)
        return QString();
    return QString::fromStdString(bg::CD->values->get(key).toStdString());
}

void publish(const char* name, const bg::Value& value)
{
    if (bg::CD && bg::CD->values)
        bg::CD->values->set(name, value);
}

} // namespace

AccountData* AccountData::instance()
{
    static AccountData* const data = new AccountData;
    return data;
}

AccountData::AccountData(QObject* parent)
    : QObject(parent)
{
    // Its slots and the automatic login belong to the GUI thread, even when a login request
    // on a worker thread happens to be the first to ask for the record.
    if (QCoreApplication* app = QCoreApplication::instance())
        moveToThread(app->thread());
    // The remembered login is sent once, shortly after start, when the dialogs that react
    // to it are in place.
    QTimer::singleShot(kAutoLoginDelayMs, this, &AccountData::slot_delayRead);
}

void AccountData::setUserData(const Json::Value& result)
{
    const std::string userName = textMember(result, "user_name");
    const std::string token = textMember(result, "token");
    const std::string avatar = textMember(result, "avatar");
    const std::string email = textMember(result, "email");
    const std::string telphone = textMember(result, "telphone");
    const qint64 userId = integerMember(result, "user_id");
    const qint64 deviceId = integerMember(result, "device_id");

    // Held while publishing too: two logins finishing at once must not leave the named
    // values and the session of one account mixed with the other's.
    QMutexLocker lock(&m_mutex);
    m_userName = QString::fromStdString(userName);
    m_token = QString::fromStdString(token);
    m_avatar = QString::fromStdString(avatar);
    m_email = QString::fromStdString(email);
    m_telphone = QString::fromStdString(telphone);
    m_userId = userId;
    m_deviceId = deviceId;

    publish("user.userName", bg::Value(userName));
    publish("user.id", bg::Value(static_cast<long long>(userId)));
    publish("user.deviceId", bg::Value(static_cast<long long>(deviceId)));
    publish("user.token", bg::Value(token));
    publish("user.userAvatar", bg::Value(avatar));
    publish("user_email", bg::Value(email));
    publish("user_telphone", bg::Value(telphone));
    AccountSession::signIn(userId, token);
    BG_LOGI("signed in as user %lld", static_cast<long long>(userId));
}

void AccountData::reset()
{
    {
        QMutexLocker lock(&m_mutex);
        m_userName.clear();
        m_nickName.clear();
        m_token.clear();
        m_avatar.clear();
        m_email.clear();
        m_telphone.clear();
        m_userId = 0;
        m_deviceId = 0;
        for (const char* name : kPublishedNames)
            publish(name, bg::Value(std::string()));
        AccountSession::signOut();

        m_autoLogin = false;
        m_account.clear();
        m_protectedDigest.clear();
    }
    slot_write();
}

void AccountData::setLogin(const QString& account, const QString& digest, bool autoLogin)
{
    std::string protectedDigest;
    if (autoLogin && !digest.isEmpty()) {
        std::string blob;
        if (platform::desktop().protectSecret(digest.toStdString(), &blob))
            protectedDigest = QByteArray::fromStdString(blob).toBase64().toStdString();
        else
            BG_LOGE("the password could not be protected: it is not remembered");
    }
    {
        QMutexLocker lock(&m_mutex);
        m_autoLogin = autoLogin;
        m_account = autoLogin ? account : QString();
        m_protectedDigest = autoLogin ? protectedDigest : std::string();
    }
    slot_write();
}

bool AccountData::isLoggedIn() const
{
    QMutexLocker lock(&m_mutex);
    return m_userId != 0;
}

QString AccountData::displayName() const
{
    QMutexLocker lock(&m_mutex);
    return m_userName.isEmpty() ? QString::number(m_userId) : m_userName;
}

QString AccountData::userName() const
{
    QMutexLocker lock(&m_mutex);
    return m_userName;
}

qint64 AccountData::userId() const
{
    QMutexLocker lock(&m_mutex);
    return m_userId;
}

qint64 AccountData::deviceId() const
{
    QMutexLocker lock(&m_mutex);
    return m_deviceId;
}

QString AccountData::token() const
{
    QMutexLocker lock(&m_mutex);
    return m_token;
}

QString AccountData::avatar() const
{
    QMutexLocker lock(&m_mutex);
    return m_avatar;
}

QString AccountData::email() const
{
    QMutexLocker lock(&m_mutex);
    return m_email;
}

QString AccountData::telphone() const
{
    QMutexLocker lock(&m_mutex);
    return m_telphone;
}

bool AccountData::autoLogin() const
{
    QMutexLocker lock(&m_mutex);
    return m_autoLogin;
}

QString AccountData::account() const
{
    QMutexLocker lock(&m_mutex);
    return m_account;
}

int AccountData::productType()
{
    if (!bg::CD || !bg::CD->values)
        return 0;
    return static_cast<int>(bg::CD->values->get("FKey_ProductType").toInt());
}

QString AccountData::channelId()
{
    return namedText("channelId");
}

bool AccountData::openWebPage(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // Without its query: the user page carries the account's enciphered token there.
        BG_LOGE("not a web address, not opened: %s",
                url.adjusted(QUrl::RemoveQuery).toString().toUtf8().constData());
        return false;
    }
    return QDesktopServices::openUrl(url);
}

bool AccountData::openUserPage(UserPage target)
{
    Q_UNUSED(target); // the user centre is the only page so far

    QString host = namedText("host");
    if (host.isEmpty()) {
        BG_LOGE("no host: the user page is not available");
        return false;
    }
    const int vip = host.indexOf(QLatin1String("/vip"));
    if (vip >= 0)
        host = host.left(vip);

    Json::Value message(Json::objectValue);
    {
        QMutexLocker lock(&m_mutex);
        message["user_id"] = Json::Int64(m_userId);
        message["token"] = m_token.toStdString();
    }
    message["product_type"] = productType();
    message["jump_target"] = "user-center";

    // The page takes the message in the same envelope cipher as the service requests.
    const std::string key =
        ServiceSettings::cipherKey(kUserPageCipherVersion, namedText("host").toStdString());
    const std::string cipher =
        key.empty() || !bg::CD || !bg::CD->crypto
            ? std::string()
            : bg::CD->crypto->encrypt(Json::StyledWriter().write(message), key, 0);
    if (cipher.empty()) {
        BG_LOGE("no usable cipher key (vendor/cipher_key_*): the user page is not opened");
        return false;
    }
    const QByteArray encoded = QUrl::toPercentEncoding(QString::fromStdString(cipher));
    const QString address =
        QStringLiteral("%1?clientMsg=%2").arg(host, QString::fromLatin1(encoded));
    return openWebPage(address);
}

void AccountData::slot_setAutoLogin(bool yes)
{
    {
        QMutexLocker lock(&m_mutex);
        m_autoLogin = yes;
        if (!yes) {
            m_account.clear();
            m_protectedDigest.clear();
        }
    }
    slot_write();
}

void AccountData::slot_delayRead()
{
    slot_read();
    QString account;
    std::string stored;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_autoLogin)
            return;
        account = m_account;
        stored = m_protectedDigest;
    }
    if (account.isEmpty() || stored.empty())
        return;

    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(stored),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    std::string digest;
    if (!decoded || !platform::desktop().unprotectSecret(decoded.decoded.toStdString(), &digest) ||
        digest.empty()) {
        BG_LOGE("the remembered password cannot be read: no automatic login");
        return;
    }
    BG_LOGI("automatic login");
    emit sig_autoLogin(account, QString::fromStdString(digest));
}

void AccountData::slot_write()
{
    if (!bg::CD || !bg::CD->store) {
        BG_LOGE("no store: the login is not remembered");
        return;
    }
    std::string flag;
    std::string account;
    std::string digest;
    {
        QMutexLocker lock(&m_mutex);
        flag = m_autoLogin ? "1" : "0";
        account = m_account.toStdString();
        digest = m_protectedDigest;
    }
    bg::Store* store = bg::CD->store;
    const bool written = store->write(kKeyAuto, flag) && store->write(kKeyAccount, account) &&
                         store->write(kKeyPassword, digest);
    if (!written || !store->commit())
        BG_LOGE("the remembered login could not be stored");
}

void AccountData::slot_read()
{
    if (!bg::CD || !bg::CD->store)
        return;
    bg::Store* store = bg::CD->store;
    std::string flag;
    if (!store->read(kKeyAuto, &flag)) {
        flag = "0";
        if (!store->write(kKeyAuto, flag) || !store->commit())
            BG_LOGE("the automatic login flag could not be stored");
    }
    std::string account;
    if (!store->read(kKeyAccount, &account))
        account.clear();
    std::string digest;
    if (!store->read(kKeyPassword, &digest))
        digest.clear();

    {
        QMutexLocker lock(&m_mutex);
        m_autoLogin = flag == "1";
        m_account = QString::fromStdString(account);
        m_protectedDigest = digest;
    }
    emit sig_loginRead(flag == "1");
}
