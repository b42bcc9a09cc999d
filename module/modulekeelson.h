#pragma once

#include <bg/interface.h>

#include "keelsonobj.h"

#if defined(_WIN32)
#define KEELSON_EXPORT __declspec(dllexport)
#else
#define KEELSON_EXPORT __attribute__((visibility("default")))
#endif

// The module object that the bridge gets from get_component. The bridge fills its service
// pointers after creation and runs init and start; requests reach process().
class ModuleKeelson final : public bg::Bridge_B
{
public:
    explicit ModuleKeelson(bg::Interface* admin);
    ~ModuleKeelson() override;

    bool init() override;
    bool start() override;
    bool uninit() override;
    // 100 frames the widget at ptr with the options in data; 200 posts data to the path at
    // ptr. Every request answers a pointer to this object.
    bg::Value process(const char* fromWho, std::int64_t id, const char* msg, void* ptr,
                      const char* data) override;
    bg::Value call(const char* target, std::int64_t id, const char* msg, void* ptr,
                   const char* data) override;
    bg::Value forward(const char* fromWho, const char* target, std::int64_t id, const char* msg,
                      void* ptr, const char* data) override;

    KeelsonObj& object() { return m_obj; }

private:
    KeelsonObj m_obj;
};

namespace keelson {

// The module's own hub pointer: the module object itself. It lives in the module's
// namespace so that it never binds to the bridge's bg::CD of the program that loads us.
extern KEELSON_EXPORT bg::Interface* CD;

// What get_component does: creates the module object with the bridge's admin, points CD at
// it and returns it.
bg::Interface* createComponent(bg::Interface* admin);

} // namespace keelson
