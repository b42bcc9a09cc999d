#include "framerequest.h"

#include <QWidget>

#include <json/json.h>

#include <bg/log.h>

void requestFrame(QWidget* widget, const Json::Value& options, const char* description)
{
    if (!bg::CD || !widget)
        return;
    const std::string data = Json::StyledWriter().write(options);
    const std::int64_t started = bg::CD->utils ? bg::CD->utils->nowMicros() : 0;
    bg::CD->call("Keelson", 100, description, widget, data.c_str());
    const long used = bg::CD->utils ? static_cast<long>(bg::CD->utils->nowMicros() - started) : 0;
    BG_LOGE("------used = %ld", used);
}
