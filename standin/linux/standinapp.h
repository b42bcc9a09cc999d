#pragma once

// The stand-in messenger for X11: shows the windows and writes the data files the program
// expects of the messenger, and is steered by tests through ClientMessages (x11link.h). Its
// behaviour is described in standin/README.md.

#include "standinoptions.h"
#include "x11link.h"

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>

#include <accountfiles.h>

class LoginWindow;
class MessengerWindow;
class ShadowWindow;
class QSocketNotifier;

class StandinApp : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    static constexpr int LoginShadowMargin = 19; // the login shadow is 38 px larger
    static constexpr int MainShadowMargin = 20;  // the main shadow is 40 px larger
    static constexpr int RetireDelayMs = 5000;   // a replaced window lives on this long, hidden

    explicit StandinApp(const StandinOptions& options);
    ~StandinApp() override;

    // Shows the login window (or logs in at once); false when there is no X display.
    bool start();

    bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override;

    // Appends one event line to the event log (when there is one).
    void log(const QString& line) const;

public slots:
    void login();
    void logout();
    void setUnread(bool unread);
    void quit();

private slots:
    void onTerminationSignal();
    void onChatChanged();
    void onPasted(const QString& text);

private:
    void showLoginWindow();
    // Hides a replaced window and its shadow and destroys them a little later.
    void retire(QWidget* window, QWidget* shadow);
    void destroyLoginWindows();
    void destroyMainWindows();
    bool isOwnWindow(std::uint32_t window) const;
    QRect centred(int width, int height) const;

    StandinOptions m_options;
    X11Link m_x11;
    QPointer<LoginWindow> m_login;
    QPointer<ShadowWindow> m_loginShadow;
    QPointer<MessengerWindow> m_main;
    QPointer<ShadowWindow> m_mainShadow;
    QList<QPointer<QWidget>> m_retired;
    QSocketNotifier* m_signalNotifier = nullptr;
    standin::Account m_account;
    bool m_unread = false;
    bool m_quitting = false;
};
