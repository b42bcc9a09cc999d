// Stands in for the service module: it records what the bridge offered it at init.
#include <bg/bridge.h>

#include <string>

namespace {

const char* const Keys[] = {"host",
                            "defaultColor",
                            "borderColor",
                            "defaultTitleBorderColor",
                            "changePasswordUrl",
                            "FKey_ProductType"};

class FakeModule final : public bg::Bridge_B
{
public:
    FakeModule()
        : bg::Bridge_B("Keelson")
    {
    }

    bool init() override
    {
        for (const char* key : Keys) {
            const bg::Value value = values->get(key);
            values->set((std::string("seen.") + key).c_str(), value);
        }
        values->set("seen.version", bg::Value(app->version()));
        values->set("seen.site", bg::Value(app->site()));
        return true;
    }

    bg::Value process(const char* fromWho, std::int64_t id, const char*, void* ptr,
                      const char*) override
    {
        values->set("seen.request", bg::Value(std::string(fromWho) + ":" + std::to_string(id)));
        return bg::Value(static_cast<void*>(this));
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) bg::Interface* get_component(bg::Interface* admin)
{
    auto* module = new FakeModule;
    module->admin = admin;
    return module;
}
