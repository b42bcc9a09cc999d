#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <json/json.h>

#include <mutex>

#include "localhttpserver.h"

// The vendor's web service as tests meet it: HTTPS on 127.0.0.1 with a certificate made for
// the test, speaking the service's envelope. It deciphers "params" (version 100, the test's
// key, through the bridge's crypto service), checks "sign" against the test's salt, records
// every call decoded, and answers with the status, "errcode", "errmsg" and plain or
// enciphered "result" that the test chose for the path.
//
// A client trusts it through the CA-file setting: write "[net]\nca_file=<caFile()>" into the
// test's polyvane.conf before the first request of the process.
class LocalVendorService : public QObject
{
    Q_OBJECT
public:
    // What the service answers on a path.
    struct Answer
    {
        int status = 200;
        // When set, the body is sent exactly as it stands (no envelope).
        QByteArray rawBody;
        bool withErrcode = true;
        int errcode = 0;
        bool withErrmsg = false;
        QByteArray errmsg;
        // JSON text of "result"; empty: no "result".
        QByteArray result;
        // Encipher "result" (as its JSON text) and mark the reply with "encrypt": 1 and
        // "version".
        bool encipher = false;
        int version = 100;
        // The key to encipher with; empty: the service's key.
        QByteArray cipherKey;
        // For raw bodies: extra headers (a Content-Length here replaces the real one), and
        // when >= 0, go silent with the connection open after this many body bytes.
        LocalHttpServer::Headers headers;
        qint64 stallAfterBytes = -1;
        // For raw bodies: no length; the body ends when the connection closes.
        bool untilClose = false;

        static Answer success(const QByteArray& resultJson = QByteArray());
        static Answer enciphered(const QByteArray& resultJson, int version = 100);
        static Answer failure(int errcode, const QByteArray& errmsg = QByteArray());
        static Answer failureWithoutMessage(int errcode);
        static Answer raw(int status, const QByteArray& body);
    };

    // One request as the service understood it.
    struct Call
    {
        QByteArray path;
        QByteArray authorization; // the Authorization header, empty when absent
        QByteArray contentType;
        QByteArray body;        // as it came
        bool enveloped = false; // {"params", "version"}
        int version = 0;
        bool deciphered = false; // the parameters could be read
        bool signatureValid = false;
        Json::Value params; // the decoded parameters, "sign" included
    };

    // errcode values with which the service refuses a request it cannot read.
    enum Refusal {
        RefusedSignature = 90001,
        RefusedCipher = 90002,
        RefusedBody = 90003,
    };

    LocalVendorService(const QByteArray& salt, const QByteArray& key, QObject* parent = nullptr);
    ~LocalVendorService() override;

    // Makes a certificate in `folder` and starts listening with TLS.
    bool start(const QString& folder);
    QString baseUrl() const;
    // The PEM of the authority that signed the service's certificate.
    QString caFile() const { return m_caFile; }

    void setAnswer(const QByteArray& path, const Answer& answer);
    // The answer for paths without their own (at start: success without "result").
    void setDefaultAnswer(const Answer& answer);

    QList<Call> calls() const;
    int callCount() const;
    Call lastCall() const;
    void clearCalls();

    LocalHttpServer& server() { return m_server; }

    // The signing text of the service: members but "sign" as name=value& in byte order of
    // the names, "&", then the salt; and its MD5 in lower-case hex.
    static QByteArray signingText(const Json::Value& params, const QByteArray& salt);
    static QByteArray signatureOf(const Json::Value& params, const QByteArray& salt);

signals:
    void called();

private:
    LocalHttpServer::Reply handle(const LocalHttpServer::Request& request);
    LocalHttpServer::Reply reply(const Answer& answer) const;

    QByteArray m_salt;
    QByteArray m_key;
    QString m_caFile;
    LocalHttpServer m_server;
    mutable std::mutex m_mutex;
    QMap<QByteArray, Answer> m_answers;
    Answer m_default;
    QList<Call> m_calls;
};

Q_DECLARE_METATYPE(LocalVendorService::Answer)
