#include "simdesktop.h"

#include "../text.h"
#include "../usersecret.h"
#include "../windowchangehub.h"
#include "loginname.h"

#include <bg/bridge.h>
#include <bg/log.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cwctype>
#include <deque>
#include <set>
#include <tuple>
#include <unordered_map>

namespace platform {

namespace {

// The desktop window: the parent every top-level window has as far as SetParent reports it.
constexpr Handle kDesktopWindow = 0x10010;
constexpr Handle kFirstHandle = 0x10020;
constexpr Handle kHandleStep = 0x10;
constexpr std::uint32_t kFirstPid = 1000;
// The journal of a long-running program (the sim backs the program until a live backend
// exists) must not grow without end; tests read far fewer entries than this.
constexpr std::size_t kJournalLimit = 1u << 16;

constexpr std::uint32_t kSwpHideWindow = 0x0080;
// The modifier bits a hot key is told apart by (MOD_NOREPEAT and the like are not).
constexpr std::uint32_t kHotKeyModifiers = MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN;
constexpr Handle kHwndBottom = 1;
constexpr int kSwShowMinNoActive = 7;
constexpr int kSwShowNa = 8;
constexpr int kSwShowDefault = 10;
constexpr int kSwForceMinimize = 11;

std::wstring fold(const std::wstring& s)
{
    std::wstring out(s);
    for (auto& c : out)
        c = foldChar(c);
    return out;
}

// Registry paths: backslash-separated; empty segments (doubled or edge separators) are
// ignored.
std::vector<std::wstring> splitKeyPath(const std::wstring& path)
{
    std::vector<std::wstring> parts;
    std::wstring current;
    for (wchar_t c : path) {
        if (c == L'\\') {
            if (!current.empty())
                parts.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty())
        parts.push_back(current);
    return parts;
}

std::wstring joinFolded(const std::vector<std::wstring>& parts)
{
    std::wstring out;
    for (const auto& p : parts) {
        if (!out.empty())
            out.push_back(L'\\');
        out += fold(p);
    }
    return out;
}

std::vector<std::uint8_t> utf16le(const std::wstring& text)
{
    std::vector<std::uint8_t> out;
    out.reserve((text.size() + 1) * 2);
    auto put = [&out](std::uint32_t unit) {
        out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        out.push_back(static_cast<std::uint8_t>((unit >> 8) & 0xFF));
    };
    for (wchar_t wc : text) {
        auto cp = static_cast<std::uint32_t>(wc);
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp > 0x10FFFF ? 0xFFFD : cp);
        }
    }
    put(0);
    return out;
}

std::uint32_t nowMs()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool isMinimizeCommand(int command)
{
    return command == SW_SHOWMINIMIZED || command == SW_MINIMIZE || command == kSwShowMinNoActive ||
           command == kSwForceMinimize;
}

} // namespace

// --- State ------------------------------------------------------------------------------------

struct SimDesktop::State
{
    struct Window
    {
        std::uint32_t pid = 0;
        std::wstring className;
        std::wstring title;
        Rect rect; // relative to the parent's top left corner for a child
        std::uint32_t style = 0;
        Handle owner = 0;
        Handle parent = 0;
        bool topMost = false;
        bool restoreMaximized = false; // minimized from the maximized state
        std::map<std::pair<int, int>, ColorRef> pixels;
    };

    struct RegValue
    {
        std::wstring name;
        std::uint32_t type = REG_NONE;
        std::vector<std::uint8_t> data;
    };

    struct RegKey
    {
        std::wstring name;
        std::vector<std::unique_ptr<RegKey>> children; // in creation order
        std::vector<RegValue> values;

        RegKey* child(const std::wstring& name) const
        {
            for (const auto& c : children) {
                if (equalsNoCase(c->name, name))
                    return c.get();
            }
            return nullptr;
        }
    };

    struct OpenKey
    {
        RegRoot root = 0;
        int view = 0;
        std::vector<std::wstring> path;
    };

    struct HookEntry
    {
        Handle hook;
        MouseHookProc proc;
    };

    mutable std::mutex mutex;
    // Every change of a window is told to the watches, whoever made it.
    WindowChangeHub changes;
    bool tellChanges = true;
    Handle nextHandle = kFirstHandle;
    std::uint32_t nextPid = kFirstPid;

    std::map<std::uint32_t, std::wstring> processes;
    std::unordered_map<Handle, Window> windows;
    std::vector<Handle> zorder; // top first
    Handle foreground = 0;
    int cursorX = 0;
    int cursorY = 0;
    int screenWidth = 1920;
    int screenHeight = 1080;

    std::deque<SimEvent> journal;

    std::vector<HookEntry> hooks; // oldest first

    struct HotKeyEntry
    {
        SimHotKey key;
        HotKeyProc proc = nullptr;
        void* context = nullptr;
    };
    std::map<int, HotKeyEntry> hotKeys;
    std::set<std::pair<std::uint32_t, std::uint32_t>> takenHotKeys;
    long hookFailError = 0;
    int hookFailCount = 0;

    std::function<void(std::uint32_t, const std::wstring&)> processStartedHook;
    std::function<void(const std::wstring&)> commandHook;

    // Index 0 is the 32-bit view, 1 the 64-bit view.
    std::map<std::pair<RegRoot, int>, RegKey> registry;
    std::map<std::tuple<RegRoot, int, std::wstring>, long> registryFailures;
    std::unordered_map<Handle, OpenKey> openKeys;
    bool architectureAvailable = true;
    std::uint16_t architecture = PROCESSOR_ARCHITECTURE_AMD64;

    std::map<Handle, std::vector<TrayButton>> trayButtons;
    int trayFailCount[3] = {0, 0, 0}; // open process, button block, rect block
    long trayFailError[3] = {0, 0, 0};

