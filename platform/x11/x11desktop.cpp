#include "x11desktop.h"

#include "registryfile.h"
#include "x11mousehook.h"
#include "x11process.h"

#include "../text.h"
#include "../usersecret.h"
#include "../windowchangehub.h"

// Qt before Xlib: Xlib's macros (Bool, Status, None …) break Qt's headers.
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <bg/bridge.h>
#include <bg/log.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <poll.h>
#include <pwd.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kSwpHideWindow = 0x0080;
constexpr Handle kHwndBottom = 1;
constexpr int kSwShowMinNoActive = 7;
constexpr int kSwShowDefault = 10;
constexpr int kSwForceMinimize = 11;

// _MOTIF_WM_HINTS: the decorations a window asks its window manager for.
constexpr unsigned long kMwmHintsDecorations = 1L << 1;
constexpr unsigned long kMwmDecorAll = 1L << 0;
constexpr unsigned long kMwmDecorBorder = 1L << 1;
constexpr unsigned long kMwmDecorResizeH = 1L << 2;
constexpr unsigned long kMwmDecorTitle = 1L << 3;
constexpr unsigned long kMwmDecorMenu = 1L << 4;
constexpr unsigned long kMwmDecorMinimize = 1L << 5;
constexpr unsigned long kMwmDecorMaximize = 1L << 6;
constexpr std::uint32_t kDecorationStyles =
    WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// _NET_WM_STATE client message actions.
constexpr long kStateRemove = 0;
constexpr long kStateAdd = 1;

// Focus changes of the windows looked at tell a window watch that the front may have moved
// where no window manager names the active window.
constexpr long kTrackedMask = StructureNotifyMask | PropertyChangeMask | FocusChangeMask;
constexpr long kRootMask = SubstructureNotifyMask | PropertyChangeMask;
constexpr auto kReadInterval = std::chrono::milliseconds(1);

bool isMinimizeCommand(int command)
{
    return command == SW_SHOWMINIMIZED || command == SW_MINIMIZE || command == kSwShowMinNoActive ||
           command == kSwForceMinimize;
}

bool equalsNoCase(const std::wstring& a, const wchar_t* b)
{
    const std::size_t n = std::wcslen(b);
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (foldChar(a[i]) != foldChar(b[i]))
            return false;
    }
    return true;
}

std::wstring fromLatin1(const char* bytes, std::size_t length)
{
    std::wstring out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i)
        out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i])));
    return out;
}

// Texts of properties: UTF-8 when they are valid UTF-8 (what toolkits write today, also
// into STRING properties), Latin-1 otherwise, as the property type promises.
std::wstring decodeText(const char* bytes, std::size_t length)
{
    bool ascii = true;
    for (std::size_t i = 0; i < length && ascii; ++i)
        ascii = static_cast<unsigned char>(bytes[i]) < 0x80;
    if (ascii)
        return fromLatin1(bytes, length);
    const std::wstring decoded = fromUtf8(std::string(bytes, length));
    if (decoded.find(static_cast<wchar_t>(0xFFFD)) == std::wstring::npos)
        return decoded;
    return fromLatin1(bytes, length);
}

int copyName(const std::wstring& name, wchar_t* buffer, int maxChars)
{
    if (!buffer || maxChars <= 0)
        return 0;
    const int n = std::min<int>(static_cast<int>(name.size()), maxChars - 1);
    std::copy(name.begin(), name.begin() + n, buffer);
    buffer[n] = L'\0';
    return n;
}

// --- Xlib errors ------------------------------------------------------------------------------

// Xlib reports errors through one process-wide handler, whose default ends the process. The
// backend's handler records errors of its own connections (a window that went away is an
// everyday answer here) and hands any other connection's errors to whoever was there before
// (the toolkit's handler).
struct ErrorSlot
{
    std::atomic<Display*> display{nullptr};
    std::atomic<int> error{0};
};
constexpr int kErrorSlots = 16;
ErrorSlot g_errorSlots[kErrorSlots];
std::atomic<XErrorHandler> g_previousHandler{nullptr};

int recordError(Display* display, XErrorEvent* event)
{
    for (auto& slot : g_errorSlots) {
        if (slot.display.load() == display) {
            slot.error.store(event->error_code);
            return 0;
        }
    }
    XErrorHandler previous = g_previousHandler.load();
    return previous ? previous(display, event) : 0;
}

void ensureErrorHandler()
{
    XErrorHandler before = XSetErrorHandler(&recordError);
    if (before != &recordError)
        g_previousHandler.store(before);
}

ErrorSlot* claimErrorSlot(Display* display)
{
    for (auto& slot : g_errorSlots) {
        Display* expected = nullptr;
        if (slot.display.compare_exchange_strong(expected, display))
            return &slot;
    }
    return nullptr;
}

// The virtual keys the program types, as X key symbols.
KeySym keysymOf(std::uint16_t vk)
{
    if (vk >= 'A' && vk <= 'Z')
        return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9')
        return XK_0 + (vk - '0');
    if (vk >= 0x70 && vk <= 0x7B)
        return XK_F1 + (vk - 0x70);
    switch (vk) {
    case 0x08:
        return XK_BackSpace;
    case 0x09:
        return XK_Tab;
    case VK_RETURN:
        return XK_Return;
    case 0x10:
        return XK_Shift_L;
    case VK_CONTROL:
        return XK_Control_L;
    case 0x12:
        return XK_Alt_L;
    case 0x1B:
        return XK_Escape;
    case 0x20:
        return XK_space;
    case 0x21:
        return XK_Page_Up;
    case 0x22:
        return XK_Page_Down;
    case 0x23:
        return XK_End;
    case 0x24:
        return XK_Home;
    case 0x25:
        return XK_Left;
    case 0x26:
        return XK_Up;
    case 0x27:
        return XK_Right;
    case 0x28:
        return XK_Down;
    case 0x2E:
        return XK_Delete;
    case 0xA0:
        return XK_Shift_L;
    case 0xA1:
        return XK_Shift_R;
    case VK_LCONTROL:
        return XK_Control_L;
    case 0xA3:
        return XK_Control_R;
    case 0xA4:
        return XK_Alt_L;
    case 0xA5:
        return XK_Alt_R;
    default:
        return NoSymbol;
    }
}

// --- Hot keys ---------------------------------------------------------------------------------

// ERROR_NOT_SUPPORTED: the registering thread runs no event loop.
constexpr long kErrorNotSupported = 50;

// Hot keys are passive key grabs on the root window, made on a connection of their own that
// only the registering thread reads: the desktop's connection is read by whichever thread
// asks it something, and a key press taken in there would reach nobody.
class HotKeyGrabs
{
public:
    explicit HotKeyGrabs(std::string displayName)
        : m_displayName(std::move(displayName))
    {
    }

    ~HotKeyGrabs()
    {
        // A delivery already queued on the registering thread finds the grabs gone.
        m_alive->store(false);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_receiver) {
            // The notifier belongs to the registering thread.
            if (m_receiver->thread() == QThread::currentThread())
                delete m_receiver.data();
            else
                m_receiver->deleteLater();
        }
        if (m_dpy) {
            XCloseDisplay(m_dpy);
            if (m_errors)
                m_errors->display.store(nullptr);
        }
    }

    long add(int id, std::uint32_t modifiers, std::uint32_t virtualKey, HotKeyProc proc,
             void* context)
    {
        if (!proc || virtualKey == 0 || virtualKey > 0xFF)
            return ERROR_INVALID_PARAMETER;
        const KeySym sym = keysymOf(static_cast<std::uint16_t>(virtualKey));
        if (sym == NoSymbol)
            return ERROR_INVALID_PARAMETER;
        if (!QThread::currentThread()->eventDispatcher())
            return kErrorNotSupported;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_receiver && m_receiver->thread() != QThread::currentThread())
            return kErrorNotSupported; // every hot key is delivered on one thread
        if (!m_dpy && !open())
            return ERROR_ACCESS_DENIED;
        const KeyCode code = XKeysymToKeycode(m_dpy, sym);
        if (!code)
            return ERROR_INVALID_PARAMETER;
        const unsigned mask = maskOf(modifiers);
        for (const auto& entry : m_grabs) {
            if (entry.first != id && entry.second.code == code && entry.second.mask == mask)
                return ERROR_HOTKEY_ALREADY_REGISTERED;
        }
        auto old = m_grabs.find(id);
        if (old != m_grabs.end()) {
            ungrab(old->second.code, old->second.mask);
            m_grabs.erase(old);
        }

        m_errors->error.store(0);
        for (unsigned locks : lockVariants())
            XGrabKey(m_dpy, code, mask | locks, m_root, False, GrabModeAsync, GrabModeAsync);
        XSync(m_dpy, False);
        const int error = m_errors->error.exchange(0);
        long result = ERROR_SUCCESS;
        if (error) {
            // Whatever was granted is given back: a half-grabbed key would work only with
            // some lock keys on.
            ungrab(code, mask);
            result = error == BadAccess ? ERROR_HOTKEY_ALREADY_REGISTERED : ERROR_ACCESS_DENIED;
        } else {
            m_grabs[id] = Grab{code, mask, proc, context};
        }
        readLater();
        return result;
    }

    bool remove(int id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_grabs.find(id);
        if (it == m_grabs.end())
            return false;
        ungrab(it->second.code, it->second.mask);
        m_grabs.erase(it);
        readLater();
        return true;
    }

