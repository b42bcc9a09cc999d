#pragma once

#include <QPoint>
#include <QSize>
#include <QWidget>

namespace Ui {
class MessageBoxWidget;
}

// The program's small modal box for questions and notices. Its texts are not passed in: the
// owner writes DataMgr::messageBoxType and shows the box, which reads the kind on every show.
// Only the OK button confirms; every other way out just hides the box.
class MessageBoxWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(MessageBoxWidget)
public:
    // `size` in unscaled pixels; an empty size means the default 297 x 192.
    explicit MessageBoxWidget(QSize size = QSize(), QWidget* parent = nullptr);
    ~MessageBoxWidget() override;

signals:
    void sigConfirm();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private slots:
    void slotOk();
    void slotConcel();

private:
    // The title strip in box coordinates: the only place a press starts a drag.
    QRect dragZone() const;

    Ui::MessageBoxWidget* m_ui;
    bool m_drag = false;
    QPoint m_pressPos;
};
