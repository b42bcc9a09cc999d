#include "base/phrases/phrasematcher.h"

#include "base/phrases/pinyintable.h"

#include <QVarLengthArray>

#include <algorithm>
#include <string_view>

namespace {

// A query longer than this is matched as typed only: the pinyin search keeps one bit per
// query position.
constexpr int kMaxPinyinQuery = 63;

char16_t fold(char16_t ch)
{
    return QChar(ch).toLower().unicode();
}

std::uint32_t letterBit(char16_t ch)
{
    return ch >= u'a' && ch <= u'z' ? 1u << (ch - u'a') : 0u;
}

int lowestBit(std::uint64_t bits)
{
    return __builtin_ctzll(bits);
}

constexpr std::uint32_t kInitialsMask = (1u << 26) - 1;
constexpr int kCountShift = 26;

std::uint64_t otherBit(char16_t ch)
{
    return std::uint64_t(1) << ((ch * 40503u >> 7) & 63);
}

} // namespace

void PhraseMatcher::setPhrases(const QVector<Phrase>& phrases)
{
    m_text.clear();
    m_info.clear();
    m_spans.clear();
    m_spans.reserve(size_t(phrases.size()));
    m_lastValid = false;
    const auto append = [this](const QString& text, Presence& presence) {
        for (QChar ch : text) {
            const char16_t folded = fold(ch.unicode());
            const int row = PinyinTable::find(folded);
            m_text.push_back(folded);
            const std::uint32_t count = std::uint32_t(std::min(PinyinTable::readingCount(row), 63));
            m_info.push_back({PinyinTable::initials(row) | count << kCountShift,
                              PinyinTable::readingStart(row)});
            if (letterBit(folded))
                presence.letters |= letterBit(folded);
            else
                presence.others |= otherBit(folded);
            presence.letters |= PinyinTable::letters(row);
        }
    };
    for (const Phrase& phrase : phrases) {
        Span span;
        span.titleStart = std::int32_t(m_text.size());
        span.titleLength = phrase.title.size();
        append(phrase.title, span.title);
        span.contentStart = std::int32_t(m_text.size());
        span.contentLength = phrase.content.size();
        append(phrase.content, span.content);
        m_spans.push_back(span);
    }
    if (m_usage.size() > phrases.size())
        m_usage.resize(phrases.size());
}

void PhraseMatcher::setUsage(const QVector<quint32>& counts)
{
    m_usage = counts;
}

// Walks the text once, keeping the set of query positions that can be reached so far: a
// character consumes the query letters it equals, or any non-empty beginning of one of its
// readings. Answers the first match that used a reading, else the first plain one.
PhraseMatcher::Found PhraseMatcher::search(int from, int length, const char16_t* query,
                                           int queryLength, bool anchored) const
{
    Found plain;
    if (queryLength <= 0 || queryLength > kMaxPinyinQuery)
        return plain;
    const char16_t* text = m_text.data() + from;
    const CharInfo* info = m_info.data() + from;
    const std::uint64_t done = std::uint64_t(1) << queryLength;
    const std::uint32_t firstLetter = letterBit(query[0]);
    std::uint32_t queryLetter[kMaxPinyinQuery];
    for (int i = 0; i < queryLength; ++i)
        queryLetter[i] = letterBit(query[i]);
    const std::uint16_t* readingIds = PinyinTable::allReadingIds();
    const std::string_view* syllables = PinyinTable::allSyllables();

    std::uint64_t reach = 0, viaPinyin = 0;
    int start[kMaxPinyinQuery + 1] = {};
    int nextStart[kMaxPinyinQuery + 1];
    for (int t = 0; t < length; ++t) {
        std::uint64_t current = reach;
        if (!anchored || t == 0) {
            current |= 1;
            start[0] = t;
            viaPinyin &= ~std::uint64_t(1);
        }
        if (current == 0)
            break;
        const std::uint32_t initials = info[t].initialsAndCount & kInitialsMask;
        if (current == 1 && text[t] != query[0] && !(initials & firstLetter)) {
            reach = 0;
            continue;
        }
        std::uint64_t next = 0, nextPinyin = 0;
        const auto reachBit = [&](int position, int from, bool pinyin) {
            const std::uint64_t bit = std::uint64_t(1) << position;
            if (!(next & bit)) {
                next |= bit;
                nextStart[position] = from;
                if (pinyin)
                    nextPinyin |= bit;
            } else if (pinyin && !(nextPinyin & bit)) {
                nextStart[position] = from;
                nextPinyin |= bit;
            }
        };
        const int readings = int(info[t].initialsAndCount >> kCountShift);
        const std::uint16_t* ids = readingIds + info[t].readingStart;
        for (std::uint64_t bits = current; bits; bits &= bits - 1) {
            const int i = lowestBit(bits);
            const bool pinyin = viaPinyin & (std::uint64_t(1) << i);
            if (text[t] == query[i])
                reachBit(i + 1, start[i], pinyin);
            if (!(initials & queryLetter[i]))
                continue;
            for (int r = 0; r < readings; ++r) {
                const std::string_view reading = syllables[ids[r]];
                int k = 0;
                while (k < int(reading.size()) && i + k < queryLength &&
                       query[i + k] == char16_t(reading[size_t(k)])) {
                    ++k;
                    reachBit(i + k, start[i], true);
                }
            }
        }
        if (next & done) {
            Found found{true, bool(nextPinyin & done), nextStart[queryLength], t + 1};
            if (found.pinyin)
                return found;
            if (!plain.found)
                plain = found;
            next &= ~done;
        }
        for (std::uint64_t bits = next; bits; bits &= bits - 1) {
            const int i = lowestBit(bits);
            start[i] = nextStart[i];
        }
        reach = next;
        viaPinyin = nextPinyin;
    }
    return plain;
}

