#pragma once

#include <QHash>
#include <QString>

// The user's own names for messenger accounts ("备注"), kept by account id in the bridge's
// store so that a remark stays with its account whichever row it gets and across restarts.
// A remark is shown in place of the messenger's nickname.
class AccountRemarks
{
public:
    // The longest remark, in characters.
    static constexpr int MaxLength = 20;

    // Reads the remarks from the store (none when there is no store or nothing stored).
    AccountRemarks();

    // The remark of `accountId`; empty when it has none.
    QString remark(const QString& accountId) const;
    // Sets the remark of `accountId`, trimmed, and stores it. An empty (or blank) text
    // clears it. Fails without changing anything for an empty id, a remark longer than
    // MaxLength or one with a line break, and when the store does not take it.
    bool setRemark(const QString& accountId, const QString& text);
    bool clearRemark(const QString& accountId) { return setRemark(accountId, QString()); }

    // What a row shows: the remark when there is one, else the nickname.
    static QString displayName(const QString& remark, const QString& nickname)
    {
        return remark.isEmpty() ? nickname : remark;
    }
    // Whether `text` is a remark that may be stored (MaxLength characters at most, counted
    // as the user sees them, on one line).
    static bool isValid(const QString& text);

private:
    bool save(const QHash<QString, QString>& remarks) const;

    QHash<QString, QString> m_remarks;
};
