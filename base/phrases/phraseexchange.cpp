#include "phraseexchange.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>
#include <QTextCodec>

#include "base/phrases/csvtable.h"
#include "base/phrases/phrasecodec.h"

namespace {

const char Utf8Bom[] = "\xEF\xBB\xBF";
const QString FormatName = QStringLiteral("polyvane-phrases");

QString csvHeader(int column)
{
    static const QString names[] = {QStringLiteral("分类"), QStringLiteral("标题"),
                                    QStringLiteral("内容")};
    return names[column];
}

// Text as the store will hold it: contents break lines with "\n" only, and nothing is longer
// than its field.
QString fitTitle(const QString& title, int* cuts)
{
    // No character takes more than four bytes: a short text needs no encoding to know.
    if (title.size() * 4 <= PhraseCodec::MaxTitleBytes)
        return title;
    const QByteArray bytes = PhraseCodec::encode(title);
    if (bytes.size() <= PhraseCodec::MaxTitleBytes)
        return title;
    ++*cuts;
    return PhraseCodec::decode(bytes.left(
        PhraseCodec::boundaryLength(bytes.constData(), bytes.size(), PhraseCodec::MaxTitleBytes)));
}

// A spreadsheet's CR LF inside a cell is one line break. Every CR right before a line break
// goes, not just one: "\r\r\n" read as "\r\n" would turn into "\n" on the next export and
// import, so a library would change each time it went through a file. A CR elsewhere stays.
QString joinLineBreaks(const QString& content)
{
    if (!content.contains(QLatin1Char('\r')))
        return content;
    QString out;
    out.reserve(content.size());
    for (const QChar c : content) {
        if (c == QLatin1Char('\n')) {
            while (out.endsWith(QLatin1Char('\r')))
                out.chop(1);
        }
        out.append(c);
    }
    return out;
}

QString fitContent(QString content, int* cuts)
{
    content = joinLineBreaks(content);
    // A line break takes six bytes, any other character at most four.
    if (content.size() * 6 <= PhraseCodec::MaxContentBytes)
        return content;
    const QByteArray bytes = PhraseCodec::encodeContent(content);
    if (bytes.size() <= PhraseCodec::MaxContentBytes)
        return content;
    ++*cuts;
    return PhraseCodec::decodeContent(bytes.left(PhraseCodec::contentBoundaryLength(
        bytes.constData(), bytes.size(), PhraseCodec::MaxContentBytes)));
}

// The store ends a field at its first NUL; a text holding one would lose its rest unseen.
bool hasNul(const QString& text)
{
    return text.contains(QChar(0));
}

// JSON escapes can spell half of a surrogate pair ("\udc00"), and the parser passes stray
// bytes after a backslash through the same way. No encoding can store such a character: the
// phrase would be saved with a "?" in its place.
bool hasLoneSurrogate(const QString& text)
{
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

// Why a text read from JSON cannot be taken, or an empty string.
QString textProblem(const QString& text)
{
    if (hasNul(text))
        return QStringLiteral("含有空字符");
    if (hasLoneSurrogate(text))
        return QStringLiteral("含有无效的 Unicode 字符");
    return QString();
}

int lineOfOffset(const QByteArray& bytes, int offset)
{
    return bytes.left(offset).count('\n') + 1;
}

PhraseExchange::ReadResult failed(const QString& error)
{
    PhraseExchange::ReadResult result;
    result.error = error;
    return result;
}

PhraseExchange::ReadResult readJson(QByteArray bytes)
{
    if (bytes.startsWith(Utf8Bom))
        bytes.remove(0, 3);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return failed(QStringLiteral("JSON 第 %1 行：%2")
                          .arg(lineOfOffset(bytes, parseError.offset))
                          .arg(parseError.errorString()));
    if (!document.isObject())
        return failed(QStringLiteral("JSON：顶层应为对象"));
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("format")).toString() != FormatName)
        return failed(QStringLiteral("JSON format：不是话术库文件（应为 \"%1\"）").arg(FormatName));
    const QJsonValue version = root.value(QStringLiteral("version"));
    if (!version.isDouble() || version.toDouble() != double(version.toInt()) || version.toInt() < 1)
        return failed(QStringLiteral("JSON version：应为正整数"));
    if (version.toInt() > PhraseExchange::FormatVersion)
        return failed(QStringLiteral("JSON version：版本 %1 比本程序支持的 %2 新")
                          .arg(version.toInt())
                          .arg(PhraseExchange::FormatVersion));
    const QJsonValue categories = root.value(QStringLiteral("categories"));
    if (!categories.isArray())
        return failed(QStringLiteral("JSON categories：应为数组"));

