#include "namedvaluesservice.h"

#include <algorithm>
#include <string_view>

namespace bg {

Value NamedValuesService::get(const char* key, const Value& defaultValue) const
{
    if (!key)
        return defaultValue;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_values.find(std::string_view(key));
    return it == m_values.end() ? defaultValue : it->second;
}

void NamedValuesService::set(const char* key, const Value& value)
{
    if (!key)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_values.find(std::string_view(key));
    if (it != m_values.end())
        it->second = value;
    else
        m_values.emplace(key, value);
}

bool NamedValuesService::subscribe(const char* signal, SignalCallback* record)
{
    if (!signal || !record || !record->function)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& slot = m_subscribers[signal];
    auto next = slot ? std::make_shared<Subscribers>(*slot) : std::make_shared<Subscribers>();
    if (std::find(next->begin(), next->end(), record) != next->end())
        return false;
    next->push_back(record);
    slot = std::move(next);
    return true;
}

bool NamedValuesService::unsubscribe(const char* signal, SignalCallback* record)
{
    if (!signal || !record)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_subscribers.find(std::string_view(signal));
    if (it == m_subscribers.end() || !it->second)
        return false;
    auto next = std::make_shared<Subscribers>(*it->second);
    const auto pos = std::find(next->begin(), next->end(), record);
    if (pos == next->end())
        return false;
    next->erase(pos);
    it->second = std::move(next);
    return true;
}

void NamedValuesService::emitSignal(const char* signal, const Value& value)
{
    if (!signal)
        return;
    std::shared_ptr<const Subscribers> subscribers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_values.find(std::string_view(signal));
        if (it != m_values.end())
            it->second = value;
        else
            m_values.emplace(signal, value);
        const auto sub = m_subscribers.find(std::string_view(signal));
        if (sub != m_subscribers.end())
            subscribers = sub->second;
    }
    if (!subscribers)
        return;
    for (SignalCallback* record : *subscribers)
        record->function(signal, value, record);
}

} // namespace bg
