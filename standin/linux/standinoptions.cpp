#include "standinoptions.h"

#include <accountfiles.h>

namespace {

QString environment(const char* name)
{
    return qEnvironmentVariable(name);
}

} // namespace

bool StandinOptions::parse(const QStringList& arguments, QString* error)
{
    bool avatarHostGiven = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        const bool hasValue = i + 1 < arguments.size();
        if (arg == QLatin1String("--login")) {
            loginAtStart = true;
        } else if (arg == QLatin1String("--blink")) {
            blink = true;
        } else if (arg == QLatin1String("--unread")) {
            unread = true;
        } else if (arg == QLatin1String("--ignore-termination")) {
            ignoreTermination = true;
        } else if (arg == QLatin1String("--data") && hasValue) {
            dataFolder = arguments.at(++i);
        } else if (arg == QLatin1String("--account") && hasValue) {
            accountId = arguments.at(++i);
        } else if (arg == QLatin1String("--name") && hasValue) {
            name = arguments.at(++i);
        } else if (arg == QLatin1String("--avatar-host") && hasValue) {
            avatarHost = arguments.at(++i);
            avatarHostGiven = true;
        } else if (arg == QLatin1String("--log") && hasValue) {
            logFile = arguments.at(++i);
        } else if (arg == QLatin1String("--paste-log") && hasValue) {
            pasteLog = arguments.at(++i);
        } else {
            *error = QStringLiteral("unknown or incomplete option: ") + arg;
            return false;
        }
    }
    if (logFile.isEmpty())
        logFile = environment("STANDIN_LOG");
    if (pasteLog.isEmpty())
        pasteLog = environment("STANDIN_PASTE_LOG");
    if (!avatarHostGiven && !environment("STANDIN_AVATAR_HOST").isEmpty())
        avatarHost = environment("STANDIN_AVATAR_HOST");

    // The id names a folder below the data folder: it must not lead out of it.
    if (accountId.contains(QLatin1Char('/')) || accountId.contains(QLatin1Char('\\')) ||
        accountId == QLatin1String(".") || accountId == QLatin1String("..")) {
        *error = QStringLiteral("an account id is a folder name: no separators");
        return false;
    }
    if (std::size_t(accountId.toUtf8().size()) > standin::kMaxIdBytes ||
        std::size_t(name.toUtf8().size()) > standin::kMaxNameBytes) {
        *error = QStringLiteral("the account id or name is too long for the account file");
        return false;
    }
    return true;
}
