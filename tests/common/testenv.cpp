#include "testenv.h"

#include <QDir>
#include <QFile>

#include <bg/bridge.h>
#include <platform/desktop.h>
#include <platform/sim/simdesktop.h>

#include <cstdlib>

namespace {
TestEnv* g_instance = nullptr;
}

TestEnv::TestEnv(bool bridge)
    : m_bridge(bridge)
{
    g_instance = this;
    qputenv("POLYVANE_HOME", m_dir.path().toUtf8());
    // A test must never pick up a seeded desktop or a live backend from the environment.
    qunsetenv("POLYVANE_SIM");
    qputenv("POLYVANE_DESKTOP", "sim");
    // The offscreen screen reports 100 dpi of its own; tests measure at scale 1 unless they
    // ask for another density.
    if (!qEnvironmentVariableIsSet("QT_FONT_DPI"))
        qputenv("QT_FONT_DPI", "96");
    resetDesktop();
    if (m_bridge) {
        static char arg0[] = "polyvane-test";
        static char* argv[] = {arg0, nullptr};
        bg::InitBridge(1, argv);
    }
}

TestEnv::~TestEnv()
{
    if (m_bridge)
        bg::UninitBridge();
    g_instance = nullptr;
}

QString TestEnv::home() const
{
    return m_dir.path();
}

platform::SimDesktop& TestEnv::desktop()
{
    return *m_desktop;
}

platform::SimDesktop& TestEnv::resetDesktop()
{
    auto sim = std::make_unique<platform::SimDesktop>();
    sim->setSecretKeyFolder(m_dir.path().toStdString());
    m_desktop = sim.get();
    platform::install(std::move(sim));
    return *m_desktop;
}

void TestEnv::writeConfig(const QString& iniText)
{
    QFile file(QDir(m_dir.path()).filePath(QStringLiteral("polyvane.conf")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(iniText.toUtf8());
}

TestEnv* TestEnv::instance()
{
    return g_instance;
}
