#include "modulekeelson.h"

#include <QString>

#include <bg/services.h>

#include "widgetlookup.h"

namespace keelson {
KEELSON_EXPORT bg::Interface* CD = nullptr;
} // namespace keelson

// The module object's own lines go through the module's CD (its services are the bridge's,
// filled in after get_component).
#define KEELSON_LOG(lvl, ...)                                                                      \
    do {                                                                                           \
        if (::keelson::CD && ::keelson::CD->log && ::keelson::CD->log->level() >= (lvl))           \
            ::keelson::CD->log->write((lvl), "bg", __FUNCTION__, __LINE__, __VA_ARGS__);           \
    } while (0)

namespace {

enum RequestId : std::int64_t {
    RequestFrame = 100,
    RequestNetPost = 200,
};

} // namespace

ModuleKeelson::ModuleKeelson(bg::Interface* admin)
    : bg::Bridge_B("Keelson")
{
    this->admin = admin;
}

ModuleKeelson::~ModuleKeelson()
{
    KEELSON_LOG(bg::LevelError, "------  ~ModuleKeelson");
    if (keelson::CD == this)
        keelson::CD = nullptr;
}

bool ModuleKeelson::init()
{
    KEELSON_LOG(bg::LevelError, "------  init");
    return true;
}

bool ModuleKeelson::start()
{
    KEELSON_LOG(bg::LevelError, "---- start: CD=%p", static_cast<void*>(keelson::CD));
    return true;
}

bool ModuleKeelson::uninit()
{
    KEELSON_LOG(bg::LevelError, "---- uninit: CD=%p", static_cast<void*>(keelson::CD));
    return true;
}

bg::Value ModuleKeelson::process(const char* fromWho, std::int64_t id, const char* msg, void* ptr,
                                 const char* data)
{
    KEELSON_LOG(bg::LevelDebug, "process from %s id=%lld: %s", fromWho ? fromWho : "",
                static_cast<long long>(id), msg ? msg : "");
    const QString text = QString::fromUtf8(data ? data : "");
    switch (id) {
    case RequestFrame:
        // The widget comes as a bare address: frame it only when it is a live widget.
        if (QWidget* widget = findLiveWidget(ptr))
            m_obj.frameWidget(widget, text);
        else
            KEELSON_LOG(bg::LevelError, "frame request without a widget (%p)", ptr);
        break;
    case RequestNetPost:
        m_obj.netPost(QString::fromUtf8(ptr ? static_cast<const char*>(ptr) : ""), text);
        break;
    default:
        break;
    }
    return bg::Value(static_cast<void*>(this));
}

bg::Value ModuleKeelson::call(const char* target, std::int64_t id, const char* msg, void* ptr,
                              const char* data)
{
    if (!admin)
        return bg::Value::ErrorValue("Admin is null");
    return admin->forward(name(), target, id, msg, ptr, data);
}

bg::Value ModuleKeelson::forward(const char* fromWho, const char* target, std::int64_t id,
                                 const char* msg, void* ptr, const char* data)
{
    if (!admin)
        return bg::Value();
    return admin->forward(fromWho, target, id, msg, ptr, data);
}

namespace keelson {

bg::Interface* createComponent(bg::Interface* admin)
{
    auto* module = new ModuleKeelson(admin);
    CD = module;
    return module;
}

} // namespace keelson
