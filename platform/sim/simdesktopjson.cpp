// Seeding a simulated desktop from a JSON description (the format is in docs/sim-json.md).
// The whole text is checked before anything is applied, so a bad file leaves the desktop as
// it was.

#include "simdesktop.h"

#include "../text.h"

#include <json/json.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace platform {

namespace {

struct ApplyContext
{
    std::map<std::string, Handle> windowIds;
    std::vector<std::uint32_t> processPids; // by index in "processes"
    Handle lastWindow = 0;
};

using Action = std::function<void(SimDesktop&, ApplyContext&)>;

// A window reference: the id of a window defined earlier in the file, or a raw handle.
struct WindowRef
{
    std::string id;
    Handle handle = 0;

    Handle resolve(const ApplyContext& ctx) const
    {
        if (id.empty())
            return handle;
        auto it = ctx.windowIds.find(id);
        return it == ctx.windowIds.end() ? 0 : it->second;
    }
};

class Loader
{
public:
    bool load(const std::string& json);
    std::vector<Action> actions;

private:
    bool fail(const std::string& where, const std::string& what)
    {
        m_error = where + ": " + what;
        return false;
    }
    bool checkKeys(const Json::Value& object, const std::string& where,
                   std::initializer_list<const char*> allowed);
    bool readUint(const Json::Value& v, const std::string& where, std::uint32_t* out,
                  bool hexText = true);
    bool readInt(const Json::Value& v, const std::string& where, int* out);
    bool readString(const Json::Value& v, const std::string& where, std::wstring* out);
    bool readRect(const Json::Value& v, const std::string& where, Rect* out);
    bool readColor(const Json::Value& v, const std::string& where, ColorRef* out);
    bool readWindowRef(const Json::Value& v, const std::string& where, WindowRef* out);
    bool readWindow(const Json::Value& v, const std::string& where, int processIndex,
                    const WindowRef& parent);
    bool readProcess(const Json::Value& v, const std::string& where, int index);
    bool readRegistryKey(const Json::Value& v, const std::string& where);
    bool readRegistryValue(const Json::Value& v, const std::string& where, std::uint32_t* type,
                           std::vector<std::uint8_t>* data);
    bool readTray(const Json::Value& v, const std::string& where);
    bool readIdentity(const Json::Value& root);

