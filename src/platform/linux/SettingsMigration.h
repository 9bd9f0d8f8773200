#pragma once
// One-time copy of the settings an earlier installation kept under the former application
// identifier, so paired pads, the host identity and the OBS, Dock, MIDI and toolbox settings
// carry over. Runs at start-up before any service reads the user defaults.

#include "platform/UserDefaults.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace corvane {

class AppPaths;

// Set in the current defaults once the migration has run to its end.
inline constexpr std::string_view kMigratedFlag = "migratedFromOldBundleId";

// `identifier` is this build's; the former defaults are opened only when the migration still has
// to run (`openFormer` gives none when the former identifier has nothing stored); `systemLog`
// receives the one line naming the copied keys.
void migrateFromOldBundleId(std::string_view identifier, UserDefaults& current,
                            const std::function<std::unique_ptr<UserDefaults>()>& openFormer,
                            const std::function<void(const std::string&)>& systemLog);

// The same against the user-defaults files under `paths`, logging to the system log.
void migrateFromOldBundleId(std::string_view identifier, UserDefaults& current, const AppPaths& paths);

} // namespace corvane