    std::wstring userName = systemLoginName();
    bool userNameAvailable = !userName.empty();
    std::uint32_t volumeSerial = 0x5A3C9E17u;
    bool volumeSerialAvailable = true;
    // An Intel Core of family 6, model 158, stepping 10, with the usual feature bits.
    std::uint32_t cpuEax = 0x000906EAu;
    std::uint32_t cpuEdx = 0xBFEBFBFFu;
    std::string secretKeyFolder;

    void record(SimEvent event)
    {
        journal.push_back(std::move(event));
        if (journal.size() > kJournalLimit)
            journal.pop_front();
    }

    void record(SimEvent::Kind kind, Handle window, std::int64_t a = 0, std::int64_t b = 0,
                std::int64_t c = 0, std::int64_t d = 0, std::wstring text = {})
    {
        SimEvent e;
        e.kind = kind;
        e.window = window;
        e.a = a;
        e.b = b;
        e.c = c;
        e.d = d;
        e.text = std::move(text);
        record(std::move(e));
    }

    Window* find(Handle h)
    {
        auto it = windows.find(h);
        return it == windows.end() ? nullptr : &it->second;
    }

    Handle allocateHandle()
    {
        const Handle h = nextHandle;
        nextHandle += kHandleStep;
        return h;
    }

    std::uint32_t allocatePid()
    {
        while (processes.count(nextPid))
            nextPid += 4;
        const std::uint32_t pid = nextPid;
        nextPid += 4;
        return pid;
    }

    bool visible(Handle h)
    {
        // A window shows only when it and every window above it in the parent chain carry
        // WS_VISIBLE; a parent that is not ours (the program's own window) is taken as shown.
        for (int depth = 0; h && depth < 64; ++depth) {
            Window* w = find(h);
            if (!w)
                return depth > 0;
            if (!(w->style & WS_VISIBLE))
                return false;
            h = w->parent;
        }
        return true;
    }

    bool screenRect(Handle h, Rect* out)
    {
        Window* w = find(h);
        if (!w)
            return false;
        Rect r = w->rect;
        Handle p = w->parent;
        for (int depth = 0; p && depth < 64; ++depth) {
            Window* pw = find(p);
            if (!pw)
                break;
            r.left += pw->rect.left;
            r.right += pw->rect.left;
            r.top += pw->rect.top;
            r.bottom += pw->rect.top;
            p = pw->parent;
        }
        *out = r;
        return true;
    }

    // Puts a window at the top of its band: top-most windows stay above all others.
    void raise(Handle h)
    {
        auto it = std::find(zorder.begin(), zorder.end(), h);
        if (it != zorder.end())
            zorder.erase(it);
        Window* w = find(h);
        auto pos = zorder.begin();
        if (w && !w->topMost) {
            while (pos != zorder.end()) {
                Window* o = find(*pos);
                if (!o || !o->topMost)
                    break;
                ++pos;
            }
        }
        zorder.insert(pos, h);
    }

    void lower(Handle h)
    {
        auto it = std::find(zorder.begin(), zorder.end(), h);
        if (it != zorder.end())
            zorder.erase(it);
        zorder.push_back(h);
    }

    bool isAncestor(Handle ancestor, Handle h)
    {
        for (int depth = 0; h && depth < 64; ++depth) {
            if (h == ancestor)
                return true;
            Window* w = find(h);
            if (!w)
                return false;
            h = w->parent;
        }
        return false;
    }

    void noteVisibility(Handle h, std::uint32_t before, std::uint32_t after)
    {
        if ((before & WS_VISIBLE) != (after & WS_VISIBLE))
            tell(h, (after & WS_VISIBLE) ? WindowChange::Shown : WindowChange::Hidden);
    }

    void tell(Handle h, WindowChange change)
    {
        if (tellChanges)
            changes.post(h, change);
    }

    // Destroying a window takes its children and the windows it owns with it.
    void destroy(Handle h)
    {
        if (!windows.count(h))
            return;
        std::vector<Handle> doomed{h};
        for (std::size_t i = 0; i < doomed.size(); ++i) {
            for (const auto& entry : windows) {
                if ((entry.second.parent == doomed[i] || entry.second.owner == doomed[i]) &&
                    std::find(doomed.begin(), doomed.end(), entry.first) == doomed.end())
                    doomed.push_back(entry.first);
            }
        }
        for (Handle d : doomed) {
            windows.erase(d);
            tell(d, WindowChange::Destroyed);
            trayButtons.erase(d);
            if (foreground == d) {
                foreground = 0;
                tell(0, WindowChange::Foreground);
            }
        }
        zorder.erase(std::remove_if(zorder.begin(), zorder.end(),
                                    [this](Handle z) { return !windows.count(z); }),
                     zorder.end());
    }

    void endProcess(std::uint32_t pid)
    {
        processes.erase(pid);
        std::vector<Handle> owned;
        for (const auto& entry : windows) {
            if (entry.second.pid == pid)
                owned.push_back(entry.first);
        }
        for (Handle h : owned)
            destroy(h);
    }

    RegKey* findKey(RegRoot root, int view, const std::vector<std::wstring>& path)
    {
        auto it = registry.find({root, view});
        if (it == registry.end())
            return nullptr;
        RegKey* key = &it->second;
        for (const auto& part : path) {
            key = key->child(part);
            if (!key)
                return nullptr;
        }
        return key;
    }

    RegKey* createKey(RegRoot root, int view, const std::vector<std::wstring>& path)
    {
        RegKey* key = &registry[{root, view}];
        for (const auto& part : path) {
            RegKey* next = key->child(part);
            if (!next) {
                key->children.push_back(std::make_unique<RegKey>());
                next = key->children.back().get();
                next->name = part;
            }
            key = next;
        }
        return key;
    }
};

