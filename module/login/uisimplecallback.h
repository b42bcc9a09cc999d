#pragma once

#include <QString>

#include "uicallback.h"

// The chat room callback of the login dialog: of all the room's notices only a lost
// connection and the messages matter to a login, and those go to the two handlers below;
// the rest is ignored.
class UISimpleCallBack : public cr::UICallback
{
public:
    ~UISimpleCallBack() override;

    void onConnected() override;
    void onDisconnected() override;
    void onClosed() override;
    void onConnectionLost(bool lost) override;
    void onSelfID(const std::string& id, const std::string& handle) override;
    void onPeers(const std::string& peers, bool shutupAll) override;
    void onPeerOnline(const std::string& peer, const std::string& handle, std::int64_t time,
                      const std::string& change) override;
    void onPeerOffline(const std::string& peer, const std::string& handle, std::int64_t time,
                       const std::string& change) override;
    void onMessage(const std::string& peer, const std::string& handle, const std::string& text,
                   std::int64_t time, bool flag) override;
    void onMessageAlt(const std::string& peer, const std::string& handle, const std::string& text,
                      std::int64_t time) override;
    void onAfterMessage1() override;
    void onAfterMessage2() override;
    void onAfterMessage3() override;

protected:
    virtual void connectionLost(bool lost) = 0;
    virtual void messageReceived(const QString& text) = 0;
};