bool PhraseMatcher::hitFor(int phrase, const char16_t* query, int queryLength,
                           const Presence& needed, Hit& hit) const
{
    const Span& span = m_spans[size_t(phrase)];
    const bool letters = needed.letters != 0;
    const std::u16string_view needle(query, size_t(queryLength));
    const std::u16string_view title(m_text.data() + span.titleStart, size_t(span.titleLength));
    const bool inTitle = span.title.covers(needed);
    const size_t literal = inTitle ? title.find(needle) : std::u16string_view::npos;
    hit.phrase = phrase;
    hit.field = Title;
    if (literal == 0) {
        hit.tier = TitlePrefix;
        hit.start = 0;
        hit.length = queryLength;
        return true;
    }
    if (letters && inTitle) {
        Found found = search(span.titleStart, span.titleLength, query, queryLength, true);
        if (found.found) {
            hit.tier = TitlePrefix;
            hit.start = found.start;
            hit.length = found.end - found.start;
            return true;
        }
        found = search(span.titleStart, span.titleLength, query, queryLength, false);
        if (found.pinyin) {
            hit.tier = TitlePinyin;
            hit.start = found.start;
            hit.length = found.end - found.start;
            return true;
        }
    }
    if (literal != std::u16string_view::npos) {
        hit.tier = TitleSubstring;
        hit.start = int(literal);
        hit.length = queryLength;
        return true;
    }
    if (!span.content.covers(needed))
        return false;
    hit.tier = InContent;
    hit.field = Content;
    const std::u16string_view content(m_text.data() + span.contentStart,
                                      size_t(span.contentLength));
    // The pinyin search also finds the query as typed: one pass over the content is enough.
    if (letters && queryLength <= kMaxPinyinQuery) {
        const Found found =
            search(span.contentStart, span.contentLength, query, queryLength, false);
        hit.start = found.start;
        hit.length = found.end - found.start;
        return found.found;
    }
    const size_t inContent = content.find(needle);
    hit.start = int(inContent);
    hit.length = queryLength;
    return inContent != std::u16string_view::npos;
}

void PhraseMatcher::match(QStringView query, QVector<Hit>& hits) const
{
    hits.clear();
    query = query.trimmed();
    if (query.isEmpty())
        return;
    QVarLengthArray<char16_t, 64> folded(query.size());
    Presence needed;
    for (int i = 0; i < query.size(); ++i) {
        folded[i] = fold(query.at(i).unicode());
        if (letterBit(folded[i]))
            needed.letters |= letterBit(folded[i]);
        else
            needed.others |= otherBit(folded[i]);
    }
    const std::u16string_view typed(folded.constData(), size_t(folded.size()));

    Hit hit;
    const auto tryPhrase = [&](int phrase) {
        if (hitFor(phrase, folded.constData(), folded.size(), needed, hit))
            hits.append(hit);
    };
    if (m_lastValid && typed.size() >= m_lastQuery.size() &&
        typed.compare(0, m_lastQuery.size(), m_lastQuery) == 0) {
        for (int phrase : m_lastFound)
            tryPhrase(phrase);
    } else {
        for (int phrase = 0; phrase < int(m_spans.size()); ++phrase)
            tryPhrase(phrase);
    }
    // Hits come out in library order here, which is the order the next keystroke wants.
    m_lastQuery.assign(typed);
    m_lastFound.clear();
    for (const Hit& found : hits)
        m_lastFound.push_back(found.phrase);
    m_lastValid = true;

    rank(hits);
}

// Hits arrive in library order; tiers are few, so they are bucketed in one pass, and only a
// tier whose phrases were used unequally needs a sort of its own.
void PhraseMatcher::rank(QVector<Hit>& hits) const
{
    int first[InContent + 2] = {};
    for (const Hit& hit : qAsConst(hits))
        ++first[hit.tier + 1];
    for (int tier = 1; tier <= InContent + 1; ++tier)
        first[tier] += first[tier - 1];
    m_sortScratch.resize(hits.size());
    int next[InContent + 1];
    std::copy(first, first + InContent + 1, next);
    for (const Hit& hit : qAsConst(hits))
        m_sortScratch[next[hit.tier]++] = hit;
    std::copy(m_sortScratch.cbegin(), m_sortScratch.cend(), hits.begin());

    const auto usage = [this](int phrase) {
        return phrase < m_usage.size() ? m_usage[phrase] : 0u;
    };
    for (int tier = 0; tier <= InContent; ++tier) {
        Hit* begin = hits.data() + first[tier];
        Hit* end = hits.data() + first[tier + 1];
        const bool uneven = std::any_of(
            begin, end, [&](const Hit& hit) { return usage(hit.phrase) != usage(begin->phrase); });
        if (uneven)
            std::sort(begin, end, [&](const Hit& a, const Hit& b) {
                const quint32 ua = usage(a.phrase), ub = usage(b.phrase);
                return ua != ub ? ua > ub : a.phrase < b.phrase;
            });
    }
}

QVector<PhraseMatcher::Hit> PhraseMatcher::match(const QString& query) const
{
    QVector<Hit> hits;
    match(QStringView(query), hits);
    return hits;
}
