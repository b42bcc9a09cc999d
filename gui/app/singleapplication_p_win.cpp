// The single-instance guard's steps that differ on Windows.
#include "gui/app/singleapplication_p.h"

bool SingleApplicationPrivate::primaryIsGone() const
{
    // The block is a named kernel object that vanishes with the last process holding it, and a
    // busy primary's pipe may refuse a connection: the block is trusted.
    return false;
}

// The shared block's own lock is a named kernel object here; nobody resets it under another
// copy, so no start-up lock is needed.
void SingleApplicationPrivate::lockStartup()
{
}

void SingleApplicationPrivate::unlockStartup()
{
    m_startupLockFd = -1;
}
