#pragma once

#include <QString>
#include <QVector>

class DataMgr;

// One phrase of a PhraseBook, as the user sees it: line breaks are "\n".
struct PhraseBookEntry
{
    QString title;
    QString content;

    bool operator==(const PhraseBookEntry& other) const
    {
        return title == other.title && content == other.content;
    }
    bool operator!=(const PhraseBookEntry& other) const { return !(*this == other); }
};

struct PhraseBookCategory
{
    QString title;
    QVector<PhraseBookEntry> phrases;

    bool operator==(const PhraseBookCategory& other) const
    {
        return title == other.title && phrases == other.phrases;
    }
    bool operator!=(const PhraseBookCategory& other) const { return !(*this == other); }
};

// A phrase library as plain text values, apart from the store: what is exported, imported,
// backed up and shown as the team library. Every text of a book that came from a file or
// from the store already fits the store's fields.
class PhraseBook
{
public:
    QVector<PhraseBookCategory> categories;

    // A copy of the library in memory.
    static PhraseBook fromData(const DataMgr& data);
    // Replaces the library in memory by this book (the saved library is untouched until the
    // next save). Texts too long for a field are cut there as every other input is.
    void replaceInto(DataMgr& data) const;

    int phraseCount() const;
    bool isEmpty() const { return categories.isEmpty(); }

    bool operator==(const PhraseBook& other) const { return categories == other.categories; }
    bool operator!=(const PhraseBook& other) const { return !(*this == other); }
};
