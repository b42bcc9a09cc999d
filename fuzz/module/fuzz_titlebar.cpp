// The title bar built from an arbitrary style document (slow: one widget per input). Logo
// paths name files of the host's choosing; the bar is built only for documents without
// one, so the fuzzer does not go reading devices.
#include <QApplication>

#include "chrome/framelesstitlewidget.h"
#include "chrome/titlestyle.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static int argc = 1;
    static char arg0[] = "fuzz_titlebar";
    static char* argv[] = {arg0, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string json(reinterpret_cast<const char*>(data), size);
    TitleStyle style;
    style.parse(json, QString(), QString());
    if (!style.logo.isEmpty())
        return 0;
    FrameLessTitleWidget bar(QString::fromStdString(json), size % 2 == 0);
    bar.buttons();
    bar.setUserInfo(bar.titleText());
    return 0;
}
