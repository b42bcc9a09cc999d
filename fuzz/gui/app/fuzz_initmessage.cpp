// The first message a second copy of the program sends to the running one, as any local
// process may send it: decoding never trusts a length inside it, and whatever is accepted is
// exactly what a copy of ours would have written for the decoded fields.
#include "gui/app/singleapplication_p.h"

#include <QByteArray>
#include <QDataStream>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray message =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    SingleApplicationPrivate::InitMessage decoded;
    if (!SingleApplicationPrivate::decodeInitMessage(message, &decoded))
        return 0;

    QByteArray written;
    QDataStream stream(&written, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_6);
    stream << decoded.name << decoded.type << decoded.instanceId << decoded.checksum;
    if (written != message)
        std::abort();
    return 0;
}