private:
    struct Grab
    {
        KeyCode code;
        unsigned mask;
        HotKeyProc proc;
        void* context;
    };

    bool open()
    {
        m_dpy = XOpenDisplay(m_displayName.empty() ? nullptr : m_displayName.c_str());
        if (!m_dpy)
            return false;
        m_errors = claimErrorSlot(m_dpy);
        if (!m_errors) {
            XCloseDisplay(m_dpy);
            m_dpy = nullptr;
            return false;
        }
        ensureErrorHandler();
        m_root = DefaultRootWindow(m_dpy);
        // A held key then repeats as presses alone, which tells a repeat from a new press.
        Bool supported = False;
        XkbSetDetectableAutoRepeat(m_dpy, True, &supported);
        m_numLock = numLockMask();
        m_receiver = new QObject;
        auto* notifier =
            new QSocketNotifier(ConnectionNumber(m_dpy), QSocketNotifier::Read, m_receiver);
        QObject::connect(notifier, &QSocketNotifier::activated, m_receiver,
                         [this, alive = m_alive] {
                             if (alive->load())
                                 readEvents();
                         });
        return true;
    }

    // The modifier NumLock sets; Mod2 on nearly every keyboard map.
    unsigned numLockMask()
    {
        unsigned mask = Mod2Mask;
        const KeyCode numLock = XKeysymToKeycode(m_dpy, XK_Num_Lock);
        XModifierKeymap* map = XGetModifierMapping(m_dpy);
        if (!map)
            return mask;
        if (numLock) {
            for (int modifier = 0; modifier < 8; ++modifier) {
                for (int k = 0; k < map->max_keypermod; ++k) {
                    if (map->modifiermap[modifier * map->max_keypermod + k] == numLock)
                        mask = 1u << modifier;
                }
            }
        }
        XFreeModifiermap(map);
        return mask;
    }

    static unsigned maskOf(std::uint32_t modifiers)
    {
        unsigned mask = 0;
        if (modifiers & MOD_ALT)
            mask |= Mod1Mask;
        if (modifiers & MOD_CONTROL)
            mask |= ControlMask;
        if (modifiers & MOD_SHIFT)
            mask |= ShiftMask;
        if (modifiers & MOD_WIN)
            mask |= Mod4Mask;
        return mask;
    }

    // The grab names exact modifier states, so it is made once for every combination of the
    // lock keys that may be on.
    std::vector<unsigned> lockVariants() const
    {
        return {0u, unsigned(LockMask), m_numLock, unsigned(LockMask) | m_numLock};
    }

    void ungrab(KeyCode code, unsigned mask)
    {
        m_errors->error.store(0);
        for (unsigned locks : lockVariants())
            XUngrabKey(m_dpy, code, mask | locks, m_root);
        XSync(m_dpy, False);
        m_errors->error.store(0);
    }

    // A round trip may have taken presses off the connection; the notifier would not see
    // them, so they are read on the next turn of the event loop.
    void readLater()
    {
        if (m_receiver && XEventsQueued(m_dpy, QueuedAlready) > 0)
            QMetaObject::invokeMethod(
                m_receiver,
                [this, alive = m_alive] {
                    if (alive->load())
                        readEvents();
                },
                Qt::QueuedConnection);
    }

    void readEvents()
    {
        struct Call
        {
            int id;
            HotKeyProc proc;
            void* context;
        };
        std::vector<Call> calls;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            while (XPending(m_dpy) > 0) {
                XEvent ev;
                XNextEvent(m_dpy, &ev);
                if (ev.type == KeyRelease) {
                    m_down.erase(ev.xkey.keycode);
                    continue;
                }
                if (ev.type != KeyPress)
                    continue;
                if (!m_down.insert(ev.xkey.keycode).second)
                    continue; // the key is held: a repeat
                const unsigned state =
                    ev.xkey.state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
                for (const auto& entry : m_grabs) {
                    if (entry.second.code == ev.xkey.keycode && entry.second.mask == state)
                        calls.push_back({entry.first, entry.second.proc, entry.second.context});
                }
            }
        }
        // Outside the lock: a procedure may register or unregister keys.
        for (const Call& call : calls)
            call.proc(call.id, call.context);
    }

    std::string m_displayName;
    std::mutex m_mutex;
    Display* m_dpy = nullptr;
    ErrorSlot* m_errors = nullptr;
    Window m_root = 0;
    unsigned m_numLock = Mod2Mask;
    QPointer<QObject> m_receiver;
    std::map<int, Grab> m_grabs;
    std::set<unsigned> m_down;
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};

} // namespace

// --- State ------------------------------------------------------------------------------------

struct X11Desktop::State
{
    // What is known of a window. Windows the backend has looked at are watched (structure
    // and property changes), so the capture thread's questions every 10 ms are answered
    // from here instead of by round trips to the server.
    struct Win
    {
        bool mapped = false;
        bool overrideRedirect = false;
        Window parent = 0;
        // The root child around a window a window manager has framed; 0 for a root child
        // itself and for windows inside other windows. Valid while frameKnown.
        Window frame = 0;
        bool frameKnown = false;
        // For a root child: the client window inside it (0: itself), valid while resolved.
        Window client = 0;
        bool clientResolved = false;
        bool wmStateLoaded = false;
        long wmState = -1; // -1: no WM_STATE
        bool classLoaded = false;
        std::wstring className;
        bool titleLoaded = false;
        std::wstring title;
        bool pidLoaded = false;
        std::uint32_t pid = 0;
    };

    struct Atoms
    {
        Atom wmState, wmChangeState, wmName, wmClass, utf8String, netWmName, netWmPid,
            netClientListStacking, netSupportingWmCheck, netActiveWindow, netWmState,
            netWmStateAbove, netWmStateDemandsAttention, netWmStateMaxVert, netWmStateMaxHorz,
            motifWmHints;
    };

    std::string displayName;
    Display* dpy = nullptr;
    ErrorSlot* errors = nullptr;
    int screen = 0;
    Window root = 0;
    bool xtest = false;
    Atoms atoms{};

    std::mutex mutex;
    std::unordered_map<Window, Win> wins;
    std::vector<Window> topLevels; // top first
    bool dirty = true;
    Clock::time_point lastRead{};

