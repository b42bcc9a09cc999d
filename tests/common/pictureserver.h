#pragma once

// The avatar host of the tests: a local server with a picture for every account.

#include <QByteArray>
#include <QString>

#include <memory>

#include "localhttpserver.h"
#include "testfiles.h"

// Starts a server that hands out pictureBytes() for every path under `prefix` and answers 404
// elsewhere; null when it does not start.
inline std::unique_ptr<LocalHttpServer> startPictureServer(const QByteArray& prefix)
{
    auto server = std::make_unique<LocalHttpServer>();
    if (!server->start())
        return nullptr;
    const QByteArray picture = pictureBytes();
    server->setHandler([picture, prefix](const LocalHttpServer::Request& request) {
        if (request.path().startsWith(prefix))
            return LocalHttpServer::Reply::make(200, picture, "image/png");
        return LocalHttpServer::Reply::make(404, "missing");
    });
    return server;
}

// The server's host and port, as the settings' avatar host and the stand-ins take it.
inline QString hostAndPort(const LocalHttpServer& server)
{
    return server.baseUrl().mid(int(qstrlen("http://")));
}