    PhraseExchange::ReadResult result;
    const QJsonArray categoryArray = categories.toArray();
    result.book.categories.reserve(categoryArray.size());
    for (int k = 0; k < categoryArray.size(); ++k) {
        const QString at = QStringLiteral("categories[%1]").arg(k);
        if (!categoryArray.at(k).isObject())
            return failed(QStringLiteral("JSON %1：应为对象").arg(at));
        const QJsonObject categoryObject = categoryArray.at(k).toObject();
        const QJsonValue title = categoryObject.value(QStringLiteral("title"));
        if (!title.isString())
            return failed(QStringLiteral("JSON %1.title：应为字符串").arg(at));
        if (title.toString().isEmpty())
            return failed(QStringLiteral("JSON %1.title：分类名称不能为空").arg(at));
        const QString titleProblem = textProblem(title.toString());
        if (!titleProblem.isEmpty())
            return failed(QStringLiteral("JSON %1.title：%2").arg(at, titleProblem));
        const QJsonValue phrases = categoryObject.value(QStringLiteral("phrases"));
        if (!phrases.isArray())
            return failed(QStringLiteral("JSON %1.phrases：应为数组").arg(at));

        PhraseBookCategory category;
        category.title = fitTitle(title.toString(), &result.cutFields);
        const QJsonArray phraseArray = phrases.toArray();
        category.phrases.reserve(phraseArray.size());
        for (int i = 0; i < phraseArray.size(); ++i) {
            const QString phraseAt = QStringLiteral("%1.phrases[%2]").arg(at).arg(i);
            if (!phraseArray.at(i).isObject())
                return failed(QStringLiteral("JSON %1：应为对象").arg(phraseAt));
            const QJsonObject phraseObject = phraseArray.at(i).toObject();
            PhraseBookEntry entry;
            for (const char* key : {"title", "content"}) {
                const QJsonValue value = phraseObject.value(QLatin1String(key));
                if (!value.isString())
                    return failed(
                        QStringLiteral("JSON %1.%2：应为字符串").arg(phraseAt, QLatin1String(key)));
                const QString problem = textProblem(value.toString());
                if (!problem.isEmpty())
                    return failed(QStringLiteral("JSON %1.%2：%3")
                                      .arg(phraseAt, QLatin1String(key), problem));
            }
            entry.title =
                fitTitle(phraseObject.value(QStringLiteral("title")).toString(), &result.cutFields);
            entry.content = fitContent(phraseObject.value(QStringLiteral("content")).toString(),
                                       &result.cutFields);
            category.phrases.append(entry);
        }
        result.book.categories.append(category);
    }
    result.ok = true;
    return result;
}

PhraseExchange::ReadResult readCsv(const QByteArray& bytes)
{
    QString text;
    int badLine = 0;
    if (!PhraseExchange::decodeCsvBytes(bytes, &text, &badLine))
        return failed(
            QStringLiteral("CSV 第 %1 行：既不是 UTF-8 也不是 GB18030 编码").arg(badLine));
    QVector<CsvTable::Record> records;
    int errorLine = 0;
    QString error;
    if (!CsvTable::parse(text, &records, &errorLine, &error))
        return failed(QStringLiteral("CSV 第 %1 行：%2").arg(errorLine).arg(error));

    // Excel leaves empty rows and empty columns behind; they carry nothing.
    const auto blank = [](const CsvTable::Record& record) {
        for (const QString& field : record.fields) {
            if (!field.isEmpty())
                return false;
        }
        return true;
    };
    int first = 0;
    while (first < records.size() && blank(records.at(first)))
        ++first;
    if (first == records.size())
        return failed(QStringLiteral("CSV 第 1 行：缺少表头 分类,标题,内容"));
    const CsvTable::Record& header = records.at(first);
    for (int column = 0; column < 3; ++column) {
        if (header.fields.value(column).trimmed() != csvHeader(column))
            return failed(QStringLiteral("CSV 第 %1 行：表头应为 分类,标题,内容").arg(header.line));
    }

    PhraseExchange::ReadResult result;
    // Rows of one category need not be together; the categories keep the order in which
    // their names first appear.
    QHash<QString, int> rowOfCategory;
    for (int r = first + 1; r < records.size(); ++r) {
        const CsvTable::Record& record = records.at(r);
        if (blank(record))
            continue;
        for (int column = 3; column < record.fields.size(); ++column) {
            if (!record.fields.at(column).isEmpty())
                return failed(QStringLiteral("CSV 第 %1 行：多于三列").arg(record.line));
        }
        if (record.fields.size() < 3)
            return failed(QStringLiteral("CSV 第 %1 行：应有三列 分类,标题,内容").arg(record.line));
        for (int column = 0; column < 3; ++column) {
            if (hasNul(record.fields.at(column)))
                return failed(QStringLiteral("CSV 第 %1 行：%2含有空字符")
                                  .arg(record.line)
                                  .arg(csvHeader(column)));
        }
        const QString& name = record.fields.at(0);
        if (name.isEmpty())
            return failed(QStringLiteral("CSV 第 %1 行：分类不能为空").arg(record.line));
        const QString categoryTitle = fitTitle(name, &result.cutFields);
        auto found = rowOfCategory.constFind(categoryTitle);
        if (found == rowOfCategory.constEnd()) {
            found = rowOfCategory.insert(categoryTitle, result.book.categories.size());
            result.book.categories.append({categoryTitle, {}});
        } else if (categoryTitle != name) {
            // The name was cut again for a later row: counted once.
            --result.cutFields;
        }
        const QString& title = record.fields.at(1);
        const QString& content = record.fields.at(2);
        if (title.isEmpty() && content.isEmpty())
            continue; // the row of an empty category
        result.book.categories[found.value()].phrases.append(
            {fitTitle(title, &result.cutFields), fitContent(content, &result.cutFields)});
    }
    result.ok = true;
    return result;
}

} // namespace

