#pragma once

#include <QByteArray>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVector>

#include <memory>

// A real WebDAV server for tests: Apache httpd with mod_dav (Debian's apache2-bin; htpasswd
// from apache2-utils), run from a configuration written here, on 127.0.0.1 and a free port,
// plain or TLS. It runs as the test's user, or as "nobody" when the test runs as root, and
// is stopped when the object goes. Its shares:
//   /open/    anyone reads and writes
//   /team/    Basic login (addUser) to read and to write
//   /digest/  Digest login (addUser) to read and to write
//   /ro/      anyone reads; every write is refused (403)
//   /closed/  the same folder as /ro/, and nobody may read it (403)
// Each share is a folder of the test's, filled or looked at through folder().
class ApacheDav
{
public:
    ApacheDav();
    ~ApacheDav();
    ApacheDav(const ApacheDav&) = delete;
    ApacheDav& operator=(const ApacheDav&) = delete;

    // Empty when Apache and its modules are there; else what is missing.
    static QString missing();

    // Before start(): a login for /team/ and /digest/.
    void addUser(const QString& user, const QString& password);
    // Before start(): whether a connection stays open after a request (5 s; on by default).
    void setKeepAlive(bool on) { m_keepAlive = on; }
    // Starts with TLS when both files are given. Waits until the server takes connections.
    bool start(const QString& certificate = QString(), const QString& privateKey = QString());
    // Stops the server; start() again brings it back on the same port.
    void stop();
    bool isRunning() const;

    // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>", no trailing slash.
    QString baseUrl() const;
    QString url(const QString& share, const QString& file) const;
    // The folder behind a share ("open", "team", "digest", "ro").
    QString folder(const QString& share) const;
    // Writes a file into a share as another writer would (readable by the server).
    bool put(const QString& share, const QString& file, const QByteArray& bytes) const;
    QByteArray read(const QString& share, const QString& file) const;
    QString errorLog() const;
    // The last lines of the access log (method, path, status), for counting requests.
    QStringList accessLog() const;
    // The server's CPU time so far (all its processes), in milliseconds; -1 where unknown.
    qint64 cpuMs() const;

private:
    bool writeConfig(const QString& certificate, const QString& privateKey);
    void handToServer(const QString& path) const;

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    bool m_tls = false;
    bool m_keepAlive = true;
    QVector<QPair<QString, QString>> m_users;
};
