// Export and import files: round trips through the store, what Excel writes, every kind of
// bad input, and texts too long for the store.

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTextCodec>

#include <bg/bridge.h>

#include "phraselibrary.h"
#include "base/phrases/csvtable.h"
#include "base/phrases/datamgr.h"
#include "base/phrases/phrasebook.h"
#include "base/phrases/phrasecodec.h"
#include "base/phrases/phraseexchange.h"
#include "base/phrases/phrasetransfer.h"
#include "testenv.h"

namespace {

QString home()
{
    return QString::fromStdString(bg::dataDirectory());
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Texts that a spreadsheet file or a JSON writer can get wrong.
PhraseBook awkwardBook()
{
    PhraseBook book;
    book.categories.append(
        {QStringLiteral("售后, \"退换\""),
         {{QStringLiteral("引号\"与逗号,"), QStringLiteral("第一行\n第二行,\"引用\"\n\n末行")},
          {QStringLiteral(" 前后空格 "), QStringLiteral("😀 表情 👍🏽 与 𠀀")},
          {QStringLiteral("GBK 独有"), QStringLiteral("丂亐€ 〇 ㈠ 兀 —— 鍁")},
          {QStringLiteral("=1+1"), QStringLiteral("\r独立回车 与 \\ 反斜杠 \t 制表")}}});
    book.categories.append({QStringLiteral("空分类"), {}});
    book.categories.append(
        {QStringLiteral("English"), {{QStringLiteral("hi"), QStringLiteral("Hello,\nworld")}}});
    return book;
}

} // namespace

class TestPhraseExchange : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void roundTripThroughTheStore_data();
    void roundTripThroughTheStore();
    void excelGb18030Csv();
    void lineBreaksInContents_data();
    void lineBreaksInContents();
    void csvReadsWithAndWithoutBom();
    void badInputChangesNothing_data();
    void badInputChangesNothing();
    void overlongFieldsAreCutAndCounted();
};

void TestPhraseExchange::init()
{
    DataMgr data;
    data.clearAll();
    QVERIFY(data.saveToFile());
}

void TestPhraseExchange::roundTripThroughTheStore_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("json") << QStringLiteral("lib.json");
    QTest::newRow("csv") << QStringLiteral("lib.csv");
    QTest::newRow("CSV upper case") << QStringLiteral("LIB.CSV");
}

void TestPhraseExchange::roundTripThroughTheStore()
{
    QFETCH(QString, name);
    const QString path = home() + QLatin1Char('/') + name;
    const PhraseBook original = awkwardBook();

    DataMgr data;
    original.replaceInto(data);
    const QByteArray digest = phrasetest::libraryDigest(data);
    PhraseTransfer transfer(data, home() + QStringLiteral("/backups-roundtrip"));
    QString error;
    QVERIFY2(transfer.exportTo(path, &error), qPrintable(error));
    if (PhraseExchange::formatOf(path) == PhraseExchange::Csv) {
        const QByteArray bytes = readBytes(path);
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QVERIFY(bytes.mid(3).startsWith(QStringLiteral("分类,标题,内容\r\n").toUtf8()));
    }

    // Into an empty library, saved, and loaded again as the next start would.
    data.clearAll();
    QVERIFY(data.saveToFile());
    PhraseImportPlan done;
    QVERIFY2(transfer.importFile(path, PhraseImportPlan::Merge, &done, &error), qPrintable(error));
    QCOMPARE(done.cutFields, 0);
    QCOMPARE(done.phrasesAdded, original.phraseCount());
    DataMgr reloaded;
    QCOMPARE(PhraseBook::fromData(reloaded).categories, original.categories);
    QCOMPARE(phrasetest::libraryDigest(reloaded), digest);
}

void TestPhraseExchange::lineBreaksInContents_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("content");
    QTest::newRow("cr lf") << "a\r\nb"
                           << "a\nb";
    QTest::newRow("lf") << "a\nb"
                        << "a\nb";
    QTest::newRow("cr cr lf") << "a\r\r\nb"
                              << "a\nb";
    QTest::newRow("lone cr") << "\ra\rb\r"
                             << "\ra\rb\r";
    QTest::newRow("cr lf lf") << "a\r\n\nb"
                              << "a\n\nb";
}

void TestPhraseExchange::lineBreaksInContents()
{
    QFETCH(QString, cell);
    QFETCH(QString, content);
    for (PhraseExchange::Format format : {PhraseExchange::Csv, PhraseExchange::Json}) {
        PhraseBook book;
        book.categories.append({QStringLiteral("c"), {{QStringLiteral("t"), cell}}});
        const PhraseExchange::ReadResult read =
            PhraseExchange::read(PhraseExchange::write(book, format), format);
        QVERIFY2(read.ok, qPrintable(read.error));
        QCOMPARE(read.book.categories.at(0).phrases.at(0).content, content);
        // What was read goes through a file again unchanged.
        const PhraseExchange::ReadResult again =
            PhraseExchange::read(PhraseExchange::write(read.book, format), format);
        QCOMPARE(again.book, read.book);
    }
}

