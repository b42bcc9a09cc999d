#include "titlestyle.h"

#include <QWidget>

#include <json/json.h>

#include <cstdio>
#include <memory>

namespace {

bool parseJson(const std::string& text, Json::Value* root)
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    // Deep nesting in a hostile document must not exhaust the stack.
    builder["stackLimit"] = 256;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), root, &errors);
}

} // namespace

bool TitleStyle::readBool(const Json::Value& object, const char* key, bool defaultValue)
{
    const Json::Value& v = object[key];
    if (v.isBool())
        return v.asBool();
    if (v.isInt())
        return v.asInt() > 0;
    return defaultValue;
}

int TitleStyle::readInt(const Json::Value& object, const char* key, int defaultValue)
{
    const Json::Value& v = object[key];
    return v.isInt() ? v.asInt() : defaultValue;
}

QString TitleStyle::readString(const Json::Value& object, const char* key,
                               const QString& defaultValue)
{
    const Json::Value& v = object[key];
    return v.isString() ? QString::fromStdString(v.asString()) : defaultValue;
}

bool TitleStyle::parse(const std::string& json, const QString& defaultTitleColor,
                       const QString& defaultTitleBorderColor)
{
    *this = TitleStyle();
    if (json.empty())
        return false;
    Json::Value root;
    if (!parseJson(json, &root))
        return false;
    // A document that parses but is not an object has no keys: every default applies.
    const Json::Value object = root.isObject() ? root : Json::Value(Json::objectValue);

    logo = readString(object, "logo", QString());
    logoWidth = readInt(object, "logoWidth", 0);
    logoHeight = readInt(object, "logoHeight", 0);
    titleText = readString(object, "titleText", QString());
    showMin = readBool(object, "showMin", false);
    showMax = readBool(object, "showMax", false);
    showNew = readBool(object, "showNew", false);
    showOpen = readBool(object, "showOpen", false);
    showSave = readBool(object, "showSave", false);
    showArchive = readBool(object, "showArchive", false);
    showExport = readBool(object, "showExport", false);
    showHeader = readBool(object, "showHeader", false);
    showLogin = readBool(object, "showLogin", false);
    showSetting = readBool(object, "showSetting", false);
    showApp = readBool(object, "showApp", false);
    showMenu = readBool(object, "showMenu", false);
    showVersion = readBool(object, "showVersion", false);
    // Only a value of a kind readBool takes counts as given.
    if (readBool(object, "showClose", false) == readBool(object, "showClose", true))
        showClose = readBool(object, "showClose", false);
    showTitleBar = readBool(object, "showTitleBar", true);
    // A negative height is no height; beyond Qt's widget limit is the limit.
    titleHeight = qBound(0, readInt(object, "titleHeight", 40), QWIDGETSIZE_MAX);
    titleColor = readString(object, "titleColor", defaultTitleColor);
    titleBorderColor = readString(object, "titleBorderColor", defaultTitleBorderColor);
    customLogin = readBool(object, "customLogin", false);

    const Json::Value& btns = object["btns"];
    if (btns.isArray()) {
        for (Json::ArrayIndex i = 0; i < btns.size(); ++i) {
            if (!btns[i].isString())
                continue;
            void* address = nullptr;
            char rest = 0;
            const std::string text = btns[i].asString();
            if (std::sscanf(text.c_str(), "%p%c", &address, &rest) == 1 && address)
                buttons.append(reinterpret_cast<quintptr>(address));
        }
    }
    menu = readString(object, "menu", QString());
    return true;
}

bool TitleStyle::menuOf(const std::string& json, QString* menu)
{
    menu->clear();
    Json::Value root;
    if (json.empty() || !parseJson(json, &root))
        return false;
    if (root.isObject())
        *menu = readString(root, "menu", QString());
    return true;
}

QVector<TitleStyle::MenuItem> TitleStyle::menuItems(const QString& menu)
{
    QVector<MenuItem> items;
    if (menu.isEmpty())
        return items;
    const QStringList entries = menu.split(QLatin1Char(','));
    for (int i = 0; i < entries.size(); ++i) {
        if ((i + 1) % 4 == 0) {
            MenuItem separator;
            separator.separator = true;
            items.append(separator);
        }
        const QStringList parts = entries.at(i).split(QLatin1Char(':'));
        if (parts.size() != 2)
            continue;
        MenuItem item;
        item.key = parts.at(0).trimmed();
        item.text = parts.at(1).trimmed();
        items.append(item);
    }
    return items;
}
