#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>

#include <memory>

#include "gui/dialogs/messageboxwidget.h"
#include "gui/skin/skinmgr.h"
#include "dragcheck.h"
#include "paneltesthelpers.h"
#include "gui/phrases/speechcraftaddwidget.h"
#include "gui/phrases/speechcrafttypewidget.h"
#include "testenv.h"

namespace {

MessageBoxWidget* visibleBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<MessageBoxWidget*>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

QString boxHint()
{
    MessageBoxWidget* box = visibleBox();
    return box ? box->findChild<QLabel*>("label_deletemessage_hint")->text() : QString();
}

void hideBoxes()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<MessageBoxWidget*>(widget))
            widget->hide();
    }
}

QByteArray fieldOf(const char* field, int size)
{
    return PhraseCodec::fieldBytes(field, size);
}

} // namespace

class TestSpeechcraftEditors : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void formsAndSizes();
    void contentStaysWithinLimits_data();
    void contentStaysWithinLimits();
    void typingAtTheLimitIsRefused();
    void emptyFieldsAreRefused_data();
    void emptyFieldsAreRefused();
    void addingEmitsTheChosenCategory();
    void aNewPhraseAlwaysHasACategory_data();
    void aNewPhraseAlwaysHasACategory();
    void editingShowsThePhraseWithItsBreaks();
    void cancelEmitsNothingAndTheNextAddStartsEmpty();
    void categoryEditorAddsAndRenames();
    void namesStayWithinTheirField_data();
    void namesStayWithinTheirField();
    void escapeHidesTheEditors();
    void dragsOnlyFromTheTitleStrip_data();
    void dragsOnlyFromTheTitleStrip();

private:
    void showPhraseEditor(int mode, int category = 0, int phrase = 0);
    void showTypeEditor(int mode, int category = 0);
    QLineEdit* titleEdit() const { return m_speech->findChild<QLineEdit*>("lineEdit"); }
    QPlainTextEdit* contentEdit() const
    {
        return m_speech->findChild<QPlainTextEdit*>("plainTextEdit");
    }
    QComboBox* combo() const { return m_speech->findChild<QComboBox*>("comboBox_type"); }
    QString counter() const { return m_speech->findChild<QLabel*>("label_content")->text(); }
    QLineEdit* nameEdit() const
    {
        return m_type->findChild<QLineEdit*>("lineEdit_speechcrafttype_text");
    }
    void click(QWidget* editor, const char* name)
    {
        QTest::mouseClick(editor->findChild<QPushButton*>(name), Qt::LeftButton);
    }

    std::unique_ptr<SpeechcraftAddWidget> m_speech;
    std::unique_ptr<SpeechcraftTypeWidget> m_type;
};

void TestSpeechcraftEditors::init()
{
    paneltest::resetLibrary(QString::fromUtf8("甲[] 乙[] 丙[]"));
    m_speech = std::make_unique<SpeechcraftAddWidget>();
    m_speech->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    m_type = std::make_unique<SpeechcraftTypeWidget>();
    m_type->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
}

void TestSpeechcraftEditors::cleanup()
{
    hideBoxes();
    m_speech.reset();
    m_type.reset();
}

void TestSpeechcraftEditors::showPhraseEditor(int mode, int category, int phrase)
{
    m_speech->setTarget(SpeechcraftAddWidget::Mode(mode), category, phrase);
    m_speech->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_speech.get()));
}

void TestSpeechcraftEditors::showTypeEditor(int mode, int category)
{
    m_type->setTarget(SpeechcraftTypeWidget::Mode(mode), category);
    m_type->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_type.get()));
}

