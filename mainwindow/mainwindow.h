#pragma once

#include <QMainWindow>

// The program's frameless main window.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

public slots:
    void slotShowClickWindow(int index);
    void slotUpdate(bool login);
    void slotClickMenu(QString type);
};
