#include "datamgr.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <bg/log.h>

#include "base/phrases/phrasecodec.h"

DataMgr* g_dataMgr = nullptr;

namespace {

// Keys of the saved library, for category k and its phrase i:
// "k" title, "k_count" phrase count, "k_i" phrase title, "k+i" phrase content.
std::string titleKey(int k)
{
    return std::to_string(k);
}

std::string countKey(int k)
{
    return std::to_string(k) + "_count";
}

std::string speechTitleKey(int k, int i)
{
    return std::to_string(k) + '_' + std::to_string(i);
}

std::string speechContentKey(int k, int i)
{
    return std::to_string(k) + '+' + std::to_string(i);
}

bg::Store* store()
{
    return bg::CD ? bg::CD->store : nullptr;
}

// A missing key reads as the empty value.
QByteArray readKey(bg::Store* s, const std::string& key)
{
    std::string value;
    if (!s->read(key.c_str(), &value))
        return QByteArray();
    return QByteArray(value.data(), int(value.size()));
}

int readCount(bg::Store* s, int k)
{
    bool ok = false;
    const int n = readKey(s, countKey(k)).toInt(&ok, 10);
    return ok ? n : 0;
}

// Every saved phrase has both of its keys, even when its texts are empty.
bool phraseStored(bg::Store* s, int k, int i)
{
    std::string unused;
    return s->read(speechTitleKey(k, i).c_str(), &unused) ||
           s->read(speechContentKey(k, i).c_str(), &unused);
}

// The phrases a category really has: its stated count, but never past the first phrase with
// neither key (checked only when the last stated phrase is missing, so a sound library costs
// one read per category). A damaged or hand-edited count would otherwise make millions of empty
// phrases at load, and as many removals at the next save.
int storedCount(bg::Store* s, int k)
{
    const int stated = readCount(s, k);
    if (stated <= 0 || phraseStored(s, k, stated - 1))
        return std::max(stated, 0);
    int n = 0;
    while (n < stated && phraseStored(s, k, n))
        ++n;
    if (n < stated)
        BG_LOGE("category %d states %d phrases, the store has %d", k, stated, n);
    return n;
}

// The saved usage: one line per counted phrase, "u <category> <position> <count> <check>",
// and one per recent phrase, newest first, "r <category> <position> <check>". The check is a
// hash of the phrase's saved texts, so usage saved by this program never attaches to another
// phrase after the library was changed without it.
constexpr const char* UsageKey = "phraseUsage";

quint32 textCheck(const SPEECH& speech)
{
    // FNV-1a over both fields up to their NULs.
    quint32 hash = 2166136261u;
    const auto mix = [&hash](const char* field, int size) {
        for (int i = 0; i < size && field[i]; ++i) {
            hash ^= static_cast<unsigned char>(field[i]);
            hash *= 16777619u;
        }
        hash ^= 0xFFu;
        hash *= 16777619u;
    };
    mix(speech.title, SpeechTitleSize);
    mix(speech.content, SpeechContentSize);
    return hash;
}

void swapSpeech(SPEECH* a, SPEECH* b)
{
    std::swap_ranges(a->title, a->title + SpeechTitleSize, b->title);
    std::swap_ranges(a->content, a->content + SpeechContentSize, b->content);
}

void sanitizeSpeech(SPEECH* speech)
{
    PhraseCodec::sanitizeField(speech->title, SpeechTitleSize);
    PhraseCodec::sanitizeField(speech->content, SpeechContentSize, true);
}

} // namespace

DataMgr::DataMgr(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<SPEECHPTR>("SPEECHPTR");
    loadFromFile();
    if (bg::Store* s = store()) {
        topMost = readKey(s, "topMost").toInt() != 0;
        const QByteArray keys = readKey(s, "pickerHotKey");
        if (!keys.isEmpty())
            pickerKeys = QString::fromUtf8(keys);
    }
}

DataMgr::~DataMgr()
{
    clearAll();
}

