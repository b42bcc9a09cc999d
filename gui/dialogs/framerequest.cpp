#include "framerequest.h"

#include <QWidget>

#include <json/json.h>

#include <bg/log.h>

#include "style/stylescaler.h"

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

void openServiceDialogFrame(QWidget* widget, const char* title)
{
    widget->setAttribute(Qt::WA_ShowModal);
    const double scale = dpiScale();
    widget->setFixedSize(static_cast<int>(494 * scale), static_cast<int>(370 * scale));

    Json::Value options(Json::objectValue);
    // Whole pixels: the title bar reads its height as an integer.
    options["titleHeight"] = static_cast<int>(38 * scale);
    options["titleText"] = title;
    options["titleBorderColor"] = "#B2E2FF";
    options["titleColor"] = "#009FFF";
    requestFrame(widget, options);
}
