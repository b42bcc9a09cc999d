#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <bg/services.h>

#include <string>

class FramelessWidgetHelper;
class QWidget;

// The module's central object: it frames the host's windows, answers the host's bridge
// signals, emits the module's own and reacts to the adopted main window's title bar and to
// the login dialogs.
class KeelsonObj : public QObject
{
    Q_OBJECT
public:
    explicit KeelsonObj(QObject* parent = nullptr);
    ~KeelsonObj() override;

    // Request 100: frames the widget with the options; a main window is adopted. Gives the
    // helper (null when there is no widget).
    FramelessWidgetHelper* frameWidget(QWidget* widget, const QString& options);
    // Request 200: posts the body to the path; empty path or body does nothing.
    void netPost(const QString& path, const QString& body);

    // The frame helper of the adopted main window, or null.
    FramelessWidgetHelper* adoptedFrame() const;

public slots:
    void slot_login(int state);
    void slot_loginCallBack(bool login);
    void slot_updateCheckCallBack(QString json_result, QString errMsg);
    void slot_userName(QString userName, bool login);
    void slot_netCallBack(QString json_result);
    void slot_updateAdUI();
    void slot_new();
    void slot_open();
    void slot_save();
    void slot_archive();
    void slot_export();
    void slot_setting();
    void slot_app(QPoint pos);
    void slot_menu(QString key);
    void slot_updateCheck(bool net, QWidget* parent = nullptr);
    void slot_delayCheckVersion();

private:
    static void onBridgeSignal(const char* signal, const bg::Value& value,
                               bg::SignalCallback* record);
    void handleSignal(const std::string& signal, const bg::Value& value);
    void adopt(FramelessWidgetHelper* helper);
    // The dialogs of the login part, connected to slot_loginCallBack; null without one.
    QWidget* loginDialog();
    QWidget* userInfoDialog();
    static void emitBridge(const char* signal, const bg::Value& value);

    bg::SignalCallback m_callback;
    QPointer<FramelessWidgetHelper> m_frameHelper;
};
