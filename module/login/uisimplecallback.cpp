#include "uisimplecallback.h"

UISimpleCallBack::~UISimpleCallBack() = default;

void UISimpleCallBack::onConnected()
{
}

void UISimpleCallBack::onDisconnected()
{
}

void UISimpleCallBack::onClosed()
{
}

void UISimpleCallBack::onConnectionLost(bool lost)
{
    connectionLost(lost);
}

void UISimpleCallBack::onSelfID(const std::string&, const std::string&)
{
}

void UISimpleCallBack::onPeers(const std::string&, bool)
{
}

void UISimpleCallBack::onPeerOnline(const std::string&, const std::string&, std::int64_t,
                                    const std::string&)
{
}

void UISimpleCallBack::onPeerOffline(const std::string&, const std::string&, std::int64_t,
                                     const std::string&)
{
}

void UISimpleCallBack::onMessage(const std::string&, const std::string&, const std::string& text,
                                 std::int64_t, bool)
{
    messageReceived(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

void UISimpleCallBack::onMessageAlt(const std::string&, const std::string&, const std::string& text,
                                    std::int64_t)
{
    messageReceived(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

void UISimpleCallBack::onAfterMessage1()
{
}

void UISimpleCallBack::onAfterMessage2()
{
}

void UISimpleCallBack::onAfterMessage3()
{
}
