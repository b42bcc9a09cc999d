#pragma once

#include <QPointer>
#include <QWidget>

class MessageBoxWidget;

namespace Ui {
class SpeechcraftTypeWidget;
}

// The category editor: names a new category or renames the current one, as
// DataMgr::typeEditMode says when it is shown. The name goes out by a signal.
class SpeechcraftTypeWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(SpeechcraftTypeWidget)
public:
    explicit SpeechcraftTypeWidget(QWidget* parent = nullptr);
    ~SpeechcraftTypeWidget() override;

    // Why input stopped in the name field; empty while the name fits.
    QString limitHint() const;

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
    int m_nameSize = 0;
    bool m_trimming = false;
};
