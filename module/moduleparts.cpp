#include "moduleparts.h"

#include <mutex>

#include "login/moduleloginui.h"
#include "loginui.h"
#include "netmgr.h"
#include "netpostseam.h"
#include "versionprompt.h"
#include "versionui.h"

void ModuleParts::install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // A host (or test) that brought its own login part keeps it.
        if (!LoginUi::instance())
            LoginUi::install(ModuleLoginUi::instance());
        NetPostSeam::install(&NetMgr::netPost);
        VersionUi::install(VersionPrompt::instance());
    });
}
