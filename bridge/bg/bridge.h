#pragma once

#include "global.h"
#include "interface.h"
#include "services.h"
#include "value.h"

#include <string>

namespace bg {

// The entry every module exports as extern "C" get_component: given the hub's end of
// module-to-module calls, it creates the module object and returns it.
using GetComponentFunction = Interface* (*)(Interface* admin);

// The service hub. Null before InitBridge() and after UninitBridge().
extern QZBRIDGE_EXPORT Interface* CD;

// Creates CD and its services. Safe to call once per process; a second call does nothing.
QZBRIDGE_EXPORT bool InitBridge(int argc, char** argv);
// Uninitialises and deletes the loaded modules, commits the store and releases CD.
QZBRIDGE_EXPORT void UninitBridge();
// Loads each module file, fills its services, runs init and start; returns how many loaded.
// A Windows module name ("x.dll") is looked up as the shared library the build puts next to
// the executable ("libx.so"); an existing path is taken as it is.
QZBRIDGE_EXPORT int LoadModules(const char** files, int count, bool flag);

// The per-user data directory: $POLYVANE_HOME when set, else the platform's per-user
// application data folder. Created on first use.
QZBRIDGE_EXPORT std::string dataDirectory();
// The deployment settings file: polyvane.conf in the data directory when it exists there,
// else next to the executable (which may not exist: settings then take their defaults).
QZBRIDGE_EXPORT std::string configFile();

} // namespace bg
