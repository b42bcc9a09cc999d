#include "app/appsettings.h"
#include "app/wechatapplication.h"

#include <bg/bridge.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    bg::InitBridge(argc, argv);
    std::atexit(bg::UninitBridge);
    AppSettings::publishToBridge();
    WeChatApplication app(argc, argv);
    return app.exec();
}
