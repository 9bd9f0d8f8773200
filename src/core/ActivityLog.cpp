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
        // C1 controls U+0080...U+009F are C2 80...C2 9F in UTF-8.
        if (c == 0xC2 && i + 1 < text.size()) {
            auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                ++i;
                continue;
            }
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
