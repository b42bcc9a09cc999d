#pragma once

#include <QDateTime>
#include <QString>

// Placeholders a phrase may hold, filled in when it is sent and never stored filled in:
// {日期} the date (yyyy-MM-dd), {时间} the time (HH:mm), {星期} the weekday (星期一 …
// 星期日) and {账号} the display name of the account the phrase goes to. Any other text in
// braces stays as typed.
namespace PhrasePlaceholders {

QString expand(const QString& text, const QDateTime& now, const QString& accountName);

} // namespace PhrasePlaceholders
