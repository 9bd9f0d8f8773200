#include "platform/linux/SettingsMigration.h"
#include "platform/linux/SystemServices.h"

#include "platform/AppInfo.h"

#include <QString>
#include <QtDebug>

#include <algorithm>

namespace corvane {

namespace {

bool startsWith(const std::string& text, std::string_view prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

void migrateFromOldBundleId(std::string_view identifier, UserDefaults& current,
                            const std::function<std::unique_ptr<UserDefaults>()>& openFormer,
                            const std::function<void(const std::string&)>& systemLog)
{
    if (identifier == kFormerAppIdentifier || isTestIdentifier(identifier))
        return;
    const std::string flag(kMigratedFlag);
    if (current.boolValue(flag) == true)
        return;
    std::unique_ptr<UserDefaults> former = openFormer ? openFormer() : nullptr;
    if (!former) {
        current.set(flag, true);
        return;
    }
    std::vector<std::string> copied;
    for (const auto& key : former->keys()) {
        if (current.contains(key))
            continue;
        // Keys of the system and its frameworks (window frames and the like).
        if (startsWith(key, "NS") || startsWith(key, "Apple"))
            continue;
        auto value = former->value(key);
        if (!value)
            continue;
        current.set(key, std::move(*value));
        copied.push_back(key);
    }
    if (!copied.empty() && systemLog) {
        std::sort(copied.begin(), copied.end());
        std::string line = "古い名前（" + std::string(kFormerAppIdentifier) + "）から写しました: ";
        for (std::size_t i = 0; i < copied.size(); ++i) {
            if (i > 0)
                line += ", ";
            line += copied[i];
        }
        systemLog(line);
    }
    current.set(flag, true);
}

void migrateFromOldBundleId(std::string_view identifier, UserDefaults& current, const AppPaths& paths)
{
    migrateFromOldBundleId(
        identifier, current, [&paths] { return openStoredUserDefaults(paths, kFormerAppIdentifier); },
        [](const std::string& line) { qInfo().noquote() << QString::fromStdString(line); });
}

} // namespace corvane
