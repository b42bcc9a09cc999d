#pragma once

#include <cstdint>
#include <string>

// The fields by which the vendor service recognises this machine (version check, logins).
class DeviceIdentity
{
public:
    // The hardware address of the first valid network interface; "unknown" when it has none.
    static std::string macAddress();
    // The local host name.
    static std::string deviceName();
    // The bridge's digest of machineCodeSource().
    static std::string machineCode();

    // "%08X" of the system drive's volume serial (empty when it cannot be read), "@_@", then
    // CPUID leaf 1 as "%08X%08X" of EDX and EAX.
    static std::string machineCodeSource();
    static std::string machineCodeSource(bool serialKnown, std::uint32_t serial, std::uint32_t eax,
                                         std::uint32_t edx);
};
