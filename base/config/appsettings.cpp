#include "appsettings.h"

#include <QSettings>

#include <bg/bridge.h>

QString AppSettings::value(const char* key)
{
    QSettings settings(QString::fromStdString(bg::configFile()), QSettings::IniFormat);
    // The file is UTF-8 (the copyright lines are Chinese); Qt 5 would read it as Latin-1.
    settings.setIniCodec("UTF-8");
    return settings.value(QLatin1String(key)).toString().trimmed();
}

int AppSettings::restoreIntervalMs(int fallback)
{
    bool ok = false;
    const int ms = value("session/restore_interval_ms").toInt(&ok);
    return ok && ms >= 0 && ms <= 60000 ? ms : fallback;
}

int AppSettings::teamPollSeconds(int fallback)
{
    bool ok = false;
    const int seconds = value("team/poll_seconds").toInt(&ok);
    return ok && seconds >= 10 && seconds <= 86400 ? seconds : fallback;
}

qint64 AppSettings::teamMaxBytes(qint64 fallback)
{
    bool ok = false;
    const int megabytes = value("team/max_megabytes").toInt(&ok);
    return ok && megabytes >= 1 && megabytes <= 1024 ? qint64(megabytes) * 1024 * 1024 : fallback;
}

QString AppSettings::serviceUrl()
{
    // Trailing slashes and any blanks between them go: "https://host/ /" is "https://host".
    QString url = value("vendor/service_url");
    while (!url.isEmpty() && (url.endsWith(QLatin1Char('/')) || url.back().isSpace()))
        url.chop(1);
    return url;
}

QString AppSettings::site()
{
    return value("vendor/site");
}

QString AppSettings::avatarHost()
{
    return value("messenger/avatar_host");
}

QString AppSettings::copyrightEn()
{
    return value("about/copyright_en");
}

QString AppSettings::copyrightCn()
{
    return value("about/copyright_cn");
}

QString AppSettings::userAgreementUrl()
{
    return value("about/user_agreement_url");
}

void AppSettings::publishToBridge()
{
    if (!bg::CD)
        return;
    const QString service = serviceUrl();
    const std::string site = AppSettings::site().toStdString();
    bg::CD->app->setVersion("1.0.0");
    bg::CD->app->setBuildDate("2021.03.10");
    bg::CD->app->setSite(site.c_str());

    // An empty service address stays empty, so the module's requests fail clearly instead
    // of going to "/vip" on no host.
    const std::string host = service.isEmpty() ? std::string() : (service + "/vip").toStdString();
    const std::string changePassword =
        service.isEmpty() ? std::string() : (service + "/forgetName").toStdString();
    bg::NamedValues* values = bg::CD->values;
    values->set("host", bg::Value(host));
    values->set("defaultColor", bg::Value("#6CB4FF"));
    values->set("borderColor", bg::Value("#CBCBCB"));
    values->set("defaultTitleBorderColor", bg::Value("#CBCBCB"));
    values->set("changePasswordUrl", bg::Value(changePassword));
    values->set("FKey_ProductType", bg::Value(16000));
}
