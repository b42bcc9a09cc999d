#pragma once

// The world a benchmark of the program's widgets runs in, as the tests set it up: a data
// folder of its own, 96 DPI, the offscreen platform unless the caller chose one, and the
// bridge for as long as it lives. Made before the application object, so the bridge ends
// after the application is gone.

#include <QByteArray>
#include <QTemporaryDir>

#include <bg/bridge.h>

#include <algorithm>
#include <cstdlib>

class WidgetBench
{
public:
    WidgetBench(int argc, char** argv)
    {
        qputenv("POLYVANE_HOME", m_home.path().toUtf8());
        qputenv("QT_FONT_DPI", "96");
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        bg::InitBridge(argc, argv);
    }
    ~WidgetBench() { bg::UninitBridge(); }
    WidgetBench(const WidgetBench&) = delete;
    WidgetBench& operator=(const WidgetBench&) = delete;

    // The run's repetitions: the first argument (at least 10), or `fallback`.
    static int iterations(int argc, char** argv, int fallback)
    {
        return argc > 1 ? std::max(10, std::atoi(argv[1])) : fallback;
    }

private:
    QTemporaryDir m_home;
};
