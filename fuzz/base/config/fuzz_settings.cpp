// The settings file as a user or an administrator may write it: the addresses and keys read
// from it keep their promises whatever the file holds.
#include "base/config/appsettings.h"
#include "module/servicesettings.h"

#include "fuzz/fuzzhome.h"

#include <QByteArray>
#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static int argc = 1;
    static char arg0[] = "fuzz_settings";
    static char* argv[] = {arg0, nullptr};
    new QCoreApplication(argc, argv);
    fuzzHome(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    writeFuzzConfig(QByteArray(reinterpret_cast<const char*>(data), int(size)));

    const QString service = AppSettings::serviceUrl();
    if (service.endsWith(QLatin1Char('/')) || service != service.trimmed())
        std::abort();
    const QString texts[] = {AppSettings::site(), AppSettings::avatarHost(),
                             AppSettings::copyrightEn(), AppSettings::copyrightCn(),
                             AppSettings::userAgreementUrl()};
    for (const QString& text : texts) {
        if (text != text.trimmed())
            std::abort();
    }
    // A key is only ever one of the two configured ones, and none for another version.
    const std::string url = service.toStdString();
    const std::string key = ServiceSettings::cipherKey(100, url);
    if (key != ServiceSettings::cipherKeyProduction() && key != ServiceSettings::cipherKeyTest())
        std::abort();
    if (!ServiceSettings::cipherKey(101, url).empty())
        std::abort();
    ServiceSettings::signSalt();
    return 0;
}