namespace {

bool isPredefinedRoot(RegRoot root)
{
    return root == HKEY_CLASSES_ROOT || root == HKEY_CURRENT_USER || root == HKEY_LOCAL_MACHINE ||
           root == HKEY_USERS || root == HKEY_CURRENT_CONFIG;
}

// KEY_WOW64_32KEY or KEY_WOW64_64KEY pick one view; anything else means both.
std::vector<int> viewsOf(std::uint32_t view)
{
    if (view == KEY_WOW64_32KEY)
        return {0};
    if (view == KEY_WOW64_64KEY)
        return {1};
    return {0, 1};
}

int trayIndex(TrayAccess access)
{
    switch (access) {
    case TrayAccess::OpenProcessFailed:
        return 0;
    case TrayAccess::ButtonBlockFailed:
        return 1;
    case TrayAccess::RectBlockFailed:
        return 2;
    case TrayAccess::Ok:
        break;
    }
    return -1;
}

std::wstring trim(const std::wstring& s)
{
    const auto first = s.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return {};
    const auto last = s.find_last_not_of(L" \t");
    return s.substr(first, last - first + 1);
}

// A command line `"<dir>/Tools.exe" <handle>` (or a Tools binary without the suffix): the
// window handle it names, or 0 when the line is something else.
Handle toolsCommandWindow(const std::wstring& commandLine)
{
    const std::wstring line = trim(commandLine);
    std::wstring program;
    std::wstring rest;
    if (!line.empty() && line[0] == L'"') {
        const auto close = line.find(L'"', 1);
        if (close == std::wstring::npos)
            return 0;
        program = line.substr(1, close - 1);
        rest = line.substr(close + 1);
    } else {
        const auto space = line.find_first_of(L" \t");
        program = line.substr(0, space);
        rest = space == std::wstring::npos ? std::wstring() : line.substr(space);
    }
    const auto slash = program.find_last_of(L"/\\");
    const std::wstring file = slash == std::wstring::npos ? program : program.substr(slash + 1);
    if (!equalsNoCase(file, L"Tools.exe") && !equalsNoCase(file, L"Tools"))
        return 0;
    rest = trim(rest);
    if (rest.empty() || rest.size() > 20)
        return 0;
    unsigned long long value = 0;
    for (wchar_t c : rest) {
        if (c < L'0' || c > L'9')
            return 0;
        const unsigned long long digit = static_cast<unsigned long long>(c - L'0');
        if (value > (~0ull - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return static_cast<Handle>(value);
}

} // namespace

// --- Construction and scripting --------------------------------------------------------------

SimDesktop::SimDesktop()
    : d(std::make_unique<State>())
{
    // What the real sibling does: end the process that owns the window it is given.
    d->commandHook = [this](const std::wstring& commandLine) {
        const Handle window = toolsCommandWindow(commandLine);
        if (!window)
            return;
        const std::uint32_t pid = isWindow(window) ? windowProcessId(window) : 0;
        if (pid)
            endProcess(pid, false);
    };
}

SimDesktop::~SimDesktop() = default;

std::uint32_t SimDesktop::addProcess(const std::wstring& executable, std::uint32_t pid)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (pid == 0)
        pid = d->allocatePid();
    d->processes[pid] = executable;
    return pid;
}

void SimDesktop::killProcess(std::uint32_t pid)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->endProcess(pid);
}

Handle SimDesktop::addWindow(const SimWindowSpec& spec)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const Handle h = d->allocateHandle();
    State::Window w;
    w.pid = spec.pid;
    w.className = spec.className;
    w.title = spec.title;
    w.rect = spec.rect;
    w.style = spec.visible ? (spec.style | WS_VISIBLE) : (spec.style & ~WS_VISIBLE);
    w.owner = spec.owner;
    w.parent = spec.parent == kDesktopWindow ? 0 : spec.parent;
    if (spec.pid && !d->processes.count(spec.pid))
        d->processes[spec.pid] = std::wstring();
    d->windows.emplace(h, std::move(w));
    d->raise(h);
    d->tell(h, WindowChange::Created);
    if (spec.visible)
        d->tell(h, WindowChange::Shown);
    return h;
}

void SimDesktop::destroyWindow(Handle window)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->destroy(window);
}

void SimDesktop::setVisible(Handle window, bool visible)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto* w = d->find(window);
    if (!w)
        return;
    const std::uint32_t before = w->style;
    w->style = visible ? (w->style | WS_VISIBLE) : (w->style & ~WS_VISIBLE);
    d->noteVisibility(window, before, w->style);
}

void SimDesktop::setRect(Handle window, const Rect& rect)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (auto* w = d->find(window))
        w->rect = rect;
}

void SimDesktop::setTitle(Handle window, const std::wstring& title)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto* w = d->find(window);
    if (!w || w->title == title)
        return;
    w->title = title;
    d->tell(window, WindowChange::TitleChanged);
}

void SimDesktop::setPixel(Handle window, int x, int y, ColorRef color)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (auto* w = d->find(window))
        w->pixels[{x, y}] = color;
}

void SimDesktop::setCursorPos(int x, int y)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->cursorX = x;
    d->cursorY = y;
}

void SimDesktop::setScreenSize(int width, int height)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->screenWidth = std::max(1, width);
    d->screenHeight = std::max(1, height);
}

void SimDesktop::setRegistryValue(RegRoot root, const std::wstring& path, const std::wstring& name,
                                  std::uint32_t type, const std::vector<std::uint8_t>& data,
                                  std::uint32_t view)
{
    const auto parts = splitKeyPath(path);
    std::lock_guard<std::mutex> lock(d->mutex);
    for (int v : viewsOf(view)) {
        State::RegKey* key = d->createKey(root, v, parts);
        auto it =
            std::find_if(key->values.begin(), key->values.end(),
                         [&name](const State::RegValue& r) { return equalsNoCase(r.name, name); });
        if (it == key->values.end()) {
            key->values.push_back({name, type, data});
        } else {
            it->type = type;
            it->data = data;
        }
    }
}

void SimDesktop::setRegistryString(RegRoot root, const std::wstring& path, const std::wstring& name,
                                   const std::wstring& value, std::uint32_t view)
{
    setRegistryValue(root, path, name, REG_SZ, utf16le(value), view);
}

