#include "phrasecodec.h"

#include <QTextCodec>

#include <cstring>

#include "speech.h"

namespace PhraseCodec {

namespace {

QTextCodec* gb18030()
{
    static QTextCodec* const codec = QTextCodec::codecForName("GB18030");
    return codec;
}

bool isLead(unsigned char b)
{
    return b >= 0x81 && b <= 0xFE;
}

bool isDigit(unsigned char b)
{
    return b >= 0x30 && b <= 0x39;
}

bool isTrail(unsigned char b)
{
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

} // namespace

QString lineBreakMarker()
{
    // Made the way every stored library was made, so their contents keep their breaks.
    static const QString marker =
        QTextCodec::codecForName("GBK")->toUnicode(QStringLiteral("换行").toUtf8());
    return marker;
}

QByteArray encode(const QString& text)
{
    return gb18030()->fromUnicode(text);
}

QString decode(const QByteArray& bytes)
{
    return gb18030()->toUnicode(bytes);
}

QString decode(const char* bytes, int size)
{
    return gb18030()->toUnicode(bytes, size);
}

bool isPlain(const char* bytes, int size)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    for (int i = 0; i < size; ++i) {
        if (p[i] < 0x80)
            continue;
        if (!isLead(p[i]) || i + 1 >= size)
            return false;
        if (isTrail(p[i + 1])) {
            ++i;
            continue;
        }
        // Four bytes from 90 30 81 30 on stand for U+10000 and up (emoji), counted in order;
        // the four-byte forms below that cover scattered BMP characters and take the codec.
        if (p[i] < 0x90 || p[i] > 0xE3 || i + 3 >= size || !isDigit(p[i + 1]) ||
            !isLead(p[i + 2]) || !isDigit(p[i + 3]))
            return false;
        const int linear = (p[i] - 0x90) * 12600 + (p[i + 1] - 0x30) * 1260 +
                           (p[i + 2] - 0x81) * 10 + (p[i + 3] - 0x30);
        if (linear > 0x10FFFF - 0x10000)
            return false;
        i += 3;
    }
    return true;
}

QByteArray normalized(const QByteArray& bytes)
{
    if (isPlain(bytes.constData(), bytes.size()))
        return bytes;
    return encode(decode(bytes));
}

bool decodesEmpty(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return true;
    if (isPlain(bytes.constData(), bytes.size()))
        return false;
    return decode(bytes).isEmpty();
}

QByteArray encodeContent(const QString& text)
{
    QString marked = text;
    marked.replace(QLatin1Char('\n'), lineBreakMarker());
    return encode(marked);
}

QString decodeContent(const QByteArray& bytes)
{
    QString text = decode(bytes);
    text.replace(lineBreakMarker(), QStringLiteral("\n"));
    return text;
}

int boundaryLength(const char* bytes, int size, int maxBytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    int kept = 0;
    while (kept < size) {
        int length = 1;
        if (isLead(p[kept])) {
            const int left = size - kept;
            if (left < 2)
                break; // a lead byte with nothing after it: half a character
            if (isDigit(p[kept + 1])) {
                if (left < 4)
                    break;
                if (isLead(p[kept + 2]) && isDigit(p[kept + 3]))
                    length = 4;
            } else if (isTrail(p[kept + 1])) {
                length = 2;
            }
            // Anything else is not a character we wrote; step over the stray byte alone,
            // as the decoder does.
        }
        if (kept + length > maxBytes)
            break;
        kept += length;
    }
    return kept;
}

int contentBoundaryLength(const char* bytes, int size, int maxBytes)
{
    int kept = boundaryLength(bytes, size, maxBytes);
    if (kept >= size)
        return kept;
    static const QByteArray marker = encode(lineBreakMarker());
    // The marker is three 2-byte characters: a cut may fall 2 or 4 bytes into one.
    for (int into = 2; into < marker.size(); into += 2) {
        const int start = kept - into;
        if (start >= 0 && start + marker.size() <= size &&
            std::memcmp(bytes + start, marker.constData(), size_t(marker.size())) == 0)
            return start;
    }
    return kept;
}

bool titleFits(const QString& title)
{
    return encode(title).size() <= MaxTitleBytes;
}

bool contentFits(const QString& content)
{
    return encodeContent(content).size() <= MaxContentBytes;
}

int copyToField(char* field, int fieldSize, const QByteArray& bytes, bool content)
{
    if (!field || fieldSize <= 0)
        return 0;
    const int textSize = static_cast<int>(qstrnlen(bytes.constData(), uint(bytes.size())));
    const int kept = content ? contentBoundaryLength(bytes.constData(), textSize, fieldSize - 1)
                             : boundaryLength(bytes.constData(), textSize, fieldSize - 1);
    std::memcpy(field, bytes.constData(), size_t(kept));
    std::memset(field + kept, 0, size_t(fieldSize - kept));
    return kept;
}

QByteArray fieldBytes(const char* field, int fieldSize)
{
    return QByteArray(field, int(qstrnlen(field, uint(fieldSize))));
}

void sanitizeField(char* field, int fieldSize, bool content)
{
    if (!field || fieldSize <= 0)
        return;
    const int textSize = int(qstrnlen(field, uint(fieldSize)));
    const int kept = content ? contentBoundaryLength(field, textSize, fieldSize - 1)
                             : boundaryLength(field, textSize, fieldSize - 1);
    if (kept < textSize || textSize == fieldSize)
        std::memset(field + kept, 0, size_t(fieldSize - kept));
}

void setSpeechTitle(SPEECH* speech, const QString& title)
{
    if (speech)
        copyToField(speech->title, SpeechTitleSize, encode(title));
}

void setSpeechContent(SPEECH* speech, const QString& content)
{
    if (speech)
        copyToField(speech->content, SpeechContentSize, encodeContent(content), true);
}

QString speechTitle(const SPEECH& speech)
{
    return decode(fieldBytes(speech.title, SpeechTitleSize));
}

QString speechContent(const SPEECH& speech)
{
    return decodeContent(fieldBytes(speech.content, SpeechContentSize));
}

} // namespace PhraseCodec
