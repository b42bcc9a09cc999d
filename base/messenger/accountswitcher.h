#pragma once

#include <QKeySequence>
#include <QVector>

#include "base/messenger/unreadsummary.h"

// The keys that switch between accounts without the mouse, and where each one leads:
// Ctrl+1 … Ctrl+9 to rows 1 … 9, Ctrl+Tab and Ctrl+Shift+Tab to the next and previous row
// (round the end), Ctrl+U to the next account with unread messages. Pure decisions; the main
// window binds the keys and shows the row.
class AccountSwitcher
{
public:
    enum Command {
        Row1 = 1, // Row1 + n - 1 is row n, up to Row9
        Row9 = 9,
        NextRow = 10,
        PreviousRow = 11,
        NextUnread = 12,
    };

    struct Binding
    {
        Command command;
        QKeySequence keys;
    };

    // Every binding, in command order.
    static QVector<Binding> bindings();

    // The row `command` leads to from `current` (-1 when no row is current) among `rowCount`
    // rows with the unread state `unread`; -1 when it leads nowhere (no such row, no rows,
    // nothing unread).
    static int target(Command command, int current, int rowCount, const UnreadSummary& unread);
};
