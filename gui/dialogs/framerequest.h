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

// Opens one of the vendor-service dialogs (About, feedback): modal, 494 x 370 at the screen's
// scale, framed by the module with a 38 px title bar that says `title` in the service's blue.
void openServiceDialogFrame(QWidget* widget, const char* title);
