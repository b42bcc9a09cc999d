#include "speechcraftaddwidget.h"
#include "ui_speechcraftaddwidget.h"

#include <QKeyEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>

#include "gui/dialogs/messageboxwidget.h"
#include "base/phrases/datamgr.h"
#include "base/phrases/phrasecodec.h"
#include "base/phrases/phrasebook.h"
#include "gui/phrases/phraseeditorframe.h"
#include "base/phrases/phraseinputlimit.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 382;

void setAtLimitLook(QWidget* widget, bool atLimit)
{
    if (widget->property("atLimit").toBool() == atLimit)
        return;
    widget->setProperty("atLimit", atLimit);
    // Property selectors are matched when a widget is polished.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace

SpeechcraftAddWidget::SpeechcraftAddWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui::SpeechcraftAddWidget)
{
    m_ui->setupUi(this);
    // The editor's own box is built when it first has something to say.
    openPhraseEditorFrame(this, m_ui->widget_speechcraft_title, QSize(kWidth, kHeight),
                          Skin_SpeechcraftAddWidget);

    m_ui->comboBox_type->setEditable(false);
    fillTypes();

    connect(m_ui->pushButton_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_ui->pushButton_cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(m_ui->lineEdit, &QLineEdit::textChanged, this, &SpeechcraftAddWidget::slotTitleEdited);
    // Where the last edit of the content went in, so that an edit over the limit loses only
    // its own overflow.
    connect(m_ui->plainTextEdit->document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) {
                m_insertPos = position;
                m_insertLen = added;
            });
}

SpeechcraftAddWidget::~SpeechcraftAddWidget()
{
    delete m_messageBox; // a top-level box of our own, not a child
    delete m_ui;
}

void SpeechcraftAddWidget::fillTypes()
{
    if (m_book) {
        for (const PhraseBookCategory& category : m_book->categories)
            m_ui->comboBox_type->addItem(category.title);
    } else {
        for (const QByteArray& title : DataMgr::instance()->speechTypeTitles())
            m_ui->comboBox_type->addItem(PhraseCodec::decode(title));
    }
    m_ui->comboBox_type->setEnabled(true);
    // The remembered category may be gone (deleted, or the list cleared): the first one
    // stands in, so that 添加 always has a category to add to.
    const int count = m_ui->comboBox_type->count();
    const int index = m_category >= 0 && m_category < count ? m_category : 0;
    m_ui->comboBox_type->setCurrentIndex(count > 0 ? index : -1);
}

void SpeechcraftAddWidget::setTarget(Mode mode, int category, int phrase)
{
    m_mode = mode;
    m_category = category;
    m_phrase = phrase;
}

void SpeechcraftAddWidget::showEvent(QShowEvent* event)
{
    DataMgr* data = DataMgr::instance();
    if (m_mode != NoMode)
        m_ui->comboBox_type->clear();

    QString caption = m_ui->label_title->text();
    QString okText = m_ui->pushButton_ok->text();
    if (m_mode == AddMode) {
        caption = tr("新增话术");
        okText = tr("添加");
        fillTypes();
    } else if (m_mode == EditMode) {
        caption = tr("编辑话术");
        okText = tr("确认");
        if (const PhraseBookEntry* entry = bookEntry()) {
            m_ui->lineEdit->setText(entry->title);
            m_ui->comboBox_type->addItem(m_book->categories.at(m_category).title);
            m_ui->plainTextEdit->setPlainText(entry->content);
        } else if (m_book) {
            // The phrase went while the editor was opened (a colleague's change came in).
        } else if (const SPEECH* speech = data->findSpeech(m_category, m_phrase)) {
            m_ui->lineEdit->setText(PhraseCodec::speechTitle(*speech));
            m_ui->comboBox_type->addItem(
                PhraseCodec::decode(data->speechTypeTitles().value(m_category)));
            m_ui->plainTextEdit->setPlainText(PhraseCodec::speechContent(*speech));
        }
    }
    m_ui->label_title->setText(caption);
    m_ui->pushButton_ok->setText(okText);
    QWidget::showEvent(event);
}