DataMgr* DataMgr::instance()
{
    if (!g_dataMgr)
        g_dataMgr = new DataMgr();
    return g_dataMgr;
}

void DataMgr::loadFromFile()
{
    clearAll();
    bg::Store* s = store();
    if (!s)
        return;
    for (int k = 0;; ++k) {
        // Normalising (decoding and encoding again) keeps only bytes that decode cleanly.
        const QByteArray title = readKey(s, titleKey(k));
        if (PhraseCodec::decodesEmpty(title))
            break;
        const int n = storedCount(s, k);

        auto* speechType = new SPEECHTYPE();
        PhraseCodec::copyToField(speechType->title, SpeechTitleSize,
                                 PhraseCodec::normalized(title));
        speechType->head = nullptr;
        addSpeechType(speechType);

        // Appending through a tail pointer: walking each chain again for every phrase would
        // make loading quadratic in the size of a category.
        SPEECH* tail = nullptr;
        for (int i = 0; i < n; ++i) {
            const QByteArray content = readKey(s, speechContentKey(k, i));
            const QByteArray speechTitle = readKey(s, speechTitleKey(k, i));
            auto* speech = new SPEECH();
            PhraseCodec::copyToField(speech->title, SpeechTitleSize,
                                     PhraseCodec::normalized(speechTitle));
            PhraseCodec::copyToField(speech->content, SpeechContentSize,
                                     PhraseCodec::normalized(content), true);
            speech->next = nullptr;
            if (tail)
                tail->next = speech;
            else
                speechType->head = speech;
            tail = speech;
            ++speechType->count;
        }
    }
    loadUsage(readKey(s, UsageKey));
    BG_LOGD("loadFromFile categories = %d", speechTypeCount());
}

std::vector<int> DataMgr::savedLayout() const
{
    std::vector<int> counts;
    bg::Store* s = store();
    if (!s)
        return counts;
    for (int k = 0;; ++k) {
        if (PhraseCodec::decodesEmpty(readKey(s, titleKey(k))))
            break;
        counts.push_back(storedCount(s, k));
    }
    return counts;
}

void DataMgr::clearFile()
{
    bg::Store* s = store();
    if (!s)
        return;
    const std::vector<int> counts = savedLayout();
    for (int k = 0; k < int(counts.size()); ++k) {
        s->remove(titleKey(k).c_str());
        s->remove(countKey(k).c_str());
        for (int i = 0; i < counts[k]; ++i) {
            s->remove(speechTitleKey(k, i).c_str());
            s->remove(speechContentKey(k, i).c_str());
        }
    }
    s->remove(UsageKey);
}

bool DataMgr::writeLibrary()
{
    bg::Store* s = store();
    // A key that already holds the value is left alone: a library that changed a little
    // costs a little to save.
    const auto put = [s](const std::string& key, const QByteArray& value) {
        std::string current;
        if (s->read(key.c_str(), &current) && current.size() == size_t(value.size()) &&
            std::memcmp(current.data(), value.constData(), current.size()) == 0)
            return true;
        return s->write(key.c_str(), value.toStdString());
    };
    int k = 0;
    for (const SPEECHTYPE* speechType : m_speechTypes) {
        if (!put(titleKey(k), PhraseCodec::fieldBytes(speechType->title, SpeechTitleSize)) ||
            !put(countKey(k), QByteArray::number(speechType->count)))
            return false;
        int i = 0;
        for (const SPEECH* speech = speechType->head; speech; speech = speech->next, ++i) {
            if (!put(speechTitleKey(k, i),
                     PhraseCodec::fieldBytes(speech->title, SpeechTitleSize)) ||
                !put(speechContentKey(k, i),
                     PhraseCodec::fieldBytes(speech->content, SpeechContentSize)))
                return false;
        }
        ++k;
    }
    return true;
}

