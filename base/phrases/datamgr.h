#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QVector>
#include <QObject>
#include <QString>

#include <list>
#include <vector>

#include "base/phrases/speech.h"

// The program's one data manager: the phrase library with its storage, and the settings kept
// beside it in the store (the window on top, the picker's keys). Reached through g_dataMgr
// (see instance()); never destroyed. What the windows show and select is their own.
//
// It runs on the user-interface thread only and takes no lock. The running messenger
// instances, which the capture thread shares, are kept apart in InstanceTable::instance().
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
    // Copies the title and content of `source` into the phrase at (row, index).
    void editSpeech(int row, int index, const SPEECH& source);
    void removeSpeech(int row, int index);
    void moveSpeechUp(int row, int index);
    void moveSpeechDown(int row, int index);

    // Empties the library in memory; the saved library is untouched until the next save.
    void clearAll();

    // ---- usage
    // How often each phrase was sent and which were sent last, kept beside the library in the
    // store and saved with it. A count belongs to its phrase: it moves with it, survives
    // edits, and goes when the phrase is deleted.
    static constexpr int RecentLimit = 10;
    // Counts one send of the phrase at (row, index) and makes it the most recent one.
    void noteSent(int row, int index);
    quint32 usageCount(int row, int index) const;
    quint32 usageCount(const SPEECH* speech) const { return m_usage.value(speech, 0); }
    // The last phrases sent, newest first, as (category, position); at most RecentLimit.
    QVector<QPair<int, int>> recentPhrases() const;
    // The usage by place, each with a check of the phrase's texts, as the store keeps it;
    // loading it gives their usage back to the phrases at those places with those texts.
    QByteArray usageBytes() const;
    void loadUsage(const QByteArray& bytes);

    // The key combination that opens the phrase picker, in portable text ("Alt+Q").
    QString pickerKeys = QStringLiteral("Alt+Q");
    // Writes "pickerHotKey" and commits.
    bool savePickerKeys();

    // "窗口置顶"; saveTopMost() writes it as "topMost" and commits.
    bool topMost = false;
    bool saveTopMost();

    // A copy of the category titles, in display order (the record bytes).
    QList<QByteArray> speechTypeTitles() const { return m_speechTypeTitles; }
    int speechTypeCount() const { return int(m_speechTypes.size()); }
    // The category record at `row`, null when there is none.
    const SPEECHTYPE* speechType(int row) const;

private:
    SPEECHTYPE* typeAt(int row) const;
    void freeChain(SPEECHTYPE* speechType);
    // The usage of a phrase that leaves the library for good.
    void forgetUsage(const SPEECH* speech);
    // Two records exchanged their texts (a move inside a category): their usage follows.
    void swapUsage(const SPEECH* a, const SPEECH* b);
    QPair<int, int> placeOf(const SPEECH* speech) const;
    // The phrase count of every category of the saved library, in order.
    std::vector<int> savedLayout() const;
    bool writeLibrary();

    std::list<SPEECHTYPE*> m_speechTypes;
    QList<QByteArray> m_speechTypeTitles;
    QHash<const SPEECH*, quint32> m_usage;
    QVector<const SPEECH*> m_recent; // newest first
};

// The global data manager; null until its first use. Users check it and create it through
// DataMgr::instance().
extern DataMgr* g_dataMgr;
