#pragma once

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAction;
class QMenu;

namespace Ui {
class FrameLessTitleWidget;
}

// The title bar put on top of every framed window. What it shows (logo, title, version,
// text buttons, header, user, phone-app, setting, menu and window buttons), its height and
// colours come from the window's style JSON; the bar itself only shows and reports clicks.
class FrameLessTitleWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(FrameLessTitleWidget)
public:
    FrameLessTitleWidget(const QString& styleJson, bool isMainWindow, QWidget* parent = nullptr);
    ~FrameLessTitleWidget() override;

    void setTitleText(const QString& text);
    QString titleText() const;
    void setHeaderText(const QString& text);
    void setUserInfo(const QString& name);
    QString titleBorderColor() const { return m_titleBorderColor; }
    QString titleColor() const { return m_titleColor; }
    bool customLogin() const { return m_customLogin; }
    // The widgets on which a press must not start moving the window.
    QList<QWidget*> buttons() const;
    // The menu built by the first click of the menu button, or null.
    QMenu* menu() const { return m_menu; }

    // Shared by every title bar of the process.
    static void setDefaultTitleColor(const QString& color);
    static QString defaultTitleColor();

signals:
    void sigCloseClicked();
    void sigShowMax(bool max);
    void sigShowMin();
    void sigLogin();
    void sigMenu(QString key);
    void sigNew();
    void sigOpen();
    void sigSave();
    void sigArchive();
    void sigExport();
    void sigSetting();
    void sigApp(QPoint pos);

public slots:
    void slot_maxWindow(bool max);
    void slot_menuAction(QAction* act);
    void slot_windowTitleChanged(QString title);
    void on_toolButton_other_clicked();
    void on_toolButton_app_clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyStyleJson(const QString& styleJson);
    void showByDefault(bool visible);
    static void repolish(QWidget* widget);

    Ui::FrameLessTitleWidget* m_ui;
    bool m_isMainWindow;
    QList<QPointer<QWidget>> m_extraButtons;
    QString m_styleJson;
    QString m_titleColor;
    QString m_titleBorderColor;
    QMenu* m_menu = nullptr;
    int m_userFontSize = 9;
    bool m_customLogin = false;
};
