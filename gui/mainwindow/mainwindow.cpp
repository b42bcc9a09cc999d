#include "mainwindow.h"

#include "ui_mainwindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHoverEvent>
#include <QIcon>
#include <QInputDialog>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QScreen>
#include <QScopedValueRollback>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

#include <bg/log.h>

#include "base/config/appsettings.h"
#include "gui/dialogs/aboutwidget.h"
#include "gui/dialogs/feedbackwidget.h"
#include "gui/dialogs/messageboxwidget.h"
#include "gui/skin/skinmgr.h"
#include "gui/mainwindow/coverstrip.h"
#include "base/mainwindow/hotkeybinder.h"
#include "gui/messenger/capturestate.h"
#include "base/messenger/sessionrestore.h"
#include "base/messenger/softwareregistry.h"
#include "gui/messenger/wecharimagelistwidget.h"
#include "base/messenger/wechatcapturer.h"
#include "gui/messenger/wechatcontentwidget.h"
#include "gui/messenger/wechatloginwidget.h"
#include "gui/messenger/traywatcher.h"
#include "gui/messenger/wechatimage.h"
#include "base/phrases/datamgr.h"
#include "base/phrases/inputsynth.h"
#include "gui/phrases/phrasepicker.h"
#include "gui/phrases/speechcraftwidget.h"

namespace {

// A press this close to the window's top edge is left to the frame, not taken as a drag.
constexpr int DragMarginTop = 6;

bool systemNotificationArea()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

MainWindow::NotificationAreaProbe g_notificationAreaProbe = &systemNotificationArea;

QString programIconPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Polyvane.ico");
}

struct TitleSearch
{
    platform::Desktop* desktop;
    // The title as set, and the one shown while accounts are unread.
    std::wstring title;
    std::wstring shownTitle;
    platform::Handle found;
};

bool matchOwnWindow(platform::Handle window, void* context)
{
    auto* search = static_cast<TitleSearch*>(context);
    platform::Desktop& desktop = *search->desktop;
    // The last match wins, as the enumeration goes down the z-order.
    if (desktop.owner(window) == 0 && desktop.isWindowVisible(window)) {
        const std::wstring text = desktop.windowText(window);
        if (text == search->title || text == search->shownTitle)
            search->found = window;
    }
    return true;
}

} // namespace

void MainWindow::setNotificationAreaProbe(NotificationAreaProbe probe)
{
    g_notificationAreaProbe = probe ? probe : &systemNotificationArea;
}

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_ui(new Ui::MainWindow)
{
    BG_SCOPE_TIMER("MainWindow");
    m_ui->setupUi(this);

    const double s = dpiScale();
    const QSize size(static_cast<int>(1100 * s), static_cast<int>(721 * s));
    resize(size);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setMinimumSize(size);

    initializeUI();
    makeConnections();
    bindSwitchKeys();
    m_wechatExePath = GetSoftExePathByName(L"微信");
    m_ui->widget_mainwindow_titleBar->setRestoreChecked(SessionRestore::enabled());
    if (DataMgr::instance()->topMost)
        setWindowFlag(Qt::WindowStaysOnTopHint);
    installEventFilter(this);
}

MainWindow::~MainWindow()
{
    // The capture thread reports to this window: it ends first.
    delete m_capturer;
    delete m_ui;
}

void MainWindow::initializeUI()
{
    BG_SCOPE_TIMER("initializeUI");
    const double s = dpiScale();

    initTrayIcon();
    m_ui->widget_wechat_image_list->setFixedWidth(static_cast<int>(120 * s));
    m_ui->widget_speechcraft->setFixedWidth(static_cast<int>(216 * s));
    // The phrase panel fills the column kept for it on the right.
    auto* speechcraftLayout = new QVBoxLayout(m_ui->widget_speechcraft);
    speechcraftLayout->setContentsMargins(0, 0, 0, 0);
    speechcraftLayout->addWidget(new SpeechcraftWidget(m_ui->widget_speechcraft));
    // The login records and the close box are built on first use (loginRecords(),
    // closeBox()); the account data they hand over may cross threads from the start.
    UserData::registerMetaType();
    m_capturer = new WeChatCapturer();

    m_baseTitle = tr("Mosaiq");
    setWindowTitle(m_baseTitle);
    setWindowIcon(QIcon(programIconPath()));

    CenterWidget* center = m_ui->widget_center;
    center->resize(center->width(), center->height() - 20);

    updateTimers();

    SkinMgr::instance()->setStyle(Skin_MainWindow, this);
    if (!m_coverStrip)
        m_coverStrip = new CoverStrip(this);
}

void MainWindow::initTrayIcon()
{
    if (!g_notificationAreaProbe())
        return;
    m_trayIcon = new QSystemTrayIcon(this);
    m_trayIcon->setIcon(QIcon(programIconPath()));
    m_trayIcon->setToolTip(QStringLiteral("Polyvane"));
    m_trayMenu = new QMenu(this);
    m_showAction = m_trayMenu->addAction(tr("显示主界面"));
    m_trayMenu->addSeparator();
    m_quitAction = m_trayMenu->addAction(tr("退出"));
    m_trayIcon->setContextMenu(m_trayMenu);
    m_trayIcon->setVisible(true);
}