void TestSpeechcraftEditors::formsAndSizes()
{
    // Run at 96 dpi and again at 120 dpi (scale 1.25, products truncated).
    const bool scaled = qgetenv("QT_FONT_DPI") == "120";
    QCOMPARE(dpiScale(), scaled ? 1.25 : 1.0);
    QCOMPARE(m_speech->size(), scaled ? QSize(400, 477) : QSize(320, 382));
    QCOMPARE(m_type->size(), scaled ? QSize(370, 187) : QSize(296, 150));
    QCOMPARE(m_speech->minimumSize(), m_speech->maximumSize());
    QCOMPARE(m_type->minimumSize(), m_type->maximumSize());
    QCOMPARE(m_speech->windowTitle(), QStringLiteral("Form"));
    QVERIFY(m_speech->isModal() && m_type->isModal());

    QCOMPARE(m_speech->findChild<QLabel*>("label_title")->text(), QString::fromUtf8("新增话术"));
    QCOMPARE(counter(), QString::fromUtf8("内容(0/2400)"));
    QCOMPARE(m_speech->findChild<QPushButton*>("pushButton_ok")->text(), QString::fromUtf8("添加"));
    QCOMPARE(m_speech->findChild<QPushButton*>("pushButton_cancel")->text(),
             QString::fromUtf8("取消"));
    QCOMPARE(m_speech->findChild<QLabel*>("label_text_title")->text(), QString::fromUtf8("标题"));
    QCOMPARE(m_speech->findChild<QLabel*>("label_text_type")->text(), QString::fromUtf8("分类"));
    QVERIFY(!combo()->isEditable());
    QCOMPARE(combo()->count(), 3);
    QCOMPARE(m_type->findChild<QLabel*>("label_speechcrafttype_title")->text(),
             QString::fromUtf8("新增分类"));
    QCOMPARE(m_type->findChild<QPushButton*>("pushButton_speechcrafttype_ok")->text(),
             QString::fromUtf8("确定"));

    // The sheets' fixed sizes follow the scale too.
    showPhraseEditor(1);
    const auto* ok = m_speech->findChild<QPushButton*>("pushButton_ok");
    QCOMPARE(ok->size(), scaled ? QSize(110, 40) : QSize(88, 32));
    const auto* body = m_speech->findChild<QWidget*>("widget_add_speechcraft");
    QCOMPARE(body->size(), m_speech->size());
}

void TestSpeechcraftEditors::contentStaysWithinLimits_data()
{
    QTest::addColumn<QString>("existing");
    QTest::addColumn<int>("cursor"); // where the paste goes in; -1 the end
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("hint");

    const QString a2400(2400, 'a');
    QTest::newRow("2401 characters") << QString() << -1 << a2400 + 'b' << a2400 << true;
    QTest::newRow("2400 characters fit") << QString() << -1 << a2400 << a2400 << false;
    QTest::newRow("a break counts as one character")
        << QString() << -1 << QStringLiteral("a\nb") << QStringLiteral("a\nb") << false;
    // 2100 characters of two bytes are more than the 4095 bytes of the field.
    const QString zhong = QString::fromUtf8("中");
    QTest::newRow("Chinese over the byte limit")
        << QString() << -1 << zhong.repeated(2100) << zhong.repeated(2047) << true;
    // Each break is stored as six bytes: 585 lines of "a" and a break are 4095 bytes.
    QTest::newRow("breaks over the byte limit")
        << QString() << -1 << QStringLiteral("a\n").repeated(700)
        << QStringLiteral("a\n").repeated(585) << true;
    // Only the end of what was pasted is refused, never what was there already.
    QTest::newRow("paste in the middle")
        << QString::fromUtf8("开头结尾") << 2 << QString(2400, 'x')
        << QString::fromUtf8("开头") + QString(2396, 'x') + QString::fromUtf8("结尾") << true;
    // A surrogate pair is never cut in half.
    const QString smile = QString::fromUtf8("😀");
    QTest::newRow("emoji at the cut")
        << QString(2399, 'a') << -1 << smile << QString(2399, 'a') << true;
}

void TestSpeechcraftEditors::contentStaysWithinLimits()
{
    QFETCH(QString, existing);
    QFETCH(int, cursor);
    QFETCH(QString, pasted);
    QFETCH(QString, expected);
    QFETCH(bool, hint);

    showPhraseEditor(1);
    QPlainTextEdit* edit = contentEdit();
    edit->setPlainText(existing);
    QCOMPARE(m_speech->limitHint(), QString());
    QTextCursor textCursor = edit->textCursor();
    textCursor.setPosition(cursor < 0 ? existing.size() : cursor);
    edit->setTextCursor(textCursor);
    edit->insertPlainText(pasted); // what a paste does

    QCOMPARE(edit->toPlainText(), expected);
    QCOMPARE(counter(), QString::fromUtf8("内容（%1/2400）").arg(expected.size()));
    QCOMPARE(!m_speech->limitHint().isEmpty(), hint);
    QVERIFY(PhraseCodec::contentFits(expected));
    QCOMPARE(m_speech->findChild<QLabel*>("label_content")->property("atLimit").toBool(), hint);
}

