#include <QMap>
#include <QRegularExpression>
#include <QStringList>
#include <QMetaType>
#include <QTest>
#include <QTextCodec>

#include <sqlite3.h>

#include <cstring>
#include <memory>

#include <bg/bridge.h>

#include "phraselibrary.h"
#include "base/phrases/datamgr.h"
#include "base/phrases/phrasecodec.h"
#include "testenv.h"

using phrasetest::newSpeech;
using phrasetest::newType;

namespace {

QByteArray gbk(const QString& text)
{
    return QTextCodec::codecForName("GBK")->fromUnicode(text);
}

bg::Store* store()
{
    return bg::CD->store;
}

void put(const char* key, const QByteArray& value)
{
    QVERIFY(store()->write(key, value.toStdString()));
}

// What another process would find: the committed rows of the store file.
QMap<QByteArray, QByteArray> committedKeys()
{
    QMap<QByteArray, QByteArray> keys;
    const std::string path = bg::dataDirectory() + "/store.sqlite";
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return keys;
    }
    sqlite3_stmt* all = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key, value FROM kv", -1, &all, nullptr) == SQLITE_OK) {
        while (sqlite3_step(all) == SQLITE_ROW) {
            const auto* value = static_cast<const char*>(sqlite3_column_blob(all, 1));
            keys.insert(reinterpret_cast<const char*>(sqlite3_column_text(all, 0)),
                        QByteArray(value, sqlite3_column_bytes(all, 1)));
        }
    }
    sqlite3_finalize(all);
    sqlite3_close(db);
    return keys;
}

QStringList titles(const DataMgr& data)
{
    QStringList result;
    for (const QByteArray& title : data.speechTypeTitles())
        result << PhraseCodec::decode(title);
    return result;
}

QStringList speechTitles(const DataMgr& data, int row)
{
    QStringList result;
    for (int i = 0; const SPEECH* speech = data.findSpeech(row, i); ++i)
        result << PhraseCodec::speechTitle(*speech);
    return result;
}

// Category records agree with the title list and their counts with their chains.
bool consistent(const DataMgr& data)
{
    const QList<QByteArray> list = data.speechTypeTitles();
    if (list.size() != data.speechTypeCount())
        return false;
    for (int k = 0; k < list.size(); ++k) {
        const SPEECHTYPE* speechType = data.speechType(k);
        if (PhraseCodec::fieldBytes(speechType->title, SpeechTitleSize) != list.at(k))
            return false;
        int n = 0;
        for (const SPEECH* speech = speechType->head; speech; speech = speech->next)
            ++n;
        if (n != speechType->count)
            return false;
    }
    return true;
}

// Two categories "A" [a1, a2] and "B" [b1, b2].
void fillSmall(DataMgr& data)
{
    data.clearAll();
    data.addSpeechType(newType("A"));
    data.addSpeechType(newType("B"));
    data.addSpeech(0, newSpeech("a1", "x"));
    data.addSpeech(0, newSpeech("a2", "y"));
    data.addSpeech(1, newSpeech("b1", "z"));
    data.addSpeech(1, newSpeech("b2", "w"));
}

} // namespace

class TestDataMgr : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void firstStartWritesTwoKeys();
    void instanceIsCreatedOnceThroughTheGlobalPointer();
    void gapStopsLoadingAndSaveLeavesItAlone();
    void damagedCountStopsAtTheLastStoredPhrase();
    void deletingACategoryRenumbersTheSavedKeys();
    void lineBreakMarkerBytes();
    void gbkWrittenLibraryReadsTheSame_data();
    void gbkWrittenLibraryReadsTheSame();
    void gbkCharactersKeepTheirGbkBytes();
    void plainBytesNeedNoCodec();
    void emojiSurvivesSaveAndLoad();
    void fieldsAreCutAtACharacterBoundary_data();
    void fieldsAreCutAtACharacterBoundary();
    void storeNeverOverflowsAField();
    void removeFirstPhrase();
    void movesInsideACategoryExchangeTextsOnly();
    void movesAcrossCategories();
    void moveCategoryTakesItsPhrases();
    void negativePositionsDoNothing();
    void clearAllThenSaveRemovesEveryKey();
    void topMostIsSavedAndCommitted();
    void usageFollowsItsPhraseAndSurvivesARestart();
    void usageOfAPhraseChangedElsewhereIsDropped();
};

