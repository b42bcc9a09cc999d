#pragma once

#include <QString>

class DataMgr;
class QWidget;

// The user's side of export, import and restore: the system's file dialogs, the 合并/替换
// question with what each would do, and the outcome or the error in a message box. The work
// itself is PhraseTransfer's.
class PhraseTransferDialogs
{
public:
    static void exportLibrary(QWidget* parent, DataMgr& data);
    // Each returns true when the library in memory was replaced, so that the caller shows
    // it again.
    static bool importLibrary(QWidget* parent, DataMgr& data);
    static bool importLibraryFrom(QWidget* parent, DataMgr& data, const QString& path);
    static bool restoreBackup(QWidget* parent, DataMgr& data);
};
