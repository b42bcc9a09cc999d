#include "localvendorservice.h"

#include <QCryptographicHash>

#include <bg/bridge.h>

#include <algorithm>
#include <locale>
#include <sstream>
#include <vector>

#include "testcert.h"

namespace {

std::string scalarText(const Json::Value& value)
{
    switch (value.type()) {
    case Json::stringValue:
        return value.asString();
    case Json::intValue:
        return std::to_string(value.asInt64());
    case Json::uintValue:
        return std::to_string(value.asUInt64());
    case Json::realValue: {
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out << value.asDouble();
        return out.str();
    }
    default:
        return std::string();
    }
}

std::string valueText(const Json::Value& value)
{
    if (value.isBool())
        return value.asBool() ? "1" : "0";
    if (!value.isArray())
        return scalarText(value);
    std::string text;
    for (Json::ArrayIndex i = 0; i < value.size(); ++i)
        text += (i ? "," : "") + scalarText(value[i]);
    return text;
}

bool parse(const QByteArray& text, Json::Value* value)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text.constData(), text.constData() + text.size(), value, &errors);
}

QByteArray styled(const Json::Value& value)
{
    return QByteArray::fromStdString(Json::StyledWriter().write(value));
}

} // namespace

LocalVendorService::Answer LocalVendorService::Answer::success(const QByteArray& resultJson)
{
    Answer answer;
    answer.result = resultJson;
    return answer;
}

LocalVendorService::Answer LocalVendorService::Answer::enciphered(const QByteArray& resultJson,
                                                                  int version)
{
    Answer answer = success(resultJson);
    answer.encipher = true;
    answer.version = version;
    return answer;
}

LocalVendorService::Answer LocalVendorService::Answer::failure(int errcode,
                                                               const QByteArray& errmsg)
{
    Answer answer;
    answer.errcode = errcode;
    answer.withErrmsg = true;
    answer.errmsg = errmsg;
    return answer;
}

LocalVendorService::Answer LocalVendorService::Answer::failureWithoutMessage(int errcode)
{
    Answer answer;
    answer.errcode = errcode;
    return answer;
}

LocalVendorService::Answer LocalVendorService::Answer::raw(int status, const QByteArray& body)
{
    Answer answer;
    answer.status = status;
    answer.rawBody = body;
    return answer;
}

LocalVendorService::LocalVendorService(const QByteArray& salt, const QByteArray& key,
                                       QObject* parent)
    : QObject(parent)
    , m_salt(salt)
    , m_key(key)
{
    m_server.setHandler(
        [this](const LocalHttpServer::Request& request) { return handle(request); });
}

LocalVendorService::~LocalVendorService() = default;

bool LocalVendorService::start(const QString& folder)
{
    const TestCert::Files files = TestCert::create(folder, QStringLiteral("vendor"));
    if (!files.isValid())
        return false;
    m_caFile = files.caCertificate;
    return m_server.startTls(files.certificate, files.privateKey);
}

QString LocalVendorService::baseUrl() const
{
    return m_server.baseUrl();
}

void LocalVendorService::setAnswer(const QByteArray& path, const Answer& answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.insert(path, answer);
}

void LocalVendorService::setDefaultAnswer(const Answer& answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_default = answer;
}

QList<LocalVendorService::Call> LocalVendorService::calls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

int LocalVendorService::callCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls.size();
}

LocalVendorService::Call LocalVendorService::lastCall() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls.isEmpty() ? Call() : m_calls.last();
}

void LocalVendorService::clearCalls()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
}

QByteArray LocalVendorService::signingText(const Json::Value& params, const QByteArray& salt)
{
    std::vector<std::string> names = params.getMemberNames();
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names) {
        if (name != "sign")
            text += name + "=" + valueText(params[name]) + "&";
    }
    return QByteArray::fromStdString(text) + "&" + salt;
}

QByteArray LocalVendorService::signatureOf(const Json::Value& params, const QByteArray& salt)
{
    return QCryptographicHash::hash(signingText(params, salt), QCryptographicHash::Md5).toHex();
}

LocalHttpServer::Reply LocalVendorService::handle(const LocalHttpServer::Request& request)
{
    Call call;
    call.path = request.path();
    call.authorization = request.header("Authorization");
    call.contentType = request.header("Content-Type");
    call.body = request.body;

    Json::Value body;
    int refusal = 0;
    if (!parse(request.body, &body) || !body.isObject()) {
        refusal = RefusedBody;
    } else if (body.isMember("params")) {
        call.enveloped = true;
        call.version = body["version"].isInt() ? body["version"].asInt() : 0;
        std::string plain;
        const bool read =
            call.version == 100 && body["params"].isString() && bg::CD &&
            bg::CD->crypto->tryDecrypt(body["params"].asString(), m_key.toStdString(), &plain);
        Json::Value params;
        if (read && parse(QByteArray::fromStdString(plain), &params) && params.isObject()) {
            call.deciphered = true;
            call.params = params;
        } else {
            refusal = RefusedCipher;
        }
    } else {
        call.deciphered = true;
        call.params = body;
    }
    if (!refusal) {
        const Json::Value& sign = call.params["sign"];
        call.signatureValid = sign.isString() && QByteArray::fromStdString(sign.asString()) ==
                                                     signatureOf(call.params, m_salt);
        if (!call.signatureValid)
            refusal = RefusedSignature;
    }

    Answer answer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.append(call);
        answer = m_answers.value(call.path, m_default);
    }
    emit called();
    if (refusal)
        answer = Answer::failure(refusal, "refused by the local vendor service");
    return reply(answer);
}

LocalHttpServer::Reply LocalVendorService::reply(const Answer& answer) const
{
    if (!answer.rawBody.isNull()) {
        LocalHttpServer::Reply raw = LocalHttpServer::Reply::make(answer.status, answer.rawBody);
        raw.headers += answer.headers;
        raw.stallAfterBytes = answer.stallAfterBytes;
        raw.untilClose = answer.untilClose;
        return raw;
    }
    Json::Value object(Json::objectValue);
    if (answer.withErrcode)
        object["errcode"] = answer.errcode;
    if (answer.withErrmsg)
        object["errmsg"] = answer.errmsg.toStdString();
    if (!answer.result.isEmpty()) {
        if (answer.encipher) {
            const QByteArray key = answer.cipherKey.isEmpty() ? m_key : answer.cipherKey;
            object["encrypt"] = 1;
            object["version"] = answer.version;
            object["result"] =
                bg::CD->crypto->encrypt(answer.result.toStdString(), key.toStdString(), 0);
        } else {
            Json::Value result;
            if (parse(answer.result, &result))
                object["result"] = result;
            else
                object["result"] = answer.result.toStdString();
        }
    }
    return LocalHttpServer::Reply::make(answer.status, styled(object),
                                        "application/json; charset=utf-8");
}