    std::string m_error;
    std::set<std::string> m_ids;
    std::map<std::string, std::wstring> m_exeOfId; // executable of the window's process
    std::vector<std::wstring> m_processExes;
    std::map<std::uint32_t, std::wstring> m_exeOfPid;

public:
    const std::string& error() const { return m_error; }
};

bool Loader::checkKeys(const Json::Value& object, const std::string& where,
                       std::initializer_list<const char*> allowed)
{
    if (!object.isObject())
        return fail(where, "must be an object");
    for (const auto& name : object.getMemberNames()) {
        bool known = false;
        for (const char* a : allowed)
            known = known || name == a;
        if (!known)
            return fail(where, "unknown member \"" + name + "\"");
    }
    return true;
}

bool Loader::readUint(const Json::Value& v, const std::string& where, std::uint32_t* out,
                      bool hexText)
{
    if (v.isIntegral() && !v.isBool()) {
        if (v.isInt64() && v.asInt64() < 0)
            return fail(where, "must not be negative");
        if (v.asLargestUInt() > 0xFFFFFFFFull)
            return fail(where, "does not fit in 32 bits");
        *out = static_cast<std::uint32_t>(v.asLargestUInt());
        return true;
    }
    if (hexText && v.isString()) {
        std::string text = v.asString();
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
            text = text.substr(2);
        if (text.empty() || text.size() > 8 ||
            text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return fail(where, "must be a number or a hexadecimal text of up to 8 digits");
        *out = static_cast<std::uint32_t>(std::stoul(text, nullptr, 16));
        return true;
    }
    return fail(where, hexText ? "must be a number or a hexadecimal text" : "must be a number");
}

bool Loader::readInt(const Json::Value& v, const std::string& where, int* out)
{
    if (!v.isInt() || v.isBool())
        return fail(where, "must be an integer");
    *out = v.asInt();
    return true;
}

bool Loader::readString(const Json::Value& v, const std::string& where, std::wstring* out)
{
    if (!v.isString())
        return fail(where, "must be a text");
    *out = fromUtf8(v.asString());
    return true;
}

bool Loader::readRect(const Json::Value& v, const std::string& where, Rect* out)
{
    if (!v.isArray() || v.size() != 4)
        return fail(where, "must be [left, top, right, bottom]");
    int n[4];
    for (Json::ArrayIndex i = 0; i < 4; ++i) {
        if (!readInt(v[i], where + "[" + std::to_string(i) + "]", &n[i]))
            return false;
    }
    *out = Rect{n[0], n[1], n[2], n[3]};
    return true;
}

bool Loader::readColor(const Json::Value& v, const std::string& where, ColorRef* out)
{
    if (v.isString()) {
        const std::string text = v.asString();
        if (text.size() != 7 || text[0] != '#' ||
            text.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
            return fail(where, "must be \"#RRGGBB\" or a COLORREF number");
        const unsigned long rgb = std::stoul(text.substr(1), nullptr, 16);
        *out = RGB(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                   static_cast<int>(rgb & 0xFF));
        return true;
    }
    return readUint(v, where, out, false);
}

bool Loader::readWindowRef(const Json::Value& v, const std::string& where, WindowRef* out)
{
    if (v.isString()) {
        out->id = v.asString();
        if (!m_ids.count(out->id))
            return fail(where, "no window with the id \"" + out->id + "\" is defined before it");
        return true;
    }
    if (v.isIntegral() && !v.isBool() && !(v.isInt64() && v.asInt64() < 0)) {
        out->handle = static_cast<Handle>(v.asLargestUInt());
        return true;
    }
    return fail(where, "must be a window id or a handle number");
}

bool Loader::readWindow(const Json::Value& v, const std::string& where, int processIndex,
                        const WindowRef& parent)
{
    if (!checkKeys(v, where,
                   {"id", "class", "title", "pid", "rect", "visible", "style", "owner", "parent",
                    "pixels", "children"}))
        return false;
    SimWindowSpec spec;
    std::string id;
    WindowRef owner;
    WindowRef parentRef = parent;
    std::vector<std::pair<std::pair<int, int>, ColorRef>> pixels;
    std::wstring exe;

    if (v.isMember("id")) {
        if (!v["id"].isString() || v["id"].asString().empty())
            return fail(where + ".id", "must be a non-empty text");
        id = v["id"].asString();
        if (m_ids.count(id))
            return fail(where + ".id", "the id \"" + id + "\" is used twice");
    }
    if (v.isMember("class") && !readString(v["class"], where + ".class", &spec.className))
        return false;
    if (v.isMember("title") && !readString(v["title"], where + ".title", &spec.title))
        return false;
    if (v.isMember("pid")) {
        if (processIndex >= 0)
            return fail(where + ".pid", "a window inside a process takes that process's id");
        if (!readUint(v["pid"], where + ".pid", &spec.pid, false))
            return false;
        auto known = m_exeOfPid.find(spec.pid);
        if (known != m_exeOfPid.end())
            exe = known->second;
    } else if (processIndex >= 0) {
        exe = m_processExes[static_cast<std::size_t>(processIndex)];
    }
    if (v.isMember("rect") && !readRect(v["rect"], where + ".rect", &spec.rect))
        return false;
    if (v.isMember("visible")) {
        if (!v["visible"].isBool())
            return fail(where + ".visible", "must be true or false");
        spec.visible = v["visible"].asBool();
    }
    if (v.isMember("style") && !readUint(v["style"], where + ".style", &spec.style))
        return false;
    if (v.isMember("owner") && !readWindowRef(v["owner"], where + ".owner", &owner))
        return false;
    if (v.isMember("parent")) {
        if (!parent.id.empty() || parent.handle)
            return fail(where + ".parent", "a child window takes the window it is listed in");
        if (!readWindowRef(v["parent"], where + ".parent", &parentRef))
            return false;
    }
    if (v.isMember("pixels")) {
        const Json::Value& list = v["pixels"];
        if (!list.isArray())
            return fail(where + ".pixels", "must be a list");
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
            const std::string at = where + ".pixels[" + std::to_string(i) + "]";
            if (!checkKeys(list[i], at, {"x", "y", "color"}))
                return false;
            int x = 0;
            int y = 0;
            ColorRef color = 0;
            if (!list[i].isMember("color"))
                return fail(at, "needs a \"color\"");
            if (!readInt(list[i]["x"], at + ".x", &x) || !readInt(list[i]["y"], at + ".y", &y) ||
                !readColor(list[i]["color"], at + ".color", &color))
                return false;
            pixels.push_back({{x, y}, color});
        }
    }
    if (!id.empty()) {
        m_ids.insert(id);
        m_exeOfId[id] = exe;
    }

    actions.push_back(
        [spec, id, owner, parentRef, pixels, processIndex](SimDesktop& sim, ApplyContext& ctx) {
            SimWindowSpec s = spec;
            if (processIndex >= 0)
                s.pid = ctx.processPids[static_cast<std::size_t>(processIndex)];
            s.owner = owner.resolve(ctx);
            s.parent = parentRef.resolve(ctx);
            const Handle h = sim.addWindow(s);
            for (const auto& p : pixels)
                sim.setPixel(h, p.first.first, p.first.second, p.second);
            ctx.lastWindow = h;
            if (!id.empty())
                ctx.windowIds[id] = h;
        });

    if (v.isMember("children")) {
        const Json::Value& list = v["children"];
        if (!list.isArray())
            return fail(where + ".children", "must be a list");
        // Children refer to their parent by an id; one is made up when the file gave none.
        std::string parentId = id;
        if (parentId.empty()) {
            parentId = "\x01" + where;
            m_ids.insert(parentId);
            actions.push_back([parentId](SimDesktop&, ApplyContext& ctx) {
                ctx.windowIds[parentId] = ctx.lastWindow;
            });
        }
        WindowRef self;
        self.id = parentId;
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
            if (!readWindow(list[i], where + ".children[" + std::to_string(i) + "]", processIndex,
                            self))
                return false;
        }
    }
    return true;
}

bool Loader::readProcess(const Json::Value& v, const std::string& where, int index)
{
    if (!checkKeys(v, where, {"pid", "exe", "windows"}))
        return false;
    std::uint32_t pid = 0;
    std::wstring exe;
    if (v.isMember("pid")) {
        if (!readUint(v["pid"], where + ".pid", &pid, false))
            return false;
        if (pid == 0)
            return fail(where + ".pid", "must not be 0");
        if (m_exeOfPid.count(pid))
            return fail(where + ".pid", "the process id " + std::to_string(pid) + " is used twice");
    }
    if (v.isMember("exe") && !readString(v["exe"], where + ".exe", &exe))
        return false;
    m_processExes.push_back(exe);
    if (pid)
        m_exeOfPid[pid] = exe;
    actions.push_back([pid, exe, index](SimDesktop& sim, ApplyContext& ctx) {
        ctx.processPids.resize(static_cast<std::size_t>(index) + 1);
        ctx.processPids[static_cast<std::size_t>(index)] = sim.addProcess(exe, pid);
    });
    if (v.isMember("windows")) {
        const Json::Value& list = v["windows"];
        if (!list.isArray())
            return fail(where + ".windows", "must be a list");
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
            if (!readWindow(list[i], where + ".windows[" + std::to_string(i) + "]", index,
                            WindowRef{}))
                return false;
        }
    }
    return true;
}

