#include "getwechatqrcode.h"

#include <QDir>
#include <QFile>

#include <json/json.h>

#include <bg/bridge.h>
#include <bg/log.h>
#include <net/qznet.h>

#include "netmgr.h"

const char* const GetWechatQRCode::Path = "/login/clientGetWechatQRCode";

GetWechatQRCode::GetWechatQRCode(QObject* parent)
    : NetBase(parent)
{
}

QString GetWechatQRCode::imagePath()
{
    return QDir::tempPath() + QStringLiteral("/wechat_qr_.jpg");
}

bool GetWechatQRCode::fetch(int productType, std::string* result)
{
    result->clear();
    Json::Value params(Json::objectValue);
    params["product_type"] = productType;
    const std::string signedText = sign(Json::FastWriter().write(params));
    if (signedText.empty())
        return false;
    const std::string host =
        bg::CD && bg::CD->values ? bg::CD->values->get("host").toStdString() : "";
    std::string answer;
    if (!request(Path, signedText, answer, host, true, std::string()))
        return false;

    Json::Value object;
    Json::Reader reader;
    if (!reader.parse(answer, object, false) || !object.isObject() ||
        !object.isMember("wechat_qrcode") || !object.isMember("uuid") ||
        !object.isMember("wechat_net")) {
        BG_LOGE("the code answer lacks wechat_qrcode, uuid or wechat_net");
        setOutcome(IncompleteAnswer, "二维码数据不完整");
        return false;
    }

    const std::string imageUrl =
        object["wechat_qrcode"].isString() ? object["wechat_qrcode"].asString() : std::string();
    const QString path = imagePath();
    const std::string localPath = QFile::encodeName(path).toStdString();
    if (imageUrl.empty() ||
        !Qz_Client::QzNet::downLoad(imageUrl, localPath, true, 0, nullptr, nullptr)) {
        BG_LOGE("二维码下载失败：%s", imageUrl.c_str());
        setOutcome(ImageNotLoaded, "二维码下载失败");
        return false;
    }

    // JSON texts are UTF-8; the file itself was written under its local 8-bit name.
    object["img_path"] = path.toStdString();
    *result = Json::StyledWriter().write(object);
    BG_LOGI("login/clientGetWechatQRCode: %s --- %d", result->c_str(), code());
    return true;
}

int GetWechatQRCode::start(QObject* receiver, const char* slot, int productType)
{
    return NetMgr::instance()->startRequest(receiver, slot, [productType] {
        GetWechatQRCode request;
        NetMgr::Outcome outcome;
        outcome.ok = request.fetch(productType, &outcome.result);
        if (!outcome.ok)
            outcome.error = request.message();
        return outcome;
    });
}
