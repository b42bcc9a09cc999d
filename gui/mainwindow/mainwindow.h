#pragma once

#include <QKeySequence>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>
#include <QVector>

#include <string>

#include "base/messenger/accountremarks.h"
#include "base/messenger/accountswitcher.h"
#include "base/messenger/instancetable.h"
#include "base/messenger/unreadsummary.h"
#include "base/messenger/userdata.h"
#include "platform/desktop.h"

class QAction;
class QMenu;
class HotKeyBinder;
class SessionRestore;
class TitleWidget;
class CoverStrip;
class PhrasePicker;
class MessageBoxWidget;
class WeChatCapturer;
class WeChatImage;
class WeChatContentWidget;
class WeChatLoginWidget;

namespace Ui {
class MainWindow;
}

// The program's one frameless top-level window: title bar, account column, center area and
// phrase panel, with the tray icon, the two periodic timers and the small windows opened
// from the menu. Closing it only hides it (or minimizes it where there is no notification
// area); the exit path is slotCloseWindow.
class MainWindow : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY(MainWindow)
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // How a new window learns whether the system has a notification area. The default asks
    // Qt; tests put in their own answer to reach both ways of closing.
    using NotificationAreaProbe = bool (*)();
    static void setNotificationAreaProbe(NotificationAreaProbe probe);

    // The window's own native handle as the desktop knows it (found by title), 0 while the
    // desktop has no such window.
    platform::Handle ownHandle();

    // Starts the accounts that were open at the last quit, when the setting asks for it.
    void restoreLastSession();
    // Keeps the open accounts (and those still waiting to be restored) for the next start.
    void rememberOpenAccounts();

    // Shows the account row a switching key leads to; false when it leads nowhere.
    bool switchAccount(AccountSwitcher::Command command);

    // The keyboard picker, once it was opened.
    PhrasePicker* phrasePicker() const;
    // Gives the picker a new combination and keeps it; false when it cannot be one.
    bool setPickerKeys(const QKeySequence& keys);

    // The title bar, which shows whether the user is logged in to the service.
    TitleWidget* titleBar() const;

    // The login records window and the box that asks before an instance is closed. Each is
    // built the first time it is needed, not with the window: they are not part of what the
    // user sees first, and building and framing them costs a good part of the start.
    WeChatLoginWidget* loginRecords();
    MessageBoxWidget* closeBox();

public slots:
    // Opens the keyboard picker next to the chat input of the account on show.
    void showPhrasePicker();
    void slotCloseHint();
    void slotCloseWeChat();
    // Takes the instance of `pid` out: its windows are closed, its entry and page go. Also
    // for a process reported dead, with or without an entry.
    void closeInstance(ulong pid);
    void slotSendSpeechcraft();
    void slotCapture(ulong pid, WId wid, WINDOWTYPE type, bool newWindow);
    void slotLogin(UserData userData);
    void slotClickMenu(QString type);
    void slotShowClickWindow(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void slotChoiceWeChat();
    void slotCloseWindow();
    void slotIconActivated(QSystemTrayIcon::ActivationReason reason);
    void slotShowWindow();

private:
    void initializeUI();
    void initTrayIcon();
    void showPickerKeysDialog();
    void makeConnections();
    void bindSwitchKeys();
    void showTakenKeys();
    void onWatchTimer();
    // Starts the watch and fit timers when there is something for them to do, stops them when
    // there is not.
    void updateTimers();
    // The cover strip where the window is, on show with it.
    void syncCoverStrip();
    void moveCoverStrip(const QPoint& windowPos);
    // ShowWindow(SW_RESTORE) and SetForegroundWindow on the own handle, and the same on
    // Qt's side for a desktop whose native calls do not reach this window.
    void restoreToFront();
    // The title bar's rectangle in window coordinates.
    QRect titleBarRect() const;
    void toggleTopMost();
    void showMenuWindow(QPointer<QWidget>& window, QWidget* (*create)());

    // Adds the account entry of a new instance, with the data of the account that logs in.
    void createEntry(quint32 pid);
    // Polls the login records every 200 ms until the avatar file of `wechatId` is there, then
    // shows it on `entry`; stops when the entry is gone.
    void startAvatarWait(const QByteArray& wechatId, QWidget* entry);
    // Ends every instance of the table and every messenger this window started that still
    // runs, registered or not.
    void closeAllInstances();
    // Forgets the started messengers that have ended, so that a process id given to another
    // program later is never taken for one of them.
    void forgetEndedStartedProcesses();
    // Puts a new instance page at `row + 1` in place of the row's page and shows that row.
    void replaceInstancePage(int row, WeChatContentWidget* page);
    void resizeEmbeddedWindows();
    void fitEmbeddedWindow();
    // Runs the tray scan and the unread check; returns whether any account has unread
    // messages and tells whether any tray icon blinks.
    bool watchInstances(bool* anyBlink);
    // The unread dots of the column as the tray tooltip, the window title and the taskbar
    // badge tell them; each is touched only when what it says changes.
    UnreadSummary unreadSummary() const;
    void showUnreadSummary();
    // The account entry's menu: "备注..." and "清除备注".
    void showAccountMenu(WeChatImage* entry, const QPoint& globalPos);
    void editRemark(WeChatImage* entry);
    // Stores the remark of the entry's account (empty: none) and shows it on every entry of
    // that account; tells the user when it could not be stored.
    void storeRemark(WeChatImage* entry, const QString& text);
    // The entry now knows its account: it shows the account's remark.
    void identifyEntry(WeChatImage* entry, const QString& wechatId);

    Ui::MainWindow* m_ui;
    QPointer<WeChatLoginWidget> m_loginRecords;
    QPointer<WeChatCapturer> m_capturer;
    // Avatar file and name of the account that is logging in.
    QString m_loginAvatar;
    QString m_loginName;
    std::wstring m_wechatExePath;
    QPointer<QWidget> m_aboutWidget;
    QPointer<QWidget> m_feedbackWidget;
    QPointer<QSystemTrayIcon> m_trayIcon;
    QPointer<QAction> m_showAction;
    QPointer<QAction> m_quitAction;
    QPointer<QMenu> m_trayMenu;
    QPointer<MessageBoxWidget> m_closeBox;
    QPointer<QWidget> m_currentEntry;
    int m_watchTimer = 0;
    int m_fitTimer = 0;
    bool m_wasMaximized = false;
    // slotCapture() is running (a nested event loop may report the next window meanwhile).
    bool m_capturing = false;
    int m_lastRow = -1;
    QPointer<CoverStrip> m_coverStrip;
    platform::Handle m_ownHandle = 0;
    QPoint m_dragPos;
    bool m_dragging = false;
    bool m_lastFlashing = false;
    bool m_lastTrayBlink = false;
    // The title without the unread count, and what the unread signs show now (the badge's
    // count -1 until it was first set).
    QString m_baseTitle;
    UnreadSummary m_shownUnread;
    int m_badgeCount = -1;
    AccountRemarks m_remarks;
    QPointer<SessionRestore> m_restore;
    // The account-switching keys, held while the program is in front; the keys found taken
    // by another program since the last message about them.
    QPointer<HotKeyBinder> m_switchKeys;
    QStringList m_takenKeys;
    // The exit path runs once, however many ways the program is told to end.
    bool m_exitDone = false;
    // The messenger processes started for a login, until they end.
    QVector<quint32> m_startedProcesses;
    // The picker's key, held while the program is in front.
    HotKeyBinder* m_pickerHotKey = nullptr;
    QPointer<PhrasePicker> m_picker;
    int m_pickerBinding = 0;
};
