#pragma once

// What the end-to-end tests on Linux (tests/e2e) and under Wine (tests/wine) share: reading
// the stand-in messenger's event log, and the fixture around the program's window that both
// drive with the system's real pointer, with the steps of the road they take alike.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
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
#include "pictureserver.h"
#include "testfiles.h"
#include "gui/mainwindow/centerwidget.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/messenger/wecharimagelistwidget.h"
#include "gui/messenger/wechatimage.h"
#include "gui/messenger/wechatloginwidget.h"
#include "base/phrases/datamgr.h"
#include "base/phrases/phrasecodec.h"
#include "gui/phrases/treewidgetitemwidget.h"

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

// A shared step (or a click) that failed ends the test function at once instead of waiting
// out every check after it.
#define STEP(...)                                                                                  \
    do {                                                                                           \
        __VA_ARGS__;                                                                               \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)
#define CLICK(...) STEP(click(__VA_ARGS__))

// A path as the stand-ins read it from their environment: in the system's own form.
inline QByteArray environmentPath(const QString& path)
{
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(path).toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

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

// The program's window with two stand-ins, as both end-to-end tests set it up, and the steps
// they take alike. What a step looks at on the messenger's windows and processes is asked of
// the system through the hooks below; each test keeps the steps only one system has.
class EndToEndFixture : public QObject, protected MainWindowParts
{
protected:
    // Presses the left button at a point of the screen with the system's real pointer.
    virtual void clickAt(QPoint global) = 0;
    // Whether a messenger's window is on show, and the window it is a child of.
    virtual bool windowShown(quint64 window) = 0;
    virtual quint64 parentOf(quint64 window) = 0;
    // A process that has ended (or never started) counts as ended.
    virtual bool processEnded(qint64 pid) = 0;
    // The user logs in on the stand-in's login window.
    virtual void logIn(const Standin& standin) = 0;
    // Checks a system adds on the login window and the main window once they are taken in.
    virtual void checkTakenLogin(const Standin&) {}
    virtual void checkTakenMain(const Standin&, QWidget* /*host*/) {}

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
        QVERIFY(
            shot.save(QDir(m_shotFolder).filePath(m_shotPrefix + name + QStringLiteral(".png"))));
    }

    // The avatar host: a local server that has a picture for every account. False when it
    // does not start.
    bool startAvatarServer()
    {
        m_server = startPictureServer("/mmhead/");
        return m_server != nullptr;
    }
    // Its host and port, as the settings and the stand-ins take it.
    QString avatarHost() const { return hostAndPort(*m_server); }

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

    // The stand-in whose account is on the column's row `row` while both are there.
    Standin& standinAt(int row) { return row == 0 ? m_first : m_second; }

    // Clicks the column's entry on `row`.
    void clickEntry(int row)
    {
        auto* list = m_column->findChild<QListWidget*>(QStringLiteral("listWidget_image_list"));
        QVERIFY(list);
        CLICK(list->viewport(), list->visualItemRect(m_column->itemAt(row)).center());
    }

    // Clicks the entry on `row` of two logged-in accounts: its page and its messenger's
    // window come on show, the other account's window goes out of sight.
    void showEntry(int row)
    {
        STEP(clickEntry(row));
        QTRY_COMPARE_WITH_TIMEOUT(m_center->currentPageIndex(), row + 1, kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(windowShown(standinAt(row).mainWindow), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!windowShown(standinAt(1 - row).mainWindow), kTimeout);
    }

    // Opens the login records from `opener`, picks the last row ("添加新微信") and logs in: the
    // program starts the stand-in, and takes its login window and then its main window into
    // a new page with a new entry.
    void addAccount(Standin& standin, QPushButton* opener)
    {
        // Each stand-in reports to files of its own: the program starts it with this
        // environment.
        qputenv("STANDIN_LOG", environmentPath(standin.eventLog));
        qputenv("STANDIN_PASTE_LOG", environmentPath(standin.pasteLog));
        const int rowsBefore = m_column->count();

        CLICK(opener);
        QTRY_VERIFY_WITH_TIMEOUT(m_records->isVisible(), kTimeout);
        auto* rows = m_records->findChild<QListWidget*>(QStringLiteral("listWidget_login"));
        QVERIFY(rows);
        QTRY_COMPARE_WITH_TIMEOUT(rows->count(), rowsBefore + 1, kTimeout);
        QListWidgetItem* newAccount = rows->item(rows->count() - 1);
        CLICK(rows->viewport(), rows->visualItemRect(newAccount).center());
        QTRY_COMPARE_WITH_TIMEOUT(rows->currentItem(), newAccount, kTimeout);
        CLICK(m_records->findChild<QPushButton*>(QStringLiteral("pushButton_login_login")));
        QTRY_VERIFY_WITH_TIMEOUT(!m_records->isVisible(), kTimeout);

        // The program started the stand-in; its login window is taken into a new page with an
        // entry "登录中...".
        QTRY_VERIFY_WITH_TIMEOUT(
            !lastEvent(standin.eventLog, QStringLiteral("login-window")).isEmpty(), kTimeout);
        standin.pid = lastEvent(standin.eventLog, QStringLiteral("started"))
                          .value(1)
                          .section(QLatin1Char('='), 1)
                          .toLongLong();
        QVERIFY(standin.pid > 0);
        standin.loginWindow =
            lastEvent(standin.eventLog, QStringLiteral("login-window")).value(1).toULongLong();
        QVERIFY(standin.loginWindow);
        QTRY_COMPARE_WITH_TIMEOUT(m_column->count(), rowsBefore + 1, kTimeout);
        const int row = rowsBefore;
        QCOMPARE(m_column->currentRow(), row);
        QCOMPARE(entryAt(row)->pid, quint32(standin.pid));
        QCOMPARE(entryName(row), QStringLiteral("登录中..."));
        QCOMPARE(InstanceTable::instance()->pageStates().value(row), 2);
        QCOMPARE(m_center->currentPageIndex(), row + 1);
        QWidget* host = hostOfPage(row + 1);
        QVERIFY(host);
        QTRY_COMPARE_WITH_TIMEOUT(parentOf(standin.loginWindow), quint64(host->winId()), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(windowShown(standin.loginWindow), kTimeout);
        STEP(checkTakenLogin(standin));
        screenshot(QStringLiteral("%1-login-embedded").arg(row + 1));

        // The user logs in: the main window replaces the login window and the entry shows the
        // account's name and picture.
        STEP(logIn(standin));
        QTRY_VERIFY_WITH_TIMEOUT(
            !lastEvent(standin.eventLog, QStringLiteral("main-window")).isEmpty(), kTimeout);
        const QStringList mainEvent = lastEvent(standin.eventLog, QStringLiteral("main-window"));
        standin.mainWindow = mainEvent.value(1).toULongLong();
        standin.account = mainEvent.value(5);
        QVERIFY(standin.mainWindow);
        QVERIFY(standin.account.startsWith(QLatin1String("wxid_standin")));
        QTRY_COMPARE_WITH_TIMEOUT(InstanceTable::instance()->pageStates().value(row), 3, kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(entryAt(row)->wechatId, standin.account, kTimeout);
        auto* name = entryAt(row)->findChild<QLabel*>(QStringLiteral("label_user_name"));
        QCOMPARE(name->text(),
                 name->fontMetrics().elidedText(standin.account, Qt::ElideRight, name->width()));
        QTRY_VERIFY_WITH_TIMEOUT(entryHasAvatar(row), kTimeout);
        QCOMPARE(m_column->count(), rowsBefore + 1);
        QWidget* mainHost = hostOfPage(row + 1);
        QVERIFY(mainHost);
        QTRY_COMPARE_WITH_TIMEOUT(parentOf(standin.mainWindow), quint64(mainHost->winId()),
                                  kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(windowShown(standin.mainWindow), kTimeout);
        STEP(checkTakenMain(standin, mainHost));
        screenshot(QStringLiteral("%1-main-embedded").arg(row + 1));
    }

    // The first account, from the center's login button.
    void addFirstAccount()
    {
        addAccount(m_first, m_center->findChild<QPushButton*>(QStringLiteral("pushButton_login")));
    }

    // The second account joins the first from the column's add button: two entries, both
    // logged in, and the first account's window went out of sight with its page.
    void addSecondAccount()
    {
        STEP(addAccount(m_second,
                        m_column->findChild<QPushButton*>(QStringLiteral("pushButton_add"))));
        QVERIFY(m_second.pid != m_first.pid);
        QVERIFY(m_second.account != m_first.account);
        QCOMPARE(m_column->count(), 2);
        QCOMPARE(entryAt(0)->wechatId, m_first.account);
        QCOMPARE(InstanceTable::instance()->pageStates(), (QList<qint32>{3, 3}));
        QTRY_VERIFY_WITH_TIMEOUT(!windowShown(m_first.mainWindow), kTimeout);
    }

    // The column's entries switch the pages back and forth, ending on the first account.
    void switchBetweenEntries()
    {
        STEP(showEntry(0));
        QTRY_COMPARE_WITH_TIMEOUT(m_column->currentRow(), 0, kTimeout);
        STEP(showEntry(1));
        STEP(showEntry(0));
    }

    // The phrase's send button in the panel, its category opened when its phrases are not on
    // show.
    void revealSendButton(QPushButton*& send)
    {
        send = nullptr;
        QPushButton* expand = nullptr;
        for (TreeWidgetItemWidget* row : m_window->findChildren<TreeWidgetItemWidget*>()) {
            if (row->title() == kPhraseTitle)
                send = row->findChild<QPushButton*>(
                    QStringLiteral("pushButton_treewidgetchilditem_send"));
            else if (row->title() == kCategoryTitle)
                expand = row->findChild<QPushButton*>(QStringLiteral("pushButton_expand_icon"));
        }
        QVERIFY2(send && expand, "the phrase's rows are not in the panel");
        if (!send->isVisible())
            CLICK(expand);
    }

    // Where the click that gives the messenger the keyboard lands in the first account's
    // window: 10 px right of and below the center area's corner.
    QPoint keyboardClickInFirst() const
    {
        return m_center->mapToGlobal(QPoint(10, 10)) - hostOfPage(1)->mapToGlobal(QPoint(0, 0));
    }

    // The second account is on show; its entry's close button asks first.
    void askToCloseSecond()
    {
        QCOMPARE(m_column->currentRow(), 1);
        CLICK(entryAt(1)->findChild<QPushButton*>(QStringLiteral("pushButton_wechatimage_close")));
        QTRY_VERIFY_WITH_TIMEOUT(visibleOk(), kTimeout);
    }

    // The user agrees: the second entry goes and Tools ends its messenger; the first stays.
    void confirmCloseSecond()
    {
        CLICK(visibleOk());
        QTRY_COMPARE_WITH_TIMEOUT(m_column->count(), 1, kTimeout);
        QCOMPARE(entryAt(0)->pid, quint32(m_first.pid));
        QCOMPARE(InstanceTable::instance()->pageStates(), QList<qint32>{3});
        QTRY_VERIFY_WITH_TIMEOUT(processEnded(m_second.pid), kTimeout);
        QVERIFY(!processEnded(m_first.pid));
        QTRY_COMPARE_WITH_TIMEOUT(m_center->currentPageIndex(), 1, kTimeout);
    }

    // Several message boxes of the window have this button; the one on show asks.
    QPushButton* visibleOk() const
    {
        for (auto* button :
             m_window->findChildren<QPushButton*>(QStringLiteral("pushButton_deletemessage_ok"))) {
            if (button->isVisible())
                return button;
        }
        return nullptr;
    }

    QTemporaryDir m_tmp;
    QString m_dataFolder;
    QString m_shotFolder;
    // Put before every screenshot's name.
    QString m_shotPrefix;
    std::unique_ptr<LocalHttpServer> m_server;
    Standin m_first;
    Standin m_second;
    bool m_failed = false;
};
