#pragma once

// The stand-in's command line, read the same way as by the Windows stand-in (see
// standin/README.md), plus the paste log that only the Linux stand-in keeps.

#include <QString>
#include <QStringList>

struct StandinOptions
{
    QString dataFolder; // empty: from the registry, else the Documents folder
    QString accountId;  // empty: the last login of config.data, else a new id
    QString name;       // empty: the account file's name, else the id
    QString avatarHost = QStringLiteral("wx.qlogo.cn");
    QString logFile;  // events as UTF-8 lines; empty: none
    QString pasteLog; // every paste into the chat input as one UTF-8 line; empty: none
    bool loginAtStart = false;
    bool blink = false;
    bool unread = false;
    bool ignoreTermination = false; // SIGTERM is ignored, as by a messenger that hides instead

    // Reads the arguments after the program name. Options missing from the command line are
    // taken from the environment: STANDIN_LOG, STANDIN_PASTE_LOG and STANDIN_AVATAR_HOST, so
    // that a stand-in started without arguments (as the program starts the messenger) can be
    // steered. False with a message for anything not understood.
    bool parse(const QStringList& arguments, QString* error);
};
