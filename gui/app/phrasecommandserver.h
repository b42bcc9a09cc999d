#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>

class DataMgr;
class QLocalSocket;
class SingleApplication;

// The running program's side of the phrase jobs of the command line (see PhraseCommand):
// reads a request line from a connection of the single-instance guard, does the job on the
// program's library and answers with one reply line.
class PhraseCommandServer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(PhraseCommandServer)
public:
    // A request is one short line; a connection that sends more without one is dropped.
    static constexpr int MaxRequestBytes = 64 * 1024;

    // `data` null means DataMgr::instance(), taken when a job runs.
    explicit PhraseCommandServer(SingleApplication* app, DataMgr* data = nullptr);

signals:
    // The library in memory was replaced as a whole: whatever shows it must show it again.
    void libraryReplaced();

private:
    void onMessage(QLocalSocket* connection, const QByteArray& bytes);

    DataMgr* m_data;
    QHash<QLocalSocket*, QByteArray> m_pending;
};
