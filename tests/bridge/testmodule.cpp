// A minimal module: it records what it saw at init and answers requests with their caller.
#include <bg/bridge.h>

#include <string>

namespace {

class TestModule final : public bg::Bridge_B
{
public:
    TestModule()
        : bg::Bridge_B("TestModule")
    {
    }

    bool init() override
    {
        // Named values set before loading must be visible here.
        if (values)
            values->set("testmodule.hostAtInit", values->get("host", bg::Value("")));
        return store && log && timer && utils && crypto && app;
    }

    bg::Value process(const char* fromWho, std::int64_t id, const char* msg, void* ptr,
                      const char* data) override
    {
        return bg::Value(std::string(fromWho ? fromWho : "") + "|" + std::to_string(id) + "|" +
                         (msg ? msg : "") + "|" + (data ? data : ""));
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) bg::Interface* get_component(bg::Interface* admin)
{
    auto* module = new TestModule;
    module->admin = admin;
    return module;
}
