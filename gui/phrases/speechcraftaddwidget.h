#pragma once

#include <QPointer>
#include <QWidget>

#include "gui/dialogs/messageboxtype.h"
#include "base/phrases/speech.h"

class MessageBoxWidget;
class PhraseBook;
struct PhraseBookEntry;

namespace Ui {
class SpeechcraftAddWidget;
}

// The phrase editor: adds a phrase to a category or edits one phrase, as its owner set with
// setTarget() before showing it; the editor keeps that target until it is set again, whatever
// the panel selects meanwhile. New records go out by sigAddSpeech; an edit is written into
// the store directly and reported by sigEditSpeech.
class SpeechcraftAddWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(SpeechcraftAddWidget)
public:
    // Content length in characters (UTF-16 units), as the counter shows it.
    static constexpr int MaxContentLength = 2400;

    enum Mode { NoMode = 0, AddMode = 1, EditMode = 2 };

    explicit SpeechcraftAddWidget(QWidget* parent = nullptr);
    ~SpeechcraftAddWidget() override;

    // What the next show prepares: AddMode offers the categories with `category` chosen (the
    // first when it is gone); EditMode loads the phrase at (category, phrase) and OK writes
    // it back there. NoMode leaves the fields as they are.
    void setTarget(Mode mode, int category, int phrase = 0);
    Mode mode() const { return m_mode; }
    int targetCategory() const { return m_category; }
    int targetPhrase() const { return m_phrase; }

    // Why input stopped in a field, shown beside the counter; empty while all fits.
    QString limitHint() const;
    // Edits a library held elsewhere (the team library) instead of the store: the categories
    // and the phrase to edit come from `book`, and OK hands the phrase out by sigBookPhrase
    // without touching the store. Null: the store again. The book must stay while shown.
    void setBook(const PhraseBook* book) { m_book = book; }

signals:
    // A new phrase for the category at `row`; the receiver owns the record.
    void sigAddSpeech(int row, SPEECHPTR speech);
    // The phrase at (category, phrase) was given `title` (and its content) in the store.
    void sigEditSpeech(QString title, int category, int phrase);
    // With a book set: the phrase for (category, phrase); `phrase` is -1 for a new one.
    void sigBookPhrase(int category, int phrase, const QString& title, const QString& content);

public slots:
    void on_pushButton_ok_clicked();
    void on_plainTextEdit_textChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void slotTitleEdited(const QString& title);

private:
    void fillTypes();
    const PhraseBookEntry* bookEntry() const;
    void updateLimitHint();
    void showMessage(MessageBoxType kind);

    Ui::SpeechcraftAddWidget* m_ui;
    QPointer<MessageBoxWidget> m_messageBox;
    Mode m_mode = NoMode;
    const PhraseBook* m_book = nullptr;
    int m_category = 0;
    int m_phrase = 0;
    // The last change of the content, as the document reported it.
    int m_insertPos = -1;
    int m_insertLen = 0;
    int m_titleSize = 0;
    bool m_trimming = false;
    bool m_titleAtLimit = false;
    bool m_contentAtLimit = false;
};
