#pragma once
// A typed key-value store per application identifier. Booleans, integers, text and bytes are
// kept apart: reading a key as another type than it was stored with gives none, as does an
// absent key. Values of any other kind (arrays, dictionaries, numbers that are no 64-bit
// integer) are kept whole as `Other`, so they can be copied and are never taken for absent.

#include "model/Json.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvane {

class UserDefaults {
public:
    using Bytes = std::vector<std::uint8_t>;
    struct Other {
        Json json;
        bool operator==(const Other& o) const { return json == o.json; }
    };
    using Value = std::variant<bool, std::int64_t, std::string, Bytes, Other>;

    virtual ~UserDefaults() = default;

    virtual std::optional<Value> value(const std::string& key) const = 0;
    // Stores the value; returns false when it could not be written to disk (it is still kept in
    // memory for this process).
    virtual bool set(const std::string& key, Value value) = 0;
    virtual bool remove(const std::string& key) = 0;
    virtual std::vector<std::string> keys() const = 0;

    std::optional<bool> boolValue(const std::string& key) const { return get<bool>(key); }
    std::optional<std::int64_t> intValue(const std::string& key) const { return get<std::int64_t>(key); }
    std::optional<std::string> stringValue(const std::string& key) const { return get<std::string>(key); }
    std::optional<Bytes> bytesValue(const std::string& key) const { return get<Bytes>(key); }
    bool contains(const std::string& key) const { return value(key).has_value(); }

private:
    template <typename T>
    std::optional<T> get(const std::string& key) const
    {
        auto v = value(key);
        if (v && std::holds_alternative<T>(*v))
            return std::get<T>(*v);
        return std::nullopt;
    }
};

// Copies the value under `key`, as it is, to "<key>.unreadable-YYYYMMDD-HHMMSS" (with "-2", "-3",
// ... when that key is taken) and removes `key` once the copy is stored, so that a value nobody
// can read is kept rather than overwritten by the next save. Gives the side key, or none when the
// copy could not be stored (then `key` is left as it is).
std::optional<std::string> keepUnreadableAside(UserDefaults& defaults, const std::string& key,
    std::chrono::system_clock::time_point now);

} // namespace corvane
