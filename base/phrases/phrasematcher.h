#pragma once

#include <QString>
#include <QStringView>
#include <QVector>

#include <cstdint>
#include <string>
#include <vector>

// Finds phrases by a few typed characters: case-insensitive substrings of the title and the
// content, and for Chinese text the pinyin of each character, whole or cut short, so that
// "hy", "huany" and "huanying" all find 欢迎光临 and "hy光" works too. Widget-free: the
// panel and the picker feed it texts and show what it returns.
//
// Index once with setPhrases(), then ask per keystroke; match() reuses the caller's vector
// and allocates nothing per phrase. A query that extends the previous one only looks at the
// previous hits (whatever finds "hyg" also finds "hy"). Use from one thread.
class PhraseMatcher
{
public:
    struct Phrase
    {
        QString title;
        QString content;
    };

    // Better hits first: a match at the start of the title, a pinyin match in the title, a
    // plain substring of the title, then anything in the content.
    enum Tier { TitlePrefix = 0, TitlePinyin = 1, TitleSubstring = 2, InContent = 3 };
    enum Field { Title = 0, Content = 1 };

    struct Hit
    {
        int phrase = -1; // index in the list given to setPhrases()
        Tier tier = InContent;
        Field field = Title;
        int start = 0; // the matched characters in that field, in UTF-16 units
        int length = 0;
    };

    void setPhrases(const QVector<Phrase>& phrases);
    // How often each phrase was sent, by index; breaks ties between hits of one tier.
    void setUsage(const QVector<quint32>& counts);
    int phraseCount() const { return int(m_spans.size()); }

    // Every phrase the query finds, best first (tier, then usage, then library order).
    // An empty or blank query finds nothing.
    void match(QStringView query, QVector<Hit>& hits) const;
    QVector<Hit> match(const QString& query) const;

private:
    // What the search needs of one character, in eight bytes: the first letters of its
    // readings (bits 0-25), how many readings it has (bits 26-31) and where they start in
    // the pinyin table.
    struct CharInfo
    {
        std::uint32_t initialsAndCount;
        std::uint32_t readingStart;
    };
    // Letters (a-z, typed or in a reading) and other characters (hashed) that occur in a
    // field: a query needing one it lacks cannot match there.
    struct Presence
    {
        std::uint32_t letters = 0;
        std::uint64_t others = 0;
        bool covers(const Presence& query) const
        {
            return !(query.letters & ~letters) && !(query.others & ~others);
        }
    };
    struct Span
    {
        std::int32_t titleStart, titleLength, contentStart, contentLength;
        Presence title, content;
    };
    struct Found
    {
        bool found = false;
        bool pinyin = false; // a reading was used, not only the characters as typed
        int start = 0;
        int end = 0;
    };

    Found search(int from, int length, const char16_t* query, int queryLength, bool anchored) const;
    void rank(QVector<Hit>& hits) const;
    bool hitFor(int phrase, const char16_t* query, int queryLength, const Presence& needed,
                Hit& hit) const;

    std::vector<char16_t> m_text; // every title and content, lower case, back to back
    std::vector<CharInfo> m_info; // one per character of m_text
    std::vector<Span> m_spans;
    QVector<quint32> m_usage;

    // The last query and the phrases it found, in library order.
    mutable std::u16string m_lastQuery;
    mutable std::vector<int> m_lastFound;
    mutable bool m_lastValid = false;
    mutable QVector<Hit> m_sortScratch;
};
