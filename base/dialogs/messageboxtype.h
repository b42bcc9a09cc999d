#pragma once

// The kind of the next message box. The owner writes it into DataMgr::messageBoxType just
// before it shows its box; the box picks its texts from it on every show.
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
