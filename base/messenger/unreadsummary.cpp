#include "unreadsummary.h"

UnreadSummary::UnreadSummary(const QVector<Row>& rows)
    : m_rows(rows)
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).unread)
            m_unreadRows.append(i);
    }
}

QStringList UnreadSummary::names() const
{
    QStringList out;
    for (const int row : m_unreadRows)
        out.append(m_rows.at(row).name);
    return out;
}

int UnreadSummary::nextUnreadRow(int current) const
{
    if (m_unreadRows.isEmpty())
        return -1;
    for (const int row : m_unreadRows) {
        if (row > current)
            return row;
    }
    return m_unreadRows.first();
}

QString UnreadSummary::badgeText() const
{
    if (m_unreadRows.isEmpty())
        return QString();
    return QStringLiteral("%1 个账号有未读消息").arg(count());
}

QString UnreadSummary::trayToolTip() const
{
    const QString head = QStringLiteral("Polyvane");
    if (m_unreadRows.isEmpty())
        return head;
    const QString lead = head + QStringLiteral(" — ") + badgeText() + QStringLiteral(": ");
    const QString more = QStringLiteral(", …");
    const QStringList all = names();
    QString text = lead + all.join(QStringLiteral(", "));
    if (text.size() <= MaxToolTipLength)
        return text;
    // As many whole names as fit before the ellipsis; at least the first one, cut if it must.
    QString shown;
    for (const QString& name : all) {
        const QString next = shown.isEmpty() ? name : shown + QStringLiteral(", ") + name;
        if (lead.size() + next.size() + more.size() > MaxToolTipLength)
            break;
        shown = next;
    }
    if (shown.isEmpty()) {
        const int room = MaxToolTipLength - lead.size() - 1;
        return lead + all.first().left(qMax(0, room)) + QStringLiteral("…");
    }
    return lead + shown + more;
}

QString UnreadSummary::windowTitle(const QString& base) const
{
    if (m_unreadRows.isEmpty())
        return base;
    return base + QStringLiteral(" (%1)").arg(count());
}

bool UnreadSummary::operator==(const UnreadSummary& other) const
{
    if (m_rows.size() != other.m_rows.size())
        return false;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).name != other.m_rows.at(i).name ||
            m_rows.at(i).unread != other.m_rows.at(i).unread)
            return false;
    }
    return true;
}
