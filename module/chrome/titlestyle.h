#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>
#include <string>

namespace Json {
class Value;
}

// The title bar's style document, read key by key into plain values. No widgets here, so
// the rules can be checked directly (and fuzzed).
class TitleStyle
{
public:
    struct MenuItem
    {
        bool separator = false;
        QString key;
        QString text;
    };

    // Parses the document. An empty or unparsable text gives false and leaves the style at
    // its defaults (the caller logs and keeps its bare state).
    bool parse(const std::string& json, const QString& defaultTitleColor,
               const QString& defaultTitleBorderColor);

    // The drop-down menu rule: entries split at ","; before every fourth entry (positions
    // 3, 7, 11 …) a separator; an entry "key:text" with exactly one ':' becomes an item,
    // anything else adds nothing but still counts for the separators.
    static QVector<MenuItem> menuItems(const QString& menu);

    // The "menu" key of a style document; empty when missing or the text is not JSON.
    static bool menuOf(const std::string& json, QString* menu);

    // true: JSON true or an integer > 0; false: JSON false or an integer <= 0; anything else
    // (missing, strings, reals, objects) gives the default.
    static bool readBool(const Json::Value& object, const char* key, bool defaultValue);
    static int readInt(const Json::Value& object, const char* key, int defaultValue);
    static QString readString(const Json::Value& object, const char* key,
                              const QString& defaultValue);

    QString logo;
    int logoWidth = 0;
    int logoHeight = 0;
    QString titleText;
    bool showMin = false;
    bool showMax = false;
    bool showNew = false;
    bool showOpen = false;
    bool showSave = false;
    bool showArchive = false;
    bool showExport = false;
    bool showHeader = false;
    bool showLogin = false;
    bool showSetting = false;
    bool showApp = false;
    bool showMenu = false;
    bool showVersion = false;
    // The close button; unset keeps the bar's default (shown on a main window only). A
    // dialog without a close of its own asks for it here, or the mouse cannot close it.
    std::optional<bool> showClose;
    bool showTitleBar = true;
    int titleHeight = 40;
    QString titleColor;
    QString titleBorderColor;
    bool customLogin = false;
    // "btns": host widget addresses written as "%p" text, in order; entries that are not
    // such text are left out.
    QVector<quintptr> buttons;
    QString menu;
};
