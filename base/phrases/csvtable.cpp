#include "csvtable.h"

bool CsvTable::parse(const QString& text, QVector<Record>* records, int* errorLine, QString* error)
{
    records->clear();
    const int size = text.size();
    const QChar* s = text.constData();
    int line = 1;
    int pos = 0;
    const auto fail = [&](int at, const QString& reason) {
        if (errorLine)
            *errorLine = at;
        if (error)
            *error = reason;
        records->clear();
        return false;
    };
    // Whether the position holds a record end, which it then steps over (counting the line).
    const auto takeLineBreak = [&](int& p) {
        if (p < size && s[p] == QLatin1Char('\r')) {
            ++p;
            if (p < size && s[p] == QLatin1Char('\n'))
                ++p;
            ++line;
            return true;
        }
        if (p < size && s[p] == QLatin1Char('\n')) {
            ++p;
            ++line;
            return true;
        }
        return false;
    };

    while (pos < size) {
        Record record;
        record.line = line;
        for (;;) {
            QString field;
            if (pos < size && s[pos] == QLatin1Char('"')) {
                const int openedOn = line;
                ++pos;
                for (;;) {
                    if (pos >= size)
                        return fail(openedOn, QStringLiteral("引号没有闭合"));
                    const QChar c = s[pos];
                    if (c == QLatin1Char('"')) {
                        if (pos + 1 < size && s[pos + 1] == QLatin1Char('"')) {
                            field.append(c);
                            pos += 2;
                            continue;
                        }
                        ++pos;
                        break;
                    }
                    // A line break inside a field keeps its own form, but counts as a line.
                    if (c == QLatin1Char('\n') ||
                        (c == QLatin1Char('\r') && !(pos + 1 < size && s[pos + 1] == '\n')))
                        ++line;
                    field.append(c);
                    ++pos;
                }
                if (pos < size && s[pos] != QLatin1Char(',') && s[pos] != QLatin1Char('\r') &&
                    s[pos] != QLatin1Char('\n'))
                    return fail(line, QStringLiteral("引号后面只能是逗号或换行"));
            } else {
                const int start = pos;
                while (pos < size && s[pos] != QLatin1Char(',') && s[pos] != QLatin1Char('\r') &&
                       s[pos] != QLatin1Char('\n')) {
                    if (s[pos] == QLatin1Char('"'))
                        return fail(line, QStringLiteral("未加引号的字段里有引号"));
                    ++pos;
                }
                field = QString(s + start, pos - start);
            }
            record.fields.append(field);
            if (pos < size && s[pos] == QLatin1Char(',')) {
                ++pos;
                continue;
            }
            takeLineBreak(pos);
            break;
        }
        records->append(record);
    }
    return true;
}

QString CsvTable::formatRecord(const QStringList& fields)
{
    QString out;
    for (int i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out.append(QLatin1Char(','));
        const QString& field = fields.at(i);
        // Spreadsheets may trim unquoted spaces at a field's ends; quoted, they stay.
        const bool quote =
            field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) ||
            field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r')) ||
            (!field.isEmpty() && (field.front().isSpace() || field.back().isSpace()));
        if (!quote) {
            out.append(field);
            continue;
        }
        out.append(QLatin1Char('"'));
        out.append(QString(field).replace(QLatin1Char('"'), QStringLiteral("\"\"")));
        out.append(QLatin1Char('"'));
    }
    out.append(QStringLiteral("\r\n"));
    return out;
}
