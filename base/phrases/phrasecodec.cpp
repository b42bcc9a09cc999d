#include "phrasecodec.h"

#include <QHash>
#include <QTextCodec>

#include <cstring>
#include <vector>

#include "base/phrases/speech.h"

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

quint32 fourByteCode(const unsigned char* p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}

// The position of a four-byte form in GB18030's count of them (81 30 81 30 is 0).
int fourByteLinear(const unsigned char* p)
{
    return (p[0] - 0x81) * 12600 + (p[1] - 0x30) * 1260 + (p[2] - 0x81) * 10 + (p[3] - 0x30);
}

// Four-byte forms from 90 30 81 30 on stand for U+10000 and up, in order.
constexpr int kSupplementaryStart = (0x90 - 0x81) * 12600;

// The byte tables: GBK's own bytes for every character GBK has, so that libraries written
// with GBK keep their bytes, and GB18030's four-byte forms for the rest.
//
// A few dozen characters GBK lacks (vertical forms, some CJK) were given two-byte codes by
// GB18030-2005 that GBK uses for private-use characters; those keep the four-byte forms they
// had in GB18030-2000 (and still have in Windows' code page 54936): the forms the 2005
// edition moved the private-use characters to. So no two characters share bytes.
class Tables
{
public:
    Tables();

    // GBK's bytes for a BMP character as a 16-bit code (one-byte codes below 0x100), 0 when
    // GBK lacks it.
    quint16 gbkCode(char16_t c) const { return m_toGbk[c]; }
    // The character of a one- or two-byte code; 0 when GBK lacks the code.
    char16_t gbkChar(quint16 code) const { return m_fromGbk[code]; }
    // The four-byte form of a character that lost its two bytes to GBK; 0 for others.
    quint32 movedCode(char16_t c) const { return m_movedCodes.value(c); }
    char16_t movedChar(quint32 code) const { return m_movedChars.value(code); }

private:
    void add(quint16 code, char16_t c)
    {
        m_fromGbk[code] = c;
        m_toGbk[c] = code;
    }

    std::vector<quint16> m_toGbk;
    std::vector<char16_t> m_fromGbk;
    QHash<char16_t, quint32> m_movedCodes;
    QHash<quint32, char16_t> m_movedChars;
};

Tables::Tables()
    : m_toGbk(0x10000, 0)
    , m_fromGbk(0x10000, 0)
{
    QTextCodec* gbk = QTextCodec::codecForName("GBK");
    std::vector<quint16> codes;
    QByteArray all;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F)
                continue;
            codes.push_back(quint16(lead << 8 | trail));
            all.append(char(lead)).append(char(trail));
        }
    }
    // Decoding them all at once is fast; one code at a time only when the run does not give
    // one character per code.
    const QString gbkText = gbk ? gbk->toUnicode(all) : QString();
    const QString gbText = gb18030()->toUnicode(all);
    const auto charOf = [&](QTextCodec* codec, const QString& text, std::size_t i) -> char16_t {
        if (text.size() == int(codes.size()))
            return text.at(int(i)).unicode();
        const QString one = codec->toUnicode(all.constData() + 2 * i, 2);
        return one.size() == 1 ? one.at(0).unicode() : 0;
    };
    // When the whole run encodes back to itself, every code does (none is longer than two
    // bytes), and the codes need no check one at a time.
    const bool allRoundTrip =
        gbk && gbkText.size() == int(codes.size()) && gbk->fromUnicode(gbkText) == all;
    for (std::size_t i = 0; gbk && i < codes.size(); ++i) {
        const char16_t c = charOf(gbk, gbkText, i);
        if (c < 0x80 || c == 0xFFFD || QChar::isSurrogate(c))
            continue;
        if (allRoundTrip) {
            add(codes[i], c);
            continue;
        }
        QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
        const QByteArray back = gbk->fromUnicode(reinterpret_cast<const QChar*>(&c), 1, &state);
        if (state.invalidChars == 0 && back == all.mid(int(2 * i), 2))
            add(codes[i], c);
    }
    // GBK's one-byte codes beyond ASCII: the euro sign, whatever the codec at hand says, and
    // any other the codec round-trips.
    add(0x80, 0x20AC);
    for (int b = 0x81; gbk && b <= 0xFF; ++b) {
        const char byte = char(b);
        const QString one = gbk->toUnicode(&byte, 1);
        if (one.size() != 1 || one.at(0) == QChar::ReplacementCharacter ||
            one.at(0).unicode() < 0x80)
            continue;
        if (gbk->fromUnicode(one) == QByteArray(1, byte) && !m_toGbk[one.at(0).unicode()])
            add(quint16(b), one.at(0).unicode());
    }
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const char16_t taken = m_fromGbk[codes[i]];
        const char16_t c = charOf(gb18030(), gbText, i);
        if (!taken || c == taken || c < 0x80 || c == 0xFFFD || QChar::isSurrogate(c) || m_toGbk[c])
            continue;
        const QByteArray moved = gb18030()->fromUnicode(reinterpret_cast<const QChar*>(&taken), 1);
        if (moved.size() != 4)
            continue;
        const quint32 code =
            fourByteCode(reinterpret_cast<const unsigned char*>(moved.constData()));
        m_movedCodes.insert(c, code);
        m_movedChars.insert(code, c);
    }
}

