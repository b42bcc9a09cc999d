#pragma once

#include <QString>
#include <QStringList>

// Throwaway certificates for local TLS peers: a fresh certificate authority and a server
// certificate signed by it, made with OpenSSL at test time (EC P-256, valid for two days).
class TestCert
{
public:
    struct Files
    {
        QString caCertificate; // PEM of the authority: what a client is told to trust
        QString certificate;   // PEM of the server certificate
        QString privateKey;    // PEM (PKCS#8) of the server's private key
        bool isValid() const { return !caCertificate.isEmpty(); }
    };

    // Writes <prefix>-ca.pem, <prefix>-cert.pem and <prefix>-key.pem into `folder`. `names`
    // become the server certificate's subject alternative names: host names, or IP addresses
    // (anything QHostAddress parses). Returns empty paths on failure.
    static Files create(const QString& folder, const QString& prefix = QStringLiteral("test"),
                        const QStringList& names = {QStringLiteral("localhost"),
                                                    QStringLiteral("127.0.0.1")});
};