    // Window watches. While there is one, the connection is read as soon as the server sends
    // something (the reader, a socket notifier on the first watch's thread), and events that
    // a request of any thread took in with its reply are handled before the lock is let go:
    // a change is never left waiting in the queue for the next question.
    WindowChangeHub changes;
    QPointer<QObject> reader;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);

    // The desktop's lock for one operation; with a watch open it hands on what came in.
    class Locked
    {
    public:
        explicit Locked(State& state)
            : m_state(state)
            , m_lock(state.mutex)
        {
        }
        ~Locked()
        {
            if (m_state.changes.watched())
                m_state.pump(false);
        }
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;

    private:
        State& m_state;
        std::lock_guard<std::mutex> m_lock;
    };

    // How current the records must be before a call about one window: the events already
    // in (cheap enough for the capture thread's every cycle), or a full read of the server
    // for the calls that change a window or ask where it stands in the tree.
    enum class Catch { Queued, Refresh };

    // The common start of a call about one window: the desktop's lock, the records brought
    // up to date, and the window's record. Empty when there is no display or no window,
    // then without taking the lock, or when the server no longer has the window.
    class Tracked
    {
    public:
        Tracked(State& state, Handle window, Catch catchUp)
        {
            if (!window || !state.dpy)
                return;
            m_lock.emplace(state);
            if (catchUp == Catch::Refresh)
                state.refresh();
            else
                state.pump(false);
            m_info = state.track(static_cast<Window>(window));
        }
        Tracked(const Tracked&) = delete;
        Tracked& operator=(const Tracked&) = delete;

        Win* info() const { return m_info; }

    private:
        std::optional<Locked> m_lock;
        Win* m_info = nullptr;
    };

    std::mutex hookMutex;
    std::unique_ptr<X11MouseHook> hook;
    std::unique_ptr<HotKeyGrabs> hotKeys; // under hookMutex
    RegistryFile registry;

    // --- Errors ---------------------------------------------------------------------------
    void beginTrap()
    {
        ensureErrorHandler();
        if (errors)
            errors->error.store(0);
    }
    // Waits for the server to have handled every request so far; the first error since
    // beginTrap(), 0 when there was none.
    int endTrap()
    {
        XSync(dpy, False);
        return errors ? errors->error.exchange(0) : 0;
    }

    // --- Events ---------------------------------------------------------------------------
    // The root child that holds `w` (w itself for a root child); 0 when it cannot be told.
    Window rootChildOf(Window w)
    {
        for (int depth = 0; depth < 8 && w && w != root; ++depth) {
            Window up = 0;
            if (Win* known = find(w))
                up = known->parent;
            if (!up && !queryTree(w, &up, nullptr))
                return 0;
            if (up == root)
                return w;
            w = up;
        }
        return 0;
    }

    // Something changed inside the root child that holds `w`: its client is looked for again.
    void invalidateFrameAround(Window w)
    {
        if (Win* frame = find(rootChildOf(w)))
            frame->clientResolved = false;
    }

    void tell(Window w, WindowChange change)
    {
        if (changes.watched())
            changes.post(static_cast<Handle>(w), change);
    }

    void handle(const XEvent& ev)
    {
        switch (ev.type) {
        case CreateNotify:
            if (ev.xcreatewindow.parent == root) {
                dirty = true;
                tell(ev.xcreatewindow.window, WindowChange::Created);
            }
            break;
        case DestroyNotify: {
            tell(ev.xdestroywindow.window, WindowChange::Destroyed);
            auto it = wins.find(ev.xdestroywindow.window);
            if (it != wins.end()) {
                if (it->second.frame) {
                    auto f = wins.find(it->second.frame);
                    if (f != wins.end())
                        f->second.clientResolved = false;
                }
                wins.erase(it);
            }
            dirty = true;
            break;
        }
        case MapNotify:
            if (auto* w = find(ev.xmap.window))
                w->mapped = true;
            tell(ev.xmap.window, WindowChange::Shown);
            break;
        case UnmapNotify:
            // A synthetic one is a withdrawal notice to the window manager, not a change.
            if (!ev.xunmap.send_event) {
                if (auto* w = find(ev.xunmap.window))
                    w->mapped = false;
                tell(ev.xunmap.window, WindowChange::Hidden);
            }
            break;
        case ReparentNotify: {
            if (auto* w = find(ev.xreparent.window)) {
                if (w->frame) {
                    if (auto* f = find(w->frame))
                        f->clientResolved = false;
                }
                w->parent = ev.xreparent.parent;
                w->frame = 0;
                w->frameKnown = false;
                w->clientResolved = false;
            }
            if (ev.xreparent.parent != root)
                invalidateFrameAround(ev.xreparent.parent);
            dirty = true;
            tell(ev.xreparent.window, WindowChange::Changed);
            break;
        }
        case ConfigureNotify:
            if (ev.xconfigure.event == root && ev.xconfigure.window != root)
                dirty = true; // may have been restacked
            break;
        case CirculateNotify:
            dirty = true;
            break;
        case FocusIn:
            // Moves inside one window, and the pointer's own, change no foreground window.
            if (ev.xfocus.detail != NotifyInferior && ev.xfocus.detail != NotifyPointer)
                tell(0, WindowChange::Foreground);
            break;
        case PropertyNotify: {
            if (ev.xproperty.window == root) {
                if (ev.xproperty.atom == atoms.netClientListStacking) {
                    // Frames found without a client may hold a newly listed one.
                    for (auto& entry : wins) {
                        if (entry.second.parent == root && !entry.second.client)
                            entry.second.clientResolved = false;
                    }
                    dirty = true;
                    // Which windows count as top-level may have changed.
                    tell(0, WindowChange::Changed);
                } else if (ev.xproperty.atom == atoms.netActiveWindow) {
                    tell(0, WindowChange::Foreground);
                }
                break;
            }
            const Window window = ev.xproperty.window;
            const Atom a = ev.xproperty.atom;
            if (a == XA_WM_TRANSIENT_FOR)
                tell(window, WindowChange::OwnerChanged);
            Win* w = find(window);
            if (!w)
                break;
            if (a == atoms.wmState) {
                w->wmStateLoaded = false;
                w->frameKnown = false;
                if (w->parent && w->parent != root)
                    invalidateFrameAround(w->parent);
                dirty = true;
                tell(window, WindowChange::Changed);
            } else if (a == atoms.wmClass) {
                w->classLoaded = false;
                tell(window, WindowChange::Changed);
            } else if (a == atoms.wmName || a == atoms.netWmName) {
                w->titleLoaded = false;
                tell(window, WindowChange::TitleChanged);
            } else if (a == atoms.netWmPid) {
                w->pidLoaded = false;
                tell(window, WindowChange::Changed);
            }
            break;
        }
        default:
            break;
        }
    }

    // Takes in what the server has sent. `force` reads the connection; otherwise it is read
    // at most once a millisecond and only queued events are taken.
    void pump(bool force)
    {
        const auto now = Clock::now();
        const bool read = force || now - lastRead >= kReadInterval;
        if (read)
            lastRead = now;
        while (XEventsQueued(dpy, read ? QueuedAfterReading : QueuedAlready) > 0) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            handle(ev);
        }
    }

    Win* find(Window w)
    {
        auto it = wins.find(w);
        return it == wins.end() ? nullptr : &it->second;
    }

    // The window's record, watching it from now on; null when it is not a window.
    Win* track(Window w)
    {
        if (!w)
            return nullptr;
        if (Win* known = find(w))
            return known;
        beginTrap();
        // Watched before it is asked about: a window destroyed in between then shows up
        // as an error or as a DestroyNotify, never as a record that lives on.
        const long mask = w == root ? kRootMask : kTrackedMask;
        XSelectInput(dpy, w, mask);
        XWindowAttributes attr;
        const Status ok = XGetWindowAttributes(dpy, w, &attr);
        Window rootReturn = 0;
        Window parentReturn = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        const Status tree =
            ok ? XQueryTree(dpy, w, &rootReturn, &parentReturn, &children, &count) : 0;
        if (children)
            XFree(children);
        const int error = endTrap();
        if (!ok || !tree || error) {
            if (ok && tree && w != root)
                XSelectInput(dpy, w, NoEventMask);
            return nullptr;
        }
        Win info;
        info.mapped = attr.map_state != IsUnmapped;
        info.overrideRedirect = attr.override_redirect;
        info.parent = parentReturn;
        auto inserted = wins.emplace(w, std::move(info));
        return &inserted.first->second;
    }

    // --- Properties ------------------------------------------------------------------------
    bool readProperty(Window w, Atom property, Atom type, int format,
                      std::vector<unsigned char>* out, unsigned long* items,
                      Atom* actualTypeOut = nullptr)
    {
        Atom actualType = 0;
        int actualFormat = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        beginTrap();
        const int status = XGetWindowProperty(dpy, w, property, 0, 65536, False, type, &actualType,
                                              &actualFormat, &count, &after, &data);
        errors->error.store(0);
        if (status != Success || !data || (format && actualFormat != format)) {
            if (data)
                XFree(data);
            return false;
        }
        std::size_t unit = actualFormat == 32 ? sizeof(long) : actualFormat / 8;
        out->assign(data, data + count * unit);
        XFree(data);
        if (items)
            *items = count;
        if (actualTypeOut)
            *actualTypeOut = actualType;
        return true;
    }

    std::vector<long> readLongs(Window w, Atom property, Atom type)
    {
        std::vector<unsigned char> bytes;
        unsigned long count = 0;
        std::vector<long> out;
        if (!readProperty(w, property, type, 32, &bytes, &count) || count == 0)
            return out;
        out.resize(count);
        std::memcpy(out.data(), bytes.data(), count * sizeof(long));
        return out;
    }

    long wmStateOf(Window w, Win* info)
    {
        if (!info->wmStateLoaded) {
            const std::vector<long> state = readLongs(w, atoms.wmState, atoms.wmState);
            info->wmState = state.empty() ? -1 : state[0];
            info->wmStateLoaded = true;
        }
        return info->wmState;
    }

    // A window manager looks after the window: WM_STATE normal or iconic. Managers that
    // let a window go either delete WM_STATE or leave it withdrawn.
    bool managed(Window w, Win* info)
    {
        const long state = wmStateOf(w, info);
        return state == NormalState || state == IconicState;
    }

    const std::wstring& classOf(Window w, Win* info)
    {
        if (!info->classLoaded) {
            info->className.clear();
            std::vector<unsigned char> bytes;
            unsigned long count = 0;
            if (readProperty(w, atoms.wmClass, XA_STRING, 8, &bytes, &count)) {
                // "instance\0class\0": the class is the second string.
                const auto first = std::find(bytes.begin(), bytes.end(), '\0');
                if (first != bytes.end()) {
                    const auto start = first + 1;
                    const auto end = std::find(start, bytes.end(), '\0');
                    info->className = decodeText(reinterpret_cast<const char*>(&*start),
                                                 static_cast<std::size_t>(end - start));
                }
            }
            info->classLoaded = true;
        }
        return info->className;
    }

    const std::wstring& titleOf(Window w, Win* info)
    {
        if (!info->titleLoaded) {
            info->title.clear();
            std::vector<unsigned char> bytes;
            unsigned long count = 0;
            if (readProperty(w, atoms.netWmName, atoms.utf8String, 8, &bytes, &count)) {
                info->title = fromUtf8(std::string(bytes.begin(), bytes.end()));
            } else {
                Atom type = 0;
                if (readProperty(w, atoms.wmName, AnyPropertyType, 8, &bytes, &count, &type))
                    info->title =
                        decodeText(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            }
            info->titleLoaded = true;
        }
        return info->title;
    }

    std::uint32_t pidOf(Window w, Win* info)
    {
        if (!info->pidLoaded) {
            const std::vector<long> pid = readLongs(w, atoms.netWmPid, XA_CARDINAL);
            info->pid = pid.empty() ? 0 : static_cast<std::uint32_t>(pid[0]);
            info->pidLoaded = true;
        }
        return info->pid;
    }

    bool wmRunning()
    {
        const std::vector<long> check = readLongs(root, atoms.netSupportingWmCheck, XA_WINDOW);
        if (check.empty() || !check[0])
            return false;
        const std::vector<long> self =
            readLongs(static_cast<Window>(check[0]), atoms.netSupportingWmCheck, XA_WINDOW);
        return !self.empty() && self[0] == check[0];
    }

    // --- Topology --------------------------------------------------------------------------
    bool queryTree(Window w, Window* parent, std::vector<Window>* children)
    {
        Window r = 0;
        Window p = 0;
        Window* list = nullptr;
        unsigned int count = 0;
        beginTrap();
        const Status ok = XQueryTree(dpy, w, &r, &p, &list, &count);
        errors->error.store(0);
        if (!ok)
            return false;
        if (parent)
            *parent = p;
        if (children)
            children->assign(list, list + count);
        if (list)
            XFree(list);
        return true;
    }

    // The root child around `w` when a window manager framed it (w carries WM_STATE and
    // sits below a root child); 0 otherwise.
    Window frameOf(Window w, Win* info)
    {
        if (info->frameKnown)
            return info->frame;
        info->frame = 0;
        if (info->parent && info->parent != root && managed(w, info)) {
            Window up = info->parent;
            for (int depth = 0; depth < 8 && up; ++depth) {
                Window next = 0;
                if (!queryTree(up, &next, nullptr))
                    break;
                if (next == root) {
                    info->frame = up;
                    break;
                }
                up = next;
            }
        }
        info->frameKnown = true;
        return info->frame;
    }

    // Top-level in the Windows sense: a child of the root, or a client in a frame.
    bool isTopLevel(Window w, Win* info) { return info->parent == root || frameOf(w, info) != 0; }

    // The client inside a root child that is a frame: the first window below it (breadth
    // first, a few levels down) that carries WM_STATE.
    Window findClient(Window frame)
    {
        std::vector<Window> level{frame};
        std::vector<Window> children;
        for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
            std::vector<Window> next;
            for (Window w : level) {
                if (!queryTree(w, nullptr, &children))
                    continue;
                for (Window c : children) {
                    std::vector<long> state = readLongs(c, atoms.wmState, atoms.wmState);
                    if (!state.empty() && state[0] != WithdrawnState)
                        return c;
                    next.push_back(c);
                }
            }
            level.swap(next);
        }
        return 0;
    }

    void rebuild()
    {
        if (!dirty)
            return;
        dirty = false;
        std::vector<Window> children;
        if (!queryTree(root, nullptr, &children))
            return;
        bool unresolved = false;
        for (Window c : children) {
            Win* info = track(c);
            if (!info)
                continue;
            info->parent = root;
            info->frame = 0;
            info->frameKnown = true;
            unresolved = unresolved || (wmStateOf(c, info) < 0 && !info->clientResolved);
        }
        // A window manager lists its clients: each one's frame is the root child above it,
        // which is far cheaper than searching every frame's many windows for WM_STATE.
        bool listed = false;
        if (unresolved && wmRunning()) {
            listed = true;
            for (long id : readLongs(root, atoms.netClientListStacking, XA_WINDOW)) {
                const auto client = static_cast<Window>(id);
                Win* ci = track(client);
                if (!ci)
                    continue;
                const Window frame = rootChildOf(client);
                if (!frame || frame == client)
                    continue;
                if (Win* fi = find(frame)) {
                    if (!fi->clientResolved) {
                        fi->client = client;
                        fi->clientResolved = true;
                    }
                }
                if ((ci = find(client))) {
                    ci->frame = frame;
                    ci->frameKnown = true;
                }
            }
        }
        topLevels.clear();
        topLevels.reserve(children.size());
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            const Window c = *it;
            Win* info = find(c);
            if (!info)
                continue;
            if (wmStateOf(c, info) >= 0) {
                topLevels.push_back(c);
                continue;
            }
            if (!info->clientResolved) {
                // Not framing a listed client: one of the manager's own windows, or a frame
                // whose client is not listed yet (looked at again when the list changes).
                info->client = listed ? 0 : findClient(c);
                info->clientResolved = true;
                if (info->client) {
                    if (Win* client = track(info->client)) {
                        client->frame = c;
                        client->frameKnown = true;
                    } else if ((info = find(c))) {
                        info->client = 0;
                    }
                }
                // track() may have grown the map; the record is found again.
                info = find(c);
                if (!info)
                    continue;
            }
            topLevels.push_back(info->client ? info->client : c);
        }
    }

    void refresh()
    {
        pump(true);
        rebuild();
        // Tracking new windows may have queued events of its own.
        if (dirty) {
            pump(true);
            rebuild();
        }
    }

    // Shown in the Windows sense (WS_VISIBLE): mapped, or minimized, which a window manager
    // does by unmapping.
    bool shown(Window w, Win* info) { return info->mapped || wmStateOf(w, info) == IconicState; }

    bool visible(Window w, Win* info)
    {
        if (!info->mapped)
            return wmStateOf(w, info) == IconicState;
        if (info->parent == root)
            return true;
        const Window frame = frameOf(w, info);
        if (frame) {
            Win* f = track(frame);
            return f ? f->mapped : false;
        }
        // Inside another window: the server knows whether every ancestor is mapped.
        XWindowAttributes attr;
        beginTrap();
        const Status ok = XGetWindowAttributes(dpy, w, &attr);
        errors->error.store(0);
        return ok && attr.map_state == IsViewable;
    }

    // --- Window manager requests -----------------------------------------------------------
    void sendToRoot(Window w, Atom type, long a0, long a1, long a2, long a3 = 0)
    {
        XEvent ev;
        std::memset(&ev, 0, sizeof ev);
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = type;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = a0;
        ev.xclient.data.l[1] = a1;
        ev.xclient.data.l[2] = a2;
        ev.xclient.data.l[3] = a3;
        XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    }

    // Adds or removes _NET_WM_STATE entries: through the window manager for a window it
    // manages, in the property itself for one it does not (yet) manage.
    void changeNetState(Window w, Win* info, bool add, Atom first, Atom second = 0)
    {
        if (wmRunning() && managed(w, info) && isTopLevel(w, info)) {
            sendToRoot(w, atoms.netWmState, add ? kStateAdd : kStateRemove,
                       static_cast<long>(first), static_cast<long>(second), 1);
            return;
        }
        std::vector<long> state = readLongs(w, atoms.netWmState, XA_ATOM);
        for (Atom a : {first, second}) {
            if (!a)
                continue;
            auto it = std::find(state.begin(), state.end(), static_cast<long>(a));
            if (add && it == state.end())
                state.push_back(static_cast<long>(a));
            else if (!add && it != state.end())
                state.erase(it);
        }
        XChangeProperty(dpy, w, atoms.netWmState, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(state.data()),
                        static_cast<int>(state.size()));
    }

    bool hasNetState(Window w, Atom a)
    {
        const std::vector<long> state = readLongs(w, atoms.netWmState, XA_ATOM);
        return std::find(state.begin(), state.end(), static_cast<long>(a)) != state.end();
    }

    // Hides a window: a top-level one is withdrawn, so a window manager lets go of it too.
    void hide(Window w, Win* info)
    {
        if (isTopLevel(w, info) && !info->overrideRedirect)
            XWithdrawWindow(dpy, w, screen);
        else
            XUnmapWindow(dpy, w);
    }

    std::uint32_t styleOf(Window w, Win* info)
    {
        std::uint32_t style = 0;
        if (shown(w, info))
            style |= WS_VISIBLE;
        const bool topLevel = isTopLevel(w, info);
        if (!topLevel)
            style |= WS_CHILD;
        else if (info->overrideRedirect)
            style |= WS_POPUP;
        const std::vector<long> hints = readLongs(w, atoms.motifWmHints, atoms.motifWmHints);
        if (hints.size() >= 3 && (static_cast<unsigned long>(hints[0]) & kMwmHintsDecorations)) {
            unsigned long decor = static_cast<unsigned long>(hints[2]);
            if (decor & kMwmDecorAll) {
                // "All but the ones listed".
                decor = ~decor & (kMwmDecorBorder | kMwmDecorResizeH | kMwmDecorTitle |
                                  kMwmDecorMenu | kMwmDecorMinimize | kMwmDecorMaximize);
            }
            if (decor & kMwmDecorBorder)
                style |= WS_BORDER;
            if (decor & kMwmDecorTitle)
                style |= WS_CAPTION;
            if (decor & kMwmDecorResizeH)
                style |= WS_THICKFRAME;
            if (decor & kMwmDecorMenu)
                style |= WS_SYSMENU;
            if (decor & kMwmDecorMinimize)
                style |= WS_MINIMIZEBOX;
            if (decor & kMwmDecorMaximize)
                style |= WS_MAXIMIZEBOX;
        } else if (!info->overrideRedirect) {
            style |= WS_OVERLAPPEDWINDOW;
        }
        if (wmStateOf(w, info) == IconicState)
            style |= WS_MINIMIZE;
        if (hasNetState(w, atoms.netWmStateMaxVert) && hasNetState(w, atoms.netWmStateMaxHorz))
            style |= WS_MAXIMIZE;
        return style;
    }

    void setDecorations(Window w, std::uint32_t style)
    {
        unsigned long decor = 0;
        if ((style & WS_CAPTION) == WS_CAPTION)
            decor |= kMwmDecorTitle | kMwmDecorBorder;
        else if (style & WS_BORDER)
            decor |= kMwmDecorBorder;
        if (style & WS_THICKFRAME)
            decor |= kMwmDecorResizeH | kMwmDecorBorder;
        if (style & WS_SYSMENU)
            decor |= kMwmDecorMenu;
        if (style & WS_MINIMIZEBOX)
            decor |= kMwmDecorMinimize;
        if (style & WS_MAXIMIZEBOX)
            decor |= kMwmDecorMaximize;
        long hints[5] = {static_cast<long>(kMwmHintsDecorations), 0, static_cast<long>(decor), 0,
                         0};
        XChangeProperty(dpy, w, atoms.motifWmHints, atoms.motifWmHints, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(hints), 5);
    }

    bool translate(Window w, int* x, int* y, int* width, int* height)
    {
        XWindowAttributes attr;
        beginTrap();
        if (!XGetWindowAttributes(dpy, w, &attr)) {
            errors->error.store(0);
            return false;
        }
        Window child = 0;
        const Bool ok = XTranslateCoordinates(dpy, w, root, 0, 0, x, y, &child);
        errors->error.store(0);
        if (width)
            *width = attr.width;
        if (height)
            *height = attr.height;
        return ok;
    }
};

