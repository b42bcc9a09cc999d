#pragma once

#include <QApplication>
#include <QByteArray>

class QLocalSocket;
class SingleApplicationPrivate;

// The program's application object base: every start finds out, before any window exists,
// whether another copy already runs. The first copy becomes the primary instance and
// listens on a local socket; later copies become secondaries (or, when secondaries are not
// allowed, hand over to the primary and end the process).
class SingleApplication : public QApplication
{
    Q_OBJECT

public:
    // Option flags, combined into the constructor's `options`.
    enum Option : int {
        // The user name goes into the block name and only the same user may connect.
        User = 1,
        // The primary is told about every secondary that starts.
        SecondaryNotification = 4,
        // The application version is left out of the block name.
        ExcludeAppVersion = 8,
        // The executable's path is left out of the block name.
        ExcludeAppPath = 16,
    };

    // `timeout` bounds, in milliseconds, a secondary's connection to the primary.
    SingleApplication(int& argc, char** argv, bool allowSecondary = false, int options = User,
                      int timeout = 1000);
    ~SingleApplication() override;

    // True when this instance runs no local server.
    bool isSecondary() const;
    // 0 for the primary, otherwise the secondary count after this instance was counted.
    uint instanceId() const;

signals:
    // The primary learnt of a new instance (handing over, or an announced secondary).
    void instanceStarted();
    // Bytes that a connected instance sent after announcing itself.
    void receivedMessage(uint instanceId, QByteArray message);
    // The same bytes with the connection they came on, for a receiver that answers on it.
    // The connection belongs to the guard and may go at any return to the event loop.
    void receivedMessageOn(QLocalSocket* connection, QByteArray message);

private:
    Q_DISABLE_COPY(SingleApplication)
    // Logs the block's error, releases what was set up and ends the process with code 1.
    [[noreturn]] void abortSafely();

    friend class SingleApplicationPrivate;
    SingleApplicationPrivate* d_ptr = nullptr;
};