void MainWindow::makeConnections()
{
    connect(m_ui->widget_mainwindow_titleBar, &TitleWidget::sigClickMenu, this,
            &MainWindow::slotClickMenu);
    connect(m_ui->widget_wechat_image_list, &WeCharImageListWidget::sigItemClicked, this,
            &MainWindow::slotChoiceWeChat);
    auto showLogin = [this] { loginRecords()->show(); };
    connect(m_ui->widget_wechat_image_list, &WeCharImageListWidget::sigShowLogin, this, showLogin);
    connect(m_ui->widget_center, &CenterWidget::sigShowLogin, this, showLogin);
    if (auto* speechcraft = m_ui->widget_speechcraft->findChild<SpeechcraftWidget*>()) {
        connect(speechcraft, &SpeechcraftWidget::sigSendSpeech, this,
                &MainWindow::slotSendSpeechcraft);
        // {账号} in a phrase is the name of the account on show when it is sent.
        speechcraft->setAccountNameSource([this] {
            const auto* entry = qobject_cast<WeChatImage*>(m_currentEntry.data());
            return entry ? entry->userName() : QString();
        });
    }
    m_pickerHotKey = new HotKeyBinder(nullptr, this);
    connect(m_pickerHotKey, &HotKeyBinder::keyTaken, this,
            [this](const QKeySequence&, const QString& message) {
                // Told once per key: a box that does not wait, so nothing else stops.
                auto* box = new QMessageBox(QMessageBox::Warning, tr("快捷键"), message,
                                            QMessageBox::Ok, this);
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->setModal(false);
                box->show();
            });
    m_pickerBinding = m_pickerHotKey->bind(
        QKeySequence(DataMgr::instance()->pickerKeys, QKeySequence::PortableText),
        [this] { showPhrasePicker(); });
    if (!m_pickerBinding)
        m_pickerBinding = m_pickerHotKey->bind(QKeySequence(QStringLiteral("Alt+Q")),
                                               [this] { showPhrasePicker(); });
    connect(m_capturer, &WeChatCapturer::sigCapture, this, &MainWindow::slotCapture);
    connect(m_capturer, &WeChatCapturer::sigKilledWeChat, this, &MainWindow::closeInstance);
    m_capturer->start();
    if (m_trayIcon) {
        connect(m_trayIcon, &QSystemTrayIcon::activated, this, &MainWindow::slotIconActivated);
        connect(m_showAction, &QAction::triggered, this, &MainWindow::slotShowWindow);
        connect(m_quitAction, &QAction::triggered, this, &MainWindow::slotCloseWindow);
    }
}

WeChatLoginWidget* MainWindow::loginRecords()
{
    if (!m_loginRecords) {
        m_loginRecords = new WeChatLoginWidget();
        m_loginRecords->setParent(this, Qt::Dialog | Qt::FramelessWindowHint);
        connect(m_loginRecords, &WeChatLoginWidget::sigLogin, this, &MainWindow::slotLogin);
    }
    return m_loginRecords;
}

MessageBoxWidget* MainWindow::closeBox()
{
    if (!m_closeBox) {
        m_closeBox = new MessageBoxWidget(QSize());
        m_closeBox->setKind(QuitWeChat);
        m_closeBox->setParent(this, Qt::Dialog | Qt::FramelessWindowHint);
        connect(m_closeBox, &MessageBoxWidget::sigConfirm, this, &MainWindow::slotCloseWeChat);
    }
    return m_closeBox;
}

platform::Handle MainWindow::ownHandle()
{
    if (m_ownHandle)
        return m_ownHandle;
    TitleSearch search{&platform::desktop(), m_baseTitle.toStdWString(),
                       windowTitle().toStdWString(), 0};
    platform::desktop().enumWindows(&matchOwnWindow, &search);
    m_ownHandle = search.found;
    return m_ownHandle;
}

QRect MainWindow::titleBarRect() const
{
    const QWidget* title = m_ui->widget_mainwindow_titleBar;
    return QRect(title->mapTo(this, QPoint(0, 0)), title->size());
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != this)
        return QMainWindow::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_dragPos = mouse->globalPos();
            m_dragging = mouse->pos().y() > DragMarginTop && !isFullScreen() &&
                         titleBarRect().contains(mouse->pos());
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            m_dragging = false;
        break;
    case QEvent::HoverMove:
        if (m_dragging) {
            const QPoint cursor = mapToGlobal(static_cast<QHoverEvent*>(event)->pos());
            move(pos() + cursor - m_dragPos);
            m_dragPos = cursor;
        }
        break;
    case QEvent::Show:
    case QEvent::Hide:
        // With no instance no timer follows the window: the strip follows it here, once the
        // change is through, as a tick of the watch would.
        QMetaObject::invokeMethod(this, &MainWindow::syncCoverStrip, Qt::QueuedConnection);
        updateTimers();
        break;
    case QEvent::MouseButtonDblClick:
        if (titleBarRect().contains(static_cast<QMouseEvent*>(event)->pos())) {
            if (isMaximized())
                showNormal();
            else
                showMaximized();
        }
        break;
    default:
        break;
    }
    // Never consumed: the children and the base class see every event as usual.
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && isMaximized())
        showNormal();
    QMainWindow::keyPressEvent(event);
}

