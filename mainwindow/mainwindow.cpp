#include "mainwindow.h"

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setWindowTitle(tr("Mosaiq"));
    resize(1100, 721);
}

MainWindow::~MainWindow() = default;

void MainWindow::slotShowClickWindow(int)
{
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::slotUpdate(bool) {}

void MainWindow::slotClickMenu(QString) {}
