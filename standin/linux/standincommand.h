#pragma once

// The commands a test (or another program) sends to a running stand-in: an X ClientMessage
// to any of its windows, of the type below, format 32, with data.l[0] the command and
// data.l[1] its argument.

constexpr char kStandinCommandAtom[] = "_POLYVANE_STANDIN_COMMAND";

enum StandinCommand : long {
    CommandLogin = 1,  // log the account in: the main window replaces the login window
    CommandBlink = 2,  // argument 1/0: blink the tray icon (the X11 stand-in has none)
    CommandUnread = 3, // argument 1/0: show or hide the red unread badge
    CommandLogout = 4, // back to the login window
};
