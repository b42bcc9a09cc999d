// The QR-connect poll page as the messenger's server answers it: the parser must stay in
// bounds, give a code only with a match, and the logged form of a page must not carry the
// code where the page does.
#include "login/wechatqrlogincheck.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const QString page = QString::fromUtf8(bytes.data(), int(bytes.size()));
    int errcode = -1;
    QString code;
    int matchIndex = -2;
    int captured = -1;
    const bool matched =
        WechatQRLoginCheck::parsePage(page, &errcode, &code, &matchIndex, &captured);
    if (matched && matchIndex < 0)
        std::abort();
    if (!matched && !code.isEmpty())
        std::abort();
    const int state = WechatQRLoginCheck::stateOf(errcode);
    WechatQRLoginCheck::stopsPolling(state);

    const std::string loggable = WechatQRLoginCheck::loggablePage(bytes);
    // The code is never logged where the page carries it. (The capture is greedy: on a
    // page with more quotes after the code it runs on across them, and such a text is no
    // code; neither is the mask itself.)
    const std::string found = code.toStdString();
    if (matched && !found.empty() && found.find('\'') == std::string::npos && found != "***" &&
        loggable.find("wx_code='" + found + "'") != std::string::npos)
        std::abort();
    return 0;
}