void TestDataMgr::init()
{
    // Start every case from an empty store: the saved library and anything a case seeded.
    for (const QByteArray& key : committedKeys().keys())
        store()->remove(key.constData());
    QVERIFY(store()->commit());
    QVERIFY(committedKeys().isEmpty());
}

void TestDataMgr::firstStartWritesTwoKeys()
{
    DataMgr data;
    QCOMPARE(data.speechTypeCount(), 0);
    QVERIFY(data.speechTypeTitles().isEmpty());
    QCOMPARE(data.topMost, false);
    QVERIFY(QMetaType::type("SPEECHPTR") != QMetaType::UnknownType);

    // What the panel adds on a first start.
    data.addSpeechType(newType(QStringLiteral("默认分类")));
    QVERIFY(data.saveToFile());

    QMap<QByteArray, QByteArray> expected;
    expected.insert("0", gbk(QStringLiteral("默认分类")));
    expected.insert("0_count", "0");
    QCOMPARE(committedKeys(), expected);
}

void TestDataMgr::instanceIsCreatedOnceThroughTheGlobalPointer()
{
    QVERIFY(!g_dataMgr);
    DataMgr* first = DataMgr::instance();
    QVERIFY(first);
    QCOMPARE(g_dataMgr, first);
    QCOMPARE(DataMgr::instance(), first);
    QVERIFY(!first->parent());
}

void TestDataMgr::gapStopsLoadingAndSaveLeavesItAlone()
{
    put("0", "zero");
    put("0_count", "2");
    put("0_0", "t0");
    put("0+0", "c0");
    put("0_1", "t1");
    put("0+1", "c1");
    put("1", "one");
    put("1_count", "oops"); // not a number: no phrases
    put("1_0", "orphan");
    put("3", "three");
    put("3_count", "1");
    put("3_0", "t3");
    put("3+0", "c3");
    QVERIFY(store()->commit());

    DataMgr data;
    QCOMPARE(titles(data), QStringList({"zero", "one"}));
    QCOMPARE(speechTitles(data, 0), QStringList({"t0", "t1"}));
    QCOMPARE(data.speechType(1)->count, 0);

    data.removeSpeech(0, 1);
    data.renameSpeechType(1, "uno");
    QVERIFY(data.saveToFile());

    QMap<QByteArray, QByteArray> expected;
    expected.insert("0", "zero");
    expected.insert("0_count", "1");
    expected.insert("0_0", "t0");
    expected.insert("0+0", "c0");
    expected.insert("1", "uno");
    expected.insert("1_count", "0");
    expected.insert("1_0", "orphan"); // beyond the stored count: never the library's key
    expected.insert("3", "three");
    expected.insert("3_count", "1");
    expected.insert("3_0", "t3");
    expected.insert("3+0", "c3");
    QCOMPARE(committedKeys(), expected);
}

// A count far beyond the stored phrases must neither build millions of empty phrases nor
// make the next save walk them.
void TestDataMgr::damagedCountStopsAtTheLastStoredPhrase()
{
    put("0", "zero");
    put("0_count", "2000000000");
    put("0_0", "t0");
    put("0+0", "c0");
    put("0_1", "");
    put("0+1", "");
    put("0_3", "beyond a gap");
    QVERIFY(store()->commit());

    DataMgr data;
    QCOMPARE(speechTitles(data, 0), QStringList({"t0", ""}));
    QVERIFY(consistent(data));

    data.addSpeech(0, newSpeech("t2", "c2"));
    QVERIFY(data.saveToFile());
    const QMap<QByteArray, QByteArray> saved = committedKeys();
    QCOMPARE(saved.value("0_count"), QByteArray("3"));
    QCOMPARE(saved.value("0_2"), QByteArray("t2"));
    QCOMPARE(saved.value("0_3"), QByteArray("beyond a gap"));
}

