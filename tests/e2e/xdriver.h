#pragma once

// What the end-to-end test does on the X display as a user or a test harness would: real
// pointer clicks through XTest, commands to the stand-in messenger, and looks at windows
// and the pointer. Its own connections, apart from Qt's: Xlib for XTest, and XCB for the
// questions, whose errors (a window gone meanwhile) come back as answers rather than
// through a process-wide handler that the desktop backend may have installed.

#include <QPoint>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <vector>

typedef struct _XDisplay Display;
struct xcb_connection_t;

class XDriver
{
public:
    XDriver();
    ~XDriver();
    XDriver(const XDriver&) = delete;
    XDriver& operator=(const XDriver&) = delete;

    bool isOpen() const { return m_display != nullptr && m_xcb != nullptr; }

    // Moves the pointer to the global point and clicks the left button there.
    void click(const QPoint& global);
    QPoint pointer();
    // Presses the keys (X key symbols) in order and releases them in reverse, as a chord
    // such as Ctrl+2 is typed.
    void pressChord(std::initializer_list<unsigned long> keysyms);

    // Sends the stand-in a command (standincommand.h) to one of its windows.
    void sendCommand(std::uint32_t window, long command, long argument = 0);

    // The parent of a window, 0 when it is not a window.
    std::uint32_t parentOf(std::uint32_t window);
    // Whether the window and all its ancestors are mapped.
    bool isViewable(std::uint32_t window);
    // Whether a window manager announces itself on the root window.
    bool hasWindowManager();

private:
    Display* m_display = nullptr;
    xcb_connection_t* m_xcb = nullptr;
    std::uint32_t m_root = 0;
};
