#pragma once

class QObject;
class QString;

// The host's generic post (request 200) as the central object sees it: a function that
// signs and posts `body` to `path` on a pool thread and hands the reply text to
// `receiver`'s slot named `slot` (one QString). The service-request part installs it at
// start (see ModuleParts); until then a post is logged and dropped.
class NetPostSeam
{
public:
    using Function = void (*)(QObject* receiver, const char* slot, const QString& path,
                              const QString& body);

    static void install(Function post);
    // false when no post is installed.
    static bool post(QObject* receiver, const char* slot, const QString& path, const QString& body);
};