void MainWindow::moveCoverStrip(const QPoint& windowPos)
{
    if (m_coverStrip)
        m_coverStrip->move(CoverStrip::position(windowPos, width(), dpiScale()));
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    moveCoverStrip(event->pos());
    QMainWindow::moveEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    resizeEmbeddedWindows();
    QMainWindow::resizeEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_coverStrip)
        m_coverStrip->hide();
    m_wasMaximized = isMaximized();
    // Without a notification area a hidden window could neither come back nor be quit:
    // there the window only goes down to the taskbar.
    if (m_trayIcon)
        hide();
    else
        showMinimized();
    event->ignore();
}

void MainWindow::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_watchTimer) {
        onWatchTimer();
        updateTimers();
    } else if (event->timerId() == m_fitTimer) {
        fitEmbeddedWindow();
        updateTimers();
    } else {
        QMainWindow::timerEvent(event);
    }
}

void MainWindow::updateTimers()
{
    // The watch follows instances (their tray icons, their badges, the processes started for
    // them) and the fit keeps the embedded window of the current page in place, sized also
    // while the window is hidden. Neither has anything to do without an instance: an idle
    // program wakes for nothing. A stopping watch has just run its last tick, which told the
    // title, tray and taskbar that the last instance went.
    const bool instances = InstanceTable::instance()->instanceCount() > 0;
    const bool watch = instances || !m_startedProcesses.isEmpty();
    const bool fit = instances;
    auto run = [this](int* timer, int interval, bool on) {
        if (on && !*timer) {
            *timer = startTimer(interval, Qt::CoarseTimer);
        } else if (!on && *timer) {
            killTimer(*timer);
            *timer = 0;
        }
    };
    run(&m_watchTimer, 123, watch);
    run(&m_fitTimer, 100, fit);
}

void MainWindow::syncCoverStrip()
{
    const QPoint position = pos();
    if (position.x() >= 0 && position.y() >= 0 && m_coverStrip) {
        moveCoverStrip(position);
        if (m_coverStrip->isVisible() != isVisible())
            m_coverStrip->setVisible(isVisible());
    }
}

void MainWindow::onWatchTimer()
{
    forgetEndedStartedProcesses();
    syncCoverStrip();
    bool anyBlink = false;
    if (!isVisible()) {
        // Hidden to the tray, the tray's tooltip is where unread accounts are seen: the
        // blinking icons are still followed for it, the taskbar is left alone.
        if (m_trayIcon) {
            watchInstances(&anyBlink);
            showUnreadSummary();
        }
        return;
    }

    const bool anyUnread = watchInstances(&anyBlink);
    if (anyUnread != m_lastFlashing) {
        if (const platform::Handle own = ownHandle())
            platform::desktop().flashWindow(
                own, anyUnread ? platform::FLASHW_TRAY : platform::FLASHW_STOP, INT_MAX, 0);
        m_lastFlashing = anyUnread;
        m_lastTrayBlink = anyBlink;
        // Stopping the flash also takes the urgency away where the badge is that hint.
        m_badgeCount = -1;
    }
    showUnreadSummary();
}

UnreadSummary MainWindow::unreadSummary() const
{
    const WeCharImageListWidget* list = m_ui->widget_wechat_image_list;
    QVector<UnreadSummary::Row> rows;
    rows.reserve(list->count());
    for (int row = 0; row < list->count(); ++row) {
        const WeChatImage* entry = list->widgetAt(row);
        rows.append({entry ? entry->displayName() : QString(), entry && entry->hintShown()});
    }
    return UnreadSummary(rows);
}

void MainWindow::showUnreadSummary()
{
    const UnreadSummary summary = unreadSummary();
    if (summary != m_shownUnread) {
        if (m_trayIcon)
            m_trayIcon->setToolTip(summary.trayToolTip());
        setWindowTitle(summary.windowTitle(m_baseTitle));
        m_shownUnread = summary;
    }
    if (summary.count() != m_badgeCount) {
        if (const platform::Handle own = ownHandle()) {
            platform::desktop().setTaskbarBadge(own, summary.count(),
                                                summary.badgeText().toStdWString());
            m_badgeCount = summary.count();
        }
    }
}

void MainWindow::restoreToFront()
{
    if (const platform::Handle own = ownHandle()) {
        platform::desktop().showWindow(own, platform::SW_RESTORE);
        platform::desktop().setForegroundWindow(own);
    }
    // Where the desktop's calls reach the real window this finds it restored already.
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void MainWindow::slotShowWindow()
{
    if (const platform::Handle own = ownHandle())
        platform::desktop().flashWindow(own, platform::FLASHW_STOP, INT_MAX, 0);
    // Where the badge is the urgency hint, stopping the flash took it away: it is set again
    // on the next watch while accounts still wait.
    m_badgeCount = -1;
    if (m_coverStrip)
        m_coverStrip->show();
    // Shown minimized first, a window hidden while maximized comes back maximized when it
    // is restored.
    if (m_wasMaximized)
        showMinimized();
    else
        show();
    restoreToFront();
}

void MainWindow::slotIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason != QSystemTrayIcon::Trigger)
        return;
    // With accounts waiting, the click goes to the first of them.
    const int firstUnread = unreadSummary().firstRow();
    if (firstUnread >= 0)
        slotShowClickWindow(firstUnread);
    else
        slotShowWindow();
}

void MainWindow::slotShowClickWindow(int index)
{
    m_ui->widget_wechat_image_list->setCurrent(index);
    slotChoiceWeChat();
    m_ui->widget_wechat_image_list->setCurrent(index);
    if (isHidden() && !isMinimized()) {
        slotShowWindow();
        return;
    }
    show();
    restoreToFront();
}

