#include "core/ActivityLog.h"

#include <QDateTime>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace corvane {

ActivityLog::ActivityLog(std::filesystem::path file, const WallClock& wallClock, const Clock& clock,
                         Scheduler& scheduler)
    : file_(std::move(file)), wallClock_(wallClock), clock_(clock), scheduler_(scheduler)
{
}

ActivityLog::~ActivityLog()
{
    scheduler_.cancel(heldBackToken_);
    closeFile();
}

std::filesystem::path ActivityLog::previousFile() const
{
    return std::filesystem::path(file_.string() + ".1");
}

std::string ActivityLog::heldBackText(std::uint64_t count)
{
    return std::to_string(count) + " 件の記録を省きました";
}

std::string ActivityLog::timeText(std::chrono::system_clock::time_point time)
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).toString(QStringLiteral("HH:mm:ss")).toStdString();
}

std::string ActivityLog::withoutControls(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
            continue;
        auto at = [&](std::size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0; };
        // C1 controls U+0080...U+009F are C2 80...C2 9F in UTF-8.
        if (c == 0xC2 && at(1) >= 0x80 && at(1) <= 0x9F) {
            ++i;
            continue;
        }
        // Line and paragraph separators and the bidirectional embeddings and overrides
        // (U+2028...U+202E, E2 80 A8...AE), isolates (U+2066...U+2069, E2 81 A6...A9) and marks
        // (U+200E, U+200F: E2 80 8E...8F): they would break a line or make a name read backwards.
        if (c == 0xE2
            && ((at(1) == 0x80 && ((at(2) >= 0xA8 && at(2) <= 0xAE) || at(2) == 0x8E || at(2) == 0x8F))
                || (at(1) == 0x81 && at(2) >= 0xA6 && at(2) <= 0xA9))) {
            i += 2;
            continue;
        }
        // The Arabic letter mark U+061C (D8 9C) is a bidirectional mark too.
        if (c == 0xD8 && at(1) == 0x9C) {
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

void ActivityLog::log(std::string_view text)
{
    add(text, true);
}

void ActivityLog::logFromPeer(const std::string& hostKey, std::string_view text)
{
    const bool toFile = admit(hostKey);
    if (!toFile && heldBack_++ == 0) {
        // One line for everything held back from now until the window has passed.
        heldBackToken_ = scheduler_.schedule(kPeerWindow, [this] { writeHeldBack(); });
    }
    add(text, toFile);
}

void ActivityLog::add(std::string_view text, bool toFile)
{
    const auto now = wallClock_.now();
    const auto second = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
    if (second != textSecond_ || secondText_.empty()) {
        textSecond_ = second;
        secondText_ = timeText(now);
    }
    std::string line = secondText_ + " " + withoutControls(text);
    recent_.insert(recent_.begin(), line);
    if (recent_.size() > kRecentLines)
        recent_.pop_back();
    if (toFile)
        appendToFile(line + "\n");
    if (onChange)
        onChange();
}

bool ActivityLog::admit(const std::string& hostKey)
{
    const auto now = clock_.now();
    auto renew = [&](Window& w) {
        if (now - w.start >= kPeerWindow)
            w = Window{now, 0};
    };
    renew(allPeers_);
    auto it = peers_.find(hostKey);
    if (it == peers_.end()) {
        if (peers_.size() >= kPeerHostsRemembered)
            std::erase_if(peers_, [&](const auto& entry) { return now - entry.second.start >= kPeerWindow; });
        if (peers_.size() >= kPeerHostsRemembered)
            return false; // more hosts than can be told apart: all of them wait
        it = peers_.emplace(hostKey, Window{now, 0}).first;
    }
    renew(it->second);
    if (it->second.count >= kPeerLinesPerHost || allPeers_.count >= kPeerLinesInAll)
        return false;
    ++it->second.count;
    ++allPeers_.count;
    return true;
}

void ActivityLog::writeHeldBack()
{
    heldBackToken_ = 0;
    const auto count = std::exchange(heldBack_, 0);
    if (count > 0)
        add(heldBackText(count), true);
}

bool ActivityLog::openFile()
{
    std::error_code ignored;
    std::filesystem::create_directories(file_.parent_path(), ignored);
    fd_ = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
        return false;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        closeFile();
        return false;
    }
    device_ = st.st_dev;
    inode_ = st.st_ino;
    pathChecked_ = clock_.now();
    size_ = static_cast<std::uint64_t>(st.st_size);
    return true;
}

void ActivityLog::closeFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void ActivityLog::appendToFile(const std::string& line)
{
    // Kept open between lines; opened anew when the file was deleted or moved away (by a log
    // rotation, say). Both are noticed within kPathCheckEvery from its path: looking it up at
    // every line would cost more than the line. The lines in between are in the old file.
    if (fd_ >= 0) {
        if (const auto now = clock_.now(); now - pathChecked_ >= kPathCheckEvery) {
            pathChecked_ = now;
            struct stat st {};
            if (::stat(file_.c_str(), &st) != 0 || st.st_dev != device_ || st.st_ino != inode_)
                closeFile();
        }
    }
    if (fd_ < 0 && !openFile())
        return;
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // a full disk, say: the line is lost, the program goes on
        data += n;
        left -= static_cast<std::size_t>(n);
        size_ += static_cast<std::uint64_t>(n);
    }
    if (size_ > kMaxFileBytes) {
        // One previous file is kept; the next line begins a new one.
        closeFile();
        std::error_code ignored;
        std::filesystem::rename(file_, previousFile(), ignored);
    }
}

} // namespace corvane
