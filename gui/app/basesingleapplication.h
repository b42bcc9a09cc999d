#pragma once

#include "gui/app/singleapplication.h"

// The single-instance application that loads the service module once it knows whether it
// is the primary copy.
class BaseSingleApplication : public SingleApplication
{
    Q_OBJECT

public:
    BaseSingleApplication(int& argc, char** argv);
    ~BaseSingleApplication() override;

    // The number of modules the bridge loaded at start.
    int loadedModules() const { return m_loadedModules; }

private:
    int m_loadedModules = 0;
};
