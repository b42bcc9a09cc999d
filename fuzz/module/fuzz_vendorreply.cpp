// Replies of the vendor service: the envelope is read as JSON, its error code and version are
// checked, the result is deciphered under the configured key and read as JSON again, as the
// callers do. The first byte chooses the input's shape: odd, the rest is taken as the whole
// reply; even, the rest is the plain result, enciphered into a well-formed envelope, which
// must come back unchanged.
#include "netbase.h"

#include "fuzz/fuzzhome.h"

#include <QCoreApplication>

#include <bg/bridge.h>
#include <json/json.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

const char kKey[] = "fuzz-cipher-key-0123456789abcdef";

void readAsCallersDo(const std::string& result)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    reader->parse(result.data(), result.data() + result.size(), &value, &errors);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static int argc = 1;
    static char arg0[] = "fuzz_vendorreply";
    static char* argv[] = {arg0, nullptr};
    new QCoreApplication(argc, argv);
    fuzzHome(true);
    writeFuzzConfig(QByteArray("[vendor]\nsign_salt=fuzz-salt\ncipher_key_test=") + kKey + "\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string baseUrl = "https://vendor.invalid/vip";
    NetBase net;
    std::string out = "untouched";
    if (data[0] & 1) {
        const bool ok = net.readReply("/fuzz", rest, baseUrl, out);
        if (ok != (net.code() == 0))
            std::abort();
        // A failed reply leaves the caller's text alone.
        if (!ok && out != "untouched")
            std::abort();
        if (ok)
            readAsCallersDo(out);
        return 0;
    }
    const std::string cipher = bg::CD->crypto->encrypt(rest, kKey, 0);
    if (cipher.empty())
        return 0;
    Json::Value envelope(Json::objectValue);
    envelope["errcode"] = 0;
    envelope["encrypt"] = 1;
    envelope["version"] = 100;
    envelope["result"] = cipher;
    const std::string reply = Json::writeString(Json::StreamWriterBuilder(), envelope);
    if (!net.readReply("/fuzz", reply, baseUrl, out) || out != rest)
        std::abort();
    readAsCallersDo(out);
    return 0;
}
