// The module's exported entry point.
#include <bg/bridge.h>

extern "C" __attribute__((visibility("default"))) bg::Interface* get_component(bg::Interface* admin)
{
    auto* module = new bg::Bridge_B("Keelson");
    module->admin = admin;
    return module;
}