void SimDesktop::setRegistryDword(RegRoot root, const std::wstring& path, const std::wstring& name,
                                  std::uint32_t value, std::uint32_t view)
{
    const std::vector<std::uint8_t> data{static_cast<std::uint8_t>(value & 0xFF),
                                         static_cast<std::uint8_t>((value >> 8) & 0xFF),
                                         static_cast<std::uint8_t>((value >> 16) & 0xFF),
                                         static_cast<std::uint8_t>((value >> 24) & 0xFF)};
    setRegistryValue(root, path, name, REG_DWORD, data, view);
}

void SimDesktop::addRegistryKey(RegRoot root, const std::wstring& path, std::uint32_t view)
{
    const auto parts = splitKeyPath(path);
    std::lock_guard<std::mutex> lock(d->mutex);
    for (int v : viewsOf(view))
        d->createKey(root, v, parts);
}

void SimDesktop::failRegistryOpen(RegRoot root, const std::wstring& path, std::uint32_t view,
                                  long error)
{
    const std::wstring key = joinFolded(splitKeyPath(path));
    std::lock_guard<std::mutex> lock(d->mutex);
    for (int v : viewsOf(view)) {
        if (error == ERROR_SUCCESS)
            d->registryFailures.erase({root, v, key});
        else
            d->registryFailures[{root, v, key}] = error;
    }
}

void SimDesktop::setNativeArchitecture(bool available, std::uint16_t architecture)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->architectureAvailable = available;
    d->architecture = architecture;
}

void SimDesktop::setTrayButtons(Handle toolbar, const std::vector<TrayButton>& buttons)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->trayButtons[toolbar] = buttons;
}

void SimDesktop::failTrayAccess(TrayAccess access, long errorCode, int count)
{
    const int index = trayIndex(access);
    if (index < 0)
        return;
    std::lock_guard<std::mutex> lock(d->mutex);
    d->trayFailCount[index] = std::max(0, count);
    d->trayFailError[index] = errorCode;
}

void SimDesktop::failHookInstall(long errorCode, int count)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->hookFailError = errorCode;
    d->hookFailCount = std::max(0, count);
}

namespace {

// The hook chain of one event being delivered on this thread, so that callNextHook() can
// hand the event to the next older hook and the delivery does not call that hook again.
struct HookDispatch
{
    const void* desktop = nullptr;
    std::vector<std::pair<Handle, MouseHookProc>> chain; // newest first
    std::vector<bool> called;
    HookDispatch* outer = nullptr;
};

thread_local HookDispatch* t_dispatch = nullptr;

} // namespace

bool SimDesktop::simulateMouseEvent(std::uint32_t message, int x, int y)
{
    HookDispatch dispatch;
    dispatch.desktop = this;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        for (auto it = d->hooks.rbegin(); it != d->hooks.rend(); ++it)
            dispatch.chain.emplace_back(it->hook, it->proc);
        // A button event happens where the pointer already is; a move reaches the hooks
        // before the pointer moves, and a swallowed move does not move it.
        if (message != WM_MOUSEMOVE) {
            d->cursorX = x;
            d->cursorY = y;
        }
    }
    dispatch.called.assign(dispatch.chain.size(), false);
    MouseHookEvent event;
    event.x = x;
    event.y = y;
    event.time = nowMs();

    dispatch.outer = t_dispatch;
    t_dispatch = &dispatch;
    bool swallowed = false;
    for (std::size_t i = 0; i < dispatch.chain.size() && !swallowed; ++i) {
        if (dispatch.called[i])
            continue;
        dispatch.called[i] = true;
        swallowed = dispatch.chain[i].second(HC_ACTION, message, event) != 0;
    }
    t_dispatch = dispatch.outer;

    if (message == WM_MOUSEMOVE && !swallowed) {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->cursorX = x;
        d->cursorY = y;
    }
    return swallowed;
}

std::vector<SimHotKey> SimDesktop::hotKeys() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    std::vector<SimHotKey> keys;
    for (const auto& entry : d->hotKeys)
        keys.push_back(entry.second.key);
    return keys;
}

void SimDesktop::setHotKeyTaken(std::uint32_t modifiers, std::uint32_t virtualKey, bool taken)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const auto combination = std::make_pair(modifiers & kHotKeyModifiers, virtualKey);
    if (taken)
        d->takenHotKeys.insert(combination);
    else
        d->takenHotKeys.erase(combination);
}

bool SimDesktop::pressHotKey(std::uint32_t modifiers, std::uint32_t virtualKey)
{
    HotKeyProc proc = nullptr;
    void* context = nullptr;
    int id = 0;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        for (const auto& entry : d->hotKeys) {
            if (entry.second.key.modifiers == (modifiers & kHotKeyModifiers) &&
                entry.second.key.virtualKey == virtualKey) {
                id = entry.first;
                proc = entry.second.proc;
                context = entry.second.context;
            }
        }
    }
    if (!proc)
        return false;
    proc(id, context);
    return true;
}

bool SimDesktop::hookInstalled() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return !d->hooks.empty();
}

void SimDesktop::setProcessStartedHook(
    std::function<void(std::uint32_t pid, const std::wstring& exe)> hook)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->processStartedHook = std::move(hook);
}

void SimDesktop::setCommandHook(std::function<void(const std::wstring& commandLine)> hook)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->commandHook = std::move(hook);
}

void SimDesktop::setUserName(const std::wstring& name, bool available)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->userName = name;
    d->userNameAvailable = available;
}

void SimDesktop::setVolumeSerial(std::uint32_t serial, bool available)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->volumeSerial = serial;
    d->volumeSerialAvailable = available;
}

void SimDesktop::setCpuid(std::uint32_t eax, std::uint32_t edx)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->cpuEax = eax;
    d->cpuEdx = edx;
}

void SimDesktop::setSecretKeyFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->secretKeyFolder = folder;
}

// --- Reading back ------------------------------------------------------------------------------

