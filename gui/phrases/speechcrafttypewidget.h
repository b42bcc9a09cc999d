#pragma once

#include <QPointer>
#include <QWidget>

class MessageBoxWidget;
class PhraseBook;

namespace Ui {
class SpeechcraftTypeWidget;
}

// The category editor: names a new category or renames one, as its owner set with setTarget()
// before showing it. The name goes out by a signal.
class SpeechcraftTypeWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(SpeechcraftTypeWidget)
public:
    enum Mode { NoMode = 0, AddMode = 1, RenameMode = 2 };

    explicit SpeechcraftTypeWidget(QWidget* parent = nullptr);
    ~SpeechcraftTypeWidget() override;

    // What the next show prepares: AddMode an empty name, RenameMode (or NoMode) the name of
    // the category at `category` to change.
    void setTarget(Mode mode, int category = 0);
    Mode mode() const { return m_mode; }

    // Why input stopped in the name field; empty while the name fits.
    QString limitHint() const;
    // Names a category of a library held elsewhere (the team library): the name to change
    // comes from `book` instead of the store. Null: the store again.
    void setBook(const PhraseBook* book) { m_book = book; }

signals:
    void sigAddSpeechTypeName(QString name);
    void sigRenameSpeechTypeName(QString name);

public slots:
    void on_pushButton_speechcrafttype_ok_clicked();
    void on_pushButton_speechcrafttype_cancel_clicked();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void slotNameEdited(const QString& name);

private:
    Ui::SpeechcraftTypeWidget* m_ui;
    QPointer<MessageBoxWidget> m_messageBox;
    Mode m_mode = NoMode;
    const PhraseBook* m_book = nullptr;
    int m_category = 0;
    int m_nameSize = 0;
    bool m_trimming = false;
};
