#include "platform/linux/SysfsBacklight.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <tuple>

namespace corvane {

namespace {

// Answers within this long, or logind counts as unreachable.
constexpr int kLogindTimeoutMs = 5000;

std::string readLine(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
        line.pop_back();
    return line;
}

int typeRank(const std::string& type)
{
    if (type == "firmware")
        return 0;
    if (type == "platform")
        return 1;
    if (type == "raw")
        return 2;
    return 3;
}

bool writeDirectly(const std::string& file, std::uint32_t value)
{
    if (::access(file.c_str(), W_OK) != 0)
        return false;
    char text[16];
    auto [end, err] = std::to_chars(text, text + sizeof text, value);
    (void)err; // ten digits at most
    std::ofstream out(file);
    out.write(text, end - text);
    out.close(); // sysfs reports a refused value here
    return !out.fail();
}

Backlight::Fault faultOf(const QDBusError& error)
{
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoServer:
    case QDBusError::Disconnected:
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
    case QDBusError::NoNetwork:
        return Backlight::Fault::noService;
    default:
        return Backlight::Fault::refused;
    }
}

} // namespace

SysfsBacklight::SysfsBacklight(std::string root, std::optional<QDBusConnection> systemBus)
    : root_(std::move(root)), bus_(std::move(systemBus)), calls_(std::make_unique<QObject>())
{
}

SysfsBacklight::~SysfsBacklight() = default;

const std::optional<SysfsBacklight::Device>& SysfsBacklight::device()
{
    if (resolved_)
        return device_;
    resolved_ = true;
    std::error_code ec;
    std::tuple<int, std::string, Device> best{4, {}, {}};
    for (const auto& dir : std::filesystem::directory_iterator(root_, ec)) {
        auto brightness = dir.path() / "brightness";
        std::string max = readLine(dir.path() / "max_brightness");
        long maxValue = 0;
        auto [end, err] = std::from_chars(max.data(), max.data() + max.size(), maxValue);
        if (err != std::errc() || end != max.data() + max.size() || maxValue <= 0)
            continue;
        if (!std::filesystem::is_regular_file(brightness, ec))
            continue;
        std::string name = dir.path().filename().string();
        std::tuple<int, std::string, Device> candidate{typeRank(readLine(dir.path() / "type")), name,
                                                       Device{name, brightness.string(), maxValue}};
        if (std::tie(std::get<0>(candidate), std::get<1>(candidate)) < std::tie(std::get<0>(best), std::get<1>(best)))
            best = candidate;
    }
    if (std::get<0>(best) < 4)
        device_ = std::get<2>(best);
    return device_;
}

bool SysfsBacklight::available()
{
    return device().has_value();
}

std::optional<float> SysfsBacklight::level()
{
    const auto& d = device();
    if (!d)
        return std::nullopt;
    // What logind has not written yet is what the file will say.
    if (calling_)
        return float(double(waiting_.value_or(sending_)) / double(d->maxBrightness));
    const std::string text = readLine(d->brightnessFile);
    long value = 0;
    auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (err != std::errc() || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return float(std::min(double(value) / double(d->maxBrightness), 1.0));
}

void SysfsBacklight::set(float level)
{
    const auto& d = device();
    if (!d)
        return;
    double clamped = std::clamp(double(level), 0.0, 1.0);
    if (!std::isfinite(clamped))
        clamped = 0;
    double scaled = std::round(clamped * double(d->maxBrightness));
    auto value = static_cast<std::uint32_t>(std::min(scaled, double(std::numeric_limits<std::uint32_t>::max())));
    if (!writeDirectly(d->brightnessFile, value))
        askLogind(value);
}

void SysfsBacklight::askLogind(std::uint32_t value)
{
    if (calling_) {
        waiting_ = value; // a fader sends faster than logind answers: only the latest counts
        return;
    }
    if (!bus_)
        bus_ = QDBusConnection::systemBus();
    if (!bus_->isConnected()) { // no system bus at all: no call to wait for
        if (onFault)
            onFault(Fault::noService);
        return;
    }
    calling_ = true;
    sending_ = value;
    // "auto" is the caller's own session (or the user's graphical one).
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
        QStringLiteral("/org/freedesktop/login1/session/auto"), QStringLiteral("org.freedesktop.login1.Session"),
        QStringLiteral("SetBrightness"));
    call << QStringLiteral("backlight") << QString::fromStdString(device_->name) << value;
    auto* watcher = new QDBusPendingCallWatcher(bus_->asyncCall(call, kLogindTimeoutMs), calls_.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, calls_.get(), [this, watcher] {
        watcher->deleteLater();
        calling_ = false;
        if (watcher->isError() && onFault)
            onFault(faultOf(watcher->error()));
        if (waiting_) {
            std::uint32_t next = *waiting_;
            waiting_.reset();
            askLogind(next);
        }
    });
}

} // namespace corvane
