#pragma once

// Between the shared part of TerminationWatcher (terminationwatcher.cpp) and its half for
// one system. Only one watcher of a process is active, so each half keeps its state in its
// own file.

#include "base/app/terminationwatcher.h"

class QCoreApplication;

class TerminationWatcher::Native
{
public:
    // Installs the system's handlers for the process's active watcher; false when they
    // cannot be installed (the reason is logged).
    static bool start(TerminationWatcher* watcher, QCoreApplication* app);
    static void stop();

    // The process's active watcher, or null; safe from any thread.
    static TerminationWatcher* active();
    // Whether a termination has been passed on already; safe from any thread.
    static bool terminationSent();
    static void request(TerminationWatcher* watcher) { watcher->requestTermination(); }
    static void requestSave(TerminationWatcher* watcher) { emit watcher->saveRequested(); }
};