void TestPhraseExchange::excelGb18030Csv()
{
    // What Excel's "CSV" gives on a Chinese system: code page 936 (the euro sign is the one
    // byte 0x80), CR LF, a cell with a line break, no byte-order mark, a trailing empty row.
    QByteArray bytes = QTextCodec::codecForName("GBK")->fromUnicode(
        QStringLiteral("分类,标题,内容\r\n问候,早安,\"早上好，\n今天有什么可以帮您？\"\r\n"
                       "问候,价格,\"约 100 元\"\"含税\"\"\"\r\n"
                       "售后,退货,7 天无理由\r\n,,\r\n"));
    bytes.replace(QByteArray("100"), QByteArray("\x80"
                                                "100"));
    PhraseExchange::ReadResult read = PhraseExchange::read(bytes, PhraseExchange::Csv);
    QVERIFY2(read.ok, qPrintable(read.error));
    QCOMPARE(read.book.categories.size(), 2);
    QCOMPARE(read.book.categories[0].title, QStringLiteral("问候"));
    QCOMPARE(read.book.categories[0].phrases.size(), 2);
    QCOMPARE(read.book.categories[0].phrases[0].content,
             QStringLiteral("早上好，\n今天有什么可以帮您？"));
    QCOMPARE(read.book.categories[0].phrases[1].content, QStringLiteral("约 €100 元\"含税\""));
    QCOMPARE(read.book.categories[1].phrases[0].title, QStringLiteral("退货"));

    // Four-byte GB18030 text (beyond GBK) too.
    bytes = QTextCodec::codecForName("GB18030")->fromUnicode(
        QStringLiteral("分类,标题,内容\r\n表情,笑,😀\r\n"));
    read = PhraseExchange::read(bytes, PhraseExchange::Csv);
    QVERIFY2(read.ok, qPrintable(read.error));
    QCOMPARE(read.book.categories[0].phrases[0].content, QStringLiteral("😀"));
}

void TestPhraseExchange::csvReadsWithAndWithoutBom()
{
    const QByteArray body = QStringLiteral("分类,标题,内容\n甲,乙,丙\n甲,,\n").toUtf8();
    for (const QByteArray& bytes : {body, QByteArray("\xEF\xBB\xBF") + body}) {
        const PhraseExchange::ReadResult read = PhraseExchange::read(bytes, PhraseExchange::Csv);
        QVERIFY2(read.ok, qPrintable(read.error));
        QCOMPARE(read.book.categories.size(), 1);
        QCOMPARE(read.book.categories[0].phrases.size(), 1);
        QCOMPARE(read.book.categories[0].phrases[0].content, QStringLiteral("丙"));
    }
}

void TestPhraseExchange::badInputChangesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("where");

    const QByteArray header = QStringLiteral("分类,标题,内容\r\n").toUtf8();
    const QByteArray bom("\xEF\xBB\xBF");
    QTest::newRow("csv open quote") << "a.csv" << header + "x,y,\"never closed\r\nz,z,z\r\n"
                                    << "CSV 第 2 行";
    QTest::newRow("csv text after quote") << "a.csv" << header + "x,y,z\r\nx,\"y\"q,z\r\n"
                                          << "CSV 第 3 行";
    QTest::newRow("csv stray quote") << "a.csv" << header + "x,y,z\r\nx,y,a\"b\r\n"
                                     << "CSV 第 3 行";
    QTest::newRow("csv two columns") << "a.csv" << header + "x,y,z\r\n\"a\nb\",y\r\n"
                                     << "CSV 第 3 行";
    QTest::newRow("csv four columns") << "a.csv" << header + "x,y,z,w\r\n"
                                      << "CSV 第 2 行";
    QTest::newRow("csv no header") << "a.csv" << QByteArray("x,y,z\r\n") << "CSV 第 1 行";
    QTest::newRow("csv empty file") << "a.csv" << QByteArray() << "CSV 第 1 行";
    QTest::newRow("csv empty category") << "a.csv" << header + "x,y,z\r\n,y,z\r\n"
                                        << "CSV 第 3 行";
    QTest::newRow("csv nul") << "a.csv" << header + QByteArray("x,y,a\0b\r\n", 9) << "CSV 第 2 行";
    QTest::newRow("csv bom but not utf-8") << "a.csv" << bom + header + "x,y,\xFF\xFE\r\n"
                                           << "CSV 第 2 行";
    QTest::newRow("csv neither encoding")
        << "a.csv" << QByteArray("a,b,c\r\nx,y,\x81\x7F\r\n") << "CSV 第 2 行";

    QTest::newRow("json syntax") << "a.json"
                                 << QByteArray("{\n\"format\": \"polyvane-phrases\",\n]")
                                 << "JSON 第 3 行";
    QTest::newRow("json not a library")
        << "a.json" << QByteArray("{\"version\":1,\"categories\":[]}") << "JSON format";
    QTest::newRow("json newer version")
        << "a.json"
        << QByteArray("{\"format\":\"polyvane-phrases\",\"version\":2,\"categories\":[]}")
        << "JSON version";
    QTest::newRow("json no categories")
        << "a.json" << QByteArray("{\"format\":\"polyvane-phrases\",\"version\":1}")
        << "JSON categories";
    QTest::newRow("json category title")
        << "a.json"
        << QByteArray("{\"format\":\"polyvane-phrases\",\"version\":1,\"categories\":"
                      "[{\"title\":\"a\",\"phrases\":[]},{\"title\":\"\",\"phrases\":[]}]}")
        << "JSON categories[1].title";
    QTest::newRow("json phrase content")
        << "a.json"
        << QByteArray("{\"format\":\"polyvane-phrases\",\"version\":1,\"categories\":"
                      "[{\"title\":\"a\",\"phrases\":[{\"title\":\"t\",\"content\":\"c\"},"
                      "{\"title\":\"t\",\"content\":7}]}]}")
        << "JSON categories[0].phrases[1].content";
    // Half a surrogate pair, spelled as an escape and as a stray byte after a backslash.
    QTest::newRow("json lone surrogate")
        << "a.json"
        << QByteArray(
               "{\"format\":\"polyvane-phrases\",\"version\":1,\"categories\":"
               "[{\"title\":\"a\",\"phrases\":[{\"title\":\"t\",\"content\":\"x\\udc00\"}]}]}")
        << "JSON categories[0].phrases[0].content：含有无效的 Unicode 字符";
    QTest::newRow("json stray byte after backslash")
        << "a.json"
        << QByteArray("{\"format\":\"polyvane-phrases\",\"version\":1,\"categories\":"
                      "[{\"title\":\"a\\\xF9\",\"phrases\":[]}]}")
        << "JSON categories[0].title：含有无效的 Unicode 字符";
    QTest::newRow("json phrases not array")
        << "a.json"
        << QByteArray("{\"format\":\"polyvane-phrases\",\"version\":1,\"categories\":"
                      "[{\"title\":\"a\",\"phrases\":{}}]}")
        << "JSON categories[0].phrases";
    QTest::newRow("unknown extension") << "a.txt" << header << ".json";
    QTest::newRow("missing file") << "" << QByteArray() << "无法读取";
}

