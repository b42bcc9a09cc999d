#include "moduleparts.h"

#include <mutex>

#include "netmgr.h"
#include "netpostseam.h"
#include "versionprompt.h"
#include "versionui.h"

void ModuleParts::install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The login dialog (LoginUi) adds its install call here as it lands.
        NetPostSeam::install(&NetMgr::netPost);
        VersionUi::install(VersionPrompt::instance());
    });
}
