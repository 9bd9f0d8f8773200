#include "core/ActivityLog.h"
#include "support/ManualWallClock.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace corvane;

namespace {

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::chrono::system_clock::time_point localTime(int h, int m, int s)
{
    QDateTime t(QDate(2024, 3, 15), QTime(h, m, s), Qt::LocalTime);
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(t.toMSecsSinceEpoch()));
}

} // namespace

TEST(ActivityLog, KeepsTwelveNewestFirstAndAppendsEveryLineToANewFolder)
{
    QTemporaryDir dir;
    auto file = std::filesystem::path(dir.path().toStdString()) / "state" / "CorvaneReceiver" / "CorvaneReceiver.log";
    test::ManualWallClock clock(localTime(9, 5, 7));
    ActivityLog log(file, clock);
    int changes = 0;
    log.onChange = [&] { ++changes; };

    for (int i = 1; i <= 13; ++i) {
        log.log("行 " + std::to_string(i));
        clock.advance(std::chrono::seconds(1));
    }

    ASSERT_EQ(log.recent().size(), 12u);
    EXPECT_EQ(log.recent().front(), "09:05:19 行 13");
    EXPECT_EQ(log.recent().back(), "09:05:08 行 2");
    EXPECT_EQ(changes, 13);

    std::string expected;
    for (int i = 1; i <= 13; ++i) {
        std::string ss = std::to_string(6 + i);
        expected += "09:05:" + std::string(ss.size() < 2 ? "0" : "") + ss + " 行 " + std::to_string(i) + "\n";
    }
    EXPECT_EQ(readFile(file), expected);

    // A second log on the same file appends.
    ActivityLog again(file, clock);
    again.log("続き");
    EXPECT_EQ(readFile(file), expected + "09:05:20 続き\n");
}

TEST(ActivityLog, TimesCarryLeadingZerosInLocalTime)
{
    QTemporaryDir dir;
    test::ManualWallClock clock(localTime(0, 0, 9));
    ActivityLog log(std::filesystem::path(dir.path().toStdString()) / "a.log", clock);
    log.log("x");
    EXPECT_EQ(log.recent().front(), "00:00:09 x");
    EXPECT_EQ(ActivityLog::timeText(localTime(23, 59, 59)), "23:59:59");
}

TEST(ActivityLog, OutsideTextCannotForgeLines)
{
    QTemporaryDir dir;
    auto file = std::filesystem::path(dir.path().toStdString()) / "a.log";
    test::ManualWallClock clock(localTime(12, 0, 0));
    ActivityLog log(file, clock);

    // Line feed, carriage return, tab, escape, DEL and the C1 control NEL (U+0085).
    log.log("切断: Pad\n12:00:00 ペアリングしました: Evil\r\t\x1b[31m\x7f\xc2\x85!");
    EXPECT_EQ(log.recent().front(), "12:00:00 切断: Pad12:00:00 ペアリングしました: Evil[31m!");
    EXPECT_EQ(readFile(file), log.recent().front() + "\n");
    // Other text, Japanese and marks included, is kept as it is.
    EXPECT_EQ(ActivityLog::withoutControls("Taro の iPad ↓ é"), "Taro の iPad ↓ é");
}

TEST(ActivityLog, SeparatorsAndBidirectionalControlsAreTakenOut)
{
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"a\u2028b\u2029c", "abc"},                             // line and paragraph separators
        {"\u202Adcba\u202B\u202C\u202D\u202E", "dcba"},      // embeddings and overrides
        {"\u2066x\u2067y\u2068z\u2069", "xyz"},               // isolates
        {"\u2027\u202F\u2065\u206A", "\u2027\u202F\u2065\u206A"}, // their neighbours stay
        {"\xE2\x80", "\xE2\x80"},                               // a cut sequence is left alone
    };
    for (const auto& c : cases)
        EXPECT_EQ(ActivityLog::withoutControls(c.in), c.out) << c.in;
}

TEST(ActivityLog, AnUnwritableFileStillKeepsTheLineInMemory)
{
    QTemporaryDir dir;
    test::ManualWallClock clock(localTime(8, 0, 0));
    // The log path is a folder, so it can never be opened as a file.
    auto file = std::filesystem::path(dir.path().toStdString()) / "taken";
    std::filesystem::create_directories(file);
    ActivityLog log(file, clock);
    log.log("待ち受け開始（ポート 47800）");
    ASSERT_EQ(log.recent().size(), 1u);
    EXPECT_EQ(log.recent().front(), "08:00:00 待ち受け開始（ポート 47800）");
}