// --- Construction -------------------------------------------------------------------------------

X11Desktop::X11Desktop(const std::string& displayName)
    : d(std::make_unique<State>())
{
    d->displayName = displayName;
    const char* name = displayName.empty() ? nullptr : displayName.c_str();
    // A server under load may turn a connection away for a moment.
    for (int attempt = 0; attempt < 3 && !d->dpy; ++attempt) {
        if (attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        errno = 0;
        d->dpy = XOpenDisplay(name);
        if (!d->dpy)
            BG_LOGE("cannot open the X display \"%s\" (errno %d)", XDisplayName(name), errno);
    }
    if (!d->dpy)
        return;
    d->errors = claimErrorSlot(d->dpy);
    if (!d->errors) {
        BG_LOGE("too many X11 desktops at once");
        XCloseDisplay(d->dpy);
        d->dpy = nullptr;
        return;
    }
    ensureErrorHandler();
    d->screen = DefaultScreen(d->dpy);
    d->root = RootWindow(d->dpy, d->screen);
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    d->xtest = XTestQueryExtension(d->dpy, &event, &error, &major, &minor);

    const char* names[] = {"WM_STATE",
                           "WM_CHANGE_STATE",
                           "WM_NAME",
                           "WM_CLASS",
                           "UTF8_STRING",
                           "_NET_WM_NAME",
                           "_NET_WM_PID",
                           "_NET_CLIENT_LIST_STACKING",
                           "_NET_SUPPORTING_WM_CHECK",
                           "_NET_ACTIVE_WINDOW",
                           "_NET_WM_STATE",
                           "_NET_WM_STATE_ABOVE",
                           "_NET_WM_STATE_DEMANDS_ATTENTION",
                           "_NET_WM_STATE_MAXIMIZED_VERT",
                           "_NET_WM_STATE_MAXIMIZED_HORZ",
                           "_MOTIF_WM_HINTS"};
    constexpr int count = sizeof names / sizeof names[0];
    static_assert(sizeof(State::Atoms) == count * sizeof(Atom), "one name per atom");
    Atom atoms[count];
    XInternAtoms(d->dpy, const_cast<char**>(names), count, False, atoms);
    std::memcpy(&d->atoms, atoms, sizeof atoms);

    XSelectInput(d->dpy, d->root, kRootMask);
    XSync(d->dpy, False);
}

X11Desktop::~X11Desktop()
{
    d->alive->store(false);
    if (d->reader) {
        if (d->reader->thread() == QThread::currentThread())
            delete d->reader.data();
        else
            d->reader->deleteLater();
    }
    {
        std::lock_guard<std::mutex> lock(d->hookMutex);
        d->hook.reset();
        d->hotKeys.reset();
    }
    if (d->dpy) {
        XCloseDisplay(d->dpy);
        if (d->errors)
            d->errors->display.store(nullptr);
    }
}

bool X11Desktop::isOpen() const
{
    return d->dpy != nullptr;
}

bool X11Desktop::windowManagerRunning()
{
    if (!d->dpy)
        return false;
    State::Locked lock(*d);
    return d->wmRunning();
}

std::string X11Desktop::registryFile() const
{
    return d->registry.path();
}

void X11Desktop::setRegistryFile(const std::string& path)
{
    d->registry.setPath(path);
}

// --- Window changes ---------------------------------------------------------------------------

int X11Desktop::watchWindowChanges(WindowChangeProc proc, void* context)
{
    if (!d->dpy)
        return 0;
    const int watch = d->changes.add(proc, context);
    if (!watch)
        return 0;
    State::Locked lock(*d);
    if (!d->reader) {
        d->reader = new QObject;
        auto* notifier =
            new QSocketNotifier(ConnectionNumber(d->dpy), QSocketNotifier::Read, d->reader);
        State* state = d.get();
        QObject::connect(notifier, &QSocketNotifier::activated, d->reader,
                         [state, alive = d->alive] {
                             if (!alive->load())
                                 return;
                             State::Locked lock(*state);
                             state->pump(true);
                         });
    }
    // Windows nobody asked about yet are watched from now on, so their changes come.
    d->refresh();
    return watch;
}

void X11Desktop::unwatchWindowChanges(int watch)
{
    d->changes.remove(watch);
    if (d->changes.watched())
        return;
    std::lock_guard<std::mutex> lock(d->mutex);
    if (d->reader) {
        if (d->reader->thread() == QThread::currentThread())
            delete d->reader.data();
        else
            d->reader->deleteLater();
    }
}

// --- Windows of any process -----------------------------------------------------------------

bool X11Desktop::enumWindows(EnumWindowsProc proc, void* context)
{
    if (!proc || !d->dpy)
        return false;
    // The list is copied out so the callback may call back into the desktop; each nesting
    // level keeps its own buffer, reused from call to call.
    thread_local std::deque<std::vector<Handle>> buffers;
    thread_local std::size_t depth = 0;
    if (buffers.size() <= depth)
        buffers.resize(depth + 1);
    std::vector<Handle>& list = buffers[depth];
    {
        State::Locked lock(*d);
        d->refresh();
        list.assign(d->topLevels.begin(), d->topLevels.end());
    }
    ++depth;
    bool completed = true;
    for (Handle w : list) {
        if (!proc(w, context)) {
            completed = false;
            break;
        }
    }
    --depth;
    return completed;
}

bool X11Desktop::isWindow(Handle window)
{
    const State::Tracked tracked(*d, window, State::Catch::Queued);
    return tracked.info() != nullptr;
}

bool X11Desktop::isWindowVisible(Handle window)
{
    const State::Tracked tracked(*d, window, State::Catch::Queued);
    State::Win* info = tracked.info();
    return info && d->visible(window, info);
}

int X11Desktop::className(Handle window, wchar_t* buffer, int maxChars)
{
    if (!buffer || maxChars <= 0)
        return 0;
    buffer[0] = L'\0';
    const State::Tracked tracked(*d, window, State::Catch::Queued);
    State::Win* info = tracked.info();
    if (!info)
        return 0;
    return copyName(d->classOf(window, info), buffer, maxChars);
}

int X11Desktop::realClassName(Handle window, wchar_t* buffer, int maxChars)
{
    // X11 has one class per window: the one its client gave.
    return className(window, buffer, maxChars);
}

std::wstring X11Desktop::windowText(Handle window)
{
    const State::Tracked tracked(*d, window, State::Catch::Queued);
    State::Win* info = tracked.info();
    return info ? d->titleOf(window, info) : std::wstring();
}

Handle X11Desktop::owner(Handle window)
{
    if (!window || !d->dpy)
        return 0;
    State::Locked lock(*d);
    Window transientFor = 0;
    d->beginTrap();
    const Status ok = XGetTransientForHint(d->dpy, window, &transientFor);
    d->errors->error.store(0);
    return ok && transientFor != d->root ? transientFor : 0;
}

Handle X11Desktop::parent(Handle window)
{
    const State::Tracked tracked(*d, window, State::Catch::Refresh);
    State::Win* info = tracked.info();
    if (!info || d->isTopLevel(window, info))
        return 0;
    return info->parent;
}

std::uint32_t X11Desktop::windowProcessId(Handle window)
{
    const State::Tracked tracked(*d, window, State::Catch::Queued);
    State::Win* info = tracked.info();
    return info ? d->pidOf(window, info) : 0;
}

bool X11Desktop::windowRect(Handle window, Rect* rect)
{
    if (!rect || !window || !d->dpy)
        return false;
    State::Locked lock(*d);
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    if (!d->translate(window, &x, &y, &w, &h))
        return false;
    *rect = Rect{x, y, x + w, y + h};
    return true;
}

bool X11Desktop::isZoomed(Handle window)
{
    if (!window || !d->dpy)
        return false;
    State::Locked lock(*d);
    return d->hasNetState(window, d->atoms.netWmStateMaxVert) &&
           d->hasNetState(window, d->atoms.netWmStateMaxHorz);
}

bool X11Desktop::showWindow(Handle window, int command)
{
    const State::Tracked tracked(*d, window, State::Catch::Refresh);
    State::Win* info = tracked.info();
    if (!info)
        return false;
    const bool wasVisible = d->shown(window, info);
    const bool wm = d->wmRunning();
    d->beginTrap();
    if (command == SW_HIDE) {
        if (wasVisible || d->wmStateOf(window, info) >= 0)
            d->hide(window, info);
    } else if (isMinimizeCommand(command)) {
        // Without a window manager there is no minimized state to go to.
        if (wm && d->isTopLevel(window, info))
            XIconifyWindow(d->dpy, window, d->screen);
    } else {
        const bool iconic = d->wmStateOf(window, info) == IconicState;
        if (command == SW_SHOWMAXIMIZED && wm) {
            d->changeNetState(window, info, true, d->atoms.netWmStateMaxVert,
                              d->atoms.netWmStateMaxHorz);
        } else if ((command == SW_RESTORE || command == SW_SHOWNORMAL ||
                    command == kSwShowDefault) &&
                   wm && !iconic) {
            // Restoring a maximized window that is not minimized gives its normal size; a
            // minimized one comes back as it was.
            if (d->hasNetState(window, d->atoms.netWmStateMaxVert))
                d->changeNetState(window, info, false, d->atoms.netWmStateMaxVert,
                                  d->atoms.netWmStateMaxHorz);
        }
        XMapWindow(d->dpy, window);
    }
    d->endTrap();
    d->pump(true);
    return wasVisible;
}

Handle X11Desktop::setParent(Handle child, Handle newParent)
{
    if (!child || !d->dpy)
        return 0;
    std::unique_lock<std::mutex> lock(d->mutex);
    d->refresh();
    State::Win* info = d->track(child);
    const Window target = newParent ? static_cast<Window>(newParent) : d->root;
    if (!info || !d->track(target))
        return 0;
    info = d->find(child);
    if (!info)
        return 0;
    const Handle previous = d->isTopLevel(child, info) ? d->root : info->parent;
    const bool wasMapped = info->mapped;

    // A window in a window manager's frame is withdrawn first, and the manager given a
    // moment to let it go; otherwise it could take the window back out of its new parent
    // while it cleans up.
    if (target != d->root && d->frameOf(child, info)) {
        d->beginTrap();
        XWithdrawWindow(d->dpy, child, d->screen);
        d->endTrap();
        const auto deadline = Clock::now() + std::chrono::milliseconds(kReleaseWaitMs);
        for (;;) {
            d->pump(true);
            info = d->find(child);
            if (!info)
                return 0;
            if (info->parent == d->root)
                break;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                break;
            // The desktop stays free meanwhile: the capture thread goes on with its cycles
            // (and may take in the awaited event itself, hence the short slices).
            XFlush(d->dpy);
            lock.unlock();
            pollfd fd{ConnectionNumber(d->dpy), POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 5)));
            lock.lock();
        }
    }

    // Where it is now, relative to its parent, is where it lands in the new one; a window
    // going back to the root lands where it is on the screen.
    int x = 0;
    int y = 0;
    d->beginTrap();
    XWindowAttributes attr;
    if (XGetWindowAttributes(d->dpy, child, &attr)) {
        x = attr.x;
        y = attr.y;
        if (target == d->root) {
            Window unused = 0;
            XTranslateCoordinates(d->dpy, child, d->root, 0, 0, &x, &y, &unused);
        }
    }
    XReparentWindow(d->dpy, child, target, x, y);
    if (wasMapped && target != d->root)
        XMapWindow(d->dpy, child);
    if (d->endTrap())
        return 0;
    // The window is watched: its ReparentNotify moves the record, in order with whatever a
    // window manager does with it afterwards.
    d->pump(true);
    d->dirty = true;
    return previous;
}