void MainWindow::slotChoiceWeChat()
{
    WeCharImageListWidget* list = m_ui->widget_wechat_image_list;
    const int row = list->currentRow();
    if (m_lastRow >= 0 && m_lastRow != row)
        list->paintNormal(m_lastRow);
    m_lastRow = row;
    if (row >= 0 && InstanceTable::instance()->instanceCount() > 0) {
        CenterWidget* center = m_ui->widget_center;
        center->setCurrentPage(row + 1);
        CaptureState::setCurrentPage(qobject_cast<WeChatContentWidget*>(center->currentPage()));
        m_currentEntry = list->widgetAt(row);
        return;
    }
    CaptureState::clear();
}

void MainWindow::slotCloseHint()
{
    WeCharImageListWidget* list = m_ui->widget_wechat_image_list;
    if (m_lastRow >= 0)
        list->paintNormal(m_lastRow);
    if (auto* entry = qobject_cast<WeChatImage*>(sender()))
        list->select(entry->item);
    m_lastRow = list->currentRow();
    closeBox()->show();
}

void MainWindow::slotCloseWeChat()
{
    BG_LOGD("slotCloseWeChart");
    const WeCharImageListWidget* list = m_ui->widget_wechat_image_list;
    if (list->currentRow() >= 0)
        closeInstance(list->currentInstance());
}

PhrasePicker* MainWindow::phrasePicker() const
{
    return m_picker.data();
}

bool MainWindow::setPickerKeys(const QKeySequence& keys)
{
    if (!m_pickerHotKey || !m_pickerHotKey->rebind(m_pickerBinding, keys))
        return false;
    DataMgr* data = DataMgr::instance();
    data->pickerKeys = keys.toString(QKeySequence::PortableText);
    if (!data->savePickerKeys())
        BG_LOGE("the picker's key combination was not saved");
    return true;
}

void MainWindow::showPickerKeysDialog()
{
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("PickerKeysDialog"));
    dialog.setWindowTitle(tr("快捷键设置"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(tr("打开话术选择器:"), &dialog));
    auto* edit = new QKeySequenceEdit(m_pickerHotKey->keys(m_pickerBinding), &dialog);
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        // Only the first chord counts: a global combination is one chord.
        const QKeySequence keys =
            edit->keySequence().isEmpty() ? QKeySequence() : QKeySequence(edit->keySequence()[0]);
        if (!setPickerKeys(keys)) {
            QMessageBox::warning(&dialog, tr("快捷键设置"),
                                 tr("这个组合不能作为快捷键，请同时按下 Ctrl、Alt 或 Win 键"));
            return;
        }
        dialog.accept();
    });
    dialog.exec();
}

void MainWindow::showPhrasePicker()
{
    auto* speechcraft = m_ui->widget_speechcraft->findChild<SpeechcraftWidget*>();
    // The picker sends into the account on show; with none there is nothing to pick for.
    if (!speechcraft || !CaptureState::currentWindow())
        return;
    if (!m_picker) {
        m_picker = new PhrasePicker(this);
        connect(m_picker, &PhrasePicker::picked, speechcraft, &SpeechcraftWidget::sendPhrase);
    }
    if (m_picker->isVisible()) {
        m_picker->activateWindow();
        return;
    }
    // The messenger's chat input lies along the bottom of its window: the picker sits on it,
    // at its left, above where the user types.
    constexpr int ChatInputHeight = 140;
    const double scale = dpiScale();
    CenterWidget* center = m_ui->widget_center;
    const QPoint bottomLeft = center->mapToGlobal(
        QPoint(int(8 * scale), center->height() - int(ChatInputHeight * scale)));
    m_picker->open(*DataMgr::instance(), bottomLeft);
}

void MainWindow::slotSendSpeechcraft()
{
    // The phrase is on the clipboard: a click into the messenger window on show gives it
    // the focus, and Ctrl+V a little later pastes it there. Nothing is sent for the user.
    if (!CaptureState::currentWindow())
        return;
    platform::Desktop& desktop = platform::desktop();

    CenterWidget* center = m_ui->widget_center;
    const auto centerHandle = static_cast<platform::Handle>(center->winId());
    platform::Rect area;
    if (!desktop.windowRect(centerHandle, &area)) {
        // A desktop that does not know the program's own windows is answered from Qt's
        // geometry, which is what the system reports for a native child.
        const QPoint origin = center->mapToGlobal(QPoint(0, 0));
        area = platform::Rect{origin.x(), origin.y(), origin.x() + center->width(),
                              origin.y() + center->height()};
    }
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    const int width = screen.width();
    const int height = screen.height();

    // 10 px into the center area lies inside the embedded window.
    const int ax = InputSynth::normalised(area.left + 10, width);
    const int ay = InputSynth::normalised(area.top + 10, height);

    int cx = 0;
    int cy = 0;
    desktop.cursorPos(&cx, &cy);
    const double nx = width > 0 ? double(cx) / width * 65536.0 : 0.0;
    const double ny = height > 0 ? double(cy) / height * 65536.0 : 0.0;

    MouseEventData(ax, ay, 1);
    MouseEventData(ax, ay, 2);
    // The messenger handles the click before the paste arrives.
    QTimer::singleShot(50, [nx, ny]() {
        KeyEventData(platform::VK_LCONTROL, 0);
        KeyEventData('V', 0);
        KeyEventData('V', KeyActionUp);
        KeyEventData(platform::VK_LCONTROL, KeyActionUp);
        MouseEventData(static_cast<int>(nx), static_cast<int>(ny), 0);
    });
}

