#include "apachedav.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

namespace {

const char Binary[] = "/usr/sbin/apache2";
const char Modules[] = "/usr/lib/apache2/modules";
const char Htpasswd[] = "/usr/bin/htpasswd";
const char Realm[] = "Polyvane team";
const char* const ModuleNames[] = {
    "mpm_event",   "authz_core", "authz_user", "authn_core", "authn_file", "auth_basic",
    "auth_digest", "alias",      "dav",        "dav_fs",     "ssl",        "socache_shmcb",
};
const char* const Shares[] = {"open", "team", "digest", "ro"};

// The user the server runs as when the test is root (Apache refuses to serve as root).
struct ServerUser
{
    bool switchUser = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

ServerUser serverUser()
{
    ServerUser user;
    if (::geteuid() != 0)
        return user;
    if (const passwd* nobody = ::getpwnam("nobody")) {
        user.switchUser = true;
        user.uid = nobody->pw_uid;
        user.gid = nobody->pw_gid;
    }
    return user;
}

quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace

ApacheDav::ApacheDav()
{
    // The server (maybe another user) must reach its folders below this one.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::ExeOther);
    for (const char* share : Shares) {
        QDir(m_dir.path()).mkpath(QLatin1String(share));
        handToServer(folder(QLatin1String(share)));
    }
    QDir(m_dir.path()).mkpath(QStringLiteral("locks"));
    handToServer(m_dir.filePath(QStringLiteral("locks")));
    QDir(m_dir.path()).mkpath(QStringLiteral("run"));
    QDir(m_dir.path()).mkpath(QStringLiteral("logs"));
}

ApacheDav::~ApacheDav()
{
    stop();
}

QString ApacheDav::missing()
{
    if (!QFileInfo(QLatin1String(Binary)).isExecutable())
        return QStringLiteral("%1 is missing: run scripts/deps.sh test (apache2-bin)").arg(Binary);
    if (!QFileInfo(QLatin1String(Htpasswd)).isExecutable())
        return QStringLiteral("%1 is missing: run scripts/deps.sh test (apache2-utils)")
            .arg(Htpasswd);
    for (const char* name : ModuleNames) {
        const QString module = QStringLiteral("%1/mod_%2.so").arg(Modules, name);
        if (!QFileInfo::exists(module))
            return module + QStringLiteral(" is missing");
    }
    return QString();
}

void ApacheDav::handToServer(const QString& path) const
{
    const ServerUser user = serverUser();
    if (user.switchUser && ::chown(QFile::encodeName(path).constData(), user.uid, user.gid) != 0)
        qWarning("cannot hand %s to the server's user", qUtf8Printable(path));
}

void ApacheDav::addUser(const QString& user, const QString& password)
{
    m_users.append({user, password});
}

QString ApacheDav::folder(const QString& share) const
{
    return m_dir.filePath(share);
}

QString ApacheDav::baseUrl() const
{
    return (m_tls ? QStringLiteral("https://127.0.0.1:%1") : QStringLiteral("http://127.0.0.1:%1"))
        .arg(m_port);
}

QString ApacheDav::url(const QString& share, const QString& file) const
{
    return baseUrl() + QLatin1Char('/') + share + QLatin1Char('/') + file;
}

bool ApacheDav::put(const QString& share, const QString& file, const QByteArray& bytes) const
{
    // Written beside and renamed over, as a sync client does: the server never reads half.
    const QString path = QDir(folder(share)).filePath(file);
    const QString parent = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(parent)) {
        if (!QDir().mkpath(parent))
            return false;
        handToServer(parent);
    }
    const QString temporary = path + QStringLiteral(".part");
    {
        QFile out(temporary);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            return false;
    }
    handToServer(temporary);
    return ::rename(QFile::encodeName(temporary).constData(),
                    QFile::encodeName(path).constData()) == 0;
}

QByteArray ApacheDav::read(const QString& share, const QString& file) const
{
    QFile in(QDir(folder(share)).filePath(file));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

QString ApacheDav::errorLog() const
{
    QFile log(m_dir.filePath(QStringLiteral("logs/error.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

QStringList ApacheDav::accessLog() const
{
    QFile log(m_dir.filePath(QStringLiteral("logs/access.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

qint64 ApacheDav::cpuMs() const
{
    if (!m_process || m_process->state() != QProcess::Running)
        return -1;
    // The parent and its children (the workers): their utime and stime from /proc.
    const qint64 parent = m_process->processId();
    const long ticks = ::sysconf(_SC_CLK_TCK);
    qint64 total = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // After the name: state(0) ppid(1) ... utime(11) stime(12).
        if (fields.size() < 13)
            continue;
        if (pid != parent && fields.at(1).toLongLong() != parent)
            continue;
        total += fields.at(11).toLongLong() + fields.at(12).toLongLong();
    }
    return ticks > 0 ? total * 1000 / ticks : -1;
}

bool ApacheDav::writeConfig(const QString& certificate, const QString& privateKey)
{
    const QString root = m_dir.path();
    QString text;
    text += QStringLiteral("ServerRoot \"%1\"\nServerName localhost\n").arg(root);
    text += QStringLiteral("Listen 127.0.0.1:%1\n").arg(m_port);
    text +=
        QStringLiteral("DefaultRuntimeDir \"%1/run\"\nPidFile \"%1/run/httpd.pid\"\n").arg(root);
    text += QStringLiteral("ErrorLog \"%1/logs/error.log\"\nLogLevel warn\n").arg(root);
    for (const char* name : ModuleNames)
        text += QStringLiteral("LoadModule %1_module %2/mod_%1.so\n").arg(name, Modules);
    text += QStringLiteral("LogFormat \"%r %>s\" short\nCustomLog \"%1/logs/access.log\" short\n")
                .arg(root);
    const ServerUser user = serverUser();
    if (user.switchUser)
        text += QStringLiteral("User #%1\nGroup #%2\n").arg(user.uid).arg(user.gid);
    // Enough workers for editors that publish at the same moment.
    text += QStringLiteral("StartServers 1\nThreadsPerChild 8\nMaxRequestWorkers 16\n"
                           "ServerLimit 2\nKeepAlive %1\nKeepAliveTimeout 5\n")
                .arg(m_keepAlive ? QStringLiteral("On") : QStringLiteral("Off"));
    if (m_tls) {
        text += QStringLiteral("SSLEngine on\nSSLCertificateFile \"%1\"\n"
                               "SSLCertificateKeyFile \"%2\"\n"
                               "SSLSessionCache \"shmcb:%3/run/ssl_scache(512000)\"\n")
                    .arg(certificate, privateKey, root);
    }
    text += QStringLiteral("DavLockDB \"%1/locks/lockdb\"\n").arg(root);
    text += QStringLiteral("DocumentRoot \"%1/open\"\n").arg(root);
    text += QStringLiteral("<Directory />\n  Require all denied\n</Directory>\n");
    text += QStringLiteral("Alias /open \"%1/open\"\n<Directory \"%1/open\">\n  Dav On\n"
                           "  Require all granted\n</Directory>\n")
                .arg(root);
    text += QStringLiteral("Alias /team \"%1/team\"\n<Directory \"%1/team\">\n  Dav On\n"
                           "  AuthType Basic\n  AuthName \"%2\"\n  AuthBasicProvider file\n"
                           "  AuthUserFile \"%1/htpasswd\"\n  Require valid-user\n</Directory>\n")
                .arg(root, Realm);
    text += QStringLiteral("Alias /digest \"%1/digest\"\n<Directory \"%1/digest\">\n  Dav On\n"
                           "  AuthType Digest\n  AuthName \"%2\"\n  AuthDigestProvider file\n"
                           "  AuthUserFile \"%1/htdigest\"\n  Require valid-user\n</Directory>\n")
                .arg(root, Realm);
    text += QStringLiteral("Alias /closed \"%1/ro\"\n<Location /closed>\n  Require all denied\n"
                           "</Location>\n")
                .arg(root);
    text += QStringLiteral("Alias /ro \"%1/ro\"\n<Directory \"%1/ro\">\n  Dav On\n"
                           "  <Limit GET HEAD OPTIONS PROPFIND>\n    Require all granted\n"
                           "  </Limit>\n  <LimitExcept GET HEAD OPTIONS PROPFIND>\n"
                           "    Require all denied\n  </LimitExcept>\n</Directory>\n")
                .arg(root);
    QFile config(m_dir.filePath(QStringLiteral("httpd.conf")));
    if (!config.open(QIODevice::WriteOnly) || config.write(text.toUtf8()) < 0)
        return false;
    config.close();

    // The logins: htpasswd's own file for Basic, "user:realm:MD5(user:realm:password)" for
    // Digest.
    QFile::remove(m_dir.filePath(QStringLiteral("htpasswd")));
    QByteArray digestLines;
    for (const auto& login : m_users) {
        QProcess htpasswd;
        const bool create = !QFileInfo::exists(m_dir.filePath(QStringLiteral("htpasswd")));
        htpasswd.start(QLatin1String(Htpasswd),
                       {create ? QStringLiteral("-cb") : QStringLiteral("-b"),
                        m_dir.filePath(QStringLiteral("htpasswd")), login.first, login.second});
        if (!htpasswd.waitForFinished(10000) || htpasswd.exitCode() != 0)
            return false;
        const QByteArray ha1 = QCryptographicHash::hash(login.first.toUtf8() + ':' + Realm + ':' +
                                                            login.second.toUtf8(),
                                                        QCryptographicHash::Md5)
                                   .toHex();
        digestLines += login.first.toUtf8() + ':' + Realm + ':' + ha1 + '\n';
    }
    QFile digest(m_dir.filePath(QStringLiteral("htdigest")));
    if (!digest.open(QIODevice::WriteOnly) || digest.write(digestLines) < 0)
        return false;
    digest.close();
    if (!QFileInfo::exists(m_dir.filePath(QStringLiteral("htpasswd")))) {
        QFile empty(m_dir.filePath(QStringLiteral("htpasswd")));
        empty.open(QIODevice::WriteOnly);
    }
    return true;
}

bool ApacheDav::start(const QString& certificate, const QString& privateKey)
{
    if (isRunning())
        return true;
    if (!missing().isEmpty())
        return false;
    m_tls = !certificate.isEmpty() && !privateKey.isEmpty();
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (m_port == 0 || attempt > 0)
            m_port = freePort();
        if (m_port == 0 || !writeConfig(certificate, privateKey))
            return false;
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process->start(QLatin1String(Binary),
                         {QStringLiteral("-f"), m_dir.filePath(QStringLiteral("httpd.conf")),
                          QStringLiteral("-DFOREGROUND")});
        if (!m_process->waitForStarted(10000))
            return false;
        const QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired() && m_process->state() == QProcess::Running) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_port);
            if (socket.waitForConnected(200))
                return true;
            QThread::msleep(50);
        }
        // The port was taken meanwhile, or the configuration is wrong: the log says which.
        stop();
    }
    return false;
}

void ApacheDav::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(15000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}

bool ApacheDav::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}