void TestDataMgr::deletingACategoryRenumbersTheSavedKeys()
{
    {
        DataMgr data;
        data.addSpeechType(newType("first"));
        data.addSpeechType(newType("second"));
        data.addSpeechType(newType("third"));
        data.addSpeech(1, newSpeech("s", "s"));
        data.addSpeech(2, newSpeech("t1", "c1"));
        data.addSpeech(2, newSpeech("t2", "c2"));
        QVERIFY(data.saveToFile());
    }
    DataMgr data;
    QCOMPARE(titles(data), QStringList({"first", "second", "third"}));
    data.removeSpeechType(1);
    QVERIFY(consistent(data));
    QCOMPARE(titles(data), QStringList({"first", "third"}));
    QVERIFY(data.saveToFile());

    const QMap<QByteArray, QByteArray> keys = committedKeys();
    QCOMPARE(keys.value("1"), QByteArray("third"));
    QCOMPARE(keys.value("1_count"), QByteArray("2"));
    QCOMPARE(keys.value("1_1"), QByteArray("t2"));
    QCOMPARE(keys.value("1+1"), QByteArray("c2"));
    for (const QByteArray& key : keys.keys())
        QVERIFY2(!key.startsWith('2'), key.constData());
    QCOMPARE(keys.size(), 2 + 2 + 4);

    DataMgr reloaded;
    QCOMPARE(titles(reloaded), QStringList({"first", "third"}));
    QCOMPARE(speechTitles(reloaded, 1), QStringList({"t1", "t2"}));
}

void TestDataMgr::lineBreakMarkerBytes()
{
    const QString marker = PhraseCodec::lineBreakMarker();
    QCOMPARE(marker, QString(QChar(0x93B9)) + QChar(0x3223) + QChar(0xE511));
    QCOMPARE(PhraseCodec::encode(marker), QByteArray("\xE6\x8D\xA2\xE8\xA1\x8C"));

    const QByteArray stored("\x61\xE6\x8D\xA2\xE8\xA1\x8C\x62");
    QCOMPARE(PhraseCodec::encodeContent("a\nb"), stored);

    {
        DataMgr data;
        data.addSpeechType(newType("k"));
        data.addSpeech(0, newSpeech("t", "a\nb"));
        QVERIFY(data.saveToFile());
    }
    QCOMPARE(committedKeys().value("0+0"), stored);
    DataMgr reloaded;
    QCOMPARE(PhraseCodec::speechContent(*reloaded.findSpeech(0, 0)), QString("a\nb"));
}

void TestDataMgr::gbkWrittenLibraryReadsTheSame_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("speechTitle");
    QTest::addColumn<QString>("content");

    QTest::newRow("everyday text")
        << QStringLiteral("常用语：你好（测试）") << QStringLiteral("问候·早安")
        << QStringLiteral("亲，在的～\n请问有什么可以帮您？");
    // The euro sign is GBK's single byte 0x80; the private-use characters are two-byte codes
    // that GB18030 gives to other characters (A2E3, A8BC, A995, FE50, FE9F) or keeps (AAA1).
    QTest::newRow("euro sign and private use")
        << QStringLiteral("价格€") + QChar(0xE76C) + QChar(0xE7C7)
        << QStringLiteral("€9.9 ") + QChar(0xE000) + QChar(0xE7F3)
        << QStringLiteral("只要€5\n") + QChar(0xE815) + QChar(0xE863) + QStringLiteral("€");
}

void TestDataMgr::gbkWrittenLibraryReadsTheSame()
{
    QFETCH(QString, title);
    QFETCH(QString, speechTitle);
    QFETCH(QString, content);
    QString marked = content;
    marked.replace('\n', PhraseCodec::lineBreakMarker());

    put("0", gbk(title));
    put("0_count", "1");
    put("0_0", gbk(speechTitle));
    put("0+0", gbk(marked));
    QVERIFY(store()->commit());
    const QMap<QByteArray, QByteArray> before = committedKeys();

    DataMgr data;
    QCOMPARE(titles(data), QStringList{title});
    QCOMPARE(PhraseCodec::speechTitle(*data.findSpeech(0, 0)), speechTitle);
    QCOMPARE(PhraseCodec::speechContent(*data.findSpeech(0, 0)), content);
    // Saving it back writes the very same bytes.
    QVERIFY(data.saveToFile());
    QCOMPARE(committedKeys(), before);
}