void MainWindow::slotCapture(ulong pid, WId wid, WINDOWTYPE type, bool newWindow)
{
    if (m_capturing) {
        // Only a nested event loop inside this slot (a message box while the account is
        // looked up) gets here: the window is taken in once the slot has finished, so pages
        // and entries keep the order of the reports.
        QTimer::singleShot(10, this, [=]() { slotCapture(pid, wid, type, newWindow); });
        return;
    }
    const QScopedValueRollback<bool> capturing(m_capturing, true);
    updateTimers();

    platform::Desktop& desktop = platform::desktop();
    const auto window = static_cast<platform::Handle>(wid);
    const auto process = static_cast<quint32>(pid);

    CaptureState::setCurrentWindow(window);
    BG_LOGD("slotCapture new Window = %d", newWindow ? 1 : 0);

    auto* page = new WeChatContentWidget();
    CaptureState::setCurrentPage(page);
    // The whole style is replaced: no caption, no frame, not a pop-up.
    desktop.setParent(window, static_cast<platform::Handle>(page->host()->winId()));
    desktop.setWindowStyle(window, platform::WS_VISIBLE);

    CenterWidget* center = m_ui->widget_center;
    WeCharImageListWidget* list = m_ui->widget_wechat_image_list;
    InstanceTable* instances = InstanceTable::instance();
    // The instance's own row; -1 while it has no entry. Page states follow the rows.
    const int row = list->indexOfInstance(process);

    if (newWindow && row >= 0) {
        // A login window came back to an instance that has a page: it takes that page's place.
        page->setMode(WeChatContentWidget::LoginMode);
        replaceInstancePage(row, page);
        page->fitTo(center->pageAreaSize());
        instances->setPageState(row, 2);
    } else if (type == WINDOW_LOGIN) {
        page->setMode(WeChatContentWidget::LoginMode);
        page->fitTo(center->pageAreaSize());
        center->addPage(page);
        instances->appendPageState(2);
        createEntry(process);
    } else if (type == WINDOW_MAIN) {
        page->setMode(WeChatContentWidget::MainMode);
        page->fitTo(center->pageAreaSize());
        if (row >= 0) {
            // The main window goes to its own instance's page, whichever page is on show, so
            // that one account's window never replaces another account's page.
            replaceInstancePage(row, page);
            instances->setPageState(row, 3);
        } else {
            // An instance that shows its main window first (it logged in by itself).
            center->addPage(page);
            instances->appendPageState(3);
            createEntry(process);
        }
    }

    const QSize host = page->hostSize();
    desktop.moveWindow(window, 0, 0, host.width(), host.height(), true);

    if (type == WINDOW_MAIN && !newWindow) {
        const UserData user = loginRecords()->loginUserData();
        m_loginName = QString::fromUtf8(user.name);
        m_loginAvatar = QString::fromUtf8(user.avatar);
        if (auto* entry = qobject_cast<WeChatImage*>(m_currentEntry.data())) {
            if (!m_loginAvatar.isEmpty())
                entry->setAvatar(m_loginAvatar);
            else
                startAvatarWait(user.wechatId, entry);
            identifyEntry(entry, QString::fromUtf8(user.wechatId));
            entry->setUserName(m_loginName);
        }
    }
}

void MainWindow::replaceInstancePage(int row, WeChatContentWidget* page)
{
    CenterWidget* center = m_ui->widget_center;
    // The replaced page stays alive (its window may still be on the way out).
    center->removePage(row + 1);
    center->insertPage(row + 1, page);
    center->setCurrentPage(row + 1);
    m_ui->widget_wechat_image_list->setCurrent(row);
    // Shows the row as a click on it would: the last row loses its colour, the page and the
    // entry become current.
    slotChoiceWeChat();
    CaptureState::setCurrentPage(page);
}

void MainWindow::slotLogin(UserData userData)
{
    BG_SCOPE_TIMER("slotLogin");
    // The new instance's window, when it arrives, takes the account's name and picture.
    m_loginAvatar = QString::fromUtf8(userData.avatar);
    m_loginName = QString::fromUtf8(userData.name);
    BG_LOGD("start CreateProcess path = %s",
            QString::fromStdWString(m_wechatExePath).toUtf8().constData());
    // The capturer finds the process by its windows; only its id is kept, so that quitting
    // also ends a messenger that has not shown a window yet. An empty path (no messenger
    // installed) fails silently.
    if (const quint32 pid = platform::desktop().createHiddenProcess(m_wechatExePath)) {
        m_startedProcesses.append(pid);
        updateTimers();
    }
}

TitleWidget* MainWindow::titleBar() const
{
    return m_ui->widget_mainwindow_titleBar;
}

