#include "singleapplication.h"

#include <QElapsedTimer>
#include <QSharedMemory>

#include <cstdlib>

#include <bg/services.h>

#include "gui/app/singleapplication_p.h"

namespace {

// How long a block may stay inconsistent before its writer is taken for dead.
constexpr qint64 InconsistentBlockLimitMs = 5000;

} // namespace

SingleApplication::SingleApplication(int& argc, char** argv, bool allowSecondary, int options,
                                     int timeout)
    : QApplication(argc, argv)
    , d_ptr(new SingleApplicationPrivate(this, options, timeout))
{
    SingleApplicationPrivate* d = d_ptr;

    d->genBlockServerName();
    SingleApplicationPrivate::randomSleep();

    d->m_memory = new QSharedMemory(d->m_blockServerName);
    d->lockStartup();
    if (!d->openBlock())
        abortSafely();

    InstancesBlock* inst = d->block();
    QElapsedTimer time;
    time.start();

    // Another copy may be half-way through writing the block; give it time to finish, but a
    // writer that never finishes has crashed while holding its work in progress.
    while (SingleApplicationPrivate::blockChecksum(*inst) != inst->checksum) {
        if (time.elapsed() > InconsistentBlockLimitMs) {
            GUARD_LOG(
                bg::LevelWarning,
                QStringLiteral(
                    "SingleApplication: Shared memory block has been in an inconsistent state from "
                    "more than 5s. Assuming primary instance failure."));
            d->initializeMemoryBlock();
        }
        if (!d->m_memory->unlock())
            GUARD_LOG(
                bg::LevelDebug,
                QStringLiteral("SingleApplication: Unable to unlock memory for random wait.") +
                    QLatin1Char(' ') + d->m_memory->errorString());
        SingleApplicationPrivate::randomSleep();
        if (!d->m_memory->lock()) {
            GUARD_LOG(
                bg::LevelError,
                QStringLiteral("SingleApplication: Unable to lock memory after random wait."));
            abortSafely();
        }
    }

    if (inst->hasPrimary && d->primaryIsGone()) {
        GUARD_LOG(
            bg::LevelWarning,
            QStringLiteral(
                "SingleApplication: The primary instance named in the block is gone. Taking its "
                "place."));
        d->initializeMemoryBlock();
    }

    if (!inst->hasPrimary) {
        d->startPrimary();
        if (!d->m_memory->unlock())
            GUARD_LOG(
                bg::LevelDebug,
                QStringLiteral("SingleApplication: Unable to unlock memory after primary start.") +
                    QLatin1Char(' ') + d->m_memory->errorString());
        d->unlockStartup();
        return;
    }

    if (allowSecondary) {
        d->startSecondary();
        if (d->m_options & SecondaryNotification)
            d->connectToPrimary(timeout, SingleApplicationPrivate::SecondaryInstance);
        if (!d->m_memory->unlock())
            GUARD_LOG(bg::LevelDebug,
                      QStringLiteral(
                          "SingleApplication: Unable to unlock memory after secondary start.") +
                          QLatin1Char(' ') + d->m_memory->errorString());
        d->unlockStartup();
        return;
    }

    if (!d->m_memory->unlock())
        GUARD_LOG(
            bg::LevelDebug,
            QStringLiteral("SingleApplication: Unable to unlock memory at end of execution.") +
                QLatin1Char(' ') + d->m_memory->errorString());
    d->unlockStartup();
    d->connectToPrimary(timeout, SingleApplicationPrivate::NewInstance);
    delete d_ptr;
    d_ptr = nullptr;
    ::exit(EXIT_SUCCESS);
}

SingleApplication::~SingleApplication()
{
    delete d_ptr;
    d_ptr = nullptr;
}

void SingleApplication::abortSafely()
{
    GUARD_LOG(bg::LevelError, QStringLiteral("SingleApplication: %1 %2")
                                  .arg(int(d_ptr->m_memory->error()))
                                  .arg(d_ptr->m_memory->errorString()));
    delete d_ptr;
    d_ptr = nullptr;
    ::exit(EXIT_FAILURE);
}

bool SingleApplication::isSecondary() const
{
    return d_ptr->m_server == nullptr;
}

uint SingleApplication::instanceId() const
{
    return d_ptr->m_instanceNumber;
}
