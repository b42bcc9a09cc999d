#pragma once

#include <QMetaType>
#include <QtGlobal>

// Field sizes of the phrase records, terminating NUL included.
constexpr int SpeechTitleSize = 128;
constexpr int SpeechContentSize = 4096;

// One phrase: fixed-size GB18030 text fields (the content holds line breaks as the
// line-break marker) and the link to the next phrase of its category.
// Allocate with `new SPEECH()` (zeroed); once handed to DataMgr the store deletes it.
struct SPEECH
{
    char title[SpeechTitleSize];
    char content[SpeechContentSize];
    SPEECH* next;
};

typedef SPEECH* SPEECHPTR;

// One category: its title, the number of phrases in its chain and the first of them.
// Allocate with `new SPEECHTYPE()`; once handed to DataMgr the store deletes it.
struct SPEECHTYPE
{
    char title[SpeechTitleSize];
    qint32 count;
    SPEECHPTR head;
};

Q_DECLARE_METATYPE(SPEECHPTR)
