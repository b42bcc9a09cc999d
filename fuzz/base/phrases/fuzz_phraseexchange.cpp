// Fuzzes the phrase library's import readers. The first byte picks the reader (even: JSON,
// odd: CSV with its UTF-8/GB18030 detection), the rest is the file. Whatever is accepted
// fits the store and survives export and import unchanged, in its own format and in the
// other one where that format can say it; whatever is refused gives an error and no book.
#include "base/phrases/phrasecodec.h"
#include "base/phrases/phraseexchange.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QSet>

#include <cstddef>
#include <cstdint>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Every text fits its field, as the store needs it to.
void checkFits(const PhraseBook& book)
{
    for (const PhraseBookCategory& category : book.categories) {
        check(!category.title.isEmpty());
        check(PhraseCodec::titleFits(category.title));
        for (const PhraseBookEntry& entry : category.phrases) {
            check(PhraseCodec::titleFits(entry.title));
            check(PhraseCodec::contentFits(entry.content));
        }
    }
}

// Whether CSV can hold the book as it is: one row set per category name, and no phrase
// that is all empty (such a row is how an empty category is written).
bool csvCanHold(const PhraseBook& book)
{
    QSet<QString> names;
    for (const PhraseBookCategory& category : book.categories) {
        if (names.contains(category.title))
            return false;
        names.insert(category.title);
        for (const PhraseBookEntry& entry : category.phrases) {
            if (entry.title.isEmpty() && entry.content.isEmpty())
                return false;
        }
    }
    return true;
}

void checkRoundTrip(const PhraseBook& book, PhraseExchange::Format format)
{
    const PhraseExchange::ReadResult again =
        PhraseExchange::read(PhraseExchange::write(book, format), format);
    check(again.ok && again.error.isEmpty());
    check(again.cutFields == 0);
    check(again.book == book);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static int argc = 1;
    static char arg0[] = "fuzz_phraseexchange";
    static char* argv[] = {arg0, nullptr};
    new QCoreApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const PhraseExchange::Format format = data[0] % 2 ? PhraseExchange::Csv : PhraseExchange::Json;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), int(size - 1));

    const PhraseExchange::ReadResult result = PhraseExchange::read(bytes, format);
    if (!result.ok) {
        check(!result.error.isEmpty());
        check(result.book.isEmpty() && result.cutFields == 0);
        return 0;
    }
    check(result.error.isEmpty());
    check(result.cutFields >= 0);
    checkFits(result.book);

    checkRoundTrip(result.book, PhraseExchange::Json);
    if (format == PhraseExchange::Csv || csvCanHold(result.book))
        checkRoundTrip(result.book, PhraseExchange::Csv);

    if (format == PhraseExchange::Csv) {
        // The detection reads its own UTF-8 output as the same text.
        QString text;
        int badLine = 0;
        check(PhraseExchange::decodeCsvBytes(bytes, &text, &badLine));
        QString reread;
        check(PhraseExchange::decodeCsvBytes("\xEF\xBB\xBF" + text.toUtf8(), &reread, &badLine));
        check(reread == text);
    }
    return 0;
}
