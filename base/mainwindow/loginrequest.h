#pragma once

// Asks the module for the vendor-account login. Kept apart from the application object so that
// the title bar's buttons can ask without knowing the application.
class LoginRequest
{
public:
    LoginRequest() = delete;

    // Emits "NeedLoginSignal" on the bridge: 2 when the main window stays on top, else 1.
    // Nothing when the bridge is not up.
    static void needLogin();
};
