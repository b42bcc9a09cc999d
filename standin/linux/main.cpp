// The stand-in messenger for X11 (WeChat): see standin/README.md.
#include "standinapp.h"
#include "standinoptions.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    // The stand-in is the X11 messenger: its windows, classes and commands only exist there.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    StandinOptions options;
    QString error;
    if (!options.parse(app.arguments().mid(1), &error)) {
        std::fprintf(stderr, "WeChat stand-in: %s\n", error.toLocal8Bit().constData());
        return 2;
    }
    StandinApp standin(options);
    if (!standin.start()) {
        std::fprintf(stderr, "WeChat stand-in: cannot open the X display\n");
        return 1;
    }
    const int code = app.exec();
    standin.log(QStringLiteral("exit"));
    return code;
}
