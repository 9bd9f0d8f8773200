#include "core/ActivityLog.h"

#include <QDateTime>
#include <QFile>

namespace corvane {

ActivityLog::ActivityLog(std::filesystem::path file, const WallClock& clock)
    : file_(std::move(file)), clock_(clock)
{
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
        // (U+2028...U+202E, E2 80 A8...AE) and isolates (U+2066...U+2069, E2 81 A6...A9): they
        // would break a line or make a name read backwards.
        if (c == 0xE2 && ((at(1) == 0x80 && at(2) >= 0xA8 && at(2) <= 0xAE)
                          || (at(1) == 0x81 && at(2) >= 0xA6 && at(2) <= 0xA9))) {
            i += 2;
            continue;
        }
        out += text[i];
    }
    return out;
}

void ActivityLog::log(std::string_view text)
{
    std::string line = timeText(clock_.now()) + " " + withoutControls(text);
    recent_.insert(recent_.begin(), line);
    if (recent_.size() > kRecentLines)
        recent_.pop_back();
    appendToFile(line + "\n");
    if (onChange)
        onChange();
}

void ActivityLog::appendToFile(const std::string& line)
{
    std::error_code ignored;
    std::filesystem::create_directories(file_.parent_path(), ignored);
    QFile file(QString::fromStdString(file_.string()));
    // Opened and closed for every line, so nothing is lost when the process ends.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(line.data(), static_cast<qint64>(line.size()));
    file.close();
}

} // namespace corvane
