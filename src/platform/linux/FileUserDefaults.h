#pragma once
#include "platform/UserDefaults.h"

#include "model/Json.h"

#include <chrono>
#include <functional>
#include <map>

namespace corvane {

// User defaults kept in one JSON object: Booleans, integers and text as themselves, bytes as
// {"data": base64}, values of any other form (written by a later version, or copied from former
// settings) as they stand. Every change rewrites the whole file atomically, and a file that is
// not a JSON object at all is moved aside before the first write replaces it.
class FileUserDefaults final : public UserDefaults {
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    // Reads the file now; a missing file is an empty store. With an empty path nothing is read
    // and every write is reported as failed.
    explicit FileUserDefaults(std::string path, WallClock wallClock = std::chrono::system_clock::now);

    std::optional<Value> value(const std::string& key) const override;
    bool set(const std::string& key, Value value) override;
    bool remove(const std::string& key) override;
    std::vector<std::string> keys() const override;

private:
    bool write();

    std::string path_;
    WallClock wallClock_;
    std::map<std::string, Value> values_;
    bool unreadable_ = false;             // the file exists but could not be read as an object
};

} // namespace corvane
