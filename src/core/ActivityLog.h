#pragma once
// The receiver's activity log: one line per event, "HH:mm:ss" and a text. The newest lines stay in
// memory for the menu window; every line is appended to the log file, which is kept open and
// rolls over to "<file>.1" when it passes kMaxFileBytes. Lines that peers who are not let in
// cause are rate-limited on their way to the file, so no peer can fill the disk.

#include "platform/Clock.h"
#include "platform/WallClock.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class ActivityLog {
public:
    static constexpr std::size_t kRecentLines = 12;
    // The file is moved to "<file>.1" (replacing an older one) once it has grown past this.
    static constexpr std::uint64_t kMaxFileBytes = 16 * 1024 * 1024;
    // Lines from peers that are not let in: this many per host and this many in all within one
    // window reach the file; the rest are counted and one line says how many.
    static constexpr int kPeerLinesPerHost = 20;
    static constexpr int kPeerLinesInAll = 100;
    static constexpr std::chrono::milliseconds kPeerWindow{10'000};
    // Hosts whose windows are remembered at once; a peer cannot grow this without end.
    static constexpr std::size_t kPeerHostsRemembered = 1024;
    // How often the file's path is looked up to notice that the file was moved away or deleted.
    static constexpr std::chrono::milliseconds kPathCheckEvery{1'000};

    ActivityLog(std::filesystem::path file, const WallClock& wallClock, const Clock& clock, Scheduler& scheduler);
    ~ActivityLog();
    ActivityLog(const ActivityLog&) = delete;
    ActivityLog& operator=(const ActivityLog&) = delete;

    // Writes one line. Control characters are taken out of the text first, so text from outside
    // (pad names) can never start a forged line. File errors are ignored: the line still reaches
    // `recent`.
    void log(std::string_view text);
    // A line caused by a peer that is not let in, `hostKey` naming its host (IPv4 address or IPv6
    // /64). It always reaches `recent`; it reaches the file only within the peer limits.
    void logFromPeer(const std::string& hostKey, std::string_view text);

    // The newest lines, newest first, at most kRecentLines.
    const std::vector<std::string>& recent() const { return recent_; }
    const std::filesystem::path& file() const { return file_; }
    // Where the file goes when it rolls over.
    std::filesystem::path previousFile() const;

    // Called after every new line.
    std::function<void()> onChange;

    // "N 件の記録を省きました".
    static std::string heldBackText(std::uint64_t count);
    // "HH:mm:ss" in the local time zone.
    static std::string timeText(std::chrono::system_clock::time_point time);
    // The text without C0 and C1 control characters, DEL, line and paragraph separators and
    // bidirectional controls.
    static std::string withoutControls(std::string_view text);

private:
    struct Window {
        std::chrono::milliseconds start{};
        int count = 0;
    };

    void add(std::string_view text, bool toFile);
    // Whether one more peer line from `hostKey` may reach the file now.
    bool admit(const std::string& hostKey);
    void writeHeldBack();
    void appendToFile(const std::string& line);
    bool openFile();
    void closeFile();

    std::filesystem::path file_;
    const WallClock& wallClock_;
    const Clock& clock_;
    Scheduler& scheduler_;
    std::vector<std::string> recent_;
    // The time text of the last line's second: lines within one second share it, since finding
    // the local time consults the zone file each time.
    std::int64_t textSecond_ = -1;
    std::string secondText_;

    int fd_ = -1;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    // When the file's path was last looked up (see appendToFile).
    std::chrono::milliseconds pathChecked_{0};
    std::uint64_t size_ = 0;

    Window allPeers_;
    std::map<std::string, Window> peers_;
    std::uint64_t heldBack_ = 0;
    Scheduler::Token heldBackToken_ = 0;
};

} // namespace corvane
