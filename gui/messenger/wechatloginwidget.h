#pragma once

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <memory>

#include "base/messenger/userdata.h"

class MessageBoxWidget;
class QListWidgetItem;

namespace Ui {
class WeChatLoginWidget;
}

// The login records window: the accounts that have logged in on this machine, read from the
// messenger's data folder, and a last row for a new account. Picking a row points the
// messenger's record of the last used account at it, hides the window and emits sigLogin.
// A row's close button forgets the account (its folder is deleted after a question).
//
// Avatars come from the cache in the temporary folder or are downloaded on the global thread
// pool; the download tasks only touch the avatar map under its mutex and ask the window to
// refresh its pictures through a queued call, so rows only change on the user-interface
// thread.
class WeChatLoginWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(WeChatLoginWidget)
public:
    explicit WeChatLoginWidget(QWidget* parent = nullptr);
    ~WeChatLoginWidget() override;

    // Which account is logging in now, as far as the messenger's record tells: the account's
    // record with its cached avatar file (empty while not downloaded), or the new-login data.
    UserData loginUserData();

    // Logs the account `wechatId` in as picking its row would, without showing the window:
    // the messenger's record is pointed at it and sigLogin is emitted. False, with nothing
    // done, when the account's record is no longer in the data folder.
    bool loginRemembered(const QByteArray& wechatId);

    // The data of a login with a new account: "登录中...", the small messenger picture and
    // no id.
    static UserData newLoginData();

    QString dataFolder() const { return m_dataFolder; }
    // The accounts in the order of their rows, their ids, and their files followed by the
    // new-account path of the last row.
    QList<UserData> records() const;
    QList<QByteArray> wechatIds() const;
    QStringList recordPaths() const;
    QMap<QByteArray, QString> avatarFiles() const;
    // The cached avatar file of an account once it is there; empty before.
    QString avatarFile(const QByteArray& wechatId) const;
    // The cached avatar file of an account id.
    static QString avatarCacheFile(const QByteArray& wechatId);

signals:
    void sigLogin(UserData userData);

public slots:
    void slotClicked(QListWidgetItem* item);
    void on_pushButton_login_login_clicked();
    void slotCloseRecord();
    void onSetAvatar();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    // The message box's OK for the row remembered by slotCloseRecord.
    void slotRemoveRecord();

private:
    struct AvatarState;
    // One account of the data folder and the row that shows it; rows follow this list, and
    // the new-account row comes after them.
    struct Record
    {
        UserData data; // data.wechatId is the account's folder name
        QString path;  // its AccInfo.dat
    };

    static QString findDataFolder();
    // Adds the accounts of the data folder that are not known yet, and the new-account path.
    void getWechartLoginRecord();
    // The account described by the file, appended to the records; false when the file does
    // not describe one.
    bool parseData(const QString& filePath, const QByteArray& wechatId);
    QString newAccountPath() const;
    int indexOfAccount(const QByteArray& wechatId) const;
    // Fills the list from the records, then the new-account row.
    void initializeUI();
    void startAvatar(const UserData& record);
    void changeRecord(const QString& path);
    void clearRecords();

    Ui::WeChatLoginWidget* m_ui;
    QVector<Record> m_records;
    std::shared_ptr<AvatarState> m_avatars;
    QString m_dataFolder;
    int m_removeRow = -1;
    QPointer<MessageBoxWidget> m_messageBox;
};
