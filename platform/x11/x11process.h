#pragma once

// Processes on a POSIX system for a program written against Windows paths and command
// lines: the messenger's path comes from the registry with "\" separators and an ".exe"
// suffix, and the sibling's closing command is a Windows-style line with double quotes.

#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {
namespace x11 {

// The POSIX file a Windows-style path names: every "\" becomes "/", and a path ending in
// ".exe" (any case) that does not exist is tried without the suffix. Nothing else changes:
// a drive letter stays as it is and will not be found.
std::string posixExecutablePath(const std::wstring& windowsPath);

// Splits a command line the way Windows programs split theirs: blanks separate arguments
// outside double quotes; the program name ends at its closing quote; in the arguments,
// 2n backslashes before a quote give n backslashes and toggle quoting, 2n + 1 give n and a
// literal quote, and other backslashes are kept (so Windows paths survive).
std::vector<std::wstring> splitCommandLine(const std::wstring& commandLine);

// Starts `argv[0]` with the arguments, in a session of its own, with every descriptor above
// standard error closed in the child. The child is reaped by a detached thread, so an ended
// child never lingers as a zombie that still looks alive. Returns the pid, 0 on failure.
pid_t spawnDetached(const std::vector<std::string>& argv);

// Whether a process with this id runs (a zombie does not count).
bool processRunning(pid_t pid);

} // namespace x11
} // namespace platform
