#include "xdriver.h"

#include "standincommand.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

XDriver::XDriver()
    : m_display(XOpenDisplay(nullptr))
{
    int screenNumber = 0;
    m_xcb = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(m_xcb)) {
        xcb_disconnect(m_xcb);
        m_xcb = nullptr;
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_xcb));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (it.rem)
        m_root = it.data->root;
}

XDriver::~XDriver()
{
    if (m_display)
        XCloseDisplay(m_display);
    if (m_xcb)
        xcb_disconnect(m_xcb);
}

void XDriver::click(const QPoint& global)
{
    if (!m_display)
        return;
    XTestFakeMotionEvent(m_display, -1, global.x(), global.y(), CurrentTime);
    XSync(m_display, False);
    XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
    XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
    XSync(m_display, False);
}

void XDriver::pressChord(std::initializer_list<unsigned long> keysyms)
{
    if (!m_display)
        return;
    std::vector<unsigned int> codes;
    for (const unsigned long sym : keysyms)
        codes.push_back(XKeysymToKeycode(m_display, sym));
    for (const unsigned int code : codes)
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        XTestFakeKeyEvent(m_display, *it, False, CurrentTime);
    XSync(m_display, False);
}

QPoint XDriver::pointer()
{
    if (!m_xcb)
        return QPoint(-1, -1);
    xcb_query_pointer_reply_t* reply =
        xcb_query_pointer_reply(m_xcb, xcb_query_pointer(m_xcb, m_root), nullptr);
    const QPoint at = reply ? QPoint(reply->root_x, reply->root_y) : QPoint(-1, -1);
    std::free(reply);
    return at;
}

void XDriver::sendCommand(std::uint32_t window, long command, long argument)
{
    if (!m_xcb)
        return;
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.window = window;
    event.type = internAtom(m_xcb, kStandinCommandAtom);
    event.format = 32;
    event.data.data32[0] = std::uint32_t(command);
    event.data.data32[1] = std::uint32_t(argument);
    // XCB copies 32 bytes of the event.
    char buffer[32] = {};
    std::memcpy(buffer, &event, sizeof(event) < sizeof(buffer) ? sizeof(event) : sizeof(buffer));
    xcb_send_event(m_xcb, 0, window, XCB_EVENT_MASK_NO_EVENT, buffer);
    // A round trip: the message is with the server when this returns.
    std::free(xcb_get_input_focus_reply(m_xcb, xcb_get_input_focus(m_xcb), nullptr));
}

std::uint32_t XDriver::parentOf(std::uint32_t window)
{
    if (!m_xcb)
        return 0;
    xcb_query_tree_reply_t* reply =
        xcb_query_tree_reply(m_xcb, xcb_query_tree(m_xcb, window), nullptr);
    const std::uint32_t parent = reply ? reply->parent : 0;
    std::free(reply);
    return parent;
}

bool XDriver::isViewable(std::uint32_t window)
{
    if (!m_xcb)
        return false;
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(m_xcb, xcb_get_window_attributes(m_xcb, window), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

bool XDriver::hasWindowManager()
{
    if (!m_xcb)
        return false;
    const xcb_atom_t check = internAtom(m_xcb, "_NET_SUPPORTING_WM_CHECK");
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        m_xcb, xcb_get_property(m_xcb, 0, m_root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool found =
        reply && reply->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(reply) == 4;
    std::free(reply);
    return found;
}
