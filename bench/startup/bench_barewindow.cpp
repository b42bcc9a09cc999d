// The floor under the program's figures: a bare Qt Widgets program that shows one window of
// the main window's size and then waits in its event loop. It prints the line the program
// logs when its main window is shown, so both are timed the same way.
#include <QApplication>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(1100, 721);
    window.show();
    std::fprintf(stderr, "main window shown\n");
    std::fflush(stderr);
    return app.exec();
}
