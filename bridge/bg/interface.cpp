#include "interface.h"

#include <cstring>

namespace bg {

Interface::Interface() = default;

Interface::Interface(const char* name)
{
    setName(name);
}

Interface::~Interface() = default;

void Interface::setName(const char* name)
{
    std::memset(m_name, 0, sizeof m_name);
    if (name)
        std::strncpy(m_name, name, NameSize);
}

bool Interface::init()
{
    return true;
}

bool Interface::start()
{
    return true;
}

bool Interface::uninit()
{
    return true;
}

Value Interface::process(const char*, std::int64_t, const char*, void*, const char*)
{
    return Value();
}

bool Interface::query(const char*, Value*)
{
    return false;
}

Value Interface::call(const char* target, std::int64_t id, const char* msg, void* ptr,
                      const char* data)
{
    if (!admin)
        return Value::ErrorValue("null");
    return admin->forward(m_name, target, id, msg, ptr, data);
}

Value Interface::forward(const char* fromWho, const char* target, std::int64_t id, const char* msg,
                         void* ptr, const char* data)
{
    if (!admin)
        return Value();
    return admin->forward(fromWho, target, id, msg, ptr, data);
}

void Interface::takeServices(const Interface& from)
{
    app = from.app;
    log = from.log;
    store = from.store;
    timer = from.timer;
    values = from.values;
    utils = from.utils;
    crypto = from.crypto;
}

} // namespace bg