void TestDataMgr::gbkCharactersKeepTheirGbkBytes()
{
    // Every character GBK round-trips is stored with GBK's bytes and read back from them; the
    // rest of the BMP takes four bytes that read back as the same character.
    QTextCodec* codec = QTextCodec::codecForName("GBK");
    QStringList wrong;
    int gbkCharacters = 0;
    for (uint u = 0x80; u <= 0xFFFF && wrong.size() < 10; ++u) {
        if (QChar::isSurrogate(u))
            continue;
        const QString text = QChar(char16_t(u));
        QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
        const QByteArray gbkBytes = codec->fromUnicode(text.constData(), 1, &state);
        const bool inGbk = state.invalidChars == 0 && codec->toUnicode(gbkBytes) == text;
        const QByteArray stored = PhraseCodec::encode(text);
        const QString read = PhraseCodec::decode(stored);
        gbkCharacters += inGbk;
        if ((inGbk && stored != gbkBytes) || (!inGbk && stored.size() != 4) || read != text) {
            wrong << QStringLiteral("U+%1: stored %2, GBK %3, read U+%4")
                         .arg(u, 4, 16, QLatin1Char('0'))
                         .arg(QString::fromLatin1(stored.toHex()))
                         .arg(inGbk ? QString::fromLatin1(gbkBytes.toHex()) : QStringLiteral("-"))
                         .arg(read.isEmpty() ? 0 : read.at(0).unicode(), 4, 16, QLatin1Char('0'));
        }
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    QVERIFY(gbkCharacters > 21000);

    QCOMPARE(PhraseCodec::encode(QStringLiteral("€")), QByteArray("\x80"));
    QCOMPARE(PhraseCodec::decode(QByteArray("a\x80")), QStringLiteral("a€"));
    // Beyond the BMP: GB18030's four-byte forms.
    const QString emoji = QStringLiteral("😀👋🏽");
    QCOMPARE(PhraseCodec::encode(emoji), QTextCodec::codecForName("GB18030")->fromUnicode(emoji));
    QCOMPARE(PhraseCodec::decode(PhraseCodec::encode(emoji)), emoji);
}

void TestDataMgr::plainBytesNeedNoCodec()
{
    // Loading skips the codec for most characters (see isPlain): it must give exactly what
    // decoding and encoding again gives, for every such character and for odd bytes.
    QList<QByteArray> samples;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        QByteArray row;
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail != 0x7F)
                row.append(char(lead)).append(char(trail));
        }
        samples << row;
    }
    QByteArray ascii;
    for (int c = 0; c < 0x80; ++c)
        ascii.append(char(c));
    samples << ascii;
    // Four-byte forms beyond the BMP, from the first to one past the last (E3 32 9A 36).
    QByteArray supplementary;
    for (int linear = 0; linear <= 0x100000; linear += linear < 0xFFF00 ? 97 : 1) {
        supplementary.append(char(0x90 + linear / 12600))
            .append(char(0x30 + linear / 1260 % 10))
            .append(char(0x81 + linear / 10 % 126))
            .append(char(0x30 + linear % 10));
    }
    samples << supplementary;
    samples << QByteArray("\x80") << QByteArray("a\xFF") << QByteArray("\x81")
            << QByteArray("ab\xB0") << QByteArray("\x81\x30") << QByteArray("\x81\x7F")
            << QByteArray("\x81\x30\x81\x30") << QByteArray("\x84\x31\xA4\x39")
            << QByteArray("\x94\x39\xFC\x36") << QByteArray("\x90\x30\x81")
            << QByteArray("\x81\x30\x20\x30") << QByteArray("\xE3\x32\x9A\x36")
            << QByteArray("\xFE\x39\xFE\x39") << QByteArray();
    for (const QByteArray& bytes : samples) {
        const QString text = PhraseCodec::decode(bytes);
        QCOMPARE(PhraseCodec::normalized(bytes), PhraseCodec::encode(text));
        QCOMPARE(PhraseCodec::decodesEmpty(bytes), text.isEmpty());
    }
}

void TestDataMgr::emojiSurvivesSaveAndLoad()
{
    const QString title = QStringLiteral("👍 好评返现");
    const QString content = QStringLiteral("谢谢亲😀\n再见👋🏽，欢迎下次光临");
    {
        DataMgr data;
        data.addSpeechType(newType(QStringLiteral("表情🎉")));
        data.addSpeech(0, newSpeech(title, content));
        QVERIFY(data.saveToFile());
    }
    DataMgr reloaded;
    QCOMPARE(titles(reloaded), QStringList{QStringLiteral("表情🎉")});
    QCOMPARE(PhraseCodec::speechTitle(*reloaded.findSpeech(0, 0)), title);
    QCOMPARE(PhraseCodec::speechContent(*reloaded.findSpeech(0, 0)), content);
}

