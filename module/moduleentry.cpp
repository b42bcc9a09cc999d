// The module's exported entry: the bridge resolves it by name when it loads the module.
#include "modulekeelson.h"

extern "C" KEELSON_EXPORT bg::Interface* get_component(bg::Interface* admin)
{
    return keelson::createComponent(admin);
}
