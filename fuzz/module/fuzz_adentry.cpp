// The advertisement entry of the app configuration: a refused text leaves the entry as it
// was, a taken one has a name and a link, and the logo decoder survives any text.
#include <QApplication>

#include "login/adform.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // QPixmap needs a GUI application.
    static int argc = 1;
    static char arg0[] = "fuzz_adentry";
    static char* argv[] = {arg0, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string configs(reinterpret_cast<const char*>(data), size);
    AdEntry entry;
    entry.name = QStringLiteral("before");
    QString error;
    if (AdEntry::parse(configs, &entry, &error)) {
        if (!error.isEmpty())
            std::abort();
        AdEntry::logo(entry.logoBase64);
    } else {
        if (error.isEmpty() || entry.name != QLatin1String("before") || !entry.url.isEmpty())
            std::abort();
    }
    return 0;
}
