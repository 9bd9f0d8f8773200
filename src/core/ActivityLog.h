#pragma once
// The receiver's activity log: one line per event, "HH:mm:ss" and a text. The newest lines stay in
// memory for the menu window; every line is appended to the log file, which only ever grows.

#include "platform/WallClock.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class ActivityLog {
public:
    static constexpr std::size_t kRecentLines = 12;

    ActivityLog(std::filesystem::path file, const WallClock& clock);

    // Writes one line. Control characters are taken out of the text first, so text from outside
    // (pad names) can never start a forged line. File errors are ignored: the line still reaches
    // `recent`.
    void log(std::string_view text);

    // The newest lines, newest first, at most kRecentLines.
    const std::vector<std::string>& recent() const { return recent_; }
    const std::filesystem::path& file() const { return file_; }

    // Called after every new line.
    std::function<void()> onChange;

    // "HH:mm:ss" in the local time zone.
    static std::string timeText(std::chrono::system_clock::time_point time);
    // The text without C0 and C1 control characters, DEL, line and paragraph separators and
    // bidirectional controls.
    static std::string withoutControls(std::string_view text);

private:
    void appendToFile(const std::string& line);

    std::filesystem::path file_;
    const WallClock& clock_;
    std::vector<std::string> recent_;
};

} // namespace corvane