std::vector<SimEvent> SimDesktop::journal() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return std::vector<SimEvent>(d->journal.begin(), d->journal.end());
}

void SimDesktop::clearJournal()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->journal.clear();
}

std::vector<std::uint32_t> SimDesktop::processes() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    std::vector<std::uint32_t> out;
    for (const auto& p : d->processes)
        out.push_back(p.first);
    return out;
}

std::vector<Handle> SimDesktop::windowsOf(std::uint32_t pid) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    std::vector<Handle> out;
    for (Handle h : d->zorder) {
        auto it = d->windows.find(h);
        if (it != d->windows.end() && it->second.pid == pid)
            out.push_back(h);
    }
    return out;
}

std::uint32_t SimDesktop::styleOf(Handle window) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto it = d->windows.find(window);
    return it == d->windows.end() ? 0 : it->second.style;
}

Handle SimDesktop::parentOf(Handle window) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto it = d->windows.find(window);
    return it == d->windows.end() ? 0 : it->second.parent;
}

bool SimDesktop::isTopMost(Handle window) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto it = d->windows.find(window);
    return it != d->windows.end() && it->second.topMost;
}

// --- Windows --------------------------------------------------------------------------------

bool SimDesktop::enumWindows(EnumWindowsProc proc, void* context)
{
    if (!proc)
        return false;
    std::vector<Handle> topLevel;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        topLevel.reserve(d->zorder.size());
        for (Handle h : d->zorder) {
            auto it = d->windows.find(h);
            if (it != d->windows.end() && it->second.parent == 0)
                topLevel.push_back(h);
        }
    }
    // The callback runs without the lock: it may call back into the desktop, and a window
    // destroyed meanwhile simply answers as a non-window.
    for (Handle h : topLevel) {
        if (!proc(h, context))
            return false;
    }
    return true;
}

bool SimDesktop::isWindow(Handle window)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return window == kDesktopWindow || d->windows.count(window) != 0;
}

bool SimDesktop::isWindowVisible(Handle window)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (window == kDesktopWindow)
        return true;
    return d->find(window) && d->visible(window);
}

namespace {

int copyName(const std::wstring& name, wchar_t* buffer, int maxChars)
{
    if (!buffer || maxChars <= 0)
        return 0;
    const int n = std::min(static_cast<int>(name.size()), maxChars - 1);
    std::copy(name.begin(), name.begin() + n, buffer);
    buffer[n] = L'\0';
    return n;
}

} // namespace

int SimDesktop::className(Handle window, wchar_t* buffer, int maxChars)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (window == kDesktopWindow)
        return copyName(L"#32769", buffer, maxChars);
    auto* w = d->find(window);
    if (!w) {
        if (buffer && maxChars > 0)
            buffer[0] = L'\0';
        return 0;
    }
    return copyName(w->className, buffer, maxChars);
}

int SimDesktop::realClassName(Handle window, wchar_t* buffer, int maxChars)
{
    // Simulated windows are never superclassed: the class they report is the one they were
    // created with.
    return className(window, buffer, maxChars);
}

std::wstring SimDesktop::windowText(Handle window)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto* w = d->find(window);
    return w ? w->title : std::wstring();
}

Handle SimDesktop::owner(Handle window)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto* w = d->find(window);
    return w ? w->owner : 0;
}

Handle SimDesktop::parent(Handle window)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto* w = d->find(window);
    return w ? w->parent : 0;
}

std::uint32_t SimDesktop::windowProcessId(Handle window)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto* w = d->find(window);
    return w ? w->pid : 0;
}

bool SimDesktop::windowRect(Handle window, Rect* rect)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    Rect r;
    if (window == kDesktopWindow) {
        r = Rect{0, 0, d->screenWidth, d->screenHeight};
    } else if (!d->screenRect(window, &r)) {
        return false;
    }
    if (rect)
        *rect = r;
    return true;
}

bool SimDesktop::isZoomed(Handle window)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto* w = d->find(window);
    return w && (w->style & WS_MAXIMIZE);
}

bool SimDesktop::showWindow(Handle window, int command)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->record(SimEvent::ShowWindow, window, command);
    auto* w = d->find(window);
    if (!w)
        return false;
    const bool wasVisible = (w->style & WS_VISIBLE) != 0;
    const bool minimized = (w->style & WS_MINIMIZE) != 0;
    const bool maximized = (w->style & WS_MAXIMIZE) != 0;
    switch (command) {
    case SW_HIDE:
        w->style &= ~WS_VISIBLE;
        break;
    case SW_SHOWNORMAL:
    case SW_SHOWNOACTIVATE:
    case SW_RESTORE:
    case kSwShowDefault:
        // A window minimized from the maximized state comes back maximized; otherwise the
        // window returns to its normal state.
        w->style |= WS_VISIBLE;
        if (minimized) {
            w->style &= ~WS_MINIMIZE;
            if (w->restoreMaximized)
                w->style |= WS_MAXIMIZE;
            w->restoreMaximized = false;
        } else if (maximized) {
            w->style &= ~WS_MAXIMIZE;
        }
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case kSwShowMinNoActive:
    case kSwForceMinimize:
        if (!minimized)
            w->restoreMaximized = maximized;
        w->style = (w->style | WS_VISIBLE | WS_MINIMIZE) & ~WS_MAXIMIZE;
        break;
    case SW_SHOWMAXIMIZED:
        w->style = (w->style | WS_VISIBLE | WS_MAXIMIZE) & ~WS_MINIMIZE;
        w->restoreMaximized = false;
        break;
    case SW_SHOW:
    case kSwShowNa:
        w->style |= WS_VISIBLE;
        break;
    default:
        break;
    }
    if (isMinimizeCommand(command) && d->foreground == window) {
        d->foreground = 0;
        d->tell(0, WindowChange::Foreground);
    }
    d->noteVisibility(window, wasVisible ? WS_VISIBLE : 0, w->style);
    return wasVisible;
}

