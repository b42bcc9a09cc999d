#include "chatinput.h"

#include <QMimeData>

ChatInput::ChatInput(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("chatInput"));
}

void ChatInput::insertFromMimeData(const QMimeData* source)
{
    if (source && source->hasText())
        emit pasted(source->text());
    QPlainTextEdit::insertFromMimeData(source);
}
