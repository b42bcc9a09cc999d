#pragma once

#include "netbase.h"

#include <QString>

#include <string>

// Asks the vendor service for a WeChat login code: the code's image, its uuid and the
// address at which the messenger reports the scan state. The image is downloaded to a
// fixed file in the temporary folder, overwritten by each new code.
class GetWechatQRCode : public NetBase
{
    Q_OBJECT
public:
    static const char* const Path;

    // Our own outcomes on top of NetBase's.
    enum : int {
        // The answer lacks "wechat_qrcode", "uuid" or "wechat_net".
        IncompleteAnswer = -1110,
        // The code's image could not be downloaded.
        ImageNotLoaded = -1111,
    };

    explicit GetWechatQRCode(QObject* parent = nullptr);

    // Blocking. On success `result` is the service's result with "img_path", the local
    // image file, added (styled JSON).
    bool fetch(int productType, std::string* result);

    // Where the code's image goes: the temporary folder's "wechat_qr_.jpg".
    static QString imagePath();

    // Runs the fetch on NetMgr's pool; `slot` of `receiver` gets (result, errMsg).
    static int start(QObject* receiver, const char* slot, int productType);
};
