#include "gui/app/phrasecommand.h"
#include "gui/app/wechatapplication.h"
#include "base/config/appsettings.h"

#include <QtGlobal>

#include <bg/bridge.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    bg::InitBridge(argc, argv);
    std::atexit(bg::UninitBridge);
    AppSettings::publishToBridge();
    // Export and import from the command line show no window and load no module.
    if (PhraseCommand::wanted(argc, argv))
        return PhraseCommand::run(argc, argv);
    // The program draws nothing with OpenGL. On X11, Qt would otherwise prepare a GL context
    // at start, which maps a software renderer of some 50 MB on machines without a GPU.
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    WeChatApplication app(argc, argv);
    return app.exec();
}
