#pragma once

#include <QByteArray>
#include <QString>

#include "base/phrases/phrasebook.h"

// The files a phrase library is exported to and imported from.
//
// JSON keeps everything: categories and phrases in order, titles, contents with their line
// breaks, and a format version. CSV is for spreadsheets: UTF-8 with a byte-order mark (so
// that Excel and WPS take it for UTF-8), the columns 分类,标题,内容, one phrase per row; an
// empty category is a row with its name and two empty fields. Reading CSV also takes what
// Excel saves on Chinese systems: text that is not valid UTF-8 is read as GB18030/GBK.
//
// A read either gives a whole book or an error that names the CSV line or the JSON path;
// texts longer than the store's fields are cut to them and counted.
class PhraseExchange
{
public:
    enum Format { UnknownFormat, Json, Csv };

    static constexpr int FormatVersion = 1;
    // Far above any real library; a larger file is refused before it is read.
    static constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;

    struct ReadResult
    {
        bool ok = false;
        PhraseBook book;
        // Titles and contents cut to fit the store.
        int cutFields = 0;
        QString error;
    };

    // By the file name's extension (.json, .csv, in any case).
    static Format formatOf(const QString& path);

    static ReadResult read(const QByteArray& bytes, Format format);
    static ReadResult readFile(const QString& path);

    static QByteArray write(const PhraseBook& book, Format format);
    // Writes the whole file or leaves whatever was there.
    static bool writeFile(const PhraseBook& book, const QString& path, QString* error);

    // CSV bytes as text: UTF-8 with or without its byte-order mark, else GB18030. False
    // (with the line) when the bytes are neither.
    static bool decodeCsvBytes(const QByteArray& bytes, QString* text, int* badLine);
};