bool DataMgr::saveToFile()
{
    BG_SCOPE_TIMER("saveToFile");
    bg::Store* s = store();
    if (!s)
        return false;
    // Whatever another part of the program left pending is made durable first, so that the
    // save below is a transaction of its own that can be rolled back alone.
    s->commit();

    // The result is that of clearing the saved library and writing the current one, but a
    // key that is written again is overwritten instead of removed first: only the keys the
    // current library no longer has are removed.
    const std::vector<int> saved = savedLayout();
    bool ok = writeLibrary();
    if (ok) {
        const QByteArray usage = usageBytes();
        std::string current;
        const bool stored = s->read(UsageKey, &current);
        if (usage.isEmpty())
            ok = !stored || s->remove(UsageKey);
        else if (!stored || current != usage.toStdString())
            ok = s->write(UsageKey, usage.toStdString());
    }
    std::vector<int> current;
    for (const SPEECHTYPE* speechType : m_speechTypes)
        current.push_back(speechType->count);
    for (int k = 0; ok && k < int(saved.size()); ++k) {
        const bool typeKept = k < int(current.size());
        if (!typeKept) {
            ok = s->remove(titleKey(k).c_str()) && s->remove(countKey(k).c_str());
        }
        for (int i = typeKept ? current[k] : 0; ok && i < saved[k]; ++i) {
            ok = s->remove(speechTitleKey(k, i).c_str()) &&
                 s->remove(speechContentKey(k, i).c_str());
        }
    }
    if (!ok) {
        s->rollback();
        BG_LOGE("saveToFile: the store refused a change, the saved library is unchanged");
        return false;
    }
    if (!s->commit()) {
        s->rollback();
        BG_LOGE("saveToFile: commit failed, the saved library is unchanged");
        return false;
    }
    return true;
}

SPEECHTYPE* DataMgr::typeAt(int row) const
{
    if (row < 0 || row >= int(m_speechTypes.size()))
        return nullptr;
    return *std::next(m_speechTypes.begin(), row);
}

const SPEECHTYPE* DataMgr::speechType(int row) const
{
    return typeAt(row);
}

void DataMgr::freeChain(SPEECHTYPE* speechType)
{
    SPEECH* speech = speechType->head;
    while (speech) {
        SPEECH* next = speech->next;
        forgetUsage(speech);
        delete speech;
        speech = next;
    }
    speechType->head = nullptr;
    speechType->count = 0;
}

void DataMgr::addSpeechType(SPEECHTYPE* speechType)
{
    if (!speechType)
        return;
    PhraseCodec::sanitizeField(speechType->title, SpeechTitleSize);
    // Callers hand over an empty category; should one come with phrases, the count follows
    // the chain so that what is saved stays consistent.
    speechType->count = 0;
    for (SPEECH* speech = speechType->head; speech; speech = speech->next) {
        sanitizeSpeech(speech);
        ++speechType->count;
    }
    m_speechTypeTitles.append(PhraseCodec::fieldBytes(speechType->title, SpeechTitleSize));
    m_speechTypes.push_back(speechType);
}

void DataMgr::renameSpeechType(int row, QString name)
{
    SPEECHTYPE* speechType = typeAt(row);
    if (!speechType)
        return;
    PhraseCodec::copyToField(speechType->title, SpeechTitleSize, PhraseCodec::encode(name));
    m_speechTypeTitles[row] = PhraseCodec::fieldBytes(speechType->title, SpeechTitleSize);
}

void DataMgr::removeSpeechType(int row)
{
    SPEECHTYPE* speechType = typeAt(row);
    if (!speechType)
        return;
    freeChain(speechType);
    delete speechType;
    m_speechTypes.erase(std::next(m_speechTypes.begin(), row));
    m_speechTypeTitles.removeAt(row);
}

void DataMgr::moveSpeechType(int row, int direction)
{
    if (direction != 0 && direction != 1)
        return;
    const int other = direction == 1 ? row - 1 : row + 1;
    if (!typeAt(row) || !typeAt(other))
        return;
    std::iter_swap(std::next(m_speechTypes.begin(), row), std::next(m_speechTypes.begin(), other));
    m_speechTypeTitles.swapItemsAt(row, other);
}

