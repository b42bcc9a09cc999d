#pragma once

// Libraries shared by the phrase-store tests and their child process.

#include <QCryptographicHash>
#include <QString>

#include "base/phrases/datamgr.h"
#include "base/phrases/phrasecodec.h"

namespace phrasetest {

inline SPEECHTYPE* newType(const QString& title)
{
    auto* speechType = new SPEECHTYPE();
    PhraseCodec::copyToField(speechType->title, SpeechTitleSize, PhraseCodec::encode(title));
    return speechType;
}

inline SPEECHPTR newSpeech(const QString& title, const QString& content)
{
    auto* speech = new SPEECH();
    PhraseCodec::setSpeechTitle(speech, title);
    PhraseCodec::setSpeechContent(speech, content);
    return speech;
}

// Replaces the library in memory by `types` categories of `perType` phrases whose texts
// depend on `seed`, with Chinese text, a line break and an emoji in each.
inline void fillLibrary(DataMgr& data, int types, int perType, const QString& seed,
                        int contentRepeat = 1)
{
    data.clearAll();
    for (int k = 0; k < types; ++k) {
        data.addSpeechType(newType(QStringLiteral("%1分类%2").arg(seed).arg(k)));
        for (int i = 0; i < perType; ++i) {
            const QString content = QStringLiteral("您好，%1 第%2类第%3条\n欢迎再来😀。")
                                        .arg(seed)
                                        .arg(k)
                                        .arg(i)
                                        .repeated(contentRepeat);
            data.addSpeech(
                k, newSpeech(QStringLiteral("%1标题%2-%3").arg(seed).arg(k).arg(i), content));
        }
    }
}

// A digest of every category and phrase byte, in order, with the counts.
inline QByteArray libraryDigest(const DataMgr& data)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int k = 0; k < data.speechTypeCount(); ++k) {
        const SPEECHTYPE* speechType = data.speechType(k);
        hash.addData(PhraseCodec::fieldBytes(speechType->title, SpeechTitleSize));
        hash.addData(QByteArray::number(speechType->count) + '|');
        for (const SPEECH* speech = speechType->head; speech; speech = speech->next) {
            hash.addData(PhraseCodec::fieldBytes(speech->title, SpeechTitleSize) + '|');
            hash.addData(PhraseCodec::fieldBytes(speech->content, SpeechContentSize) + '|');
        }
    }
    return hash.result().toHex();
}

} // namespace phrasetest
