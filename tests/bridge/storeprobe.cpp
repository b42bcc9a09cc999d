// Writes to the store of $POLYVANE_HOME in a process of its own.
//   storeprobe commit <prefix> <n>     writes n keys, commits, exits through UninitBridge
//   storeprobe pending <prefix> <n>    writes and commits n keys, then writes n more keys with
//                                      the prefix "pending", prints "ready" and waits forever
//   storeprobe read <key>              prints the key's value, or "<missing>"
#include <bg/bridge.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    bg::InitBridge(argc, argv);
    std::atexit(bg::UninitBridge);
    const std::string mode = argv[1];
    if (mode == "read") {
        std::string value;
        std::printf("%s\n", bg::CD->store->read(argv[2], &value) ? value.c_str() : "<missing>");
        return 0;
    }
    if (argc < 4)
        return 2;
    const std::string prefix = argv[2];
    const int n = std::atoi(argv[3]);
    for (int i = 0; i < n; ++i)
        bg::CD->store->write((prefix + std::to_string(i)).c_str(), "v" + std::to_string(i));
    if (mode == "commit") {
        // No explicit commit: releasing the bridge must commit what is pending.
        return 0;
    }
    bg::CD->store->commit();
    for (int i = 0; i < n; ++i)
        bg::CD->store->write(("pending" + std::to_string(i)).c_str(), "x");
    bg::CD->store->write((prefix + "0").c_str(), "overwritten");
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}