void TestSpeechcraftEditors::typingAtTheLimitIsRefused()
{
    showPhraseEditor(1);
    QPlainTextEdit* edit = contentEdit();
    edit->setPlainText(QString(2400, 'a'));
    QCOMPARE(counter(), QString::fromUtf8("内容（2400/2400）"));
    QCOMPARE(m_speech->limitHint(), QString());

    edit->moveCursor(QTextCursor::End);
    paneltest::typeText(edit, QStringLiteral("b"));
    QCOMPARE(edit->toPlainText(), QString(2400, 'a'));
    QCOMPARE(m_speech->limitHint(), QString::fromUtf8("内容已达长度上限"));

    // Making room takes the hint away.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(counter(), QString::fromUtf8("内容（2399/2400）"));
    QCOMPARE(m_speech->limitHint(), QString());
}

void TestSpeechcraftEditors::emptyFieldsAreRefused_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("message"); // empty: accepted

    QTest::newRow("both empty") << QString() << QString() << QString::fromUtf8("话术标题不能为空");
    QTest::newRow("no title") << QString() << QStringLiteral("c")
                              << QString::fromUtf8("话术标题不能为空");
    QTest::newRow("no content") << QStringLiteral("t") << QString()
                                << QString::fromUtf8("话术内容不能为空");
    QTest::newRow("spaces are accepted")
        << QStringLiteral("  ") << QStringLiteral(" ") << QString();
}

void TestSpeechcraftEditors::emptyFieldsAreRefused()
{
    QFETCH(QString, title);
    QFETCH(QString, content);
    QFETCH(QString, message);

    showPhraseEditor(1);
    titleEdit()->setText(title);
    contentEdit()->setPlainText(content);
    QSignalSpy added(m_speech.get(), &SpeechcraftAddWidget::sigAddSpeech);
    click(m_speech.get(), "pushButton_ok");

    if (message.isEmpty()) {
        QCOMPARE(added.count(), 1);
        QVERIFY(!m_speech->isVisible());
        QVERIFY(!visibleBox());
        delete added.at(0).at(1).value<SPEECHPTR>();
        return;
    }
    QCOMPARE(added.count(), 0);
    QVERIFY(m_speech->isVisible());
    QCOMPARE(boxHint(), message);
    QCOMPARE(titleEdit()->text(), title); // nothing typed is lost
}

void TestSpeechcraftEditors::addingEmitsTheChosenCategory()
{
    showPhraseEditor(1, 1);
    QCOMPARE(combo()->count(), 3);
    QCOMPARE(combo()->itemText(2), QString::fromUtf8("丙"));
    QCOMPARE(combo()->currentIndex(), 1);
    QVERIFY(combo()->isEnabled());
    combo()->setCurrentIndex(2);
    paneltest::typeText(titleEdit(), QString::fromUtf8("问候"));
    paneltest::typeText(contentEdit(), QString::fromUtf8("您好\n欢迎"));
    QCOMPARE(counter(), QString::fromUtf8("内容（5/2400）"));

    QSignalSpy added(m_speech.get(), &SpeechcraftAddWidget::sigAddSpeech);
    QSignalSpy edited(m_speech.get(), &SpeechcraftAddWidget::sigEditSpeech);
    click(m_speech.get(), "pushButton_ok");
    QCOMPARE(added.count(), 1);
    QCOMPARE(edited.count(), 0);
    QCOMPARE(added.at(0).at(0).toInt(), 2);
    std::unique_ptr<SPEECH> speech(added.at(0).at(1).value<SPEECHPTR>());
    QVERIFY(speech);
    QCOMPARE(fieldOf(speech->title, SpeechTitleSize),
             PhraseCodec::encode(QString::fromUtf8("问候")));
    QCOMPARE(fieldOf(speech->content, SpeechContentSize),
             PhraseCodec::encode(QString::fromUtf8("您好")) + QByteArray::fromHex("E68DA2E8A18C") +
                 PhraseCodec::encode(QString::fromUtf8("欢迎")));
    QCOMPARE(speech->next, nullptr);
    QVERIFY(!m_speech->isVisible());
    QCOMPARE(titleEdit()->text(), QString());
    QCOMPARE(contentEdit()->toPlainText(), QString());
}

