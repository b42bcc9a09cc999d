#include "base/phrases/phraseplaceholders.h"

#include <QLocale>

namespace PhrasePlaceholders {

namespace {

QString weekday(const QDate& date)
{
    static const char* const kNames[] = {"星期一", "星期二", "星期三", "星期四",
                                         "星期五", "星期六", "星期日"};
    const int day = date.dayOfWeek(); // 1 Monday … 7 Sunday
    return day >= 1 && day <= 7 ? QString::fromUtf8(kNames[day - 1]) : QString();
}

} // namespace

QString expand(const QString& text, const QDateTime& now, const QString& accountName)
{
    if (!text.contains(QLatin1Char('{')))
        return text;
    const QString date = QStringLiteral("{日期}");
    const QString time = QStringLiteral("{时间}");
    const QString day = QStringLiteral("{星期}");
    const QString account = QStringLiteral("{账号}");
    // One pass from left to right: what a placeholder turns into is never read again, so an
    // account named "{日期}" stays as it is.
    QString out;
    out.reserve(text.size());
    int i = 0;
    while (i < text.size()) {
        const int open = text.indexOf(QLatin1Char('{'), i);
        if (open < 0) {
            out += text.midRef(i);
            break;
        }
        out += text.midRef(i, open - i);
        const QStringRef rest = text.midRef(open);
        if (rest.startsWith(date)) {
            out += QLocale::c().toString(now.date(), QStringLiteral("yyyy-MM-dd"));
            i = open + date.size();
        } else if (rest.startsWith(time)) {
            out += QLocale::c().toString(now.time(), QStringLiteral("HH:mm"));
            i = open + time.size();
        } else if (rest.startsWith(day)) {
            out += weekday(now.date());
            i = open + day.size();
        } else if (rest.startsWith(account)) {
            out += accountName;
            i = open + account.size();
        } else {
            out += QLatin1Char('{');
            i = open + 1;
        }
    }
    return out;
}

} // namespace PhrasePlaceholders