void DataMgr::addSpeech(int row, SPEECHPTR speech)
{
    if (!speech)
        return;
    SPEECHTYPE* speechType = typeAt(row);
    if (!speechType) {
        // The record is ours from the call on; one that has no category to go to is freed
        // rather than lost.
        delete speech;
        return;
    }
    SPEECH** link = &speechType->head;
    while (*link)
        link = &(*link)->next;
    *link = speech;
    for (; speech; speech = speech->next) {
        sanitizeSpeech(speech);
        ++speechType->count;
    }
}

SPEECHPTR DataMgr::findSpeech(int row, int index) const
{
    const SPEECHTYPE* speechType = typeAt(row);
    if (!speechType || index < 0)
        return nullptr;
    SPEECH* speech = speechType->head;
    for (int i = 0; speech && i < index; ++i)
        speech = speech->next;
    return speech;
}

void DataMgr::editSpeech(int row, int index, const SPEECH& source)
{
    SPEECH* target = findSpeech(row, index);
    if (!target || target == &source)
        return;
    std::memcpy(target->title, source.title, SpeechTitleSize);
    std::memcpy(target->content, source.content, SpeechContentSize);
    sanitizeSpeech(target);
}

void DataMgr::removeSpeech(int row, int index)
{
    SPEECHTYPE* speechType = typeAt(row);
    if (!speechType || index < 0)
        return;
    SPEECH** link = &speechType->head;
    for (int i = 0; *link && i < index; ++i)
        link = &(*link)->next;
    SPEECH* speech = *link;
    if (!speech)
        return;
    *link = speech->next;
    forgetUsage(speech);
    delete speech;
    --speechType->count;
}

void DataMgr::moveSpeechUp(int row, int index)
{
    if (row < 0 || index < 0)
        return;
    if (index > 0) {
        SPEECH* above = findSpeech(row, index - 1);
        if (above && above->next) {
            swapSpeech(above, above->next);
            swapUsage(above, above->next);
        }
        return;
    }
    // The first phrase leaves its category at the top and enters the previous one at the
    // bottom.
    SPEECHTYPE* speechType = typeAt(row);
    SPEECHTYPE* previous = typeAt(row - 1);
    if (!speechType || !previous || !speechType->head)
        return;
    SPEECH* speech = speechType->head;
    speechType->head = speech->next;
    --speechType->count;
    speech->next = nullptr;
    addSpeech(row - 1, speech);
}

void DataMgr::moveSpeechDown(int row, int index)
{
    if (row < 0 || index < 0)
        return;
    SPEECHTYPE* speechType = typeAt(row);
    if (!speechType)
        return;
    SPEECH** link = &speechType->head;
    for (int i = 0; *link && i < index; ++i)
        link = &(*link)->next;
    SPEECH* speech = *link;
    if (!speech)
        return;
    if (speech->next) {
        swapSpeech(speech, speech->next);
        swapUsage(speech, speech->next);
        return;
    }
    // The last phrase leaves its category at the bottom and enters the next one at the top.
    SPEECHTYPE* following = typeAt(row + 1);
    if (!following)
        return;
    *link = nullptr;
    --speechType->count;
    speech->next = following->head;
    following->head = speech;
    ++following->count;
}

void DataMgr::clearAll()
{
    for (SPEECHTYPE* speechType : m_speechTypes) {
        freeChain(speechType);
        delete speechType;
    }
    m_speechTypes.clear();
    m_speechTypeTitles.clear();
    m_usage.clear();
    m_recent.clear();
}

void DataMgr::noteSent(int row, int index)
{
    const SPEECH* speech = findSpeech(row, index);
    if (!speech)
        return;
    quint32& count = m_usage[speech];
    if (count < 0xFFFFFFFFu)
        ++count;
    m_recent.removeAll(speech);
    m_recent.prepend(speech);
    if (m_recent.size() > RecentLimit)
        m_recent.resize(RecentLimit);
}