void MainWindow::slotClickMenu(QString type)
{
    if (type == QLatin1String("topMost")) {
        toggleTopMost();
    } else if (type == QLatin1String("restoreSession")) {
        const bool on = !SessionRestore::enabled();
        if (!SessionRestore::setEnabled(on))
            BG_LOGE("slotClickMenu: the restore setting could not be stored");
        m_ui->widget_mainwindow_titleBar->setRestoreChecked(SessionRestore::enabled());
    } else if (type == QLatin1String("about")) {
        showMenuWindow(m_aboutWidget, []() -> QWidget* { return new AboutWidget; });
    } else if (type == QLatin1String("feedback")) {
        showMenuWindow(m_feedbackWidget, []() -> QWidget* { return new FeedBackWidget; });
    } else if (type == QLatin1String("versions")) {
        // The module parents its update notice on this window.
        if (bg::CD)
            bg::CD->values->emitSignal("VersionCheckSignal",
                                       bg::Value(static_cast<void*>(static_cast<QWidget*>(this))));
    } else if (type == QLatin1String("exportPhrases") || type == QLatin1String("importPhrases") ||
               type == QLatin1String("restorePhrases") || type == QLatin1String("teamPhrases")) {
        if (auto* panel = m_ui->widget_speechcraft->findChild<SpeechcraftWidget*>()) {
            if (type == QLatin1String("exportPhrases"))
                panel->slotExportPhrases();
            else if (type == QLatin1String("importPhrases"))
                panel->slotImportPhrases();
            else if (type == QLatin1String("restorePhrases"))
                panel->slotRestorePhrases();
            else
                panel->slotChooseTeamLibrary();
        }
    } else if (type == QLatin1String("pickerKeys")) {
        showPickerKeysDialog();
    } else if (type == QLatin1String("site")) {
        const QString site = AppSettings::site();
        if (site.isEmpty())
            return;
        const QUrl url(QStringLiteral("https://") + site, QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty())
            QDesktopServices::openUrl(url);
    }
}

void MainWindow::toggleTopMost()
{
    DataMgr* data = DataMgr::instance();
    data->topMost = !data->topMost;
    data->saveTopMost();
    if (const platform::Handle own = ownHandle()) {
        platform::desktop().setWindowPos(
            own, data->topMost ? platform::HWND_TOPMOST : platform::HWND_NOTOPMOST, 0, 0, 0, 0,
            platform::SWP_SHOWWINDOW | platform::SWP_NOMOVE | platform::SWP_NOSIZE);
    }
}

void MainWindow::showMenuWindow(QPointer<QWidget>& window, QWidget* (*create)())
{
    if (!window) {
        window = create();
        window->setParent(this, Qt::Dialog | Qt::FramelessWindowHint);
    }
    window->show();
}

void MainWindow::slotCloseWindow()
{
    if (m_exitDone)
        return;
    m_exitDone = true;
    BG_SCOPE_TIMER("slotCloseWindow");
    if (m_trayIcon)
        m_trayIcon->hide();
    hide();
    if (m_coverStrip)
        m_coverStrip->hide();
    CaptureState::clear();
    rememberOpenAccounts();
    // Saving commits the store: the library is on disk before anything else can fail.
    if (!DataMgr::instance()->saveToFile())
        BG_LOGE("slotCloseWindow: the phrase library could not be saved");
    closeAllInstances();
    QCoreApplication::exit(0);
}

void MainWindow::createEntry(quint32 pid)
{
    WeCharImageListWidget* list = m_ui->widget_wechat_image_list;
    auto* item = new QListWidgetItem();
    item->setSizeHint(QSize(100, 100));
    // The list's own selection and focus stay unused: the background shows the current entry.
    item->setFlags(Qt::NoItemFlags);
    auto* entry = new WeChatImage();
    entry->pid = pid;
    const UserData data = loginRecords()->loginUserData();
    entry->setUserName(QString::fromUtf8(data.name));
    identifyEntry(entry, QString::fromUtf8(data.wechatId));
    if (!data.avatar.isEmpty())
        entry->setAvatar(QString::fromUtf8(data.avatar));
    connect(entry, &WeChatImage::sigClose, this, &MainWindow::slotCloseHint);
    entry->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(entry, &QWidget::customContextMenuRequested, this,
            [this, entry](const QPoint& pos) { showAccountMenu(entry, entry->mapToGlobal(pos)); });
    entry->item = item;
    list->paintNormal(list->currentRow());
    list->addItem(item, entry);
    list->select(item);
    entry->resize(list->width(), 100);
    m_currentEntry = entry;
    if (data.avatar.isEmpty())
        startAvatarWait(data.wechatId, entry);
}

void MainWindow::bindSwitchKeys()
{
    m_switchKeys = new HotKeyBinder(nullptr, this);
    // Connected first: the first binding already looks whether its keys can be held.
    connect(m_switchKeys, &HotKeyBinder::keyTaken, this, [this](const QKeySequence& keys) {
        // The keys are tried together: one message tells every key that is taken.
        if (m_takenKeys.isEmpty())
            QTimer::singleShot(0, this, &MainWindow::showTakenKeys);
        m_takenKeys << keys.toString(QKeySequence::NativeText);
    });
    for (const AccountSwitcher::Binding& binding : AccountSwitcher::bindings()) {
        const AccountSwitcher::Command command = binding.command;
        m_switchKeys->bind(binding.keys, [this, command] { switchAccount(command); });
    }
}