Handle SimDesktop::setParent(Handle child, Handle newParent)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (newParent == kDesktopWindow)
        newParent = 0;
    d->record(SimEvent::SetParent, child, static_cast<std::int64_t>(newParent));
    auto* w = d->find(child);
    if (!w)
        return 0;
    // A parent that is not one of ours is a window of the program itself (the page that
    // hosts an embedded window); it is accepted as it is. A loop is refused.
    if (newParent && d->find(newParent) && d->isAncestor(child, newParent))
        return 0;
    const Handle previous = w->parent;
    w->parent = newParent;
    if (!newParent)
        d->raise(child);
    if (previous != newParent)
        d->tell(child, WindowChange::Changed);
    return previous ? previous : kDesktopWindow;
}

std::uint32_t SimDesktop::windowStyle(Handle window)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto* w = d->find(window);
    return w ? w->style : 0;
}

std::uint32_t SimDesktop::setWindowStyle(Handle window, std::uint32_t style)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->record(SimEvent::SetStyle, window, style);
    auto* w = d->find(window);
    if (!w)
        return 0;
    const std::uint32_t previous = w->style;
    w->style = style;
    d->noteVisibility(window, previous, style);
    return previous;
}

bool SimDesktop::moveWindow(Handle window, int x, int y, int width, int height, bool repaint)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->record(SimEvent::MoveWindow, window, x, y, width, height);
    auto* w = d->find(window);
    if (!w)
        return false;
    w->rect = Rect{x, y, x + width, y + height};
    return true;
}

bool SimDesktop::setWindowPos(Handle window, Handle insertAfter, int x, int y, int cx, int cy,
                              std::uint32_t flags)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->record(SimEvent::SetWindowPos, window, static_cast<std::int64_t>(insertAfter), flags);
    auto* w = d->find(window);
    if (!w)
        return false;
    Rect r = w->rect;
    if (!(flags & SWP_NOMOVE)) {
        r.right += x - r.left;
        r.bottom += y - r.top;
        r.left = x;
        r.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        r.right = r.left + cx;
        r.bottom = r.top + cy;
    }
    w->rect = r;
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST) {
            w->topMost = true;
            d->raise(window);
        } else if (insertAfter == HWND_NOTOPMOST) {
            w->topMost = false;
            d->raise(window);
        } else if (insertAfter == HWND_TOP) {
            d->raise(window);
        } else if (insertAfter == kHwndBottom) {
            w->topMost = false;
            d->lower(window);
        } else if (insertAfter != window && d->find(insertAfter)) {
            auto it = std::find(d->zorder.begin(), d->zorder.end(), window);
            if (it != d->zorder.end())
                d->zorder.erase(it);
            auto after = std::find(d->zorder.begin(), d->zorder.end(), insertAfter);
            d->zorder.insert(after == d->zorder.end() ? after : after + 1, window);
        }
    }
    if (flags & SWP_SHOWWINDOW)
        w->style |= WS_VISIBLE;
    else if (flags & kSwpHideWindow)
        w->style &= ~WS_VISIBLE;
    return true;
}

bool SimDesktop::setForegroundWindow(Handle window)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->record(SimEvent::Foreground, window);
    if (!d->find(window))
        return false;
    const bool changed = d->foreground != window;
    d->foreground = window;
    d->raise(window);
    if (changed)
        d->tell(window, WindowChange::Foreground);
    return true;
}

void SimDesktop::setChangesTold(bool told)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->tellChanges = told;
}

int SimDesktop::watchWindowChanges(WindowChangeProc proc, void* context)
{
    return d->changes.add(proc, context);
}

void SimDesktop::unwatchWindowChanges(int watch)
{
    d->changes.remove(watch);
}

Handle SimDesktop::foregroundWindow()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // The top-level around the window given the foreground. A window embedded into one the
    // simulation does not know (the program's own) cannot be told: 0.
    Handle window = d->foreground;
    for (int depth = 0; depth < 64; ++depth) {
        const State::Window* w = d->find(window);
        if (!w)
            return 0;
        if (!w->parent)
            return window;
        window = w->parent;
    }
    return 0;
}

bool SimDesktop::flashWindow(Handle window, std::uint32_t flags, std::uint32_t count,
                             std::uint32_t timeout)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->record(SimEvent::Flash, window, flags, count);
    return d->find(window) != nullptr;
}

bool SimDesktop::setTaskbarBadge(Handle window, int count, const std::wstring& description)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    SimEvent event{SimEvent::TaskbarBadge, 0, 0, 0, 0, 0, {}};
    event.window = window;
    event.a = count;
    event.text = description;
    d->record(std::move(event));
    return d->find(window) != nullptr;
}

Handle SimDesktop::windowFromPoint(int x, int y)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // The top-most visible top-level window under the point, then down through its visible
    // children to the deepest one there, as the real call does.
    Handle found = 0;
    for (int depth = 0; depth < 64; ++depth) {
        Handle next = 0;
        for (Handle h : d->zorder) {
            auto* w = d->find(h);
            Rect r;
            if (w && w->parent == found && (w->style & WS_VISIBLE) && d->screenRect(h, &r) &&
                r.contains(x, y)) {
                next = h;
                break;
            }
        }
        if (!next)
            break;
        found = next;
    }
    return found;
}

namespace {

bool matchesText(const wchar_t* wanted, const std::wstring& actual, bool ignoreCase)
{
    if (!wanted || !*wanted)
        return true;
    const std::wstring w(wanted);
    return ignoreCase ? equalsNoCase(w, actual) : w == actual;
}

} // namespace

Handle SimDesktop::findWindow(const wchar_t* className, const wchar_t* title)
{
    return findChildWindow(0, 0, className, title);
}

