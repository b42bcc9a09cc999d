#pragma once

#include <QObject>
#include <QTimer>

class DataMgr;

// Writes the phrase library to the persistent store shortly after it was changed.
//
// Each confirmed change in the panel or an editor calls schedule(); a burst of changes (moving
// a phrase five rows down, clearing and refilling a list) restarts the wait, so the library is
// written once when the user pauses, as one committed store transaction. A pending save is
// also written when the application is about to quit and when the saver goes away, so a
// change that the user saw confirmed survives a crash or a killed process afterwards.
class PhraseSaver final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(PhraseSaver)
public:
    static constexpr int DefaultDelayMs = 400;

    // `data` null means the program's DataMgr::instance(), taken when the save runs.
    explicit PhraseSaver(QObject* parent = nullptr, DataMgr* data = nullptr,
                         int delayMs = DefaultDelayMs);
    ~PhraseSaver() override;

    // The library changed: save it once the changes have settled.
    void schedule();
    // Saves now when a save is pending; returns false only when a pending save failed.
    bool flush();
    bool isPending() const { return m_timer.isActive(); }
    int delay() const { return m_timer.interval(); }

signals:
    // After every save attempt, with its outcome.
    void saved(bool ok);

private:
    bool save();

    DataMgr* m_data;
    QTimer m_timer;
};
