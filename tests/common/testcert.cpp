#include "testcert.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace {

struct KeyDeleter
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter
{
    void operator()(X509* cert) const { X509_free(cert); }
};
struct BioDeleter
{
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using CertPtr = std::unique_ptr<X509, CertDeleter>;
using BioPtr = std::unique_ptr<BIO, BioDeleter>;

constexpr long kValidSeconds = 2 * 24 * 3600;

KeyPtr newKey()
{
    return KeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
}

bool addExtension(X509* cert, X509* issuer, int nid, const QByteArray& value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.constData());
    if (!extension)
        return false;
    const bool ok = X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return ok;
}

// A certificate for `key` named `commonName`. Without an issuer it is a self-signed
// authority; with one it is a server certificate for `names`, signed by the issuer.
CertPtr makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
                        const QStringList& names)
{
    CertPtr cert(X509_new());
    if (!cert || X509_set_version(cert.get(), 2) != 1)
        return {};

    BIGNUM* serial = BN_new();
    const bool serialOk = serial && BN_rand(serial, 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) &&
                          BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert.get()));
    BN_free(serial);
    if (!serialOk)
        return {};

    // An hour back, so that a clock a little behind does not reject the certificate.
    if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) ||
        !X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValidSeconds) ||
        X509_set_pubkey(cert.get(), key) != 1)
        return {};

    X509_NAME* subject = X509_get_subject_name(cert.get());
    const auto text = [](const char* s) { return reinterpret_cast<const unsigned char*>(s); };
    if (X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_UTF8, text("Polyvane tests"), -1, -1,
                                   0) != 1 ||
        X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8, text(commonName), -1, -1, 0) != 1)
        return {};

    X509* signer = issuer ? issuer : cert.get();
    if (X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) != 1)
        return {};

    bool ok = addExtension(cert.get(), signer, NID_subject_key_identifier, "hash") &&
              addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    if (!issuer) {
        ok = ok && addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
             addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        QStringList altNames;
        for (const QString& name : names) {
            const bool isAddress = !QHostAddress(name).isNull();
            altNames << (isAddress ? QStringLiteral("IP:") : QStringLiteral("DNS:")) + name;
        }
        ok = ok && addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE") &&
             addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature") &&
             addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth") &&
             (altNames.isEmpty() || addExtension(cert.get(), signer, NID_subject_alt_name,
                                                 altNames.join(QLatin1Char(',')).toUtf8()));
    }
    if (!ok || X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) <= 0)
        return {};
    return cert;
}

bool writeCertificate(const QString& path, X509* cert)
{
    BioPtr bio(BIO_new_file(QFile::encodeName(path).constData(), "w"));
    return bio && PEM_write_bio_X509(bio.get(), cert) == 1;
}

bool writeKey(const QString& path, EVP_PKEY* key)
{
    BioPtr bio(BIO_new_file(QFile::encodeName(path).constData(), "w"));
    return bio &&
           PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
}

} // namespace

TestCert::Files TestCert::create(const QString& folder, const QString& prefix,
                                 const QStringList& names)
{
    const KeyPtr caKey = newKey();
    const KeyPtr serverKey = newKey();
    if (!caKey || !serverKey) {
        ERR_clear_error();
        return {};
    }
    const QByteArray caName = "Polyvane Test CA " + prefix.toUtf8();
    const QByteArray serverName =
        names.isEmpty() ? QByteArray("localhost") : names.first().toUtf8();
    const CertPtr ca = makeCertificate(caKey.get(), caName.constData(), nullptr, nullptr, {});
    const CertPtr server =
        ca ? makeCertificate(serverKey.get(), serverName.constData(), ca.get(), caKey.get(), names)
           : CertPtr();
    if (!ca || !server) {
        ERR_clear_error();
        return {};
    }

    const QDir dir(folder);
    Files files;
    files.caCertificate = dir.filePath(prefix + QStringLiteral("-ca.pem"));
    files.certificate = dir.filePath(prefix + QStringLiteral("-cert.pem"));
    files.privateKey = dir.filePath(prefix + QStringLiteral("-key.pem"));
    if (!writeCertificate(files.caCertificate, ca.get()) ||
        !writeCertificate(files.certificate, server.get()) ||
        !writeKey(files.privateKey, serverKey.get())) {
        ERR_clear_error();
        return {};
    }
    return files;
}