void TestSpeechcraftEditors::aNewPhraseAlwaysHasACategory_data()
{
    // The library is 甲 乙 丙; then categories go and come, and the editor is opened on the
    // category the panel remembers (丙, wherever it now is, or one that is gone).
    QTest::addColumn<int>("removeRow"); // -1: none
    QTest::addColumn<bool>("clear");
    QTest::addColumn<QString>("added"); // a category added afterwards; empty: none
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("expectedRow"); // -1: refused
    QTest::addColumn<QString>("expectedCategory");

    QTest::newRow("the remembered category deleted")
        << 2 << false << QString() << 2 << 0 << QString::fromUtf8("甲");
    QTest::newRow("a category above it deleted")
        << 0 << false << QString() << 1 << 1 << QString::fromUtf8("丙");
    QTest::newRow("list cleared, then a new category")
        << -1 << true << QString::fromUtf8("丁") << 2 << 0 << QString::fromUtf8("丁");
    QTest::newRow("list cleared, no category") << -1 << true << QString() << 2 << -1 << QString();
}

void TestSpeechcraftEditors::aNewPhraseAlwaysHasACategory()
{
    QFETCH(int, removeRow);
    QFETCH(bool, clear);
    QFETCH(QString, added);
    QFETCH(int, target);
    QFETCH(int, expectedRow);
    QFETCH(QString, expectedCategory);
    DataMgr* data = DataMgr::instance();
    if (removeRow >= 0)
        data->removeSpeechType(removeRow);
    if (clear)
        data->clearAll();
    if (!added.isEmpty())
        data->addSpeechType(phrasetest::newType(added));

    showPhraseEditor(1, target);
    paneltest::typeText(titleEdit(), QStringLiteral("t"));
    paneltest::typeText(contentEdit(), QStringLiteral("c"));
    QSignalSpy emitted(m_speech.get(), &SpeechcraftAddWidget::sigAddSpeech);
    click(m_speech.get(), "pushButton_ok");

    if (expectedRow < 0) {
        // Refused with a message; nothing typed is lost.
        QCOMPARE(emitted.count(), 0);
        QCOMPARE(boxHint(), QString::fromUtf8("当前列表为空，去新增分类！"));
        QVERIFY(m_speech->isVisible());
        QCOMPARE(titleEdit()->text(), QStringLiteral("t"));
        return;
    }
    QCOMPARE(emitted.count(), 1);
    std::unique_ptr<SPEECH> speech(emitted.at(0).at(1).value<SPEECHPTR>());
    QCOMPARE(emitted.at(0).at(0).toInt(), expectedRow);
    QCOMPARE(PhraseCodec::decode(data->speechTypeTitles().value(expectedRow)), expectedCategory);
    QVERIFY(!visibleBox());
}

void TestSpeechcraftEditors::editingShowsThePhraseWithItsBreaks()
{
    DataMgr* data = DataMgr::instance();
    data->addSpeech(
        1, phrasetest::newSpeech(QStringLiteral("x"), QString::fromUtf8("第一行\n第二行")));
    const SPEECH* record = data->findSpeech(1, 0);
    showPhraseEditor(2, 1, 0);

    QCOMPARE(m_speech->findChild<QLabel*>("label_title")->text(), QString::fromUtf8("编辑话术"));
    QCOMPARE(m_speech->findChild<QPushButton*>("pushButton_ok")->text(), QString::fromUtf8("确认"));
    QCOMPARE(titleEdit()->text(), QStringLiteral("x"));
    QCOMPARE(combo()->count(), 1);
    QCOMPARE(combo()->itemText(0), QString::fromUtf8("乙"));
    QCOMPARE(contentEdit()->toPlainText(), QString::fromUtf8("第一行\n第二行"));
    QCOMPARE(counter(), QString::fromUtf8("内容（7/2400）"));

    titleEdit()->setText(QStringLiteral("y"));
    contentEdit()->moveCursor(QTextCursor::End);
    paneltest::typeText(contentEdit(), QString::fromUtf8("\n第三行"));
    QSignalSpy added(m_speech.get(), &SpeechcraftAddWidget::sigAddSpeech);
    QSignalSpy edited(m_speech.get(), &SpeechcraftAddWidget::sigEditSpeech);
    click(m_speech.get(), "pushButton_ok");
    QCOMPARE(added.count(), 0);
    QCOMPARE(edited.count(), 1);
    QCOMPARE(edited.at(0).at(0).toString(), QStringLiteral("y"));
    // Changed in place: the same record, the same chain.
    QCOMPARE(data->findSpeech(1, 0), record);
    QCOMPARE(data->speechType(1)->count, 1);
    QCOMPARE(PhraseCodec::speechTitle(*record), QStringLiteral("y"));
    QCOMPARE(PhraseCodec::speechContent(*record), QString::fromUtf8("第一行\n第二行\n第三行"));

    // Adding afterwards lists every category again.
    showPhraseEditor(1);
    QCOMPARE(combo()->count(), 3);
    QCOMPARE(titleEdit()->text(), QString());
}

