#pragma once

#include <QSize>
#include <QWidget>

#include "base/dialogs/messageboxtype.h"

namespace Ui {
class MessageBoxWidget;
}

// The program's small modal box for questions and notices. Its texts are not passed in: the
// owner points the box at the kind it keeps (followKind(), the data manager's messageBoxType),
// writes the kind there and shows the box, which reads the kind on every show.
// Only the OK button confirms; every other way out just hides the box.
class MessageBoxWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(MessageBoxWidget)
public:
    // `size` in unscaled pixels; an empty size means the default 297 x 192.
    explicit MessageBoxWidget(QSize size = QSize(), QWidget* parent = nullptr);
    ~MessageBoxWidget() override;

    // The kind to read on every show; without one the box asks DeleteSpeech's question.
    // `kind` must outlive the box.
    void followKind(const MessageBoxType* kind) { m_kind = kind; }

signals:
    void sigConfirm();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void slotOk();
    void slotConcel();

private:
    Ui::MessageBoxWidget* m_ui;
    const MessageBoxType* m_kind = nullptr;
};
