#include "accountswitcher.h"

QVector<AccountSwitcher::Binding> AccountSwitcher::bindings()
{
    QVector<Binding> out;
    for (int n = 1; n <= 9; ++n)
        out.append({Command(Row1 + n - 1), QKeySequence(int(Qt::CTRL) + int(Qt::Key_0) + n)});
    out.append({NextRow, QKeySequence(Qt::CTRL + Qt::Key_Tab)});
    out.append({PreviousRow, QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_Tab)});
    out.append({NextUnread, QKeySequence(Qt::CTRL + Qt::Key_U)});
    return out;
}

int AccountSwitcher::target(Command command, int current, int rowCount, const UnreadSummary& unread)
{
    if (rowCount <= 0)
        return -1;
    if (command >= Row1 && command <= Row9) {
        const int row = int(command) - int(Row1);
        return row < rowCount ? row : -1;
    }
    switch (command) {
    case NextRow:
        return current < 0 ? 0 : (current + 1) % rowCount;
    case PreviousRow:
        return current < 0 ? rowCount - 1 : (current - 1 + rowCount) % rowCount;
    case NextUnread: {
        const int row = unread.nextUnreadRow(current);
        return row < rowCount ? row : -1;
    }
    default:
        return -1;
    }
}
