#include "testrunner.h"
#include "winfixtures.h"

#include <cstring>

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--tray-peer") == 0)
        return wintest::runTrayPeer(argc, argv);
    return wintest::runAll(argc, argv);
}
