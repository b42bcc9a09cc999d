#pragma once

// The few calls of the bridge that differ between systems, inside the bridge only. One
// implementation per system: systemport_unix.cpp, systemport_win.cpp; what they share is in
// systemport.cpp.

#include <QString>
#include <QStringList>

#include <ctime>

namespace bg {
namespace systemport {

// The local broken-down time of `when`, thread-safe; false when the system cannot convert it.
bool localTime(std::time_t when, std::tm* out);
// The folder of the running program's executable, found without a QCoreApplication; empty
// when the system cannot tell.
QString programFolder();
// The running program's folder: the application's folder once a QCoreApplication exists,
// else programFolder(), else the current folder. Settings and modules are looked for there.
QString executableDirectory();
// The file names, in order of preference, under which the module called `base` (its Windows
// name without ".dll") is built for this system.
QStringList moduleFileNames(const QString& base);

} // namespace systemport
} // namespace bg
