#include "speechcrafttypewidget.h"
#include "ui_speechcrafttypewidget.h"

#include <QKeyEvent>

#include "gui/dialogs/messageboxwidget.h"
#include "base/phrases/datamgr.h"
#include "base/phrases/phrasebook.h"
#include "base/phrases/phrasecodec.h"
#include "gui/phrases/phraseeditorframe.h"
#include "base/phrases/phraseinputlimit.h"

namespace {

constexpr int kWidth = 296;
constexpr int kHeight = 150;

} // namespace

SpeechcraftTypeWidget::SpeechcraftTypeWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui::SpeechcraftTypeWidget)
{
    m_ui->setupUi(this);
    // The editor's own box is built when it first has something to say.
    openPhraseEditorFrame(this, m_ui->widget_speechcrafttype_title, QSize(kWidth, kHeight),
                          Skin_SpeechcraftTypeWidget);

    connect(m_ui->pushButton_speechcrafttype_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_ui->lineEdit_speechcrafttype_text, &QLineEdit::textChanged, this,
            &SpeechcraftTypeWidget::slotNameEdited);
}

SpeechcraftTypeWidget::~SpeechcraftTypeWidget()
{
    delete m_messageBox; // a top-level box of our own, not a child
    delete m_ui;
}

QString SpeechcraftTypeWidget::limitHint() const
{
    return m_ui->label_speechcrafttype_limit->text();
}

void SpeechcraftTypeWidget::setTarget(Mode mode, int category)
{
    m_mode = mode;
    m_category = category;
}

void SpeechcraftTypeWidget::showEvent(QShowEvent* event)
{
    if (m_mode == AddMode) {
        m_ui->label_speechcrafttype_title->setText(tr("新增分类"));
    } else {
        m_ui->label_speechcrafttype_title->setText(tr("重命名分类"));
        m_ui->lineEdit_speechcrafttype_text->setText(
            m_book
                ? (m_category >= 0 && m_category < m_book->categories.size()
                       ? m_book->categories.at(m_category).title
                       : QString())
                : PhraseCodec::decode(DataMgr::instance()->speechTypeTitles().value(m_category)));
    }
    QWidget::showEvent(event);
}

void SpeechcraftTypeWidget::hideEvent(QHideEvent* event)
{
    m_ui->lineEdit_speechcrafttype_text->clear();
    QWidget::hideEvent(event);
}

void SpeechcraftTypeWidget::slotNameEdited(const QString& name)
{
    if (m_trimming)
        return;
    QLineEdit* edit = m_ui->lineEdit_speechcrafttype_text;
    // A category name has the same 127-byte field as a phrase title.
    const int grown = qMax(0, name.size() - m_nameSize);
    const PhraseInputLimit::Cut cut = PhraseInputLimit::cutToFit(
        name, edit->cursorPosition() - grown, grown, PhraseInputLimit::titleWithinLimits);
    if (!cut.isEmpty()) {
        m_trimming = true;
        edit->setText(QString(name).remove(cut.position, cut.length));
        edit->setCursorPosition(cut.position);
        m_trimming = false;
    }
    m_nameSize = edit->text().size();
    m_ui->label_speechcrafttype_limit->setText(cut.isEmpty() ? QString()
                                                             : tr("分类名称已达长度上限"));
}

void SpeechcraftTypeWidget::on_pushButton_speechcrafttype_ok_clicked()
{
    QLineEdit* edit = m_ui->lineEdit_speechcrafttype_text;
    const QString name = edit->text();
    if (name.isEmpty()) {
        if (!m_messageBox)
            m_messageBox = new MessageBoxWidget(QSize(), nullptr);
        m_messageBox->setKind(EmptySpeechTypeTitle);
        m_messageBox->show();
        return;
    }
    if (m_mode == AddMode)
        emit sigAddSpeechTypeName(name);
    else
        emit sigRenameSpeechTypeName(name);
    edit->clear();
    close();
}

void SpeechcraftTypeWidget::on_pushButton_speechcrafttype_cancel_clicked()
{
    m_ui->lineEdit_speechcrafttype_text->clear();
    close();
}

void SpeechcraftTypeWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        close();
    QWidget::keyPressEvent(event);
}
