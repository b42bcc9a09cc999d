// A second process with real X windows for the X11 desktop tests. It reads commands from
// standard input, one per line, and answers each on standard output once the server has
// handled it:
//   create <name> <class> <title> <x> <y> <w> <h> <rrggbb> [override]  -> "ok <name> <id>"
//     (a title "-" is empty, "_" stands for a blank)
//   map|unmap|destroy|raise <name>                                      -> "ok"
//   quit
// Input that reaches its windows is reported as "key <keysym>" and "button <n> <x> <y>".
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <poll.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

Display* g_dpy = nullptr;
std::map<std::string, Window> g_windows;

void reply(const std::string& line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

Window named(const std::string& name)
{
    auto it = g_windows.find(name);
    return it == g_windows.end() ? 0 : it->second;
}

void create(std::istringstream& in)
{
    std::string name, cls, title, colour, flag;
    int x = 0, y = 0, w = 0, h = 0;
    in >> name >> cls >> title >> x >> y >> w >> h >> colour >> flag;
    if (title == "-")
        title.clear();
    for (char& c : title) {
        if (c == '_')
            c = ' ';
    }
    const unsigned long pixel = std::strtoul(colour.c_str(), nullptr, 16);
    XSetWindowAttributes attr{};
    attr.background_pixel = pixel;
    attr.override_redirect = flag == "override";
    attr.event_mask = KeyPressMask | ButtonPressMask | ExposureMask;
    const Window win =
        XCreateWindow(g_dpy, DefaultRootWindow(g_dpy), x, y, w, h, 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWBackPixel | CWOverrideRedirect | CWEventMask, &attr);
    XClassHint hint;
    std::string instance = "x11helper";
    hint.res_name = &instance[0];
    hint.res_class = &cls[0];
    XSetClassHint(g_dpy, win, &hint);
    XStoreName(g_dpy, win, "legacy name");
    XChangeProperty(g_dpy, win, XInternAtom(g_dpy, "_NET_WM_NAME", False),
                    XInternAtom(g_dpy, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    const long pid = getpid();
    XChangeProperty(g_dpy, win, XInternAtom(g_dpy, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XSizeHints size{};
    size.flags = USPosition | USSize;
    size.x = x;
    size.y = y;
    size.width = w;
    size.height = h;
    XSetWMNormalHints(g_dpy, win, &size);
    g_windows[name] = win;
    XSync(g_dpy, False);
    reply("ok " + name + " " + std::to_string(win));
}

} // namespace

int main()
{
    g_dpy = XOpenDisplay(nullptr);
    if (!g_dpy) {
        std::fprintf(stderr, "x11helper: no display\n");
        return 1;
    }
    std::string pending;
    for (;;) {
        while (XPending(g_dpy)) {
            XEvent ev;
            XNextEvent(g_dpy, &ev);
            if (ev.type == KeyPress) {
                const KeySym sym = XLookupKeysym(&ev.xkey, 0);
                const char* text = XKeysymToString(sym);
                reply(std::string("key ") + (text ? text : "?") +
                      ((ev.xkey.state & ControlMask) ? " ctrl" : ""));
            } else if (ev.type == ButtonPress) {
                reply("button " + std::to_string(ev.xbutton.button) + " " +
                      std::to_string(ev.xbutton.x) + " " + std::to_string(ev.xbutton.y));
            }
        }
        pollfd fds[2] = {{0, POLLIN, 0}, {ConnectionNumber(g_dpy), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        if (!(fds[0].revents & (POLLIN | POLLHUP)))
            continue;
        char buffer[512];
        const ssize_t n = read(0, buffer, sizeof buffer);
        if (n <= 0)
            break;
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            std::istringstream in(line);
            std::string command;
            in >> command;
            if (command == "quit") {
                XCloseDisplay(g_dpy);
                return 0;
            }
            if (command == "create") {
                create(in);
                continue;
            }
            std::string name;
            in >> name;
            const Window w = named(name);
            if (!w) {
                reply("error " + name);
                continue;
            }
            if (command == "map")
                XMapWindow(g_dpy, w);
            else if (command == "unmap")
                XUnmapWindow(g_dpy, w);
            else if (command == "raise")
                XRaiseWindow(g_dpy, w);
            else if (command == "destroy") {
                XDestroyWindow(g_dpy, w);
                g_windows.erase(name);
            }
            XSync(g_dpy, False);
            reply("ok");
        }
    }
    XCloseDisplay(g_dpy);
    return 0;
}