void SpeechcraftAddWidget::on_plainTextEdit_textChanged()
{
    if (m_trimming)
        return;
    QPlainTextEdit* edit = m_ui->plainTextEdit;
    const PhraseInputLimit::Cut cut = PhraseInputLimit::cutToFit(
        edit->toPlainText(), m_insertPos, m_insertLen, PhraseInputLimit::contentWithinLimits);
    m_insertPos = -1;
    m_insertLen = 0;
    if (!cut.isEmpty()) {
        m_trimming = true;
        QTextCursor cursor(edit->document());
        cursor.setPosition(cut.position);
        cursor.setPosition(cut.position + cut.length, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        m_trimming = false;
    }
    m_contentAtLimit = !cut.isEmpty();

    const int count = PhraseInputLimit::normalizedContent(edit->toPlainText()).size();
    m_ui->label_content->setText(tr("内容（%1/2400）").arg(count));
    updateLimitHint();
}

void SpeechcraftAddWidget::slotTitleEdited(const QString& title)
{
    if (m_trimming)
        return;
    QLineEdit* edit = m_ui->lineEdit;
    // What was typed or pasted ends at the cursor; its length is at least the growth.
    const int grown = title.size() - m_titleSize;
    const int cursorPos = edit->cursorPosition();
    const PhraseInputLimit::Cut cut = PhraseInputLimit::cutToFit(
        title, cursorPos - qMax(0, grown), qMax(0, grown), PhraseInputLimit::titleWithinLimits);
    if (!cut.isEmpty()) {
        m_trimming = true;
        edit->setText(QString(title).remove(cut.position, cut.length));
        edit->setCursorPosition(cut.position);
        m_trimming = false;
    }
    m_titleSize = edit->text().size();
    m_titleAtLimit = !cut.isEmpty();
    updateLimitHint();
}

void SpeechcraftAddWidget::updateLimitHint()
{
    QString hint;
    if (m_contentAtLimit)
        hint = tr("内容已达长度上限");
    else if (m_titleAtLimit)
        hint = tr("标题已达长度上限");
    m_ui->label_content_hint->setText(hint);
    setAtLimitLook(m_ui->label_content, m_contentAtLimit);
    setAtLimitLook(m_ui->lineEdit, m_titleAtLimit);
}

QString SpeechcraftAddWidget::limitHint() const
{
    return m_ui->label_content_hint->text();
}

void SpeechcraftAddWidget::showMessage(MessageBoxType kind)
{
    if (!m_messageBox)
        m_messageBox = new MessageBoxWidget(QSize(), nullptr);
    m_messageBox->setKind(kind);
    m_messageBox->show();
}

void SpeechcraftAddWidget::on_pushButton_ok_clicked()
{
    const QString title = m_ui->lineEdit->text();
    const QString content = m_ui->plainTextEdit->toPlainText();
    if (title.isEmpty()) {
        showMessage(EmptySpeechTitle);
        return;
    }
    if (content.isEmpty()) {
        showMessage(EmptySpeechContent);
        return;
    }

    if (m_book) {
        const int row = m_mode == AddMode ? m_ui->comboBox_type->currentIndex() : m_category;
        if (row < 0 || row >= m_book->categories.size() || (m_mode == EditMode && !bookEntry())) {
            showMessage(EmptySpeechList);
            return;
        }
        emit sigBookPhrase(row, m_mode == AddMode ? -1 : m_phrase, title, content);
        close();
        return;
    }
    DataMgr* data = DataMgr::instance();
    if (m_mode == AddMode) {
        const int row = m_ui->comboBox_type->currentIndex();
        if (row < 0 || row >= data->speechTypeCount()) {
            // No category to add to: say so and keep what was typed.
            showMessage(EmptySpeechList);
            return;
        }
        auto* speech = new SPEECH();
        PhraseCodec::setSpeechTitle(speech, title);
        PhraseCodec::setSpeechContent(speech, content);
        speech->next = nullptr;
        emit sigAddSpeech(row, speech);
    } else if (m_mode == EditMode) {
        if (data->findSpeech(m_category, m_phrase)) {
            SPEECH edited{};
            PhraseCodec::setSpeechTitle(&edited, title);
            PhraseCodec::setSpeechContent(&edited, content);
            data->editSpeech(m_category, m_phrase, edited);
            emit sigEditSpeech(title, m_category, m_phrase);
        }
    }
    close();
}

const PhraseBookEntry* SpeechcraftAddWidget::bookEntry() const
{
    if (!m_book || m_category < 0 || m_category >= m_book->categories.size())
        return nullptr;
    const QVector<PhraseBookEntry>& phrases = m_book->categories.at(m_category).phrases;
    return m_phrase >= 0 && m_phrase < phrases.size() ? &phrases.at(m_phrase) : nullptr;
}

void SpeechcraftAddWidget::closeEvent(QCloseEvent* event)
{
    m_ui->lineEdit->clear();
    m_ui->plainTextEdit->clear();
    QWidget::closeEvent(event);
}

void SpeechcraftAddWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        hide();
    QWidget::keyPressEvent(event);
}
