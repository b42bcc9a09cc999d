#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// What the unread dots of the account column add up to, for the places outside the column
// that tell of them: the tray icon's tooltip, the window title, the taskbar's badge, and the
// row a click on the tray icon or the "next unread" key goes to. Rows are 0-based, in the
// column's order.
class UnreadSummary
{
public:
    struct Row
    {
        QString name; // the name the row shows (the remark when there is one)
        bool unread = false;
    };

    // The longest tooltip the Windows tray shows whole (its buffer holds 128 characters).
    static constexpr int MaxToolTipLength = 127;

    UnreadSummary() = default;
    explicit UnreadSummary(const QVector<Row>& rows);

    int rowCount() const { return m_rows.size(); }
    // How many accounts have unread messages.
    int count() const { return m_unreadRows.size(); }
    // Their names, in row order.
    QStringList names() const;
    // The first unread row; -1 when none.
    int firstRow() const { return m_unreadRows.value(0, -1); }
    // The first unread row after `current`, wrapping round past the last row; `current`
    // itself only when it is the one unread row; -1 when none is unread.
    int nextUnreadRow(int current) const;

    // "Polyvane" while nothing is unread, else "Polyvane — 2 个账号有未读消息: 张三, 李四".
    // Names that would make it longer than MaxToolTipLength are left out for ", …".
    QString trayToolTip() const;
    // `base`, with " (n)" while n accounts are unread.
    QString windowTitle(const QString& base) const;
    // The badge's accessible text: "2 个账号有未读消息"; empty while nothing is unread.
    QString badgeText() const;

    bool operator==(const UnreadSummary& other) const;
    bool operator!=(const UnreadSummary& other) const { return !(*this == other); }

private:
    QVector<Row> m_rows;
    QVector<int> m_unreadRows;
};
