#pragma once

#include <QString>

// Deleting a remembered account's folder under "<data folder>/WeChat Files". The id comes
// from the disk, so it is only accepted as the name of one direct child of "WeChat Files";
// symbolic links are removed as links and never followed.
class AccountFolder
{
public:
    // "<dataFolder>/WeChat Files/<id>".
    static QString path(const QString& dataFolder, const QString& wechatId);

    // Whether `wechatId` names a direct child of "WeChat Files": not empty, not "." or "..",
    // without a path separator or NUL.
    static bool isSafeId(const QString& wechatId);

    // Deletes the account folder with everything in it. Nothing is deleted when the data
    // folder is empty or the id is not safe; a symbolic link in its place is removed itself.
    // Returns whether the folder is gone.
    static bool remove(const QString& dataFolder, const QString& wechatId);

    // Deletes `folder` recursively: entries that are not writable get the owner's write
    // permission first; links are removed, not followed. Returns whether it is gone.
    static bool removeTree(const QString& folder);
};
