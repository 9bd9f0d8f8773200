#pragma once
#include "platform/UserDefaults.h"

#include "model/Json.h"

#include <chrono>
#include <functional>
#include <map>

namespace corvane {

// User defaults kept in one JSON object: Booleans, integers and text as themselves, bytes as
// {"data": base64}. Every change rewrites the whole file atomically. Entries of any other form
// (written by hand or by a later version) are kept and written back unchanged, and a file that
// is not a JSON object at all is moved aside before the first write replaces it.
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
    std::map<std::string, Json> foreign_; // entries this store cannot read, kept as they are
    bool unreadable_ = false;             // the file exists but could not be read as an object
};

} // namespace corvane
