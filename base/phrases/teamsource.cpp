#include "teamsource.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <bg/bridge.h>
#include <bg/log.h>
#include <net/qznet.h>

#include "platform/desktop.h"

namespace {

const char LocationKey[] = "teamPhrases";
const char LoginKey[] = "teamPhrasesLogin";

} // namespace

TeamSource TeamSource::file(const QString& path)
{
    TeamSource source;
    source.kind = path.isEmpty() ? None : File;
    source.location = path;
    return source;
}

TeamSource TeamSource::server(const QString& url, const QString& user, const QString& password)
{
    TeamSource source;
    source.kind = url.isEmpty() ? None : Server;
    source.location = url.trimmed();
    source.user = user;
    source.password = password;
    return source;
}

bool TeamSource::looksLikeUrl(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
           trimmed.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
}

QString TeamSource::checkUrl(const QString& text)
{
    const QString trimmed = text.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    if (trimmed.isEmpty() || !url.isValid() || url.host().isEmpty())
        return QStringLiteral("地址无效");
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http")) {
        if (!Qz_Client::QzNet::isLoopbackUrl(trimmed.toStdString()))
            return QStringLiteral("只能用 https:// 地址（http:// 只用于本机）");
    } else if (scheme != QLatin1String("https")) {
        return QStringLiteral("只能用 https:// 地址");
    }
    if (!url.userInfo().isEmpty())
        return QStringLiteral("地址里不能带用户名和密码，请分别填写");
    if (url.path().isEmpty() || url.path().endsWith(QLatin1Char('/')))
        return QStringLiteral("地址要指向话术文件本身，例如 …/团队话术.json");
    return QString();
}

QString TeamSource::shownUrl(const QString& text)
{
    const QUrl url(text.trimmed());
    if (!url.isValid())
        return QString();
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

TeamSource TeamSource::load(QString* loginError)
{
    if (loginError)
        loginError->clear();
    std::string location;
    if (!bg::CD || !bg::CD->store || !bg::CD->store->read(LocationKey, &location) ||
        location.empty())
        return TeamSource();
    const QString text = QString::fromStdString(location);
    if (!looksLikeUrl(text))
        return file(text);

    TeamSource source = server(text);
    std::string stored;
    if (!bg::CD->store->read(LoginKey, &stored) || stored.empty())
        return source;
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(stored),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    std::string plain;
    if (!decoded || !platform::desktop().unprotectSecret(decoded.decoded.toStdString(), &plain)) {
        BG_LOGE("the team server's login cannot be opened");
        if (loginError)
            *loginError = QStringLiteral("保存的团队话术登录信息无法读取，请重新填写");
        return source;
    }
    const QJsonObject login = QJsonDocument::fromJson(QByteArray::fromStdString(plain)).object();
    source.user = login.value(QStringLiteral("user")).toString();
    source.password = login.value(QStringLiteral("password")).toString();
    return source;
}

bool TeamSource::save(QString* error) const
{
    const auto fail = [error](const char* log, const QString& text) {
        BG_LOGE("%s", log);
        if (error)
            *error = text;
        return false;
    };
    if (!bg::CD || !bg::CD->store)
        return fail("no store: the team library setting is not saved",
                    QStringLiteral("设置无法保存"));
    bg::Store* store = bg::CD->store;

    std::string protectedLogin;
    if (kind == Server && (!user.isEmpty() || !password.isEmpty())) {
        QJsonObject login;
        login.insert(QStringLiteral("user"), user);
        login.insert(QStringLiteral("password"), password);
        std::string blob;
        if (!platform::desktop().protectSecret(
                QJsonDocument(login).toJson(QJsonDocument::Compact).toStdString(), &blob)) {
            return fail("the team server's login could not be protected: it is not saved",
                        QStringLiteral("登录信息无法加密保存"));
        }
        protectedLogin = QByteArray::fromStdString(blob).toBase64().toStdString();
    }

    bool ok = false;
    if (kind == None) {
        ok = store->remove(LocationKey) && store->remove(LoginKey);
    } else {
        ok = store->write(LocationKey, location.toStdString()) &&
             (protectedLogin.empty() ? store->remove(LoginKey)
                                     : store->write(LoginKey, protectedLogin));
    }
    if (!ok || !store->commit()) {
        store->rollback();
        return fail("the team library setting could not be saved", QStringLiteral("设置无法保存"));
    }
    return true;
}