std::uint32_t X11Desktop::windowStyle(Handle window)
{
    const State::Tracked tracked(*d, window, State::Catch::Refresh);
    State::Win* info = tracked.info();
    return info ? d->styleOf(window, info) : 0;
}

std::uint32_t X11Desktop::setWindowStyle(Handle window, std::uint32_t style)
{
    const State::Tracked tracked(*d, window, State::Catch::Refresh);
    State::Win* info = tracked.info();
    if (!info)
        return 0;
    const std::uint32_t previous = d->styleOf(window, info);
    d->beginTrap();
    if ((previous & (kDecorationStyles | WS_BORDER)) != (style & (kDecorationStyles | WS_BORDER)))
        d->setDecorations(window, style);
    const bool shown = d->shown(window, info);
    if ((style & WS_VISIBLE) && !shown)
        XMapWindow(d->dpy, window);
    else if (!(style & WS_VISIBLE) && shown)
        d->hide(window, info);
    if (d->endTrap())
        return 0;
    d->pump(true);
    return previous;
}

bool X11Desktop::moveWindow(Handle window, int x, int y, int width, int height, bool repaint)
{
    if (!window || !d->dpy)
        return false;
    State::Locked lock(*d);
    d->beginTrap();
    XMoveResizeWindow(d->dpy, window, x, y, static_cast<unsigned>(std::max(1, width)),
                      static_cast<unsigned>(std::max(1, height)));
    const bool ok = d->endTrap() == 0;
    d->pump(true);
    return ok;
}