Handle SimDesktop::findChildWindow(Handle parent, Handle childAfter, const wchar_t* className,
                                   const wchar_t* title)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (parent == kDesktopWindow)
        parent = 0;
    if (parent && !d->find(parent))
        return 0;
    // Children are searched in z-order, starting after `childAfter` when it is given.
    bool started = childAfter == 0;
    for (Handle h : d->zorder) {
        auto* w = d->find(h);
        if (!w || w->parent != parent)
            continue;
        if (!started) {
            started = h == childAfter;
            continue;
        }
        // Class names compare without case, as window classes do; titles compare exactly.
        if (matchesText(className, w->className, true) && matchesText(title, w->title, false))
            return h;
    }
    return 0;
}

ColorRef SimDesktop::clientPixel(Handle window, int x, int y)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto* w = d->find(window);
    if (!w || !d->visible(window))
        return CLR_INVALID;
    auto it = w->pixels.find({x, y});
    if (it != w->pixels.end())
        return it->second;
    if (x < 0 || y < 0 || x >= w->rect.width() || y >= w->rect.height())
        return CLR_INVALID;
    return RGB(255, 255, 255);
}

// --- Input ------------------------------------------------------------------------------------

bool SimDesktop::cursorPos(int* x, int* y)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (x)
        *x = d->cursorX;
    if (y)
        *y = d->cursorY;
    return true;
}

unsigned SimDesktop::sendKeyboardInput(std::uint16_t virtualKey, std::uint16_t scanCode,
                                       std::uint32_t flags)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->record(SimEvent::KeyInput, 0, virtualKey, flags);
    return 1;
}

unsigned SimDesktop::sendMouseInput(int dx, int dy, std::uint32_t mouseData, std::uint32_t flags)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->record(SimEvent::MouseInput, 0, dx, dy, flags);
    if (flags & MOUSEEVENTF_MOVE) {
        int x = d->cursorX + dx;
        int y = d->cursorY + dy;
        if (flags & MOUSEEVENTF_ABSOLUTE) {
            // 0..65535 spans the screen; the nearest pixel is taken.
            x = static_cast<int>((static_cast<std::int64_t>(dx) * d->screenWidth + 32768) / 65536);
            y = static_cast<int>((static_cast<std::int64_t>(dy) * d->screenHeight + 32768) / 65536);
        }
        d->cursorX = std::clamp(x, 0, d->screenWidth - 1);
        d->cursorY = std::clamp(y, 0, d->screenHeight - 1);
    }
    return 1;
}

Handle SimDesktop::installMouseHook(MouseHookProc proc, long* errorCode)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    long error = ERROR_SUCCESS;
    if (d->hookFailCount > 0) {
        --d->hookFailCount;
        error = d->hookFailError;
    } else if (!proc) {
        error = ERROR_INVALID_PARAMETER;
    }
    if (errorCode)
        *errorCode = error;
    if (error != ERROR_SUCCESS) {
        d->record(SimEvent::HookFailed, 0, error);
        return 0;
    }
    const Handle hook = d->allocateHandle();
    d->hooks.push_back({hook, proc});
    d->record(SimEvent::HookInstalled, hook);
    return hook;
}

long SimDesktop::registerHotKey(int id, std::uint32_t modifiers, std::uint32_t virtualKey,
                                HotKeyProc proc, void* context)
{
    if (!proc || virtualKey == 0 || virtualKey > 0xFE)
        return ERROR_INVALID_PARAMETER;
    modifiers &= kHotKeyModifiers;
    std::lock_guard<std::mutex> lock(d->mutex);
    if (d->takenHotKeys.count({modifiers, virtualKey}))
        return ERROR_HOTKEY_ALREADY_REGISTERED;
    // As on Windows, one combination belongs to one registration, ours included.
    for (const auto& entry : d->hotKeys) {
        if (entry.first != id && entry.second.key.modifiers == modifiers &&
            entry.second.key.virtualKey == virtualKey)
            return ERROR_HOTKEY_ALREADY_REGISTERED;
    }
    State::HotKeyEntry entry;
    entry.key = SimHotKey{id, modifiers, virtualKey};
    entry.proc = proc;
    entry.context = context;
    d->hotKeys[id] = entry;
    return ERROR_SUCCESS;
}

bool SimDesktop::unregisterHotKey(int id)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->hotKeys.erase(id) > 0;
}

std::intptr_t SimDesktop::callNextHook(Handle hook, int code, std::uint32_t message,
                                       const MouseHookEvent& event)
{
    HookDispatch* dispatch = t_dispatch;
    if (dispatch && dispatch->desktop == this) {
        auto it = std::find_if(dispatch->chain.begin(), dispatch->chain.end(),
                               [hook](const auto& e) { return e.first == hook; });
        if (it == dispatch->chain.end())
            return 0;
        for (auto i = static_cast<std::size_t>(it - dispatch->chain.begin()) + 1;
             i < dispatch->chain.size(); ++i) {
            if (dispatch->called[i])
                continue;
            dispatch->called[i] = true;
            return dispatch->chain[i].second(code, message, event);
        }
        return 0;
    }
    // Outside a delivery: pass straight to the next older hook.
    MouseHookProc next = nullptr;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        for (std::size_t i = d->hooks.size(); i-- > 1;) {
            if (d->hooks[i].hook == hook) {
                next = d->hooks[i - 1].proc;
                break;
            }
        }
    }
    return next ? next(code, message, event) : 0;
}

// --- Processes --------------------------------------------------------------------------------

std::uint32_t SimDesktop::createHiddenProcess(const std::wstring& executable)
{
    if (executable.empty())
        return 0;
    std::function<void(std::uint32_t, const std::wstring&)> hook;
    std::uint32_t pid = 0;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        pid = d->allocatePid();
        d->processes[pid] = executable;
        d->record(SimEvent::ProcessStarted, 0, pid, 0, 0, 0, executable);
        hook = d->processStartedHook;
    }
    if (hook)
        hook(pid, executable);
    return pid;
}