void MainWindow::showTakenKeys()
{
    if (m_takenKeys.isEmpty())
        return;
    auto* box = new QMessageBox(
        QMessageBox::Information, tr("快捷键"),
        tr("以下切换账号的快捷键已被其他程序占用: %1").arg(m_takenKeys.join(QStringLiteral(", "))),
        QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    m_takenKeys.clear();
}

bool MainWindow::switchAccount(AccountSwitcher::Command command)
{
    WeCharImageListWidget* list = m_ui->widget_wechat_image_list;
    const int row =
        AccountSwitcher::target(command, list->currentRow(), list->count(), unreadSummary());
    if (row < 0)
        return false;
    // As a click on the row would: the last row loses its colour, the row's page shows.
    list->setCurrent(row);
    slotChoiceWeChat();
    return true;
}

void MainWindow::restoreLastSession()
{
    if (m_restore || !SessionRestore::enabled())
        return;
    const QList<SessionRestore::Account> accounts = SessionRestore::remembered();
    if (accounts.isEmpty())
        return;
    WeCharImageListWidget* list = m_ui->widget_wechat_image_list;
    auto starter = [this](const SessionRestore::Account& account) -> qint64 {
        const int before = m_startedProcesses.size();
        // The same road as a pick in the login records: the record is pointed at the
        // account, and slotLogin starts the messenger.
        if (!loginRecords()->loginRemembered(account.id))
            return 0;
        return m_startedProcesses.size() > before ? qint64(m_startedProcesses.last()) : -1;
    };
    auto hasRow = [list](quint32 pid) {
        return list->indexOfInstance(pid) >= 0 || !platform::desktop().processExists(pid);
    };
    m_restore = new SessionRestore(
        AppSettings::restoreIntervalMs(SessionRestore::DefaultIntervalMs), starter, hasRow, this);
    connect(
        m_restore, &SessionRestore::finished, this,
        [this](const QList<SessionRestore::Account>& missing) {
            m_restore->deleteLater();
            if (missing.isEmpty())
                return;
            QStringList names;
            for (const SessionRestore::Account& account : missing) {
                const QString id = QString::fromUtf8(account.id);
                const QString remark = m_remarks.remark(id);
                names << (!remark.isEmpty() ? remark : !account.name.isEmpty() ? account.name : id);
            }
            auto* box = new QMessageBox(QMessageBox::Information, tr("恢复上次的账号"),
                                        tr("以下账号的登录记录已不存在，未能恢复: %1")
                                            .arg(names.join(QStringLiteral(", "))),
                                        QMessageBox::Ok, this);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        });
    m_restore->start(accounts);
}

void MainWindow::rememberOpenAccounts()
{
    QList<SessionRestore::Account> accounts;
    const WeCharImageListWidget* list = m_ui->widget_wechat_image_list;
    for (int row = 0; row < list->count(); ++row) {
        const WeChatImage* entry = list->widgetAt(row);
        if (entry && !entry->wechatId.isEmpty())
            accounts.append({entry->wechatId.toUtf8(), entry->userName()});
    }
    // Quitting before the restore has got through them keeps the rest for the next time.
    if (m_restore) {
        for (const SessionRestore::Account& account : m_restore->pending())
            accounts.append(account);
    }
    if (!SessionRestore::remember(accounts))
        BG_LOGE("the open accounts could not be remembered");
}

void MainWindow::identifyEntry(WeChatImage* entry, const QString& wechatId)
{
    entry->wechatId = wechatId;
    entry->setRemark(m_remarks.remark(wechatId));
}

void MainWindow::showAccountMenu(WeChatImage* entry, const QPoint& globalPos)
{
    QMenu menu(this);
    QAction* edit = menu.addAction(tr("备注..."));
    QAction* clear = menu.addAction(tr("清除备注"));
    // A remark belongs to an account: an entry still logging in has none to carry it.
    edit->setEnabled(!entry->wechatId.isEmpty());
    clear->setEnabled(!entry->remark().isEmpty());
    const QPointer<WeChatImage> target = entry;
    QAction* chosen = menu.exec(globalPos);
    if (!target)
        return;
    if (chosen == edit)
        editRemark(target);
    else if (chosen == clear)
        storeRemark(target, QString());
}

void MainWindow::editRemark(WeChatImage* entry)
{
    QInputDialog dialog(this);
    dialog.setWindowTitle(tr("备注"));
    dialog.setLabelText(tr("备注名 (最多 %1 个字):").arg(AccountRemarks::MaxLength));
    dialog.setTextValue(entry->remark().isEmpty() ? entry->userName() : entry->remark());
    if (auto* field = dialog.findChild<QLineEdit*>())
        field->setMaxLength(AccountRemarks::MaxLength);
    const QPointer<WeChatImage> target = entry;
    if (dialog.exec() != QDialog::Accepted || !target)
        return;
    storeRemark(target, dialog.textValue());
}

void MainWindow::storeRemark(WeChatImage* entry, const QString& text)
{
    const QString id = entry->wechatId;
    if (!AccountRemarks::isValid(text.trimmed())) {
        QMessageBox::warning(this, tr("备注"),
                             tr("备注最多 %1 个字，且只能有一行。").arg(AccountRemarks::MaxLength));
        return;
    }
    if (!m_remarks.setRemark(id, text)) {
        QMessageBox::warning(this, tr("备注"), tr("备注未能保存。"));
        return;
    }
    WeCharImageListWidget* list = m_ui->widget_wechat_image_list;
    for (int row = 0; row < list->count(); ++row) {
        if (WeChatImage* other = list->widgetAt(row); other && other->wechatId == id)
            other->setRemark(m_remarks.remark(id));
    }
}

void MainWindow::startAvatarWait(const QByteArray& wechatId, QWidget* entry)
{
    // Without an id there is no file to wait for.
    if (wechatId.isEmpty() || !entry)
        return;
    const QPointer<WeChatImage> target = qobject_cast<WeChatImage*>(entry);
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, timer, target, wechatId]() {
        if (target) {
            const QString file = loginRecords()->avatarFile(wechatId);
            if (file.isEmpty())
                return;
            target->setAvatar(file);
        }
        timer->stop();
        timer->deleteLater();
    });
    timer->start(200);
}

