#pragma once
#include <string>
#include <string_view>

namespace corvane {

// The application identifier the user defaults and other per-application state live under.
inline constexpr std::string_view kAppIdentifier = "jp.brenmoor.corvane.receiver";
// The identifier of test builds; services that name system objects (MIDI ports) mark them.
inline constexpr std::string_view kTestAppIdentifier = "jp.brenmoor.corvane.receiver.test";
// The identifier the settings were kept under before; migrated from once.
inline constexpr std::string_view kFormerAppIdentifier = "com.ostrel.corvane.receiver";

inline bool isTestIdentifier(std::string_view identifier)
{
    return identifier.size() >= 5 && identifier.substr(identifier.size() - 5) == ".test";
}

} // namespace corvane
