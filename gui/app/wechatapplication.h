#pragma once

#include "gui/app/basesingleapplication.h"
#include "gui/app/mousefilter.h"
#include "base/app/mousemovefilter.h"
#include "gui/app/mousenotifyfilter.h"

#include <QPointer>

#include <bg/bridge.h>

// Complete type: the inline accessor below converts the guarded pointer.
#include "gui/mainwindow/mainwindow.h"

// The application object: receives the module's signals and the desktop's mouse events,
// and creates the main window once the event loop runs.
class WeChatApplication : public BaseSingleApplication
{
    Q_OBJECT

public:
    WeChatApplication(int& argc, char** argv);
    ~WeChatApplication() override;

    MainWindow* mainWindow() const { return m_mainWindow; }

    // The bridge callback: runs on the thread that emitted the signal.
    static void onBridgeSignal(const char* name, const bg::Value& value,
                               bg::SignalCallback* record);

private slots:
    void slot_initialize();

private:
    static MainWindow* findMainWindow();
    static void showNetResult(const std::string& json);

    QPointer<MainWindow> m_mainWindow;
    MouseFilter m_mouseFilter;
    MouseNotifyFilter m_notifyFilter;
    MouseMoveFilter m_moveFilter;
    bg::SignalCallback m_bridgeCallback;
};