void TestSpeechcraftEditors::cancelEmitsNothingAndTheNextAddStartsEmpty()
{
    QSignalSpy added(m_speech.get(), &SpeechcraftAddWidget::sigAddSpeech);
    QSignalSpy edited(m_speech.get(), &SpeechcraftAddWidget::sigEditSpeech);
    for (const char* way : {"pushButton_cancel", "pushButton_close"}) {
        showPhraseEditor(1);
        QCOMPARE(titleEdit()->text(), QString());
        QCOMPARE(contentEdit()->toPlainText(), QString());
        paneltest::typeText(titleEdit(), QStringLiteral("t"));
        paneltest::typeText(contentEdit(), QStringLiteral("c"));
        click(m_speech.get(), way);
        QVERIFY(!m_speech->isVisible());
    }
    showPhraseEditor(1);
    QCOMPARE(titleEdit()->text(), QString());
    QCOMPARE(contentEdit()->toPlainText(), QString());
    QCOMPARE(counter(), QString::fromUtf8("内容（0/2400）"));
    QCOMPARE(added.count(), 0);
    QCOMPARE(edited.count(), 0);

    QSignalSpy named(m_type.get(), &SpeechcraftTypeWidget::sigAddSpeechTypeName);
    QSignalSpy renamed(m_type.get(), &SpeechcraftTypeWidget::sigRenameSpeechTypeName);
    for (const char* way :
         {"pushButton_speechcrafttype_cancel", "pushButton_speechcrafttype_close"}) {
        showTypeEditor(1);
        QCOMPARE(nameEdit()->text(), QString());
        paneltest::typeText(nameEdit(), QStringLiteral("n"));
        click(m_type.get(), way);
        QVERIFY(!m_type->isVisible());
    }
    showTypeEditor(1);
    QCOMPARE(nameEdit()->text(), QString());
    QCOMPARE(named.count(), 0);
    QCOMPARE(renamed.count(), 0);
}

void TestSpeechcraftEditors::categoryEditorAddsAndRenames()
{
    QSignalSpy named(m_type.get(), &SpeechcraftTypeWidget::sigAddSpeechTypeName);
    QSignalSpy renamed(m_type.get(), &SpeechcraftTypeWidget::sigRenameSpeechTypeName);
    auto* caption = m_type->findChild<QLabel*>("label_speechcrafttype_title");

    showTypeEditor(1);
    QCOMPARE(caption->text(), QString::fromUtf8("新增分类"));
    click(m_type.get(), "pushButton_speechcrafttype_ok");
    QCOMPARE(boxHint(), QString::fromUtf8("话术分类标题不能为空"));
    QVERIFY(m_type->isVisible());
    hideBoxes();
    paneltest::typeText(nameEdit(), QString::fromUtf8("新分类"));
    click(m_type.get(), "pushButton_speechcrafttype_ok");
    QCOMPARE(named.count(), 1);
    QCOMPARE(named.at(0).at(0).toString(), QString::fromUtf8("新分类"));
    QVERIFY(!m_type->isVisible());
    QCOMPARE(nameEdit()->text(), QString());

    showTypeEditor(2, 1);
    QCOMPARE(caption->text(), QString::fromUtf8("重命名分类"));
    QCOMPARE(nameEdit()->text(), QString::fromUtf8("乙"));
    nameEdit()->setText(QStringLiteral(" "));
    click(m_type.get(), "pushButton_speechcrafttype_ok");
    QCOMPARE(renamed.count(), 1);
    QCOMPARE(renamed.at(0).at(0).toString(), QStringLiteral(" "));
    QCOMPARE(named.count(), 1);
}