bool Loader::readRegistryValue(const Json::Value& v, const std::string& where, std::uint32_t* type,
                               std::vector<std::uint8_t>* data)
{
    auto utf16 = [](const std::wstring& text) {
        std::vector<std::uint8_t> out;
        for (wchar_t wc : text) {
            auto cp = static_cast<std::uint32_t>(wc);
            auto put = [&out](std::uint32_t u) {
                out.push_back(static_cast<std::uint8_t>(u & 0xFF));
                out.push_back(static_cast<std::uint8_t>(u >> 8));
            };
            if (cp >= 0x10000) {
                cp -= 0x10000;
                put(0xD800 + (cp >> 10));
                put(0xDC00 + (cp & 0x3FF));
            } else {
                put(cp);
            }
        }
        out.push_back(0);
        out.push_back(0);
        return out;
    };
    auto dword = [](std::uint32_t n) {
        return std::vector<std::uint8_t>{static_cast<std::uint8_t>(n & 0xFF),
                                         static_cast<std::uint8_t>((n >> 8) & 0xFF),
                                         static_cast<std::uint8_t>((n >> 16) & 0xFF),
                                         static_cast<std::uint8_t>((n >> 24) & 0xFF)};
    };

    if (v.isString()) {
        *type = REG_SZ;
        *data = utf16(fromUtf8(v.asString()));
        return true;
    }
    if (v.isIntegral() && !v.isBool()) {
        std::uint32_t n = 0;
        if (!readUint(v, where, &n, false))
            return false;
        *type = REG_DWORD;
        *data = dword(n);
        return true;
    }
    if (!checkKeys(v, where, {"type", "data"}))
        return false;
    if (!v["type"].isString())
        return fail(where + ".type", "must be \"sz\", \"expand_sz\", \"dword\" or \"binary\"");
    const std::string kind = v["type"].asString();
    const Json::Value& content = v["data"];
    if (kind == "sz" || kind == "expand_sz") {
        std::wstring text;
        if (!readString(content, where + ".data", &text))
            return false;
        *type = kind == "sz" ? REG_SZ : REG_EXPAND_SZ;
        *data = utf16(text);
        return true;
    }
    if (kind == "dword") {
        std::uint32_t n = 0;
        if (!readUint(content, where + ".data", &n))
            return false;
        *type = REG_DWORD;
        *data = dword(n);
        return true;
    }
    if (kind == "binary") {
        if (!content.isString())
            return fail(where + ".data", "must be a hexadecimal text");
        std::string hex;
        for (char c : content.asString()) {
            if (c != ' ')
                hex.push_back(c);
        }
        if (hex.size() % 2 != 0 ||
            hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return fail(where + ".data", "must be pairs of hexadecimal digits");
        data->clear();
        for (std::size_t i = 0; i < hex.size(); i += 2)
            data->push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        *type = REG_BINARY;
        return true;
    }
    return fail(where + ".type", "must be \"sz\", \"expand_sz\", \"dword\" or \"binary\"");
}

bool Loader::readRegistryKey(const Json::Value& v, const std::string& where)
{
    if (!checkKeys(v, where, {"root", "path", "view", "values", "openError"}))
        return false;
    static const std::map<std::string, RegRoot> roots = {
        {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
        {"HKCR", HKEY_CLASSES_ROOT},
        {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
        {"HKCU", HKEY_CURRENT_USER},
        {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
        {"HKLM", HKEY_LOCAL_MACHINE},
        {"HKEY_USERS", HKEY_USERS},
        {"HKU", HKEY_USERS},
        {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
        {"HKCC", HKEY_CURRENT_CONFIG}};
    if (!v["root"].isString() || !roots.count(v["root"].asString()))
        return fail(where + ".root", "must name a registry root such as \"HKEY_LOCAL_MACHINE\"");
    const RegRoot root = roots.at(v["root"].asString());
    std::wstring path;
    if (!readString(v["path"], where + ".path", &path))
        return false;
    std::uint32_t view = 0;
    if (v.isMember("view")) {
        const Json::Value& vv = v["view"];
        const std::string text = vv.isString() ? vv.asString() : vv.isInt() ? vv.asString() : "";
        if (text == "32")
            view = KEY_WOW64_32KEY;
        else if (text == "64")
            view = KEY_WOW64_64KEY;
        else if (text != "both")
            return fail(where + ".view", "must be \"32\", \"64\" or \"both\"");
    }
    actions.push_back([root, path, view](SimDesktop& sim, ApplyContext&) {
        sim.addRegistryKey(root, path, view);
    });
    if (v.isMember("values")) {
        const Json::Value& values = v["values"];
        if (!values.isObject())
            return fail(where + ".values", "must be an object of value names");
        for (const auto& name : values.getMemberNames()) {
            std::uint32_t type = 0;
            std::vector<std::uint8_t> data;
            if (!readRegistryValue(values[name], where + ".values." + name, &type, &data))
                return false;
            const std::wstring valueName = fromUtf8(name);
            actions.push_back(
                [root, path, view, valueName, type, data](SimDesktop& sim, ApplyContext&) {
                    sim.setRegistryValue(root, path, valueName, type, data, view);
                });
        }
    }
    if (v.isMember("openError")) {
        std::uint32_t code = 0;
        if (!readUint(v["openError"], where + ".openError", &code, false))
            return false;
        actions.push_back([root, path, view, code](SimDesktop& sim, ApplyContext&) {
            sim.failRegistryOpen(root, path, view, static_cast<long>(code));
        });
    }
    return true;
}

bool Loader::readTray(const Json::Value& v, const std::string& where)
{
    if (!checkKeys(v, where, {"toolbar", "buttons"}))
        return false;
    WindowRef toolbar;
    if (!readWindowRef(v["toolbar"], where + ".toolbar", &toolbar))
        return false;
    struct Button
    {
        WindowRef owner;
        TrayButton button;
    };
    std::vector<Button> buttons;
    if (v.isMember("buttons")) {
        const Json::Value& list = v["buttons"];
        if (!list.isArray())
            return fail(where + ".buttons", "must be a list");
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
            const std::string at = where + ".buttons[" + std::to_string(i) + "]";
            const Json::Value& b = list[i];
            if (!checkKeys(b, at, {"owner", "icon", "exePath", "rect"}))
                return false;
            Button entry;
            if (b.isMember("owner") && !readWindowRef(b["owner"], at + ".owner", &entry.owner))
                return false;
            std::uint32_t icon = 0;
            if (b.isMember("icon") && !readUint(b["icon"], at + ".icon", &icon))
                return false;
            entry.button.icon = icon;
            if (b.isMember("exePath")) {
                if (!readString(b["exePath"], at + ".exePath", &entry.button.exePath))
                    return false;
            } else if (!entry.owner.id.empty()) {
                entry.button.exePath = m_exeOfId[entry.owner.id];
            }
            if (b.isMember("rect") && !readRect(b["rect"], at + ".rect", &entry.button.rect))
                return false;
            buttons.push_back(entry);
        }
    }
    actions.push_back([toolbar, buttons](SimDesktop& sim, ApplyContext& ctx) {
        std::vector<TrayButton> list;
        for (const auto& b : buttons) {
            TrayButton button = b.button;
            button.owner = b.owner.resolve(ctx);
            list.push_back(button);
        }
        sim.setTrayButtons(toolbar.resolve(ctx), list);
    });
    return true;
}

bool Loader::readIdentity(const Json::Value& root)
{
    if (root.isMember("userName")) {
        const Json::Value& v = root["userName"];
        std::wstring name;
        const bool available = !v.isNull();
        if (available && !readString(v, "userName", &name))
            return false;
        actions.push_back([name, available](SimDesktop& sim, ApplyContext&) {
            sim.setUserName(name, available);
        });
    }
    if (root.isMember("volumeSerial")) {
        const Json::Value& v = root["volumeSerial"];
        std::uint32_t serial = 0;
        const bool available = !v.isNull();
        if (available && !readUint(v, "volumeSerial", &serial))
            return false;
        actions.push_back([serial, available](SimDesktop& sim, ApplyContext&) {
            sim.setVolumeSerial(serial, available);
        });
    }
    if (root.isMember("cpuid")) {
        const Json::Value& v = root["cpuid"];
        if (!checkKeys(v, "cpuid", {"eax", "edx"}))
            return false;
        std::uint32_t eax = 0;
        std::uint32_t edx = 0;
        if (!readUint(v["eax"], "cpuid.eax", &eax) || !readUint(v["edx"], "cpuid.edx", &edx))
            return false;
        actions.push_back([eax, edx](SimDesktop& sim, ApplyContext&) { sim.setCpuid(eax, edx); });
    }
    if (root.isMember("nativeArchitecture")) {
        const Json::Value& v = root["nativeArchitecture"];
        static const std::map<std::string, std::uint16_t> names = {
            {"x86", PROCESSOR_ARCHITECTURE_INTEL},
            {"arm", PROCESSOR_ARCHITECTURE_ARM},
            {"ia64", PROCESSOR_ARCHITECTURE_IA64},
            {"amd64", PROCESSOR_ARCHITECTURE_AMD64},
            {"arm64", PROCESSOR_ARCHITECTURE_ARM64}};
        bool available = true;
        std::uint16_t arch = 0;
        if (v.isNull()) {
            available = false;
        } else if (v.isString() && names.count(v.asString())) {
            arch = names.at(v.asString());
        } else if (v.isIntegral() && !v.isBool() && v.asLargestInt() >= 0 &&
                   v.asLargestInt() <= 0xFFFF) {
            arch = static_cast<std::uint16_t>(v.asLargestInt());
        } else {
            return fail("nativeArchitecture",
                        "must be null, a number or one of \"x86\", \"arm\", \"ia64\", "
                        "\"amd64\", \"arm64\"");
        }
        actions.push_back([available, arch](SimDesktop& sim, ApplyContext&) {
            sim.setNativeArchitecture(available, arch);
        });
    }
    return true;
}

bool Loader::load(const std::string& json)
{
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    builder.settings_["allowComments"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string parseError;
    if (!reader->parse(json.data(), json.data() + json.size(), &root, &parseError)) {
        m_error = "not valid JSON: " + parseError;
        while (!m_error.empty() && (m_error.back() == '\n' || m_error.back() == ' '))
            m_error.pop_back();
        return false;
    }
    if (!checkKeys(root, "the document",
                   {"screen", "cursor", "processes", "windows", "registry", "tray", "userName",
                    "volumeSerial", "cpuid", "nativeArchitecture"}))
        return false;

    if (root.isMember("screen")) {
        const Json::Value& v = root["screen"];
        int w = 0;
        int h = 0;
        if (!checkKeys(v, "screen", {"width", "height"}) ||
            !readInt(v["width"], "screen.width", &w) || !readInt(v["height"], "screen.height", &h))
            return false;
        if (w <= 0 || h <= 0)
            return fail("screen", "width and height must be positive");
        actions.push_back([w, h](SimDesktop& sim, ApplyContext&) { sim.setScreenSize(w, h); });
    }
    if (root.isMember("cursor")) {
        const Json::Value& v = root["cursor"];
        int x = 0;
        int y = 0;
        if (!checkKeys(v, "cursor", {"x", "y"}) || !readInt(v["x"], "cursor.x", &x) ||
            !readInt(v["y"], "cursor.y", &y))
            return false;
        actions.push_back([x, y](SimDesktop& sim, ApplyContext&) { sim.setCursorPos(x, y); });
    }
    // Pids given in the file are known before any window names one.
    if (root.isMember("processes")) {
        const Json::Value& list = root["processes"];
        if (!list.isArray())
            return fail("processes", "must be a list");
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
            if (!readProcess(list[i], "processes[" + std::to_string(i) + "]", static_cast<int>(i)))
                return false;
        }
    }
    if (root.isMember("windows")) {
        const Json::Value& list = root["windows"];
        if (!list.isArray())
            return fail("windows", "must be a list");
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
            if (!readWindow(list[i], "windows[" + std::to_string(i) + "]", -1, WindowRef{}))
                return false;
        }
    }
    if (root.isMember("registry")) {
        const Json::Value& list = root["registry"];
        if (!list.isArray())
            return fail("registry", "must be a list");
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
            if (!readRegistryKey(list[i], "registry[" + std::to_string(i) + "]"))
                return false;
        }
    }
    if (root.isMember("tray")) {
        const Json::Value& list = root["tray"];
        if (!list.isArray())
            return fail("tray", "must be a list");
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
            if (!readTray(list[i], "tray[" + std::to_string(i) + "]"))
                return false;
        }
    }
    return readIdentity(root);
}

} // namespace

bool SimDesktop::loadJson(const std::string& json, std::string* error)
{
    Loader loader;
    if (!loader.load(json)) {
        if (error)
            *error = loader.error();
        return false;
    }
    ApplyContext ctx;
    for (const auto& action : loader.actions)
        action(*this, ctx);
    if (error)
        error->clear();
    return true;
}

} // namespace platform
