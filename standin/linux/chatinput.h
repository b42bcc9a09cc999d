#pragma once

#include <QPlainTextEdit>

// The chat input of the stand-in's main window. Every paste (Ctrl+V, or a drop) is reported
// with its text before it lands in the input.
class ChatInput : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit ChatInput(QWidget* parent = nullptr);

signals:
    void pasted(const QString& text);

protected:
    void insertFromMimeData(const QMimeData* source) override;
};
