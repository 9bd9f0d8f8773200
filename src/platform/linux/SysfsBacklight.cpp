#include "platform/linux/SysfsBacklight.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <tuple>

namespace corvane {

namespace {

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

} // namespace

SysfsBacklight::SysfsBacklight(std::string root) : root_(std::move(root)) {}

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
        if (!std::filesystem::is_regular_file(brightness, ec) || ::access(brightness.c_str(), W_OK) != 0)
            continue;
        std::tuple<int, std::string, Device> candidate{typeRank(readLine(dir.path() / "type")),
                                                       dir.path().filename().string(),
                                                       Device{brightness.string(), maxValue}};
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

void SysfsBacklight::set(float level)
{
    const auto& d = device();
    if (!d)
        return;
    double clamped = std::clamp(double(level), 0.0, 1.0);
    if (!std::isfinite(clamped))
        clamped = 0;
    long value = std::lround(clamped * double(d->maxBrightness));
    char text[24];
    auto [end, err] = std::to_chars(text, text + sizeof text, value);
    std::ofstream out(d->brightnessFile);
    out.write(text, end - text); // a refused write changes nothing; nothing to report
    (void)err;
}

} // namespace corvane
