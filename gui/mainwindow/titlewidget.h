#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QAction;
class QMenu;

namespace Ui {
class TitleWidget;
}

// The blue strip across the top of the main window: icon, name and version, the vendor
// account's login or name, the list menu and the window buttons. The window buttons act on
// the strip's own top-level window; a menu entry is only reported, by its key, through
// sigClickMenu.
class TitleWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(TitleWidget)
public:
    explicit TitleWidget(QWidget* parent = nullptr);
    ~TitleWidget() override;

    // The menu the list button opens (for the owner's tests and accessibility tools).
    QMenu* listMenu() const;
    // Ticks the menu's "启动时恢复上次的账号" entry as the setting stands.
    void setRestoreChecked(bool on);

signals:
    void sigClickMenu(QString str);

public slots:
    // Logged in: the user's name instead of the login buttons.
    void slotUpdate(bool login);

private slots:
    void on_pushButton_title_login_icon_clicked();
    void on_pushButton_title_login_text_clicked();
    void on_pushButton_title_user_text_clicked();
    void on_pushButton_title_list_menu_clicked();
    void on_pushButton_title_minimize_clicked();
    void on_pushButton_title_maximize_clicked();
    void on_pushButton_title_close_clicked();
    void slotClickAction(QAction* action);

private:
    QAction* addMenuAction(const QString& text, const QString& key);
    QPointer<QAction> m_actionRestore;

    Ui::TitleWidget* m_ui;
    QPointer<QMenu> m_menu;
    QPointer<QAction> m_actionTopMost;
    QPointer<QAction> m_actionAbout;
    QPointer<QAction> m_actionFeedback;
    QPointer<QAction> m_actionVersions;
    QPointer<QAction> m_actionSite;
};
