#pragma once

// The module's later parts (login, version check, service requests) plug into the central
// object through LoginUi, VersionUi and NetPostSeam. keelson_core is a static library, so a
// part that only registers itself from a static initialiser would never be linked in: each
// part's install call is listed in ModuleParts::install() instead.
class ModuleParts
{
public:
    // Installs every part that the module has; runs once, from the central object.
    static void install();
};
