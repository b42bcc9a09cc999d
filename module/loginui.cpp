#include "loginui.h"

#include <atomic>

namespace {
std::atomic<LoginUi*> g_loginUi{nullptr};
}

LoginUi::~LoginUi() = default;

void LoginUi::install(LoginUi* ui)
{
    g_loginUi.store(ui);
}

LoginUi* LoginUi::instance()
{
    return g_loginUi.load();
}
