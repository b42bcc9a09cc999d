#include "moduleparts.h"

#include <mutex>

void ModuleParts::install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The login dialog (LoginUi), the version prompt (VersionUi) and the generic post
        // (NetPostSeam) add their install calls here as they land.
    });
}
