#pragma once
#include "platform/UserDefaults.h"

#include <map>

namespace corvane::test {

// User defaults held in memory; `failWrites` makes every write report failure (kept in memory).
class MemoryUserDefaults final : public UserDefaults {
public:
    std::optional<Value> value(const std::string& key) const override
    {
        auto it = values.find(key);
        return it == values.end() ? std::nullopt : std::optional<Value>(it->second);
    }
    bool set(const std::string& key, Value v) override
    {
        values[key] = std::move(v);
        return !failWrites;
    }
    bool remove(const std::string& key) override
    {
        values.erase(key);
        return !failWrites;
    }
    std::vector<std::string> keys() const override
    {
        std::vector<std::string> out;
        for (const auto& [k, v] : values)
            out.push_back(k);
        return out;
    }

    std::map<std::string, Value> values;
    bool failWrites = false;
};

} // namespace corvane::test