bool X11Desktop::setWindowPos(Handle window, Handle insertAfter, int x, int y, int cx, int cy,
                              std::uint32_t flags)
{
    const State::Tracked tracked(*d, window, State::Catch::Refresh);
    State::Win* info = tracked.info();
    if (!info)
        return false;
    d->beginTrap();
    XWindowChanges changes{};
    unsigned mask = 0;
    if (!(flags & SWP_NOMOVE)) {
        changes.x = x;
        changes.y = y;
        mask |= CWX | CWY;
    }
    if (!(flags & SWP_NOSIZE)) {
        changes.width = std::max(1, cx);
        changes.height = std::max(1, cy);
        mask |= CWWidth | CWHeight;
    }
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
            const bool above = insertAfter == HWND_TOPMOST;
            // Kept above others only where a window manager keeps it so; without one it is
            // raised once.
            if (d->wmRunning() || !d->managed(window, info))
                d->changeNetState(window, info, above, d->atoms.netWmStateAbove);
            if (above) {
                changes.stack_mode = Above;
                mask |= CWStackMode;
            }
        } else if (insertAfter == HWND_TOP) {
            changes.stack_mode = Above;
            mask |= CWStackMode;
        } else if (insertAfter == kHwndBottom) {
            changes.stack_mode = Below;
            mask |= CWStackMode;
        } else {
            changes.sibling = static_cast<Window>(insertAfter);
            changes.stack_mode = Below;
            mask |= CWStackMode | CWSibling;
        }
    }
    if (mask)
        XConfigureWindow(d->dpy, window, mask, &changes);
    if (flags & SWP_SHOWWINDOW)
        XMapWindow(d->dpy, window);
    else if (flags & kSwpHideWindow)
        d->hide(window, info);
    const bool ok = d->endTrap() == 0;
    d->pump(true);
    return ok;
}

