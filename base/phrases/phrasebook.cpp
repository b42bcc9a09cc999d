#include "phrasebook.h"

#include "base/phrases/datamgr.h"
#include "base/phrases/phrasecodec.h"

PhraseBook PhraseBook::fromData(const DataMgr& data)
{
    PhraseBook book;
    book.categories.reserve(data.speechTypeCount());
    for (int k = 0; k < data.speechTypeCount(); ++k) {
        const SPEECHTYPE* speechType = data.speechType(k);
        PhraseBookCategory category;
        category.title =
            PhraseCodec::decode(PhraseCodec::fieldBytes(speechType->title, SpeechTitleSize));
        category.phrases.reserve(speechType->count);
        for (const SPEECH* speech = speechType->head; speech; speech = speech->next)
            category.phrases.append(
                {PhraseCodec::speechTitle(*speech), PhraseCodec::speechContent(*speech)});
        book.categories.append(category);
    }
    return book;
}

void PhraseBook::replaceInto(DataMgr& data) const
{
    // Usage is saved by place and checked against the texts: every phrase that keeps its
    // place and its texts keeps its count and its place among the recent ones. A merge only
    // appends, so nothing already in the library loses its usage.
    const QByteArray usage = data.usageBytes();
    data.clearAll();
    for (const PhraseBookCategory& category : categories) {
        auto* speechType = new SPEECHTYPE();
        PhraseCodec::copyToField(speechType->title, SpeechTitleSize,
                                 PhraseCodec::encode(category.title));
        data.addSpeechType(speechType);
        const int row = data.speechTypeCount() - 1;
        // Linked here and handed over as one chain: adding one at a time walks the chain
        // each time.
        SPEECH* head = nullptr;
        SPEECH* tail = nullptr;
        for (const PhraseBookEntry& entry : category.phrases) {
            auto* speech = new SPEECH();
            PhraseCodec::setSpeechTitle(speech, entry.title);
            PhraseCodec::setSpeechContent(speech, entry.content);
            speech->next = nullptr;
            if (tail)
                tail->next = speech;
            else
                head = speech;
            tail = speech;
        }
        if (head)
            data.addSpeech(row, head);
    }
    data.loadUsage(usage);
}

int PhraseBook::phraseCount() const
{
    int n = 0;
    for (const PhraseBookCategory& category : categories)
        n += category.phrases.size();
    return n;
}
