#include "ownframe.h"

#include <json/json.h>

#include <bg/log.h>

#include "modulekeelson.h"

void frameOwnWindow(QWidget* widget, const Json::Value& options, const char* message)
{
    if (!widget)
        return;
    if (!keelson::CD) {
        BG_LOGE("no module object to frame %s", message ? message : "");
        return;
    }
    const std::string data = Json::StyledWriter().write(options);
    keelson::CD->process("Keelson", 100, message, widget, data.c_str());
}