bool X11Desktop::setForegroundWindow(Handle window)
{
    const State::Tracked tracked(*d, window, State::Catch::Refresh);
    State::Win* info = tracked.info();
    if (!info)
        return false;
    d->beginTrap();
    if (d->wmRunning() && d->isTopLevel(window, info) && d->managed(window, info)) {
        // Source 2: a request on the user's behalf, which managers honour without
        // focus-stealing checks.
        d->sendToRoot(window, d->atoms.netActiveWindow, 2, CurrentTime, 0);
        return d->endTrap() == 0;
    }
    if (!d->visible(window, info)) {
        d->endTrap();
        return false;
    }
    XRaiseWindow(d->dpy, window);
    XSetInputFocus(d->dpy, window, RevertToParent, CurrentTime);
    return d->endTrap() == 0;
}

Handle X11Desktop::foregroundWindow()
{
    if (!d->dpy)
        return 0;
    State::Locked lock(*d);
    d->refresh();
    if (d->wmRunning()) {
        const std::vector<long> active = d->readLongs(d->root, d->atoms.netActiveWindow, XA_WINDOW);
        if (!active.empty() && active[0])
            return static_cast<Handle>(active[0]);
    }
    // No manager, or it names no window: the top-level that holds the keyboard focus.
    Window focus = 0;
    int revert = 0;
    d->beginTrap();
    XGetInputFocus(d->dpy, &focus, &revert);
    d->endTrap();
    if (focus == None || focus == PointerRoot || focus == d->root)
        return 0;
    const Window top = d->rootChildOf(focus);
    if (!top)
        return 0;
    // A framed window is told by its client, as the manager names it.
    const State::Win* info = d->find(top);
    if (info && info->clientResolved && info->client)
        return static_cast<Handle>(info->client);
    return static_cast<Handle>(top);
}

bool X11Desktop::flashWindow(Handle window, std::uint32_t flags, std::uint32_t count,
                             std::uint32_t timeout)
{
    const State::Tracked tracked(*d, window, State::Catch::Refresh);
    State::Win* info = tracked.info();
    if (!info)
        return false;
    const bool on = (flags & FLASHW_ALL) != 0;
    d->beginTrap();
    XWMHints* hints = XGetWMHints(d->dpy, window);
    XWMHints fresh{};
    XWMHints* use = hints ? hints : &fresh;
    if (on)
        use->flags |= XUrgencyHint;
    else
        use->flags &= ~XUrgencyHint;
    XSetWMHints(d->dpy, window, use);
    if (hints)
        XFree(hints);
    d->changeNetState(window, info, on, d->atoms.netWmStateDemandsAttention);
    return d->endTrap() == 0;
}

bool X11Desktop::setTaskbarBadge(Handle window, int count, const std::wstring&)
{
    // Window managers here show no overlay on a task button: waiting messages are told by
    // the urgency hint, the same sign as a flashing button, held while any account waits.
    return flashWindow(window, count > 0 ? FLASHW_TRAY : FLASHW_STOP, 0, 0);
}

Handle X11Desktop::windowFromPoint(int x, int y)
{
    if (!d->dpy)
        return 0;
    State::Locked lock(*d);
    d->beginTrap();
    Window at = 0;
    int tx = 0;
    int ty = 0;
    if (!XTranslateCoordinates(d->dpy, d->root, d->root, x, y, &tx, &ty, &at) || !at) {
        d->errors->error.store(0);
        return 0;
    }
    // Down to the deepest window under the point; the answer is the deepest one that names
    // a class (a client window), since frames and toolkit-internal windows name none.
    Window deepest = at;
    Window named = 0;
    for (int depth = 0; depth < 32 && at; ++depth) {
        deepest = at;
        std::vector<unsigned char> bytes;
        unsigned long count = 0;
        if (d->readProperty(at, d->atoms.wmClass, XA_STRING, 8, &bytes, &count) && count)
            named = at;
        Window next = 0;
        if (!XTranslateCoordinates(d->dpy, d->root, at, x, y, &tx, &ty, &next))
            break;
        at = next;
    }
    d->errors->error.store(0);
    return named ? named : deepest;
}

Handle X11Desktop::findWindow(const wchar_t* className, const wchar_t* title)
{
    return findChildWindow(0, 0, className, title);
}

Handle X11Desktop::findChildWindow(Handle parent, Handle childAfter, const wchar_t* className,
                                   const wchar_t* title)
{
    if (!d->dpy)
        return 0;
    State::Locked lock(*d);
    std::vector<Window> candidates;
    if (!parent) {
        d->refresh();
        candidates.assign(d->topLevels.begin(), d->topLevels.end());
    } else {
        if (!d->queryTree(static_cast<Window>(parent), nullptr, &candidates))
            return 0;
        std::reverse(candidates.begin(), candidates.end()); // top first
    }
    bool started = childAfter == 0;
    for (Window w : candidates) {
        if (!started) {
            started = w == childAfter;
            continue;
        }
        State::Win* info = d->track(w);
        if (!info)
            continue;
        if (className && *className && !equalsNoCase(d->classOf(w, info), className))
            continue;
        if (title && *title && d->titleOf(w, info) != title)
            continue;
        return w;
    }
    return 0;
}

ColorRef X11Desktop::clientPixel(Handle window, int x, int y)
{
    if (!window || !d->dpy || x < 0 || y < 0)
        return CLR_INVALID;
    State::Locked lock(*d);
    d->beginTrap();
    XWindowAttributes attr;
    if (!XGetWindowAttributes(d->dpy, window, &attr) || attr.map_state != IsViewable ||
        x >= attr.width || y >= attr.height) {
        d->endTrap();
        return CLR_INVALID;
    }
    XImage* image = XGetImage(d->dpy, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) {
        d->endTrap();
        return CLR_INVALID;
    }
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    const Visual* visual = attr.visual;
    ColorRef result = CLR_INVALID;
    if (visual && visual->red_mask && visual->green_mask && visual->blue_mask) {
        auto channel = [pixel](unsigned long mask) {
            int shift = 0;
            while (!((mask >> shift) & 1))
                ++shift;
            const unsigned long max = mask >> shift;
            const unsigned long value = (pixel & mask) >> shift;
            return static_cast<int>(max ? value * 255 / max : 0);
        };
        result =
            RGB(channel(visual->red_mask), channel(visual->green_mask), channel(visual->blue_mask));
    } else {
        XColor colour{};
        colour.pixel = pixel;
        if (XQueryColor(d->dpy, attr.colormap, &colour))
            result = RGB(colour.red >> 8, colour.green >> 8, colour.blue >> 8);
    }
    d->endTrap();
    return result;
}

// --- Input ------------------------------------------------------------------------------------

bool X11Desktop::cursorPos(int* x, int* y)
{
    if (!d->dpy)
        return false;
    State::Locked lock(*d);
    Window r = 0;
    Window c = 0;
    int rx = 0;
    int ry = 0;
    int wx = 0;
    int wy = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(d->dpy, d->root, &r, &c, &rx, &ry, &wx, &wy, &mask))
        return false;
    if (x)
        *x = rx;
    if (y)
        *y = ry;
    return true;
}

unsigned X11Desktop::sendKeyboardInput(std::uint16_t virtualKey, std::uint16_t scanCode,
                                       std::uint32_t flags)
{
    if (!d->dpy || !d->xtest)
        return 0;
    const KeySym sym = keysymOf(virtualKey);
    if (sym == NoSymbol)
        return 0;
    State::Locked lock(*d);
    const KeyCode code = XKeysymToKeycode(d->dpy, sym);
    if (!code)
        return 0;
    XTestFakeKeyEvent(d->dpy, code, (flags & KEYEVENTF_KEYUP) ? False : True, CurrentTime);
    XSync(d->dpy, False);
    return 1;
}

