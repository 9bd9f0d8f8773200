#include "platform/linux/FileUserDefaults.h"
#include "platform/linux/SystemServices.h"

#include "model/AtomicFile.h"
#include "platform/AppPaths.h"

#include <QFileInfo>
#include <QtDebug>

namespace corvane {

namespace {

UserDefaults::Value readValue(const Json& v)
{
    if (v.is_boolean())
        return UserDefaults::Value(v.get<bool>());
    if (v.is_string())
        return UserDefaults::Value(v.get<std::string>());
    if (v.is_number()) {
        try {
            return UserDefaults::Value(json::toInt(v));
        } catch (const json::DecodeError&) {
            // 2.5, or beyond the 64-bit range: kept as it stands
        }
    }
    if (v.is_object() && v.size() == 1) {
        if (const Json* data = json::member(v, "data"); data && data->is_string()) {
            if (auto bytes = json::base64Decode(data->get<std::string>()))
                return UserDefaults::Value(std::move(*bytes));
        }
    }
    return UserDefaults::Value(UserDefaults::Other{v});
}

Json writeValue(const UserDefaults::Value& value)
{
    return std::visit(
        [](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, UserDefaults::Bytes>)
                return Json{{"data", json::base64Encode(v)}};
            else if constexpr (std::is_same_v<T, UserDefaults::Other>)
                return v.json;
            else
                return Json(v);
        },
        value);
}

// A file name for an identifier, or empty when the identifier cannot be one.
std::string fileName(std::string_view identifier)
{
    if (identifier.empty() || identifier.front() == '.' || identifier.find('/') != std::string_view::npos
        || identifier.find('\0') != std::string_view::npos)
        return {};
    return std::string(identifier) + ".json";
}

} // namespace

FileUserDefaults::FileUserDefaults(std::string path, WallClock wallClock)
    : path_(std::move(path)), wallClock_(std::move(wallClock))
{
    if (path_.empty())
        return;
    auto text = readWholeFile(path_);
    if (!text) {
        unreadable_ = QFileInfo::exists(QString::fromStdString(path_));
        return;
    }
    auto root = json::parse(*text);
    if (!root || !root->is_object()) {
        unreadable_ = true;
        return;
    }
    for (auto it = root->begin(); it != root->end(); ++it)
        values_.emplace(it.key(), readValue(it.value()));
}

std::optional<UserDefaults::Value> FileUserDefaults::value(const std::string& key) const
{
    auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

bool FileUserDefaults::set(const std::string& key, Value value)
{
    values_[key] = std::move(value);
    return write();
}

bool FileUserDefaults::remove(const std::string& key)
{
    if (values_.erase(key) == 0)
        return true;
    return write();
}

std::vector<std::string> FileUserDefaults::keys() const
{
    std::vector<std::string> out;
    out.reserve(values_.size());
    for (const auto& [key, value] : values_)
        out.push_back(key);
    return out;
}

bool FileUserDefaults::write()
{
    if (path_.empty())
        return false;
    if (unreadable_) {
        // Keep what could not be read rather than overwrite it.
        auto aside = moveAside(path_, fileStamp(wallClock_()));
        if (!aside) {
            qWarning().noquote() << "user defaults: cannot move the unreadable file aside:"
                                 << QString::fromStdString(path_);
            return false;
        }
        qWarning().noquote() << "user defaults: unreadable file moved to" << QString::fromStdString(*aside);
        unreadable_ = false;
    }
    Json root = Json::object();
    for (const auto& [key, value] : values_)
        root[key] = writeValue(value);
    // Pairing hashes and host identity live here: not for other users to read.
    return writeFileAtomically(path_, json::dumpPretty(root) + "\n", FileAccess::ownerOnly);
}

std::unique_ptr<UserDefaults> openUserDefaults(const AppPaths& paths, std::string_view identifier)
{
    auto name = fileName(identifier);
    if (name.empty())
        return std::make_unique<FileUserDefaults>(std::string());
    return std::make_unique<FileUserDefaults>(paths.defaultsFolder() + "/" + name);
}

std::unique_ptr<UserDefaults> openStoredUserDefaults(const AppPaths& paths, std::string_view identifier)
{
    auto name = fileName(identifier);
    if (name.empty())
        return nullptr;
    std::string path = paths.defaultsFolder() + "/" + name;
    if (!QFileInfo::exists(QString::fromStdString(path)))
        return nullptr;
    return std::make_unique<FileUserDefaults>(path);
}

} // namespace corvane
