#pragma once

#include "global.h"
#include "services.h"
#include "value.h"

#include <cstdint>

namespace bg {

// The base of the bridge hub (CD) and of every module object. The bridge fills the service
// pointers of a module before it calls init() and start().
class QZBRIDGE_EXPORT Interface
{
public:
    static constexpr int NameSize = 32;

    Interface();
    explicit Interface(const char* name);
    virtual ~Interface();

    virtual bool init();
    virtual bool start();
    virtual bool uninit();
    virtual Value process(const char* fromWho, std::int64_t id, const char* msg, void* ptr,
                          const char* data);
    virtual bool query(const char* what, Value* answer);
    // A request to another module by name; the hub runs the target's process() with this
    // object's name as the caller.
    virtual Value call(const char* target, std::int64_t id, const char* msg, void* ptr,
                       const char* data);
    // The hub's module-call entry: runs `target`'s process() on behalf of `fromWho`.
    virtual Value forward(const char* fromWho, const char* target, std::int64_t id, const char* msg,
                          void* ptr, const char* data);

    const char* name() const { return m_name; }
    void setName(const char* name);

    AppInfo* app = nullptr;
    Logger* log = nullptr;
    Store* store = nullptr;
    ScopeTimerService* timer = nullptr;
    NamedValues* values = nullptr;
    Utils* utils = nullptr;
    Crypto* crypto = nullptr;
    Interface* admin = nullptr;

    // Copies the service pointers of another interface (the hub) into this one.
    void takeServices(const Interface& from);

private:
    char m_name[NameSize + 1] = {};
};

// Modules derive from this; it only fixes the module's name.
class QZBRIDGE_EXPORT Bridge_B : public Interface
{
public:
    explicit Bridge_B(const char* name)
        : Interface(name)
    {
    }
};

} // namespace bg
