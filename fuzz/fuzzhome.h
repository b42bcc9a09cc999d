#pragma once

#include <QString>

// A private data directory for a fuzz target (memory-backed where /dev/shm exists), made
// once and named by POLYVANE_HOME, so that targets which read or write files never touch the
// user's. With `bridge`, the bridge is initialised on it.
QString fuzzHome(bool bridge = false);
// Writes <home>/polyvane.conf; aborts when it cannot.
void writeFuzzConfig(const QByteArray& iniText);
