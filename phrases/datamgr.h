#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <list>
#include <vector>

#include "dialogs/messageboxtype.h"
#include "messenger/instancetable.h"
#include "phrases/speech.h"

// The program's one data manager: the phrase library with its storage, and the small pieces
// of interface state that the phrase panel, the editors, the message box and the main window
// hand to each other. Reached through g_dataMgr (see instance()); never destroyed.
//
// The phrase side runs on the user-interface thread only and takes no lock. The table of
// running messenger instances belongs here too; it is a separate class with its own mutex,
// owned by this object, whose operations DataMgr passes through under their own names.
class DataMgr : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(DataMgr)
public:
    // Builds the empty library, loads the saved one and the top-most setting.
    // Use instance(); a separate object is only for tests and tools.
    explicit DataMgr(QObject* parent = nullptr);
    ~DataMgr() override;

    // The global object, created (without parent) on first use.
    static DataMgr* instance();

    // Replaces the library in memory by the saved one.
    void loadFromFile();
    // Replaces the saved library by the one in memory, as one store transaction that is
    // committed at its end: either the whole new library is saved or the old one stays.
    bool saveToFile();
    // Removes every key of the saved library (inside the caller's transaction; no commit).
    void clearFile();

    // Categories. Records passed in become the store's property.
    void addSpeechType(SPEECHTYPE* speechType);
    void renameSpeechType(int row, QString name);
    void removeSpeechType(int row);
    // direction 1: exchange with the category above; 0: with the one below.
    void moveSpeechType(int row, int direction);

    // Phrases. Records passed in become the store's property.
    void addSpeech(int row, SPEECHPTR speech);
    SPEECHPTR findSpeech(int row, int index) const;
    // Copies the title and content of `source` into the phrase at (curTypeIndex,
    // curSpeechIndex).
    void editSpeech(const SPEECH& source);
    void removeSpeech(int row, int index);
    void moveSpeechUp(int row, int index);
    void moveSpeechDown(int row, int index);

    // Empties the library in memory; the saved library is untouched until the next save.
    void clearAll();

    // Writes "topMost" and commits.
    bool saveTopMost();

    // A copy of the category titles, in display order (the record bytes).
    QList<QByteArray> speechTypeTitles() const { return m_speechTypeTitles; }
    int speechTypeCount() const { return int(m_speechTypes.size()); }
    // The category record at `row`, null when there is none.
    const SPEECHTYPE* speechType(int row) const;

    // Interface state shared between the panel, the editors, the message box and the main
    // window: plain fields, read and written directly.
    qint32 curTypeIndex = 0;
    qint32 curSpeechIndex = 0;
    qint32 speechEditMode = 0; // 1 add, 2 edit
    qint32 typeEditMode = 0;   // 1 add, 2 rename
    MessageBoxType messageBoxType = DeleteSpeech;
    bool topMost = false;

    // The running messenger instances (shared with the capture thread; each call takes the
    // table's lock) and the page states (user-interface thread only). See InstanceTable.
    void addInstance(const WeChatInstance& record) { m_instances.addInstance(record); }
    int instanceCount() const { return m_instances.instanceCount(); }
    WeChatInstance instanceAt(int index) const { return m_instances.instanceAt(index); }
    int indexOfPid(quint32 pid) const { return m_instances.indexOfPid(pid); }
    int indexOfWindow(platform::Handle window) const { return m_instances.indexOfWindow(window); }
    void updateInstance(const WeChatInstance& record) { m_instances.updateInstance(record); }
    int noteTrayIcon(platform::Handle window, bool dark, int litToClear)
    {
        return m_instances.noteTrayIcon(window, dark, litToClear);
    }
    void removeInstanceAt(int index) { m_instances.removeInstanceAt(index); }
    int collectDeadInstances(QVector<quint32>& out, int limit = 1024) const
    {
        return m_instances.collectDeadInstances(out, limit);
    }
    void KillAllWeChat() { m_instances.KillAllWeChat(); }
    int unreadScan(QVector<qint32>& states, bool& anyUnread, bool& anyBlink, int currentRow) const
    {
        return m_instances.unreadScan(states, anyUnread, anyBlink, currentRow);
    }
    void appendPageState(qint32 state) { m_instances.appendPageState(state); }
    void setPageState(int index, qint32 state) { m_instances.setPageState(index, state); }
    qint32 pageState(int index) const { return m_instances.pageState(index); }
    int pageStateCount() const { return m_instances.pageStateCount(); }
    void removePageStateAt(int index) { m_instances.removePageStateAt(index); }
    QList<qint32> pageStates() const { return m_instances.pageStates(); }

private:
    SPEECHTYPE* typeAt(int row) const;
    static void freeChain(SPEECHTYPE* speechType);
    // The phrase count of every category of the saved library, in order.
    std::vector<int> savedLayout() const;
    bool writeLibrary();

    std::list<SPEECHTYPE*> m_speechTypes;
    QList<QByteArray> m_speechTypeTitles;
    InstanceTable m_instances;
};

// The global data manager; null until its first use. Users check it and create it through
// DataMgr::instance().
extern DataMgr* g_dataMgr;
