#pragma once

// What the end-to-end tests on Linux (tests/e2e) and under Wine (tests/wine) share: reading
// the stand-in messenger's event log, and the fixture around the program's window that both
// drive with the system's real pointer.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QStackedWidget>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <memory>

#include "localhttpserver.h"
#include "mainwindowparts.h"
#include "testfiles.h"
#include "mainwindow/centerwidget.h"
#include "mainwindow/mainwindow.h"
#include "messenger/wecharimagelistwidget.h"
#include "messenger/wechatimage.h"
#include "messenger/wechatloginwidget.h"
#include "phrases/datamgr.h"
#include "phrases/phrasecodec.h"

// The non-empty lines of a UTF-8 text file; none when it cannot be read.
inline QStringList fileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The words of the last event line that starts with `event`.
inline QStringList lastEvent(const QString& logPath, const QString& event)
{
    const QStringList lines = fileLines(logPath);
    for (int i = lines.size() - 1; i >= 0; --i) {
        const QStringList words = lines.at(i).split(QLatin1Char(' '));
        if (words.value(0) == event)
            return words;
    }
    return {};
}

constexpr int kTimeout = 20000;
// The one category and phrase the library holds.
inline const QString kCategoryTitle = QStringLiteral("常用");
inline const QString kPhraseTitle = QStringLiteral("问候");

// A click that failed to happen ends the step at once instead of waiting out every check
// after it.
#define CLICK(...)                                                                                 \
    do {                                                                                           \
        click(__VA_ARGS__);                                                                        \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

// One stand-in messenger as the test knows it: its own event and paste logs, and what its
// event log tells. Windows are the system's handles, widened.
struct Standin
{
    QString eventLog;
    QString pasteLog;
    qint64 pid = 0;
    quint64 loginWindow = 0;
    quint64 mainWindow = 0;
    QString account;
};

// The program's window with two stand-ins, as both end-to-end tests set it up and look at
// it. The steps are each test's own: what they check on the messenger's windows is the
// system's.
class EndToEndFixture : public QObject, protected MainWindowParts
{
protected:
    // Presses the left button at a point of the screen with the system's real pointer.
    virtual void clickAt(QPoint global) = 0;

    // Clicks the middle of a widget (or a point in it) once it is on show.
    void click(QWidget* widget, QPoint at = QPoint(-1, -1))
    {
        QVERIFY(widget);
        QTRY_VERIFY_WITH_TIMEOUT(widget->isVisible(), kTimeout);
        QVERIFY(QTest::qWaitForWindowExposed(widget->window()));
        if (at.x() < 0)
            at = widget->rect().center();
        clickAt(widget->mapToGlobal(at));
    }

    // The whole screen into the screenshot folder, when there is one.
    void screenshot(const QString& name)
    {
        if (m_shotFolder.isEmpty())
            return;
        // Only for the picture: the windows of three processes finish painting.
        QTest::qWait(300);
        QScreen* screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        const QPixmap shot = screen->grabWindow(0);
        QVERIFY(shot.save(QDir(m_shotFolder).filePath(name + QStringLiteral(".png"))));
    }

    // The avatar host: a local server that has a picture for every account. False when it
    // does not start.
    bool startAvatarServer()
    {
        m_server = std::make_unique<LocalHttpServer>();
        if (!m_server->start())
            return false;
        const QByteArray picture = pictureBytes();
        m_server->setHandler([picture](const LocalHttpServer::Request& request) {
            if (request.path().startsWith("/mmhead/"))
                return LocalHttpServer::Reply::make(200, picture, "image/png");
            return LocalHttpServer::Reply::make(404, "missing");
        });
        return true;
    }
    // Its host and port, as the settings and the stand-ins take it.
    QString avatarHost() const { return m_server->baseUrl().mid(int(qstrlen("http://"))); }

    // The library: one category with one phrase of `content`.
    static void addPhrase(const QString& content)
    {
        DataMgr* data = DataMgr::instance();
        data->clearAll();
        auto* category = new SPEECHTYPE();
        PhraseCodec::copyToField(category->title, SpeechTitleSize,
                                 PhraseCodec::encode(kCategoryTitle));
        data->addSpeechType(category);
        auto* speech = new SPEECH();
        PhraseCodec::setSpeechTitle(speech, kPhraseTitle);
        PhraseCodec::setSpeechContent(speech, content);
        data->addSpeech(0, speech);
    }

    // Makes and shows the program's window and names the stand-ins' logs.
    void openWindow()
    {
        showMainWindow();
        if (QTest::currentTestFailed())
            return;
        m_first.eventLog = m_tmp.filePath(QStringLiteral("standin-1.log"));
        m_first.pasteLog = m_tmp.filePath(QStringLiteral("paste-1.log"));
        m_second.eventLog = m_tmp.filePath(QStringLiteral("standin-2.log"));
        m_second.pasteLog = m_tmp.filePath(QStringLiteral("paste-2.log"));
    }

    // Prints what the stand-ins saw when a step failed, for the reader of the run, closes
    // the window and waits for the downloads it started.
    void closeWindow()
    {
        if (m_failed) {
            for (const QString& log : {m_first.eventLog, m_second.eventLog}) {
                for (const QString& line : fileLines(log))
                    qInfo("%s: %s", qPrintable(QFileInfo(log).fileName()), qPrintable(line));
            }
        }
        delete m_window;
        m_window = nullptr;
        while (!QThreadPool::globalInstance()->waitForDone(1))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    bool requireEarlierSteps() const { return !m_failed && m_window; }

    // The widget that holds the messenger's window on the center's page `index`.
    QWidget* hostOfPage(int index) const
    {
        auto* stack = m_center->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
        auto* page = stack ? stack->widget(index) : nullptr;
        return page ? page->findChild<QWidget*>(QStringLiteral("widget_wechat_content")) : nullptr;
    }

    QTemporaryDir m_tmp;
    QString m_dataFolder;
    QString m_shotFolder;
    std::unique_ptr<LocalHttpServer> m_server;
    Standin m_first;
    Standin m_second;
    bool m_failed = false;
};
