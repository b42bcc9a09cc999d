#pragma once

// The messenger's data folder and the avatar host, as the tests of the login records and of
// the accounts' pages set them up on the simulated desktop: account files, the last-login
// record and cached pictures, written where and how the messenger leaves them.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <platform/sim/simdesktop.h>

#include "accountfixture.h"
#include "localhttpserver.h"
#include "gui/messenger/wechatloginwidget.h"
#include "messengerfixture.h"
#include "pictureserver.h"
#include "testenv.h"
#include "testfiles.h"

class MessengerFolderFixture
{
protected:
    // The avatar cache lives in the test's own temporary folder: keep it inside the test.
    void keepTempFilesInside()
    {
        QVERIFY(m_tmp.isValid());
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
        QCOMPARE(QDir::tempPath(), QDir(m_tmp.path()).canonicalPath());
    }

    // Pictures cached by an earlier test would spare the next one its downloads.
    void forgetCachedAvatars()
    {
        for (const QString& cached : QDir(m_tmp.path()).entryList({QStringLiteral("*.jpg")}))
            QFile::remove(QDir(m_tmp.path()).filePath(cached));
    }

    // Starts the avatar host and names it in the program's settings.
    void startAvatarHost()
    {
        m_server = startPictureServer("/avatar/");
        QVERIFY(m_server);
        TestEnv::instance()->writeConfig(
            QStringLiteral("[messenger]\navatar_host=%1\n").arg(hostAndPort(*m_server)));
    }

    // A fresh data folder, named by the messenger's registry value on `sim`.
    void makeDataFolder(platform::SimDesktop& sim)
    {
        m_data = std::make_unique<QTemporaryDir>();
        sim.setRegistryString(platform::HKEY_CURRENT_USER, kWeChatKey, L"FileSavePath",
                              m_data->path().toStdWString());
    }

    QString filesFolder() const { return m_data->path() + QStringLiteral("/WeChat Files"); }
    QString avatarUrl(const QByteArray& id) const
    {
        return m_server->baseUrl() + QStringLiteral("/avatar/") + QString::fromUtf8(id);
    }

    // The account's file, its picture on the avatar host.
    void writeAccount(const QByteArray& id, const QByteArray& name)
    {
        QVERIFY(writeFile(filesFolder() + QLatin1Char('/') + QString::fromUtf8(id) +
                              QStringLiteral("/config/AccInfo.dat"),
                          accountFileBytes(id, name, avatarUrl(id).toUtf8())));
    }

    // The messenger's record of the last login: some framing bytes around
    // "<folder>\WeChat Files\<id>\config\config.data".
    void writeLastLogin(const QByteArray& id)
    {
        const QByteArray entry = backslashed(m_data->path()).toUtf8() + "\\WeChat Files\\" + id +
                                 "\\config\\config.data";
        QVERIFY(writeFile(filesFolder() + QStringLiteral("/All Users/config/config.data"),
                          QByteArray("\x0a\x40", 2) + entry + QByteArray("\x00\x12\x01", 3)));
    }

    void cacheAvatar(const QByteArray& id)
    {
        QVERIFY(writeFile(WeChatLoginWidget::avatarCacheFile(id), pictureBytes()));
    }

    // A path as the messenger writes it.
    static QString backslashed(QString path)
    {
        return path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    }

    QTemporaryDir m_tmp;
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<LocalHttpServer> m_server;
};