unsigned X11Desktop::sendMouseInput(int dx, int dy, std::uint32_t mouseData, std::uint32_t flags)
{
    if (!d->dpy || !d->xtest)
        return 0;
    State::Locked lock(*d);
    if (flags & MOUSEEVENTF_MOVE) {
        if (flags & MOUSEEVENTF_ABSOLUTE) {
            // 0..65535 spans the screen; the nearest pixel is taken, so that a point
            // normalised by truncation comes back to the pixel it was made from.
            Window r = 0;
            int gx = 0;
            int gy = 0;
            unsigned int width = 0;
            unsigned int height = 0;
            unsigned int border = 0;
            unsigned int depth = 0;
            XGetGeometry(d->dpy, d->root, &r, &gx, &gy, &width, &height, &border, &depth);
            const long long px = (static_cast<long long>(dx) * width + 32768) / 65536;
            const long long py = (static_cast<long long>(dy) * height + 32768) / 65536;
            XTestFakeMotionEvent(d->dpy, d->screen, static_cast<int>(px), static_cast<int>(py),
                                 CurrentTime);
        } else {
            XTestFakeRelativeMotionEvent(d->dpy, dx, dy, CurrentTime);
        }
    }
    const struct
    {
        std::uint32_t flag;
        unsigned button;
        Bool press;
    } buttons[] = {{MOUSEEVENTF_LEFTDOWN, 1, True},   {MOUSEEVENTF_LEFTUP, 1, False},
                   {MOUSEEVENTF_RIGHTDOWN, 3, True},  {MOUSEEVENTF_RIGHTUP, 3, False},
                   {MOUSEEVENTF_MIDDLEDOWN, 2, True}, {MOUSEEVENTF_MIDDLEUP, 2, False}};
    for (const auto& b : buttons) {
        if (flags & b.flag)
            XTestFakeButtonEvent(d->dpy, b.button, b.press, CurrentTime);
    }
    XSync(d->dpy, False);
    return 1;
}

Handle X11Desktop::installMouseHook(MouseHookProc proc, long* errorCode)
{
    if (!d->dpy) {
        if (errorCode)
            *errorCode = ERROR_ACCESS_DENIED;
        return 0;
    }
    std::lock_guard<std::mutex> lock(d->hookMutex);
    if (!d->hook)
        d->hook = std::make_unique<X11MouseHook>(d->displayName);
    return d->hook->add(proc, errorCode);
}

std::intptr_t X11Desktop::callNextHook(Handle hook, int code, std::uint32_t message,
                                       const MouseHookEvent& event)
{
    X11MouseHook* hooks = nullptr;
    {
        std::lock_guard<std::mutex> lock(d->hookMutex);
        hooks = d->hook.get();
    }
    return hooks ? hooks->callNext(hook, code, message, event) : 0;
}

// --- Processes --------------------------------------------------------------------------------

long X11Desktop::registerHotKey(int id, std::uint32_t modifiers, std::uint32_t virtualKey,
                                HotKeyProc proc, void* context)
{
    std::lock_guard<std::mutex> lock(d->hookMutex);
    if (!d->hotKeys)
        d->hotKeys = std::make_unique<HotKeyGrabs>(d->displayName);
    return d->hotKeys->add(id, modifiers, virtualKey, proc, context);
}

bool X11Desktop::unregisterHotKey(int id)
{
    std::lock_guard<std::mutex> lock(d->hookMutex);
    return d->hotKeys && d->hotKeys->remove(id);
}

std::uint32_t X11Desktop::createHiddenProcess(const std::wstring& executable)
{
    if (executable.empty())
        return 0;
    // X11 has no "start hidden": the program's own watch hides what the process shows.
    const pid_t pid = x11::spawnDetached({x11::posixExecutablePath(executable)});
    return pid > 0 ? static_cast<std::uint32_t>(pid) : 0;
}

bool X11Desktop::startDetached(const std::wstring& commandLine)
{
    std::vector<std::wstring> words = x11::splitCommandLine(commandLine);
    if (words.empty() || words[0].empty())
        return false;
    std::vector<std::string> argv;
    argv.reserve(words.size());
    argv.push_back(x11::posixExecutablePath(words[0]));
    for (std::size_t i = 1; i < words.size(); ++i)
        argv.push_back(toUtf8(words[i]));
    return x11::spawnDetached(argv) > 0;
}

bool X11Desktop::endProcess(std::uint32_t pid, bool force)
{
    if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX) ||
        static_cast<pid_t>(pid) == ::getpid() || !x11::processRunning(static_cast<pid_t>(pid)))
        return false;
    const auto p = static_cast<pid_t>(pid);
    auto waitGone = [p](unsigned ms) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (x11::processRunning(p)) {
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    };
    if (!force) {
        // Politely first: a program saves and goes when asked to terminate.
        if (::kill(p, SIGTERM) != 0)
            return false;
        if (waitGone(kPoliteEndGraceMs))
            return true;
    }
    if (::kill(p, SIGKILL) != 0)
        return !x11::processRunning(p);
    return waitGone(kPoliteEndGraceMs);
}

bool X11Desktop::processExists(std::uint32_t pid)
{
    return pid != 0 && pid <= static_cast<std::uint32_t>(INT_MAX) &&
           x11::processRunning(static_cast<pid_t>(pid));
}

// --- Registry ---------------------------------------------------------------------------------

bool X11Desktop::nativeArchitecture(std::uint16_t* architecture)
{
    utsname names{};
    if (::uname(&names) != 0)
        return false;
    const std::string machine = names.machine;
    std::uint16_t arch = 0;
    if (machine == "x86_64")
        arch = PROCESSOR_ARCHITECTURE_AMD64;
    else if (machine == "aarch64" || machine == "arm64")
        arch = PROCESSOR_ARCHITECTURE_ARM64;
    else if (machine == "ia64")
        arch = PROCESSOR_ARCHITECTURE_IA64;
    else if (machine.size() == 4 && machine[0] == 'i' && machine.compare(2, 2, "86") == 0)
        arch = PROCESSOR_ARCHITECTURE_INTEL;
    else if (machine.compare(0, 3, "arm") == 0)
        arch = PROCESSOR_ARCHITECTURE_ARM;
    else
        return false;
    if (architecture)
        *architecture = arch;
    return true;
}

long X11Desktop::regOpenKey(RegRoot root, const std::wstring& path, std::uint32_t access,
                            Handle* key)
{
    return d->registry.openKey(root, path, access, key);
}

long X11Desktop::regEnumKey(Handle key, std::uint32_t index, std::wstring* name)
{
    return d->registry.enumKey(key, index, name);
}

long X11Desktop::regQueryValue(Handle key, const std::wstring& valueName, std::uint32_t* type,
                               std::vector<std::uint8_t>* data)
{
    return d->registry.queryValue(key, valueName, type, data);
}

void X11Desktop::regCloseKey(Handle key)
{
    d->registry.closeKey(key);
}

// --- Shell tray -------------------------------------------------------------------------------

TrayAccess X11Desktop::trayButtons(Handle toolbar, std::vector<TrayButton>* buttons,
                                   long* errorCode)
{
    // There is no shell process holding tray toolbars to read: a toolbar handle never comes
    // from this desktop, so whatever is asked for is not one.
    if (buttons)
        buttons->clear();
    if (errorCode)
        *errorCode = ERROR_INVALID_HANDLE;
    return TrayAccess::OpenProcessFailed;
}

// --- Identity and secrets ---------------------------------------------------------------------

bool X11Desktop::userName(std::wstring* name)
{
    std::string login;
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name)
        login = found->pw_name;
    if (login.empty()) {
        if (const char* user = std::getenv("USER"))
            login = user;
    }
    if (login.empty())
        return false;
    if (name)
        *name = fromUtf8(login);
    return true;
}

bool X11Desktop::volumeSerialNumber(const std::wstring& rootPath, std::uint32_t* serial)
{
    // The file system id of the volume; a Windows drive root means the root file system.
    std::string path = toUtf8(rootPath);
    if (path.empty() || path[0] != '/')
        path = "/";
    struct statvfs info = {};
    if (::statvfs(path.c_str(), &info) != 0)
        return false;
    const auto id = static_cast<unsigned long long>(info.f_fsid);
    const auto value = static_cast<std::uint32_t>(id ^ (id >> 32));
    if (value == 0)
        return false;
    if (serial)
        *serial = value;
    return true;
}

bool X11Desktop::cpuidLeaf1(std::uint32_t* eax, std::uint32_t* edx)
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, dd = 0;
    if (!__get_cpuid(1, &a, &b, &c, &dd))
        return false;
    if (eax)
        *eax = a;
    if (edx)
        *edx = dd;
    return true;
#else
    return false;
#endif
}

// The key file lives in the data directory, as the simulated desktop keeps it.
bool X11Desktop::protectSecret(const std::string& plain, std::string* blob)
{
    return UserSecret::protect(bg::dataDirectory(), plain, blob);
}

bool X11Desktop::unprotectSecret(const std::string& blob, std::string* plain)
{
    return UserSecret::unprotect(bg::dataDirectory(), blob, plain);
}

} // namespace platform