void TestDataMgr::fieldsAreCutAtACharacterBoundary_data()
{
    QTest::addColumn<bool>("isContent");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("keptBytes");
    QTest::addColumn<bool>("fits");

    QTest::newRow("title exactly full") << false << QString(127, 'a') << 127 << true;
    QTest::newRow("title one byte over") << false << QString(128, 'a') << 127 << false;
    QTest::newRow("title of two-byte chars") << false << QString(64, QChar(0x4E2D)) << 126 << false;
    QTest::newRow("title two-byte straddling the end")
        << false << "a" + QString(64, QChar(0x4E2D)) << 127 << false;
    QTest::newRow("title of four-byte emoji")
        << false << "ab" + QStringLiteral("😀").repeated(40) << 126 << false;
    QTest::newRow("content exactly full") << true << QString(4095, 'x') << 4095 << true;
    QTest::newRow("content of two-byte chars")
        << true << QString(2400, QChar(0x4E2D)) << 4094 << false;
    QTest::newRow("content of emoji")
        << true << "x" + QStringLiteral("😀").repeated(1100) << 4093 << false;
    // 1 + 682 markers = 4093 bytes; the next marker would be cut 2 bytes in: it goes whole.
    QTest::newRow("content cut inside a line break")
        << true << "a" + QString(700, '\n') << 4093 << false;
}

void TestDataMgr::fieldsAreCutAtACharacterBoundary()
{
    QFETCH(bool, isContent);
    QFETCH(QString, text);
    QFETCH(int, keptBytes);
    QFETCH(bool, fits);

    SPEECH speech{};
    std::memset(&speech, 0x55, sizeof speech); // no stray NUL to hide an overflow
    speech.next = nullptr;
    QByteArray kept;
    QString shown;
    if (isContent) {
        QCOMPARE(PhraseCodec::contentFits(text), fits);
        PhraseCodec::setSpeechContent(&speech, text);
        kept = PhraseCodec::fieldBytes(speech.content, SpeechContentSize);
        shown = PhraseCodec::speechContent(speech);
    } else {
        QCOMPARE(PhraseCodec::titleFits(text), fits);
        PhraseCodec::setSpeechTitle(&speech, text);
        kept = PhraseCodec::fieldBytes(speech.title, SpeechTitleSize);
        shown = PhraseCodec::speechTitle(speech);
    }
    QCOMPARE(kept.size(), keptBytes);
    // The kept bytes decode cleanly to the start of what was typed.
    QVERIFY(!shown.contains(QChar(QChar::ReplacementCharacter)));
    QVERIFY(text.startsWith(shown));
    QCOMPARE(PhraseCodec::encode(PhraseCodec::decode(kept)), kept);
}

void TestDataMgr::storeNeverOverflowsAField()
{
    // An over-long saved title and content (as another writer might leave them).
    const QByteArray longTitle = PhraseCodec::encode(QString(100, QChar(0x4E2D)) + "x");
    const QByteArray longContent = PhraseCodec::encode("y" + QString(2100, QChar(0x6587)));
    put("0", longTitle);
    put("0_count", "1");
    put("0_0", longTitle);
    put("0+0", longContent);
    QVERIFY(store()->commit());

    DataMgr data;
    QCOMPARE(data.speechTypeTitles().at(0), longTitle.left(126));
    QVERIFY(consistent(data));
    const SPEECH* speech = data.findSpeech(0, 0);
    QCOMPARE(PhraseCodec::fieldBytes(speech->title, SpeechTitleSize), longTitle.left(126));
    QCOMPARE(PhraseCodec::fieldBytes(speech->content, SpeechContentSize), longContent.left(4095));

    // Renaming with a long name.
    data.renameSpeechType(0, QString(90, QChar(0x4E2D)));
    QCOMPARE(data.speechTypeTitles().at(0).size(), 126);
    QVERIFY(consistent(data));

    // Editing from a record whose fields have no terminating NUL at all.
    SPEECH source;
    std::memset(source.title, 'T', sizeof source.title);
    std::memset(source.content, 0xB0, sizeof source.content); // GB18030 pairs "B0 B0"
    source.next = nullptr;
    data.editSpeech(0, 0, source);
    QCOMPARE(PhraseCodec::fieldBytes(speech->title, SpeechTitleSize), QByteArray(127, 'T'));
    QCOMPARE(PhraseCodec::fieldBytes(speech->content, SpeechContentSize).size(), 4094);

    // Category and phrase records handed over unterminated are made safe as well.
    auto* speechType = new SPEECHTYPE();
    std::memset(speechType->title, 'K', sizeof speechType->title);
    data.addSpeechType(speechType);
    QCOMPARE(data.speechTypeTitles().at(1), QByteArray(127, 'K'));
    auto* raw = new SPEECH();
    std::memset(raw->title, 0xB0, sizeof raw->title);
    data.addSpeech(1, raw);
    QCOMPARE(PhraseCodec::fieldBytes(raw->title, SpeechTitleSize).size(), 126);
    QVERIFY(consistent(data));
}

