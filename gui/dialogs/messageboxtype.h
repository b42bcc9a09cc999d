#pragma once

// The kind of a message box: which question or notice it shows. The owner sets it on its box
// just before it shows it; the box picks its texts from it on every show.
enum MessageBoxType {
    DeleteSpeech = 0,
    DeleteSpeechType,
    DeleteAllSpeechTypes,
    EmptySpeechList,
    EmptySpeechTitle,
    EmptySpeechContent,
    EmptySpeechTypeTitle,
    QuitWeChat,
    DeleteLoginRecord,
};
