#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace platform {
class SimDesktop;
}

// The world a test runs in: a fresh data directory in POLYVANE_HOME, a fresh simulated
// desktop installed as the process's desktop, and an initialised bridge.
class TestEnv
{
public:
    // Creates the directory and the desktop and initialises the bridge (when `bridge`).
    explicit TestEnv(bool bridge = true);
    ~TestEnv();

    QString home() const;
    // The installed desktop; replaced by resetDesktop().
    platform::SimDesktop& desktop();
    // Installs a new empty simulated desktop and returns it.
    platform::SimDesktop& resetDesktop();
    // Writes polyvane.conf in the data directory with the given INI text.
    void writeConfig(const QString& iniText);

    static TestEnv* instance();

private:
    QTemporaryDir m_dir;
    platform::SimDesktop* m_desktop = nullptr;
    bool m_bridge = false;
};

// Like QTEST_MAIN, with a TestEnv around the test object. Use for every test executable.
#define POLYVANE_TEST_MAIN(TestObject)                                                             \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        TestEnv env;                                                                               \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

// The same without widgets.
#define POLYVANE_TEST_MAIN_CORE(TestObject)                                                        \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        TestEnv env;                                                                               \
        QCoreApplication app(argc, argv);                                                          \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
