#include "basesingleapplication.h"

#include <bg/log.h>

BaseSingleApplication::BaseSingleApplication(int& argc, char** argv)
    : SingleApplication(argc, argv, true, SingleApplication::User, 1000)
{
    const char* modules[] = {"keelson_vs.1.3.6.dll"};
    m_loadedModules = bg::LoadModules(modules, 1, true);
    BG_LOGE("----> loaded modules count=%d", m_loadedModules);
}

BaseSingleApplication::~BaseSingleApplication() = default;
