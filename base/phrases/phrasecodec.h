#pragma once

#include <QByteArray>
#include <QString>

struct SPEECH;

// Turning the user's text into phrase-record bytes and back.
//
// Records hold GBK bytes for every character GBK has (the euro sign is the single byte 0x80,
// the private-use characters keep their two bytes), so libraries written by GBK systems and
// by earlier versions read and save unchanged. Characters GBK lacks (emoji, rare CJK) take
// GB18030's four-byte forms. We do not use the local 8-bit conversion, which is GBK only on
// Chinese Windows, nor the GB18030 codec alone, which gives a few GBK characters other bytes.
namespace PhraseCodec {

// Largest text a title or content field can take, in encoded bytes (the field keeps one
// byte for its terminating NUL).
constexpr int MaxTitleBytes = 127;
constexpr int MaxContentBytes = 4095;

// The marker that stands for a line break inside a content: the UTF-8 bytes of "换行"
// read as GBK (U+93B9 U+3223 U+E511). Encoded again it is E6 8D A2 E8 A1 8C, so every
// stored line break is those six bytes, as older versions wrote them.
QString lineBreakMarker();

QByteArray encode(const QString& text);
QString decode(const QByteArray& bytes);
QString decode(const char* bytes, int size);

// Whether `bytes` hold only GBK characters and four-byte ones beyond the BMP. Such bytes
// decode and encode back unchanged, so they need no trip through the tables.
bool isPlain(const char* bytes, int size);
// What decoding and encoding the bytes again gives, without the codec for plain bytes.
QByteArray normalized(const QByteArray& bytes);
// Whether the bytes decode to an empty text.
bool decodesEmpty(const QByteArray& bytes);

// A content as the user typed it <-> its record bytes (line breaks as the marker).
QByteArray encodeContent(const QString& text);
QString decodeContent(const QByteArray& bytes);

// The length of the longest prefix of `bytes` (of `size` bytes) that is at most `maxBytes`
// long and ends on a character boundary. A character is 1, 2 or 4 bytes; a
// sequence cut short by the end of the data counts as not fitting.
int boundaryLength(const char* bytes, int size, int maxBytes);
// The same for a content: a cut never splits a line-break marker either (half a marker
// would show as two stray characters instead of a line break).
int contentBoundaryLength(const char* bytes, int size, int maxBytes);

// Whether a text fits its field once encoded (editors ask this before accepting input).
bool titleFits(const QString& title);
bool contentFits(const QString& content);

// Copies `bytes` into a fixed field of `fieldSize` bytes: up to its first NUL, cut at a
// character boundary so that it never overflows, NUL-terminated, the rest zeroed.
// Returns the number of text bytes kept. `content` keeps line-break markers whole.
int copyToField(char* field, int fieldSize, const QByteArray& bytes, bool content = false);

// The text bytes of a field: up to its NUL, never reading past the field.
QByteArray fieldBytes(const char* field, int fieldSize);

// Makes a field that came from outside safe: no unterminated text, no character cut in
// half at its end. A field that is already sound is left as it is.
void sanitizeField(char* field, int fieldSize, bool content = false);

// Convenience for editors: set and read a phrase's fields as user text.
void setSpeechTitle(SPEECH* speech, const QString& title);
void setSpeechContent(SPEECH* speech, const QString& content);
QString speechTitle(const SPEECH& speech);
QString speechContent(const SPEECH& speech);

} // namespace PhraseCodec
