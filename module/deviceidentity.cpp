#include "deviceidentity.h"

#include <QHostInfo>
#include <QNetworkInterface>

#include <bg/bridge.h>

#include <cstdio>

#include "platform/desktop.h"

std::string DeviceIdentity::macAddress()
{
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        if (!iface.isValid())
            continue;
        const QString address = iface.hardwareAddress();
        return address.isEmpty() ? std::string("unknown") : address.toStdString();
    }
    return "unknown";
}

std::string DeviceIdentity::deviceName()
{
    return QHostInfo::localHostName().toStdString();
}

std::string DeviceIdentity::machineCodeSource(bool serialKnown, std::uint32_t serial,
                                              std::uint32_t eax, std::uint32_t edx)
{
    char buffer[32] = {};
    std::string text;
    if (serialKnown) {
        std::snprintf(buffer, sizeof buffer, "%08X", static_cast<unsigned>(serial));
        text = buffer;
    }
    text += "@_@";
    std::snprintf(buffer, sizeof buffer, "%08X%08X", static_cast<unsigned>(edx),
                  static_cast<unsigned>(eax));
    text += buffer;
    return text;
}

std::string DeviceIdentity::machineCodeSource()
{
    platform::Desktop& desktop = platform::desktop();
    std::uint32_t serial = 0;
    const bool serialKnown = desktop.volumeSerialNumber(L"C:\\", &serial);
    std::uint32_t eax = 0;
    std::uint32_t edx = 0;
    if (!desktop.cpuidLeaf1(&eax, &edx))
        eax = edx = 0;
    return machineCodeSource(serialKnown, serial, eax, edx);
}

std::string DeviceIdentity::machineCode()
{
    if (!bg::CD || !bg::CD->crypto)
        return std::string();
    return bg::CD->crypto->digest(machineCodeSource());
}
