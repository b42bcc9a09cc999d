#include "versionui.h"

#include <atomic>

namespace {
std::atomic<VersionUi*> g_versionUi{nullptr};
}

VersionUi::~VersionUi() = default;

void VersionUi::install(VersionUi* ui)
{
    g_versionUi.store(ui);
}

VersionUi* VersionUi::instance()
{
    return g_versionUi.load();
}
