#pragma once

#include <QPointer>
#include <QWidget>

#include "base/dialogs/messageboxtype.h"
#include "base/phrases/speech.h"

class MessageBoxWidget;

namespace Ui {
class SpeechcraftAddWidget;
}

// The phrase editor: adds a phrase to a category or edits the current one, as
// DataMgr::speechEditMode says when it is shown. New records go out by sigAddSpeech; an edit
// is written into the store directly and reported by sigEditSpeech.
class SpeechcraftAddWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(SpeechcraftAddWidget)
public:
    // Content length in characters (UTF-16 units), as the counter shows it.
    static constexpr int MaxContentLength = 2400;

    explicit SpeechcraftAddWidget(QWidget* parent = nullptr);
    ~SpeechcraftAddWidget() override;

    // Why input stopped in a field, shown beside the counter; empty while all fits.
    QString limitHint() const;

signals:
    // A new phrase for the category at `row`; the receiver owns the record.
    void sigAddSpeech(int row, SPEECHPTR speech);
    void sigEditSpeech(QString title);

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
    void updateLimitHint();
    void showMessage(MessageBoxType kind);

    Ui::SpeechcraftAddWidget* m_ui;
    QPointer<MessageBoxWidget> m_messageBox;
    // The last change of the content, as the document reported it.
    int m_insertPos = -1;
    int m_insertLen = 0;
    int m_titleSize = 0;
    bool m_trimming = false;
    bool m_titleAtLimit = false;
    bool m_contentAtLimit = false;
};