void TestSpeechcraftEditors::namesStayWithinTheirField_data()
{
    QTest::addColumn<bool>("phraseTitle");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<bool>("hint");

    const QString zhong = QString::fromUtf8("中");
    for (const bool phrase : {true, false}) {
        const char* which = phrase ? "phrase title" : "category name";
        QTest::addRow("%s: 127 bytes fit", which)
            << phrase << QString(127, 'a') << QString(127, 'a') << false;
        QTest::addRow("%s: the 128th byte is refused", which)
            << phrase << QString(128, 'a') << QString(127, 'a') << true;
        QTest::addRow("%s: two-byte characters", which)
            << phrase << zhong.repeated(70) << zhong.repeated(63) << true;
    }
}

void TestSpeechcraftEditors::namesStayWithinTheirField()
{
    QFETCH(bool, phraseTitle);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(bool, hint);

    QLineEdit* edit = phraseTitle ? titleEdit() : nameEdit();
    if (phraseTitle)
        showPhraseEditor(1);
    else
        showTypeEditor(1);
    paneltest::typeText(edit, typed);
    QCOMPARE(edit->text(), kept);
    QVERIFY(PhraseCodec::titleFits(edit->text()));
    const QString shown = phraseTitle ? m_speech->limitHint() : m_type->limitHint();
    QCOMPARE(!shown.isEmpty(), hint);

    // What is confirmed is what was shown.
    if (phraseTitle) {
        paneltest::typeText(contentEdit(), QStringLiteral("c"));
        QSignalSpy added(m_speech.get(), &SpeechcraftAddWidget::sigAddSpeech);
        click(m_speech.get(), "pushButton_ok");
        QCOMPARE(added.count(), 1);
        std::unique_ptr<SPEECH> speech(added.at(0).at(1).value<SPEECHPTR>());
        QCOMPARE(PhraseCodec::speechTitle(*speech), kept);
    } else {
        QSignalSpy named(m_type.get(), &SpeechcraftTypeWidget::sigAddSpeechTypeName);
        click(m_type.get(), "pushButton_speechcrafttype_ok");
        QCOMPARE(named.at(0).at(0).toString(), kept);
        QCOMPARE(m_type->limitHint(), QString());
    }
}

void TestSpeechcraftEditors::escapeHidesTheEditors()
{
    QSignalSpy added(m_speech.get(), &SpeechcraftAddWidget::sigAddSpeech);
    showPhraseEditor(1);
    paneltest::typeText(titleEdit(), QStringLiteral("t"));
    QTest::keyClick(m_speech.get(), Qt::Key_Escape);
    QVERIFY(!m_speech->isVisible());
    QCOMPARE(titleEdit()->text(), QStringLiteral("t")); // hidden, not closed
    QCOMPARE(added.count(), 0);

    QSignalSpy named(m_type.get(), &SpeechcraftTypeWidget::sigAddSpeechTypeName);
    showTypeEditor(1);
    paneltest::typeText(nameEdit(), QStringLiteral("n"));
    QTest::keyClick(m_type.get(), Qt::Key_Escape);
    QVERIFY(!m_type->isVisible());
    QCOMPARE(nameEdit()->text(), QString());
    QCOMPARE(named.count(), 0);
}

void TestSpeechcraftEditors::dragsOnlyFromTheTitleStrip_data()
{
    QTest::addColumn<bool>("phraseEditor");
    QTest::addColumn<bool>("onStrip");

    QTest::newRow("phrase editor, title strip") << true << true;
    QTest::newRow("phrase editor, body") << true << false;
    QTest::newRow("category editor, title strip") << false << true;
    QTest::newRow("category editor, body") << false << false;
}

void TestSpeechcraftEditors::dragsOnlyFromTheTitleStrip()
{
    QFETCH(bool, phraseEditor);
    QFETCH(bool, onStrip);

    QWidget* editor = phraseEditor ? static_cast<QWidget*>(m_speech.get()) : m_type.get();
    if (phraseEditor)
        showPhraseEditor(1);
    else
        showTypeEditor(1);
    editor->move(100, 100);
    const QWidget* strip = editor->findChild<QWidget*>(
        phraseEditor ? "widget_speechcraft_title" : "widget_speechcrafttype_title");
    const QPoint stripCenter =
        strip->mapTo(editor, QPoint(strip->width() / 3, strip->height() / 2));
    const QPoint press = onStrip ? stripCenter : QPoint(5, editor->height() - 5);
    checkDrag(editor, editor, press, onStrip);
}

POLYVANE_TEST_MAIN(TestSpeechcraftEditors)
#include "tst_speechcrafteditors.moc"
