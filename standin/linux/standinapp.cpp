#include "standinapp.h"

#include "chatinput.h"
#include "loginwindow.h"
#include "messengerwindow.h"
#include "shadowwindow.h"
#include "standincommand.h"
#include "standindata.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr char kLoginClass[] = "WeChatLoginWndForPC";
constexpr char kMainClass[] = "WeChatMainWndForPC";
constexpr char kShadowClass[] = "popupshadow";

// A termination signal is turned into a byte on this pair, read on the event loop.
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    const ssize_t ignored = ::write(g_signalPipe[1], &byte, 1);
    (void)ignored;
}

QString handleText(const QWidget* widget)
{
    return widget ? QString::number(quintptr(widget->winId())) : QStringLiteral("0");
}

bool appendLine(const QString& path, const QString& line)
{
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray bytes = line.toUtf8() + '\n';
    return file.write(bytes) == bytes.size();
}

} // namespace

StandinApp::StandinApp(const StandinOptions& options)
    : m_options(options)
    , m_unread(options.unread)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) == 0) {
        m_signalNotifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
        connect(m_signalNotifier, &QSocketNotifier::activated, this,
                &StandinApp::onTerminationSignal);
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        // A messenger that only hides when asked to close is imitated by ignoring the polite
        // request; only a forced end stops it then.
        if (options.ignoreTermination) {
            struct sigaction ignore = {};
            ignore.sa_handler = SIG_IGN;
            sigaction(SIGTERM, &ignore, nullptr);
        } else {
            sigaction(SIGTERM, &action, nullptr);
        }
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGHUP, &action, nullptr);
    }
}

StandinApp::~StandinApp()
{
    delete m_login.data();
    delete m_loginShadow.data();
    delete m_main.data();
    delete m_mainShadow.data();
    for (const QPointer<QWidget>& widget : qAsConst(m_retired))
        delete widget.data();
}

bool StandinApp::start()
{
    if (!m_x11.isOpen())
        return false;
    QCoreApplication::instance()->installNativeEventFilter(this);
    log(QStringLiteral("started pid=%1").arg(QCoreApplication::applicationPid()));
    showLoginWindow();
    if (m_options.loginAtStart)
        login();
    return true;
}

QRect StandinApp::centred(int width, int height) const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    return QRect(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2,
                 width, height);
}

void StandinApp::showLoginWindow()
{
    const QRect login = centred(LoginWindow::Width, LoginWindow::Height);
    m_loginShadow = new ShadowWindow(login.adjusted(-LoginShadowMargin, -LoginShadowMargin,
                                                    LoginShadowMargin, LoginShadowMargin));
    m_login = new LoginWindow;
    m_login->move(login.topLeft());
    connect(m_login, &LoginWindow::loginRequested, this, &StandinApp::login);
    connect(m_login, &LoginWindow::closeRequested, this, &StandinApp::quit);
    m_x11.setWindowClass(m_loginShadow, kShadowClass);
    m_x11.setWindowClass(m_login, kLoginClass);
    // The shadow is mapped first, so its window lies above it.
    m_loginShadow->show();
    m_login->show();
    log(QStringLiteral("login-window %1 shadow %2")
            .arg(handleText(m_login), handleText(m_loginShadow)));
}

void StandinApp::login()
{
    if (m_main || !m_login || m_quitting)
        return;
    const StandinData data(StandinData::findFolder(m_options.dataFolder));
    m_account = data.accountToLogIn(m_options.accountId, m_options.name, m_options.avatarHost,
                                    QCoreApplication::applicationPid());
    if (!data.writeAccountFiles(m_account))
        log(QStringLiteral("account-files failed"));

    const QRect main = centred(MessengerWindow::Width, MessengerWindow::Height);
    m_mainShadow = new ShadowWindow(
        main.adjusted(-MainShadowMargin, -MainShadowMargin, MainShadowMargin, MainShadowMargin));
    m_main = new MessengerWindow(QString::fromStdString(m_account.name));
    m_main->move(main.topLeft());
    m_main->setUnread(m_unread);
    connect(m_main, &MessengerWindow::closeRequested, this, &StandinApp::quit);
    connect(m_main->chatInput(), &ChatInput::textChanged, this, &StandinApp::onChatChanged);
    connect(m_main->chatInput(), &ChatInput::pasted, this, &StandinApp::onPasted);
    connect(m_main, &MessengerWindow::pressed, this, [this](const QPoint& at) {
        log(QStringLiteral("click %1 %2").arg(at.x()).arg(at.y()));
    });
    m_x11.setWindowClass(m_mainShadow, kShadowClass);
    m_x11.setWindowClass(m_main, kMainClass);
    m_mainShadow->show();
    m_main->show();
    log(QStringLiteral("main-window %1 shadow %2 account %3")
            .arg(handleText(m_main), handleText(m_mainShadow),
                 QString::fromStdString(m_account.id)));
    retire(m_login, m_loginShadow);
    m_login = nullptr;
    m_loginShadow = nullptr;
}