void TestDataMgr::removeFirstPhrase()
{
    DataMgr data;
    data.addSpeechType(newType("k"));
    for (const char* title : {"one", "two", "three"})
        data.addSpeech(0, newSpeech(title, "c"));
    SPEECHPTR second = data.findSpeech(0, 1);
    data.removeSpeech(0, 0);
    QCOMPARE(data.speechType(0)->count, 2);
    QCOMPARE(data.speechType(0)->head, second);
    QCOMPARE(speechTitles(data, 0), QStringList({"two", "three"}));
    data.removeSpeech(0, 1);
    data.removeSpeech(0, 0);
    QVERIFY(!data.speechType(0)->head);
    data.removeSpeech(0, 0); // an empty category
    QCOMPARE(data.speechType(0)->count, 0);
}

void TestDataMgr::movesInsideACategoryExchangeTextsOnly()
{
    DataMgr data;
    fillSmall(data);
    SPEECHPTR first = data.findSpeech(0, 0);
    SPEECHPTR second = data.findSpeech(0, 1);

    data.moveSpeechDown(0, 0);
    QCOMPARE(data.findSpeech(0, 0), first);
    QCOMPARE(data.findSpeech(0, 1), second);
    QCOMPARE(PhraseCodec::speechTitle(*first), QString("a2"));
    QCOMPARE(PhraseCodec::speechContent(*first), QString("y"));
    QCOMPARE(PhraseCodec::speechTitle(*second), QString("a1"));

    data.moveSpeechUp(0, 1);
    QCOMPARE(speechTitles(data, 0), QStringList({"a1", "a2"}));
    QCOMPARE(data.findSpeech(0, 1), second);
    QVERIFY(consistent(data));
}

void TestDataMgr::movesAcrossCategories()
{
    DataMgr data;
    fillSmall(data);
    SPEECHPTR b1 = data.findSpeech(1, 0);

    // The first phrase of a category goes up to the end of the one above.
    data.moveSpeechUp(1, 0);
    QCOMPARE(speechTitles(data, 0), QStringList({"a1", "a2", "b1"}));
    QCOMPARE(speechTitles(data, 1), QStringList({"b2"}));
    QCOMPARE(data.speechType(0)->count, 3);
    QCOMPARE(data.speechType(1)->count, 1);
    QCOMPARE(data.findSpeech(0, 2), b1);
    QVERIFY(consistent(data));

    // The last phrase of a category goes down to the front of the one below.
    data.moveSpeechDown(0, 2);
    QCOMPARE(speechTitles(data, 0), QStringList({"a1", "a2"}));
    QCOMPARE(speechTitles(data, 1), QStringList({"b1", "b2"}));
    QCOMPARE(data.findSpeech(1, 0), b1);
    QVERIFY(consistent(data));

    // The only phrase of a category leaves it empty.
    data.removeSpeech(0, 1);
    data.moveSpeechDown(0, 0);
    QVERIFY(!data.speechType(0)->head);
    QCOMPARE(data.speechType(0)->count, 0);
    QCOMPARE(speechTitles(data, 1), QStringList({"a1", "b1", "b2"}));
    QVERIFY(consistent(data));

    // No category beyond the ends: nothing moves.
    data.moveSpeechUp(0, 0);
    data.moveSpeechDown(1, 2);
    QCOMPARE(speechTitles(data, 1), QStringList({"a1", "b1", "b2"}));
    QVERIFY(consistent(data));
}

