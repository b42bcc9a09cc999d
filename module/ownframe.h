#pragma once

class QWidget;

namespace Json {
class Value;
}

// Frames one of the module's own windows with the module's frame (request 100 with the
// window's own message text). The request goes straight to this module's object, which is
// what the bridge would route a call to "Keelson" to. Without a module object the window
// stays unframed (logged).
void frameOwnWindow(QWidget* widget, const Json::Value& options, const char* message);
