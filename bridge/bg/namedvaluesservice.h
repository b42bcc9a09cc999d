#pragma once

#include "services.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace bg {

// Named values and signals. Subscriber lists are immutable snapshots swapped on change, so an
// emit only copies a shared pointer under the lock and calls the subscribers outside it: a
// subscriber may emit or subscribe again without deadlock.
class NamedValuesService final : public NamedValues
{
public:
    Value get(const char* key, const Value& defaultValue) const override;
    void set(const char* key, const Value& value) override;
    bool subscribe(const char* signal, SignalCallback* record) override;
    bool unsubscribe(const char* signal, SignalCallback* record) override;
    void emitSignal(const char* signal, const Value& value) override;

private:
    using Subscribers = std::vector<SignalCallback*>;
    mutable std::mutex m_mutex;
    std::map<std::string, Value, std::less<>> m_values;
    std::map<std::string, std::shared_ptr<const Subscribers>, std::less<>> m_subscribers;
};

} // namespace bg