void TestDataMgr::moveCategoryTakesItsPhrases()
{
    DataMgr data;
    fillSmall(data);
    data.addSpeechType(newType("C"));
    const SPEECHTYPE* a = data.speechType(0);

    data.moveSpeechType(1, 1); // B up
    QCOMPARE(titles(data), QStringList({"B", "A", "C"}));
    QCOMPARE(data.speechType(1), a);
    QCOMPARE(speechTitles(data, 0), QStringList({"b1", "b2"}));
    data.moveSpeechType(1, 0); // A down
    QCOMPARE(titles(data), QStringList({"B", "C", "A"}));
    QCOMPARE(speechTitles(data, 2), QStringList({"a1", "a2"}));
    data.moveSpeechType(0, 1); // no category above
    data.moveSpeechType(2, 0); // none below
    data.moveSpeechType(1, 7); // no such direction
    QCOMPARE(titles(data), QStringList({"B", "C", "A"}));
    QVERIFY(consistent(data));
}

void TestDataMgr::negativePositionsDoNothing()
{
    DataMgr data;
    fillSmall(data);
    const QByteArray before = phrasetest::libraryDigest(data);

    data.renameSpeechType(-1, "x");
    data.removeSpeechType(-1);
    data.moveSpeechType(-1, 0);
    data.addSpeech(-1, newSpeech("lost", "lost")); // freed, not leaked
    data.removeSpeech(-1, 0);
    data.removeSpeech(0, -1);
    data.moveSpeechUp(-1, 0);
    data.moveSpeechUp(1, -1);
    data.moveSpeechDown(-1, 0);
    data.moveSpeechDown(0, -1);
    SPEECH edit{};
    PhraseCodec::setSpeechTitle(&edit, "e");
    data.editSpeech(-1, 0, edit);
    data.editSpeech(0, -1, edit);
    QVERIFY(!data.findSpeech(-1, 0));
    QVERIFY(!data.findSpeech(0, -1));
    QVERIFY(!data.findSpeech(0, 2));

    QCOMPARE(phrasetest::libraryDigest(data), before);
    QVERIFY(consistent(data));
}

void TestDataMgr::clearAllThenSaveRemovesEveryKey()
{
    {
        DataMgr data;
        fillSmall(data);
        QVERIFY(data.saveToFile());
        QVERIFY(data.saveTopMost());
    }
    QCOMPARE(committedKeys().size(), 2 * 2 + 4 * 2 + 1);

    DataMgr data;
    QCOMPARE(data.speechTypeCount(), 2);
    data.clearAll();
    QCOMPARE(data.speechTypeCount(), 0);
    QVERIFY(data.speechTypeTitles().isEmpty());
    QCOMPARE(committedKeys().size(), 2 * 2 + 4 * 2 + 1); // memory only
    QVERIFY(data.saveToFile());
    QCOMPARE(committedKeys().keys(), QList<QByteArray>{"topMost"});
}

void TestDataMgr::topMostIsSavedAndCommitted()
{
    {
        DataMgr data;
        QCOMPARE(data.topMost, false);
        data.topMost = true;
        QVERIFY(data.saveTopMost());
        QCOMPARE(committedKeys().value("topMost"), QByteArray("1"));
    }
    {
        DataMgr data;
        QCOMPARE(data.topMost, true);
        data.topMost = false;
        QVERIFY(data.saveTopMost());
        QCOMPARE(committedKeys().value("topMost"), QByteArray("0"));
    }
    put("topMost", "7");
    QCOMPARE(DataMgr().topMost, true);
}

