#pragma once

#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

class QWidget;

#include <bg/bridge.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

class LocalVendorService;

// The secrets both sides of a test share.
namespace vendortest {
constexpr char Salt[] = "S4lt-0f-17-chars!";
constexpr char TestKey[] = "test-key-16chars";
constexpr char ProductionKey[] = "prod-key-16chars";
constexpr char ProductionHost[] = "vendor.example.invalid";

// polyvane.conf for a service at `service` (salt and keys may be left out).
QString config(const LocalVendorService& service, bool withSalt = true, bool withKeys = true,
               const QString& productionHost = QString::fromLatin1(ProductionHost));
} // namespace vendortest

// Records what is emitted on the bridge under some names, from any thread.
class BridgeSpy
{
public:
    explicit BridgeSpy(std::vector<const char*> names);
    ~BridgeSpy();
    QStringList texts(const char* signal) const;

private:
    static void onSignal(const char* signal, const bg::Value& value, bg::SignalCallback* record);

    std::vector<const char*> m_names;
    bg::SignalCallback m_record;
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, bg::Value>> m_seen;
};

// Answers the modal boxes and dialogs that the code under test opens (they run their own
// event loop, so the test cannot act on them from its own code): every few milliseconds it
// records the visible QMessageBox or QInputDialog and presses the button whose text the
// test chose, or closes it.
class ModalCatcher : public QObject
{
    Q_OBJECT
public:
    struct Seen
    {
        QString className;
        QString objectName;
        QString title;
        QString text;        // message box text, or input dialog label
        QString value;       // input dialog text
        int icon = 0;        // QMessageBox::Icon
        QStringList buttons; // message box buttons in the order added
        QString defaultButton;
        QString escapeButton;
        QSize size;
        bool modal = false;
        QWidget* parent = nullptr;
    };

    explicit ModalCatcher(QString press = QString());
    QList<Seen> seen() const { return m_seen; }
    void setPress(const QString& press) { m_press = press; }

private slots:
    void poll();

private:
    QTimer m_timer;
    QString m_press;
    QList<Seen> m_seen;
};

// Takes the place of the system's browser for some URL schemes while it lives.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    explicit UrlRecorder(QStringList schemes = {QStringLiteral("http"), QStringLiteral("https")});
    ~UrlRecorder() override;
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.append(url); }

private:
    QStringList m_schemes;
};
