#include "servicesettings.h"

#include <QSettings>
#include <QString>

#include <bg/bridge.h>

std::string ServiceSettings::value(const char* key)
{
    // A fresh reader per call: the file may be written while the program runs, and
    // QSettings objects must not be shared between the pool threads that sign requests.
    // Secrets are taken as written (a quoted value may hold spaces at its ends).
    QSettings settings(QString::fromStdString(bg::configFile()), QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    return settings.value(QLatin1String(key)).toString().toStdString();
}

std::string ServiceSettings::signSalt()
{
    return value("vendor/sign_salt");
}

std::string ServiceSettings::cipherKeyProduction()
{
    return value("vendor/cipher_key_production");
}

std::string ServiceSettings::cipherKeyTest()
{
    return value("vendor/cipher_key_test");
}

std::string ServiceSettings::productionHost()
{
    return QString::fromStdString(value("vendor/production_host")).trimmed().toStdString();
}

std::string ServiceSettings::cipherKey(int version, const std::string& baseUrl)
{
    if (version != 100)
        return std::string();
    const std::string production = productionHost();
    if (!production.empty() && baseUrl.find(production) != std::string::npos)
        return cipherKeyProduction();
    return cipherKeyTest();
}
