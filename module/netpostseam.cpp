#include "netpostseam.h"

#include <QString>

#include <atomic>

namespace {
std::atomic<NetPostSeam::Function> g_post{nullptr};
}

void NetPostSeam::install(Function post)
{
    g_post.store(post);
}

bool NetPostSeam::post(QObject* receiver, const char* slot, const QString& path,
                       const QString& body)
{
    const Function post = g_post.load();
    if (!post)
        return false;
    post(receiver, slot, path, body);
    return true;
}