quint32 DataMgr::usageCount(int row, int index) const
{
    const SPEECH* speech = findSpeech(row, index);
    return speech ? m_usage.value(speech, 0) : 0;
}

QVector<QPair<int, int>> DataMgr::recentPhrases() const
{
    QVector<QPair<int, int>> places;
    for (const SPEECH* speech : m_recent) {
        const QPair<int, int> place = placeOf(speech);
        if (place.first >= 0)
            places.append(place);
    }
    return places;
}

void DataMgr::forgetUsage(const SPEECH* speech)
{
    m_usage.remove(speech);
    m_recent.removeAll(speech);
}

void DataMgr::swapUsage(const SPEECH* a, const SPEECH* b)
{
    const quint32 countA = m_usage.take(a);
    const quint32 countB = m_usage.take(b);
    if (countB)
        m_usage.insert(a, countB);
    if (countA)
        m_usage.insert(b, countA);
    for (const SPEECH*& entry : m_recent) {
        if (entry == a)
            entry = b;
        else if (entry == b)
            entry = a;
    }
}

QPair<int, int> DataMgr::placeOf(const SPEECH* speech) const
{
    int k = 0;
    for (const SPEECHTYPE* speechType : m_speechTypes) {
        int i = 0;
        for (const SPEECH* s = speechType->head; s; s = s->next, ++i) {
            if (s == speech)
                return {k, i};
        }
        ++k;
    }
    return {-1, -1};
}

QByteArray DataMgr::usageBytes() const
{
    QByteArray out;
    int k = 0;
    for (const SPEECHTYPE* speechType : m_speechTypes) {
        int i = 0;
        for (const SPEECH* speech = speechType->head; speech; speech = speech->next, ++i) {
            const quint32 count = m_usage.value(speech, 0);
            if (count)
                out += QByteArray("u ") + QByteArray::number(k) + ' ' + QByteArray::number(i) +
                       ' ' + QByteArray::number(count) + ' ' +
                       QByteArray::number(textCheck(*speech), 16) + '\n';
        }
        ++k;
    }
    for (const SPEECH* speech : m_recent) {
        const QPair<int, int> place = placeOf(speech);
        if (place.first >= 0)
            out += QByteArray("r ") + QByteArray::number(place.first) + ' ' +
                   QByteArray::number(place.second) + ' ' +
                   QByteArray::number(textCheck(*speech), 16) + '\n';
    }
    return out;
}

void DataMgr::loadUsage(const QByteArray& bytes)
{
    m_usage.clear();
    m_recent.clear();
    for (const QByteArray& line : bytes.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const bool counted = fields.size() == 5 && fields[0] == "u";
        const bool recent = fields.size() == 4 && fields[0] == "r";
        if (!counted && !recent)
            continue;
        bool okK = false;
        bool okI = false;
        bool okCheck = false;
        const int k = fields[1].toInt(&okK);
        const int i = fields[2].toInt(&okI);
        const quint32 check = fields.last().toUInt(&okCheck, 16);
        const SPEECH* speech = okK && okI ? findSpeech(k, i) : nullptr;
        // A phrase changed behind the program's back loses its usage rather than take
        // another's.
        if (!speech || !okCheck || textCheck(*speech) != check)
            continue;
        if (counted) {
            bool okCount = false;
            const quint32 count = fields[3].toUInt(&okCount);
            if (okCount && count)
                m_usage.insert(speech, count);
        } else if (!m_recent.contains(speech) && m_recent.size() < RecentLimit) {
            m_recent.append(speech);
        }
    }
}

bool DataMgr::savePickerKeys()
{
    bg::Store* s = store();
    if (!s)
        return false;
    if (!s->write("pickerHotKey", pickerKeys.toStdString()))
        return false;
    return s->commit();
}

bool DataMgr::saveTopMost()
{
    bg::Store* s = store();
    if (!s)
        return false;
    if (!s->write("topMost", topMost ? "1" : "0"))
        return false;
    return s->commit();
}