void TestDataMgr::usageFollowsItsPhraseAndSurvivesARestart()
{
    DataMgr data;
    fillSmall(data);
    QVERIFY(data.saveToFile());
    const QMap<QByteArray, QByteArray> libraryOnly = committedKeys();
    QVERIFY(!libraryOnly.contains("phraseUsage"));

    for (int n = 0; n < 3; ++n)
        data.noteSent(0, 1); // a2
    data.noteSent(1, 0);     // b1
    data.noteSent(0, 0);     // a1
    data.noteSent(5, 0);     // no such phrase: nothing
    QCOMPARE(data.usageCount(0, 1), 3u);
    QCOMPARE(data.recentPhrases(), (QVector<QPair<int, int>>{{0, 0}, {1, 0}, {0, 1}}));

    // Moves inside a category exchange the texts of two records; the counts go along.
    data.moveSpeechUp(0, 1);
    QCOMPARE(speechTitles(data, 0), QStringList({"a2", "a1"}));
    QCOMPARE(data.usageCount(0, 0), 3u);
    QCOMPARE(data.usageCount(0, 1), 1u);
    // Across categories, and through an edit.
    data.moveSpeechUp(1, 0);
    QCOMPARE(data.usageCount(0, 2), 1u);
    data.editSpeech(0, 0, *std::unique_ptr<SPEECH>(newSpeech("a2 new", "y2")));
    QCOMPARE(data.usageCount(0, 0), 3u);
    QCOMPARE(data.recentPhrases(), (QVector<QPair<int, int>>{{0, 1}, {0, 2}, {0, 0}}));

    QVERIFY(data.saveToFile());
    // The library's own keys are what they would be without usage: one key is added.
    QMap<QByteArray, QByteArray> saved = committedKeys();
    QVERIFY(saved.contains("phraseUsage"));
    saved.remove("phraseUsage");
    const QRegularExpression libraryKey("^\\d+([_+]\\d+|_count)?$");
    for (const QByteArray& key : saved.keys())
        QVERIFY2(libraryOnly.contains(key) || libraryKey.match(QString::fromLatin1(key)).hasMatch(),
                 key.constData());
    DataMgr plain;
    QCOMPARE(plain.usageCount(0, 0), 3u);
    QCOMPARE(plain.usageCount(0, 1), 1u);
    QCOMPARE(plain.usageCount(0, 2), 1u);
    QCOMPARE(plain.usageCount(1, 0), 0u);
    QCOMPARE(plain.recentPhrases(), (QVector<QPair<int, int>>{{0, 1}, {0, 2}, {0, 0}}));

    // Deleting a phrase deletes its count, in memory and once saved.
    data.removeSpeech(0, 0);
    QCOMPARE(data.recentPhrases(), (QVector<QPair<int, int>>{{0, 0}, {0, 1}}));
    QVERIFY(data.saveToFile());
    DataMgr reloaded;
    QCOMPARE(speechTitles(reloaded, 0), QStringList({"a1", "b1"}));
    QCOMPARE(reloaded.usageCount(0, 0), 1u);
    QCOMPARE(reloaded.usageCount(0, 1), 1u);
    QVERIFY(!committedKeys().value("phraseUsage").contains(" 3 "));

    // The recent list keeps the last ten.
    for (int n = 0; n < 12; ++n)
        data.addSpeech(1, newSpeech(QString("n%1").arg(n), "c"));
    for (int n = 0; n < 12; ++n)
        data.noteSent(1, n + 1);
    const auto recent = data.recentPhrases();
    QCOMPARE(recent.size(), DataMgr::RecentLimit);
    QCOMPARE(recent.first(), qMakePair(1, 12));

    // Clearing the library clears its usage.
    data.clearAll();
    QVERIFY(data.saveToFile());
    QVERIFY(!committedKeys().contains("phraseUsage"));
}

void TestDataMgr::usageOfAPhraseChangedElsewhereIsDropped()
{
    DataMgr data;
    fillSmall(data);
    data.noteSent(0, 0);
    data.noteSent(0, 1);
    data.noteSent(0, 1);
    QVERIFY(data.saveToFile());
    // Another program rewrote a1 in the store: its count must not stick to the new text;
    // a damaged line is skipped.
    put("0_0", gbk("changed"));
    std::string usage;
    QVERIFY(store()->read("phraseUsage", &usage));
    put("phraseUsage", QByteArray::fromStdString(usage) + "u 9 x\nu 0 1 zz 1\n");
    QVERIFY(store()->commit());
    DataMgr reloaded;
    QCOMPARE(reloaded.usageCount(0, 0), 0u);
    QCOMPARE(reloaded.usageCount(0, 1), 2u);
    QCOMPARE(reloaded.recentPhrases(), (QVector<QPair<int, int>>{{0, 1}}));
}

POLYVANE_TEST_MAIN_CORE(TestDataMgr)
#include "tst_datamgr.moc"
