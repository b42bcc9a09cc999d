#pragma once

#include <QtTest>

#include <testenv.h>

#include "xsession.h"

// The main() of a test on its own X server. The server is started before the application,
// since Xlib and the toolkit connect to $DISPLAY as they start; `beforeApplication` runs just
// before the application is made, for settings it reads then. 2 when the server did not start.
template <typename Application, typename TestObject, typename Setup>
int execOnPrivateServer(int argc, char** argv, XSession** session, Setup beforeApplication)
{
    TestEnv env;
    XSession server;
    if (!server.start())
        return 2;
    *session = &server;
    qputenv("DISPLAY", server.display().toUtf8());
    beforeApplication();
    Application app(argc, argv);
    TestObject tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

template <typename Application, typename TestObject>
int execOnPrivateServer(int argc, char** argv, XSession** session)
{
    return execOnPrivateServer<Application, TestObject>(argc, argv, session, [] {});
}