void TestPhraseExchange::badInputChangesNothing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, where);

    const QString path = name.isEmpty() ? home() + QStringLiteral("/missing.json")
                                        : home() + QLatin1Char('/') + name;
    if (!name.isEmpty())
        QVERIFY(writeBytes(path, bytes));
    DataMgr data;
    awkwardBook().replaceInto(data);
    QVERIFY(data.saveToFile());
    const QByteArray digest = phrasetest::libraryDigest(data);
    const QString backups = home() + QStringLiteral("/backups-bad");

    for (PhraseImportPlan::Mode mode : {PhraseImportPlan::Merge, PhraseImportPlan::Replace}) {
        PhraseTransfer transfer(data, backups);
        QString error;
        QVERIFY(!transfer.importFile(path, mode, nullptr, &error));
        QVERIFY2(error.contains(where), qPrintable(error));
        QCOMPARE(phrasetest::libraryDigest(data), digest);
        QCOMPARE(phrasetest::libraryDigest(DataMgr()), digest);
    }
    QVERIFY(!QDir(backups).exists());
}

void TestPhraseExchange::overlongFieldsAreCutAndCounted()
{
    // 100 characters of two bytes each in the title; line breaks (six bytes each in the
    // store) around the content's cut, which must not split one.
    const QString title = QString(100, QChar(0x4E2D));
    const QString content = QString(2046, QChar(0x6587)) + QStringLiteral("\n\n\n");
    PhraseBook book;
    book.categories.append({QString(70, QChar(0x5206)), {{title, content}, {"ok", "ok"}}});
    const QByteArray json = PhraseExchange::write(book, PhraseExchange::Json);
    const QByteArray csv = PhraseExchange::write(book, PhraseExchange::Csv);
    for (const auto& [bytes, format] :
         {std::make_pair(json, PhraseExchange::Json), std::make_pair(csv, PhraseExchange::Csv)}) {
        const PhraseExchange::ReadResult read = PhraseExchange::read(bytes, format);
        QVERIFY2(read.ok, qPrintable(read.error));
        QCOMPARE(read.cutFields, 3);
        const PhraseBookCategory& category = read.book.categories.at(0);
        QCOMPARE(category.title, QString(63, QChar(0x5206)));
        QCOMPARE(category.phrases[0].title, QString(63, QChar(0x4E2D)));
        QCOMPARE(category.phrases[0].content, QString(2046, QChar(0x6587)));
        QCOMPARE(category.phrases[1].title, QStringLiteral("ok"));
    }
    PhraseImportPlan plan = PhraseImportPlan::make(PhraseBook(), book, PhraseImportPlan::Merge, 3);
    QVERIFY2(plan.preview().contains(QStringLiteral("3 处过长")), qPrintable(plan.preview()));
}

POLYVANE_TEST_MAIN_CORE(TestPhraseExchange)
#include "tst_phraseexchange.moc"