bool SimDesktop::startDetached(const std::wstring& commandLine)
{
    if (trim(commandLine).empty())
        return false;
    std::function<void(const std::wstring&)> hook;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->record(SimEvent::CommandStarted, 0, 0, 0, 0, 0, commandLine);
        hook = d->commandHook;
    }
    if (hook)
        hook(commandLine);
    return true;
}

bool SimDesktop::endProcess(std::uint32_t pid, bool force)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (!d->processes.count(pid))
        return false;
    d->record(SimEvent::ProcessEnded, 0, pid, force ? 1 : 0);
    d->endProcess(pid);
    return true;
}

bool SimDesktop::processExists(std::uint32_t pid)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->processes.count(pid) != 0;
}

// --- Registry ---------------------------------------------------------------------------------

bool SimDesktop::nativeArchitecture(std::uint16_t* architecture)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (!d->architectureAvailable)
        return false;
    if (architecture)
        *architecture = d->architecture;
    return true;
}

long SimDesktop::regOpenKey(RegRoot root, const std::wstring& path, std::uint32_t access,
                            Handle* key)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (key)
        *key = 0;
    State::OpenKey open;
    const auto parts = splitKeyPath(path);
    auto base = d->openKeys.find(root);
    if (base != d->openKeys.end()) {
        // Relative to a key that is already open: same root and view.
        open = base->second;
        open.path.insert(open.path.end(), parts.begin(), parts.end());
    } else if (isPredefinedRoot(root)) {
        open.root = root;
        // Without a view flag the program, built as a 32-bit Windows program, sees the
        // 32-bit view.
        open.view = (access & KEY_WOW64_64KEY) ? 1 : 0;
        open.path = parts;
    } else {
        return ERROR_INVALID_HANDLE;
    }
    auto failure = d->registryFailures.find({open.root, open.view, joinFolded(open.path)});
    if (failure != d->registryFailures.end())
        return failure->second;
    if (!open.path.empty() && !d->findKey(open.root, open.view, open.path))
        return ERROR_FILE_NOT_FOUND;
    if (!key)
        return ERROR_INVALID_PARAMETER;
    const Handle h = d->allocateHandle();
    d->openKeys.emplace(h, std::move(open));
    *key = h;
    return ERROR_SUCCESS;
}

long SimDesktop::regEnumKey(Handle key, std::uint32_t index, std::wstring* name)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto it = d->openKeys.find(key);
    if (it == d->openKeys.end())
        return ERROR_INVALID_HANDLE;
    const State::RegKey* k = d->findKey(it->second.root, it->second.view, it->second.path);
    if (!k || index >= k->children.size())
        return ERROR_NO_MORE_ITEMS;
    const std::wstring& child = k->children[index]->name;
    if (child.size() > 255)
        return ERROR_MORE_DATA;
    if (name)
        *name = child;
    return ERROR_SUCCESS;
}

long SimDesktop::regQueryValue(Handle key, const std::wstring& valueName, std::uint32_t* type,
                               std::vector<std::uint8_t>* data)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto it = d->openKeys.find(key);
    if (it == d->openKeys.end())
        return ERROR_INVALID_HANDLE;
    const State::RegKey* k = d->findKey(it->second.root, it->second.view, it->second.path);
    if (!k)
        return ERROR_FILE_NOT_FOUND;
    for (const auto& v : k->values) {
        if (equalsNoCase(v.name, valueName)) {
            if (type)
                *type = v.type;
            if (data)
                *data = v.data;
            return ERROR_SUCCESS;
        }
    }
    return ERROR_FILE_NOT_FOUND;
}

void SimDesktop::regCloseKey(Handle key)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->openKeys.erase(key);
}

// --- Shell tray ---------------------------------------------------------------------------------

TrayAccess SimDesktop::trayButtons(Handle toolbar, std::vector<TrayButton>* buttons,
                                   long* errorCode)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (buttons)
        buttons->clear();
    if (errorCode)
        *errorCode = ERROR_SUCCESS;
    // The shell process is opened before the two answer blocks are allocated, so a scripted
    // open failure is what a read reports first; later stages keep their pending failures.
    static const TrayAccess stages[] = {TrayAccess::OpenProcessFailed,
                                        TrayAccess::ButtonBlockFailed, TrayAccess::RectBlockFailed};
    if (!d->find(toolbar)) {
        if (errorCode)
            *errorCode = ERROR_INVALID_PARAMETER;
        return TrayAccess::OpenProcessFailed;
    }
    for (int i = 0; i < 3; ++i) {
        if (d->trayFailCount[i] > 0) {
            --d->trayFailCount[i];
            if (errorCode)
                *errorCode = d->trayFailError[i];
            return stages[i];
        }
    }
    auto it = d->trayButtons.find(toolbar);
    if (buttons && it != d->trayButtons.end())
        *buttons = it->second;
    return TrayAccess::Ok;
}

// --- Identity and secrets -------------------------------------------------------------------

bool SimDesktop::userName(std::wstring* name)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (!d->userNameAvailable)
        return false;
    if (name)
        *name = d->userName;
    return true;
}

bool SimDesktop::volumeSerialNumber(const std::wstring& rootPath, std::uint32_t* serial)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (!d->volumeSerialAvailable)
        return false;
    if (serial)
        *serial = d->volumeSerial;
    return true;
}

bool SimDesktop::cpuidLeaf1(std::uint32_t* eax, std::uint32_t* edx)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (eax)
        *eax = d->cpuEax;
    if (edx)
        *edx = d->cpuEdx;
    return true;
}

namespace {

std::string secretFolder(std::string configured)
{
    return configured.empty() ? bg::dataDirectory() : configured;
}

} // namespace

bool SimDesktop::protectSecret(const std::string& plain, std::string* blob)
{
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        folder = d->secretKeyFolder;
    }
    return UserSecret::protect(secretFolder(folder), plain, blob);
}

bool SimDesktop::unprotectSecret(const std::string& blob, std::string* plain)
{
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        folder = d->secretKeyFolder;
    }
    return UserSecret::unprotect(secretFolder(folder), blob, plain);
}

} // namespace platform