PhraseExchange::Format PhraseExchange::formatOf(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("json"))
        return Json;
    if (suffix == QLatin1String("csv"))
        return Csv;
    return UnknownFormat;
}

bool PhraseExchange::decodeCsvBytes(const QByteArray& bytes, QString* text, int* badLine)
{
    QByteArray body = bytes;
    const bool bom = body.startsWith(Utf8Bom);
    if (bom)
        body.remove(0, 3);
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString utf8 =
        QTextCodec::codecForName("UTF-8")->toUnicode(body.constData(), body.size(), &state);
    if (state.invalidChars == 0 && state.remainingChars == 0) {
        *text = utf8;
        return true;
    }
    if (bom) {
        // A file that says it is UTF-8 is not read as anything else.
        const int bad = utf8.indexOf(QChar::ReplacementCharacter);
        *badLine = utf8.left(qMax(bad, 0)).count(QLatin1Char('\n')) + 1;
        return false;
    }
    // GBK's bytes for every character GBK has (as Excel writes them, the euro sign
    // included), GB18030's four-byte forms for the rest.
    const QString gb = PhraseCodec::decode(body);
    const int bad = gb.indexOf(QChar::ReplacementCharacter);
    if (bad >= 0 && PhraseCodec::encode(gb) != body) {
        *badLine = gb.left(bad).count(QLatin1Char('\n')) + 1;
        return false;
    }
    *text = gb;
    return true;
}

PhraseExchange::ReadResult PhraseExchange::read(const QByteArray& bytes, Format format)
{
    ReadResult result;
    switch (format) {
    case Json:
        result = readJson(bytes);
        break;
    case Csv:
        result = readCsv(bytes);
        break;
    default:
        return failed(QStringLiteral("只能导入 .json 或 .csv 文件"));
    }
    return result;
}

PhraseExchange::ReadResult PhraseExchange::readFile(const QString& path)
{
    const Format format = formatOf(path);
    if (format == UnknownFormat)
        return failed(QStringLiteral("只能导入 .json 或 .csv 文件：%1").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("无法读取 %1：%2").arg(path, file.errorString()));
    if (file.size() > MaxFileBytes)
        return failed(QStringLiteral("文件过大：%1").arg(path));
    const QByteArray bytes = file.read(MaxFileBytes + 1);
    if (file.error() != QFile::NoError)
        return failed(QStringLiteral("无法读取 %1：%2").arg(path, file.errorString()));
    if (bytes.size() > MaxFileBytes)
        return failed(QStringLiteral("文件过大：%1").arg(path));
    return read(bytes, format);
}

QByteArray PhraseExchange::write(const PhraseBook& book, Format format)
{
    if (format == Csv) {
        QString text;
        text.append(CsvTable::formatRecord({csvHeader(0), csvHeader(1), csvHeader(2)}));
        for (const PhraseBookCategory& category : book.categories) {
            if (category.phrases.isEmpty())
                text.append(CsvTable::formatRecord({category.title, QString(), QString()}));
            for (const PhraseBookEntry& entry : category.phrases)
                text.append(CsvTable::formatRecord({category.title, entry.title, entry.content}));
        }
        return QByteArray(Utf8Bom) + text.toUtf8();
    }
    QJsonArray categories;
    for (const PhraseBookCategory& category : book.categories) {
        QJsonArray phrases;
        for (const PhraseBookEntry& entry : category.phrases)
            phrases.append(QJsonObject{{QStringLiteral("title"), entry.title},
                                       {QStringLiteral("content"), entry.content}});
        categories.append(QJsonObject{{QStringLiteral("title"), category.title},
                                      {QStringLiteral("phrases"), phrases}});
    }
    const QJsonObject root{{QStringLiteral("format"), FormatName},
                           {QStringLiteral("version"), FormatVersion},
                           {QStringLiteral("categories"), categories}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool PhraseExchange::writeFile(const PhraseBook& book, const QString& path, QString* error)
{
    const Format format = formatOf(path);
    if (format == UnknownFormat) {
        if (error)
            *error = QStringLiteral("只能导出为 .json 或 .csv 文件：%1").arg(path);
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("无法写入 %1：%2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = write(book, format);
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("无法写入 %1：%2").arg(path, file.errorString());
        return false;
    }
    return true;
}
