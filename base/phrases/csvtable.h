#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// Comma-separated values as RFC 4180 has them: fields separated by commas, records by line
// breaks (CR LF, or LF alone as many tools write), a field in double quotes may hold commas,
// line breaks and doubled quotes. Works on text; choosing the byte encoding is the caller's.
//
// Our own small reader rather than a library: the one C library Debian offers is not there
// for the Windows build, and the format is small enough to get right and test here.
class CsvTable
{
public:
    struct Record
    {
        // The line of the text on which the record starts, from 1.
        int line = 0;
        QStringList fields;
    };

    // Splits `text` into records. False, with the line and the reason, when a quoted field
    // is not closed or a closing quote is followed by something other than a separator.
    // A line break at the very end of the text ends the last record and adds none.
    static bool parse(const QString& text, QVector<Record>* records, int* errorLine,
                      QString* error);

    // One record as a line with its CR LF; a field is quoted only when it must be.
    static QString formatRecord(const QStringList& fields);
};
