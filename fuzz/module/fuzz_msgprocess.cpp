// Chat-room messages as the room's peers send them: every text is decoded and dispatched to
// a callback that checks what it is handed, and the text made fit for a log is checked too.
#include "login/msgprocess.h"
#include "login/uicallback.h"

#include <QByteArray>
#include <QString>

#include <json/reader.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// A JSON text handed on must be one (the room's owner parses it again).
void requireJsonOrEmpty(const std::string& text)
{
    if (text.empty())
        return;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors))
        std::abort();
}

class CheckingCallback : public cr::UICallback
{
public:
    void onConnected() override {}
    void onDisconnected() override {}
    void onClosed() override {}
    void onConnectionLost(bool) override {}
    void onSelfID(const std::string&, const std::string&) override {}
    void onPeers(const std::string& peers, bool) override { requireJsonOrEmpty(peers); }
    void onPeerOnline(const std::string&, const std::string&, std::int64_t,
                      const std::string& change) override
    {
        requireJsonOrEmpty(change);
    }
    void onPeerOffline(const std::string&, const std::string&, std::int64_t,
                       const std::string& change) override
    {
        requireJsonOrEmpty(change);
    }
    void onMessage(const std::string&, const std::string&, const std::string&, std::int64_t,
                   bool) override
    {
    }
    void onMessageAlt(const std::string&, const std::string&, const std::string&,
                      std::int64_t) override
    {
    }
    void onAfterMessage1() override {}
    void onAfterMessage2() override {}
    void onAfterMessage3() override {}
};

class Room : public cr::MsgProcess
{
public:
    using cr::MsgProcess::MsgProcess;
    bool send(const std::string&) override { return true; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckingCallback callback;
    Room room(&callback);
    room.processMessage(text);

    // Masking is stable: a text made fit for a log is left as it is. (Bytes that are no
    // UTF-8 come back from the JSON writer as replacement characters, so only texts that are
    // UTF-8 must round-trip exactly.)
    const std::string loggable = cr::MsgProcess::loggableText(text);
    const QByteArray bytes = QByteArray::fromStdString(text);
    const bool utf8 = QString::fromUtf8(bytes).toUtf8() == bytes;
    if (utf8 && cr::MsgProcess::loggableText(loggable) != loggable)
        std::abort();
    return 0;
}
