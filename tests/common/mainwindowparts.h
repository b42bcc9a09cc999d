#pragma once

// The program's main window as the window-level tests hold it: the window, the parts of it
// they look at, and the entries of its account column.

#include <QLabel>
#include <QPixmap>
#include <QString>
#include <QtTest>

#include "gui/mainwindow/centerwidget.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/messenger/wecharimagelistwidget.h"
#include "gui/messenger/wechatimage.h"
#include "gui/messenger/wechatloginwidget.h"

class MainWindowParts
{
protected:
    // Makes and shows the window; the caller deletes it.
    void showMainWindow()
    {
        m_window = new MainWindow;
        m_column =
            m_window->findChild<WeCharImageListWidget*>(QStringLiteral("widget_wechat_image_list"));
        m_center = m_window->findChild<CenterWidget*>(QStringLiteral("widget_center"));
        m_records = m_window->loginRecords();
        QVERIFY(m_column && m_center && m_records);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    WeChatImage* entryAt(int row) const { return m_column->widgetAt(row); }
    QString entryName(int row) const
    {
        WeChatImage* entry = entryAt(row);
        auto* label =
            entry ? entry->findChild<QLabel*>(QStringLiteral("label_user_name")) : nullptr;
        return label ? label->text() : QStringLiteral("<no entry>");
    }
    bool entryHasAvatar(int row) const
    {
        WeChatImage* entry = entryAt(row);
        auto* label =
            entry ? entry->findChild<QLabel*>(QStringLiteral("label_image_avatar")) : nullptr;
        return label && !label->pixmap(Qt::ReturnByValue).isNull();
    }

    MainWindow* m_window = nullptr;
    WeCharImageListWidget* m_column = nullptr;
    CenterWidget* m_center = nullptr;
    WeChatLoginWidget* m_records = nullptr;
};
