#pragma once

#include <QSize>
#include <QWidget>

#include "gui/dialogs/messageboxtype.h"

namespace Ui {
class MessageBoxWidget;
}

// The program's small modal box for questions and notices. Its texts are not passed in: the
// owner sets the kind (setKind()) and shows the box, which picks the texts of the kind on
// every show; a confirmation is answered by the kind the box was showing.
// Only the OK button confirms; every other way out just hides the box.
class MessageBoxWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(MessageBoxWidget)
public:
    // `size` in unscaled pixels; an empty size means the default 297 x 192.
    explicit MessageBoxWidget(QSize size = QSize(), QWidget* parent = nullptr);
    ~MessageBoxWidget() override;

    // The kind the next show asks; until one is set the box asks DeleteSpeech's question. A
    // change while the box is visible waits for the next show.
    void setKind(MessageBoxType kind) { m_kind = kind; }
    MessageBoxType kind() const { return m_kind; }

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
    MessageBoxType m_kind = DeleteSpeech;
};
