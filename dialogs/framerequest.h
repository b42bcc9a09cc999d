#pragma once

#include <QString>

class QWidget;

namespace Json {
class Value;
}

// Asks the service module to put its frame around `widget` (request 100 through the bridge).
// The options are sent as styled JSON; the time taken is logged as "------used = %ld".
// Without a bridge or without the module nothing happens and the widget keeps no frame.
void requestFrame(QWidget* widget, const Json::Value& options,
                  const char* description = "this is Child widget handle");
