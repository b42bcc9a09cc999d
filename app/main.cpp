#include <QApplication>
#include <QMainWindow>

#include <bg/bridge.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    bg::InitBridge(argc, argv);
    std::atexit(bg::UninitBridge);

    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowFlags(window.windowFlags() | Qt::FramelessWindowHint);
    window.setWindowTitle(QStringLiteral("Mosaiq"));
    window.resize(1100, 720);
    window.show();
    return app.exec();
}
