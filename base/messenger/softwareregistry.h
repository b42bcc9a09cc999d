#pragma once

#include <string>
#include <vector>

// Reading the machine's list of installed programs and single registry strings, to find the
// messenger's executable and its data folder. Every registry access goes through the desktop
// boundary.

// One installed program as its uninstall entry describes it. A value that is absent, not a
// string or longer than the 255-byte read buffer stays empty.
struct SoftInfo
{
    std::wstring DisplayName;
    std::wstring DisplayVersion;
    std::wstring InstallLocation;
    std::wstring Publisher;
    std::wstring UninstallString;
    std::wstring InstallDate;
};

// Fills `list` (cleared first) with the machine-wide uninstall entries that have a display
// name, the 32-bit view first, then the 64-bit view, each in enumeration order. Nothing is
// read unless the native architecture is AMD64 or IA-64. Returns false when a view's
// uninstall key cannot be opened (the entries read before stay in the list).
bool GetSoftInfo(std::vector<SoftInfo>& list);

// The executable of the installed program whose display name is exactly `name`:
// "<InstallLocation>\WeChat.exe" of the last such entry, or empty (also when that entry has
// no install location).
std::wstring GetSoftExePathByName(const std::wstring& name);

// The REG_SZ value `valueName` of `keyPath` (plus "\" and `subPath` when that is not empty)
// under the root with table index `root` (0 HKEY_CLASSES_ROOT, 1 HKEY_CURRENT_USER,
// 2 HKEY_LOCAL_MACHINE, 3 HKEY_USERS, 4 HKEY_CURRENT_CONFIG). Any other type, an empty
// value, a missing key or value, or an unknown root gives `defaultValue`.
std::wstring readRegistryString(const std::wstring& valueName, const std::wstring& subPath,
                                const std::wstring& defaultValue, int root,
                                const std::wstring& keyPath);

// The text of the last failed open of the uninstall list (UTF-8), empty until one failed.
std::string lastRegistryError();
