#include "accountsession.h"

#include <mutex>

namespace {
std::mutex g_mutex;
AccountSession::Snapshot g_session;
} // namespace

void AccountSession::signIn(std::int64_t accountId, const std::string& token)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_session.accountId = accountId;
    g_session.token = token;
}

void AccountSession::signOut()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_session = Snapshot();
}

AccountSession::Snapshot AccountSession::current()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_session;
}