const Tables& tables()
{
    static const Tables instance;
    return instance;
}

void appendFourBytes(QByteArray& out, quint32 code)
{
    out.append(char(code >> 24))
        .append(char(code >> 16))
        .append(char(code >> 8))
        .append(char(code));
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
    const Tables& t = tables();
    QByteArray out;
    out.reserve(text.size() * 2);
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x80) {
            out.append(char(c));
            continue;
        }
        if (const quint16 code = t.gbkCode(c)) {
            if (code > 0xFF)
                out.append(char(code >> 8));
            out.append(char(code & 0xFF));
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            const int linear = kSupplementaryStart +
                               int(QChar::surrogateToUcs4(c, text.at(i + 1).unicode())) - 0x10000;
            out.append(char(0x81 + linear / 12600))
                .append(char(0x30 + linear / 1260 % 10))
                .append(char(0x81 + linear / 10 % 126))
                .append(char(0x30 + linear % 10));
            ++i;
            continue;
        }
        if (const quint32 code = t.movedCode(c)) {
            appendFourBytes(out, code);
            continue;
        }
        // The rest of the BMP GBK lacks has four-byte forms; a lone surrogate gives what the
        // codec makes of it.
        out.append(gb18030()->fromUnicode(text.constData() + i, 1));
    }
    return out;
}

QString decode(const QByteArray& bytes)
{
    return decode(bytes.constData(), bytes.size());
}

QString decode(const char* bytes, int size)
{
    const Tables& t = tables();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    QString out;
    out.reserve(size);
    int i = 0;
    while (i < size) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out.append(QChar(b));
            ++i;
            continue;
        }
        if (!isLead(b)) {
            const char16_t c = t.gbkChar(b);
            out.append(c ? QChar(c) : QChar::ReplacementCharacter);
            ++i;
            continue;
        }
        if (i + 1 < size && isTrail(p[i + 1])) {
            // A two-byte code GBK does not define is read as GB18030 reads it, as the
            // encoder writes it.
            if (const char16_t c = t.gbkChar(quint16(b << 8 | p[i + 1])))
                out.append(QChar(c));
            else
                out.append(gb18030()->toUnicode(bytes + i, 2));
            i += 2;
            continue;
        }
        if (i + 3 < size && isDigit(p[i + 1]) && isLead(p[i + 2]) && isDigit(p[i + 3])) {
            const int linear = fourByteLinear(p + i);
            if (linear >= kSupplementaryStart) {
                const uint ucs4 = uint(linear - kSupplementaryStart) + 0x10000;
                if (ucs4 <= 0x10FFFF) {
                    out.append(QChar(QChar::highSurrogate(ucs4)))
                        .append(QChar(QChar::lowSurrogate(ucs4)));
                } else {
                    out.append(QChar::ReplacementCharacter);
                }
            } else if (const char16_t moved = t.movedChar(fourByteCode(p + i))) {
                out.append(QChar(moved));
            } else {
                out.append(gb18030()->toUnicode(bytes + i, 4));
            }
            i += 4;
            continue;
        }
        // Not a character we wrote: the stray lead byte reads as a replacement character, as
        // in the codecs, and the bytes after it are read on their own.
        out.append(QChar::ReplacementCharacter);
        ++i;
    }
    return out;
}

bool isPlain(const char* bytes, int size)
{
    const Tables& t = tables();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    for (int i = 0; i < size; ++i) {
        if (p[i] < 0x80)
            continue;
        quint16 code = p[i];
        if (isLead(p[i])) {
            if (i + 1 >= size)
                return false;
            if (!isTrail(p[i + 1])) {
                // Four bytes from 90 30 81 30 on stand for U+10000 and up (emoji), counted in
                // order; the four-byte forms below that cover scattered BMP characters and
                // take the tables.
                if (p[i] < 0x90 || p[i] > 0xE3 || i + 3 >= size || !isDigit(p[i + 1]) ||
                    !isLead(p[i + 2]) || !isDigit(p[i + 3]))
                    return false;
                if (fourByteLinear(p + i) - kSupplementaryStart > 0x10FFFF - 0x10000)
                    return false;
                i += 3;
                continue;
            }
            code = quint16(p[i] << 8 | p[i + 1]);
            ++i;
        }
        const char16_t c = t.gbkChar(code);
        if (!c || t.gbkCode(c) != code)
            return false;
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