void MainWindow::closeInstance(ulong pid)
{
    WeCharImageListWidget* list = m_ui->widget_wechat_image_list;
    CenterWidget* center = m_ui->widget_center;
    InstanceTable* instances = InstanceTable::instance();
    BG_LOGD("closeInstance, pid = %lu", pid);
    const int row = list->indexOfInstance(quint32(pid));
    if (row < 0) {
        // Reported dead before it had a row (a process that showed only a shadow and ended):
        // its record would otherwise stay for ever and be reported every cycle. A process
        // that lives on is registered afresh when it shows a window again.
        const int index = instances->indexOfPid(quint32(pid));
        if (index >= 0)
            instances->removeInstanceAt(index);
        return;
    }
    if (instances->instanceCount() == 0) {
        list->clear();
        center->resetPages();
        return;
    }
    // The record is found by its process: a process the capturer registered without an
    // entry yet would otherwise shift the rows against the table.
    const int index = instances->indexOfPid(quint32(pid));
    if (index >= 0) {
        const WeChatInstance record = instances->instanceAt(index);
        const bool closedMain = InstanceTable::closeWindowProcess(record.mainWnd);
        const bool closedLogin = InstanceTable::closeWindowProcess(record.loginWnd);
        // The process lives on until Tools has ended it and may show a shadow meanwhile; the
        // capturer must not take it for a new messenger. Told before the record goes, so that
        // no cycle sees the process without either.
        if ((closedMain || closedLogin) && m_capturer)
            m_capturer->noteClosing(record.pid);
        instances->removeInstanceAt(index);
    }
    center->removePage(row + 1);
    if (row < list->count())
        list->removeRow(row);
    const int next = row == 0 ? (list->count() > 0 ? 0 : -1) : row - 1;
    list->setCurrent(next);
    instances->removePageStateAt(row);
    slotChoiceWeChat();
}

void MainWindow::closeAllInstances()
{
    InstanceTable* instances = InstanceTable::instance();
    instances->KillAllWeChat();
    platform::Desktop& desktop = platform::desktop();
    forgetEndedStartedProcesses();
    for (const quint32 pid : qAsConst(m_startedProcesses)) {
        // A registered one was handled with the table.
        if (instances->indexOfPid(pid) >= 0)
            continue;
        // Ours and still starting (or closed and not gone yet): through a window of its
        // own when it shows one, else directly, as there is no window to hand to Tools.
        if (!InstanceTable::closeProcessWindow(pid))
            desktop.endProcess(pid, false);
    }
    m_startedProcesses.clear();
}

void MainWindow::forgetEndedStartedProcesses()
{
    if (m_startedProcesses.isEmpty())
        return;
    platform::Desktop& desktop = platform::desktop();
    m_startedProcesses.erase(
        std::remove_if(m_startedProcesses.begin(), m_startedProcesses.end(),
                       [&desktop](quint32 pid) { return !desktop.processExists(pid); }),
        m_startedProcesses.end());
}

void MainWindow::resizeEmbeddedWindows()
{
    platform::Desktop& desktop = platform::desktop();
    InstanceTable* instances = InstanceTable::instance();
    const QSize size = m_ui->widget_center->size();
    for (int i = 0; i < instances->instanceCount(); ++i) {
        const WeChatInstance record = instances->instanceAt(i);
        if (record.mainWnd && desktop.isWindow(record.mainWnd))
            desktop.moveWindow(record.mainWnd, 0, 0, size.width(), size.height(), true);
    }
}

void MainWindow::fitEmbeddedWindow()
{
    WeChatContentWidget* page = CaptureState::currentPage();
    const platform::Handle window = CaptureState::currentWindow();
    platform::Desktop& desktop = platform::desktop();
    if (!page || !window || !desktop.isWindow(window))
        return;
    const QPoint origin = page->host()->mapToGlobal(QPoint(0, 0));
    const QSize size = page->hostSize();
    const platform::Rect hostRect{origin.x(), origin.y(), origin.x() + size.width(),
                                  origin.y() + size.height()};
    platform::Rect windowRect;
    if (!desktop.windowRect(window, &windowRect) || windowRect != hostRect)
        desktop.moveWindow(window, 0, 0, size.width(), size.height(), true);
    // The messenger may hide its window by itself; on show it belongs on show.
    if (isVisible() && !(desktop.windowStyle(window) & platform::WS_VISIBLE))
        desktop.showWindow(window, platform::SW_SHOWNORMAL);
}

bool MainWindow::watchInstances(bool* anyBlink)
{
    // Tray scan, then the unread check of every instance with its dots.
    TrayWatcher::scanTray();
    WeCharImageListWidget* list = m_ui->widget_wechat_image_list;
    return TrayWatcher::updateUnread(
        list->currentInstance(),
        [list](quint32 pid) { return list->widgetAt(list->indexOfInstance(pid)); }, anyBlink);
}
