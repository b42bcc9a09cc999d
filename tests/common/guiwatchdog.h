#pragma once

#include <QObject>
#include <QTimer>

#include <time.h>

// Measures how long the thread it lives in (the GUI thread in a test) is kept from its event
// loop by work: a 5 ms timer notes, between two of its ticks, how much processor time the
// thread itself used. That is the time something held the thread; unlike the wall-clock gap
// it does not grow when a loaded machine simply runs another process for a while.
class GuiWatchdog : public QObject
{
public:
    explicit GuiWatchdog(QObject* parent = nullptr)
        : QObject(parent)
    {
        m_timer.setInterval(5);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }

    void start()
    {
        m_longestHeldMs = 0;
        m_lastCpuNs = threadCpuNs();
        m_timer.start();
    }
    // The longest time in milliseconds the thread worked without serving its events.
    double stop()
    {
        tick();
        m_timer.stop();
        return m_longestHeldMs;
    }

private:
    static qint64 threadCpuNs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
    void tick()
    {
        const qint64 cpu = threadCpuNs();
        m_longestHeldMs = qMax(m_longestHeldMs, double(cpu - m_lastCpuNs) / 1e6);
        m_lastCpuNs = cpu;
    }

    QTimer m_timer;
    qint64 m_lastCpuNs = 0;
    double m_longestHeldMs = 0;
};
