// Fuzzes the CSV reader on text: whatever it accepts, writing its records back and reading
// them again gives the same fields; whatever it refuses leaves no records behind.
#include "base/phrases/csvtable.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    QVector<CsvTable::Record> records{CsvTable::Record{}};
    int errorLine = 0;
    QString error;
    if (!CsvTable::parse(text, &records, &errorLine, &error)) {
        // The error names a line of the text.
        if (!records.isEmpty() || error.isEmpty() || errorLine < 1 ||
            errorLine > text.count(QLatin1Char('\n')) + text.count(QLatin1Char('\r')) + 1)
            __builtin_trap();
        return 0;
    }
    int previousLine = 0;
    QString written;
    for (const CsvTable::Record& record : records) {
        if (record.fields.isEmpty() || record.line <= previousLine)
            __builtin_trap();
        previousLine = record.line;
        written += CsvTable::formatRecord(record.fields);
    }
    QVector<CsvTable::Record> again;
    if (!CsvTable::parse(written, &again, &errorLine, &error) || again.size() != records.size())
        __builtin_trap();
    for (int i = 0; i < records.size(); ++i) {
        if (again.at(i).fields != records.at(i).fields)
            __builtin_trap();
    }
    return 0;
}