void StandinApp::logout()
{
    if (!m_main || m_quitting)
        return;
    QWidget* main = m_main;
    QWidget* shadow = m_mainShadow;
    m_main = nullptr;
    m_mainShadow = nullptr;
    showLoginWindow();
    retire(main, shadow);
}

void StandinApp::setUnread(bool unread)
{
    m_unread = unread;
    if (m_main)
        m_main->setUnread(unread);
}

void StandinApp::retire(QWidget* window, QWidget* shadow)
{
    // The window that is replaced goes out of sight at once but stays a window a while
    // longer, as with the messenger: a watcher that takes an instance whose current window
    // is gone for ended must see the new window first.
    for (QWidget* widget : {window, shadow}) {
        if (!widget)
            continue;
        widget->disconnect(this);
        widget->hide();
        QTimer::singleShot(RetireDelayMs, widget, &QObject::deleteLater);
        m_retired.append(widget);
    }
}

void StandinApp::destroyLoginWindows()
{
    // Deleted later: the login button's click may still be on the stack.
    if (m_login)
        m_login->deleteLater();
    if (m_loginShadow)
        m_loginShadow->deleteLater();
    m_login = nullptr;
    m_loginShadow = nullptr;
}

void StandinApp::destroyMainWindows()
{
    if (m_main)
        m_main->deleteLater();
    if (m_mainShadow)
        m_mainShadow->deleteLater();
    m_main = nullptr;
    m_mainShadow = nullptr;
}

void StandinApp::quit()
{
    if (m_quitting)
        return;
    m_quitting = true;
    destroyMainWindows();
    destroyLoginWindows();
    QCoreApplication::quit();
}

void StandinApp::onTerminationSignal()
{
    char byte = 0;
    const ssize_t ignored = ::read(g_signalPipe[0], &byte, 1);
    (void)ignored;
    quit();
}

void StandinApp::onChatChanged()
{
    if (m_main)
        log(QStringLiteral("chat ") + m_main->chatInput()->toPlainText());
}

void StandinApp::onPasted(const QString& text)
{
    appendLine(m_options.pasteLog, text);
}

bool StandinApp::isOwnWindow(std::uint32_t window) const
{
    for (const QWidget* widget : {static_cast<const QWidget*>(m_login.data()),
                                  static_cast<const QWidget*>(m_loginShadow.data()),
                                  static_cast<const QWidget*>(m_main.data()),
                                  static_cast<const QWidget*>(m_mainShadow.data())}) {
        if (widget && widget->internalWinId() && std::uint32_t(widget->internalWinId()) == window)
            return true;
    }
    return false;
}

bool StandinApp::nativeEventFilter(const QByteArray& eventType, void* message, long*)
{
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    if (client->type != m_x11.commandAtom() || client->format != 32 ||
        !isOwnWindow(client->window)) {
        return false;
    }
    const long command = long(client->data.data32[0]);
    const bool on = client->data.data32[1] != 0;
    // Queued: a command may replace the window the message was delivered to.
    switch (command) {
    case CommandLogin:
        QMetaObject::invokeMethod(this, "login", Qt::QueuedConnection);
        break;
    case CommandLogout:
        QMetaObject::invokeMethod(this, "logout", Qt::QueuedConnection);
        break;
    case CommandUnread:
        QMetaObject::invokeMethod(this, "setUnread", Qt::QueuedConnection, Q_ARG(bool, on));
        break;
    case CommandBlink:
        log(QStringLiteral("tray-icon unsupported"));
        break;
    default:
        log(QStringLiteral("command-unknown %1").arg(command));
        break;
    }
    return true;
}

void StandinApp::log(const QString& line) const
{
    appendLine(m_options.logFile, line);
}
