/*
 * Checks ActivityLog on real files in temporary folders, with two clocks moved by hand. The wall
 * clock supplies the time printed before a line, while the manual time drives the check for a
 * moved file and the window that limits peers' lines, so advancing one leaves the other where it
 * was. A logged line is expected in two places, the short newest-first list and the file, and the
 * tests compare both because they can differ: the list drops old lines, and the file can be
 * unwritable, rolled over or closed to a busy peer.
 */
#include "core/ActivityLog.h"
#include "support/ManualTime.h"
#include "support/ManualWallClock.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace corvane;

namespace {

// Reads in binary so that line ends are compared byte for byte. A file that cannot be opened gives
// an empty string, not an error.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Builds the moment in the machine's own time zone, so the expected clock texts hold wherever the
// tests run.
std::chrono::system_clock::time_point localTime(int h, int m, int s)
{
    QDateTime t(QDate(2024, 3, 15), QTime(h, m, s), Qt::LocalTime);
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(t.toMSecsSinceEpoch()));
}

} // namespace

TEST(ActivityLog, KeepsTwelveNewestFirstAndAppendsEveryLineToANewFolder)
{
    QTemporaryDir dir;
    // Neither folder below the temporary one exists yet; the log has to create both before it can
    // write.
    auto file = std::filesystem::path(dir.path().toStdString()) / "state" / "CorvaneReceiver" / "CorvaneReceiver.log";
    test::ManualWallClock clock(localTime(9, 5, 7));
    test::ManualTime time;
    ActivityLog log(file, clock, time, time);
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
    ActivityLog again(file, clock, time, time);
    again.log("続き");
    EXPECT_EQ(readFile(file), expected + "09:05:20 続き\n");
}

TEST(ActivityLog, TimesCarryLeadingZerosInLocalTime)
{
    QTemporaryDir dir;
    test::ManualWallClock clock(localTime(0, 0, 9));
    test::ManualTime time;
    ActivityLog log(std::filesystem::path(dir.path().toStdString()) / "a.log", clock, time, time);
    log.log("x");
    EXPECT_EQ(log.recent().front(), "00:00:09 x");
    EXPECT_EQ(ActivityLog::timeText(localTime(23, 59, 59)), "23:59:59");
}

TEST(ActivityLog, OutsideTextCannotForgeLines)
{
    QTemporaryDir dir;
    auto file = std::filesystem::path(dir.path().toStdString()) / "a.log";
    test::ManualWallClock clock(localTime(12, 0, 0));
    test::ManualTime time;
    ActivityLog log(file, clock, time, time);

    // Line feed, carriage return, tab, escape, DEL and the C1 control NEL (U+0085).
    log.log("切断: Pad\n12:00:00 ペアリングしました: Evil\r\t\x1b[31m\x7f\xc2\x85!");
    // Controls are dropped without a replacement, so the forged second line runs on from the
    // first, and the escape sequence loses its escape byte but keeps "[31m". NEL goes as a
    // two-byte character; testing single bytes would damage Japanese text, whose UTF-8 bytes can
    // fall in the same range, such as the 0x81 inside の.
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
    // The rows with neighbours hold the code points just outside the removed ranges, so a range
    // one too wide at either end fails. The cut sequence is the first two bytes of U+2028, whose
    // third is absent: the filter must neither match it nor read past the end.
    const Case cases[] = {
        {"a\u2028b\u2029c", "abc"},                             // line and paragraph separators
        {"\u202Adcba\u202B\u202C\u202D\u202E", "dcba"},      // embeddings and overrides
        {"\u2066x\u2067y\u2068z\u2069", "xyz"},               // isolates
        {"\u200Ex\u200Fy\u061Cz", "xyz"},                     // marks
        {"\u2027\u202F\u2065\u206A", "\u2027\u202F\u2065\u206A"}, // their neighbours stay
        {"\u200D\u2010\u061B\u061D", "\u200D\u2010\u061B\u061D"}, // and the marks' neighbours
        {"\xE2\x80", "\xE2\x80"},                               // a cut sequence is left alone
    };
    for (const auto& c : cases)
        EXPECT_EQ(ActivityLog::withoutControls(c.in), c.out) << c.in;
}

TEST(ActivityLog, TheTimeShownFollowsTheWholeSecond)
{
    QTemporaryDir dir;
    test::ManualWallClock clock(localTime(23, 59, 59));
    test::ManualTime time;
    ActivityLog log(std::filesystem::path(dir.path().toStdString()) / "t.log", clock, time, time);
    log.log("a");
    clock.advance(std::chrono::milliseconds(999));
    log.log("b");
    clock.advance(std::chrono::milliseconds(1));
    log.log("c");
    // The time is cut to the second, not rounded: 23:59:59.999 still shows 59, and one more
    // millisecond wraps to midnight.
    EXPECT_EQ(log.recent(), (std::vector<std::string>{"00:00:00 c", "23:59:59 b", "23:59:59 a"}));
}

TEST(ActivityLog, AnUnwritableFileStillKeepsTheLineInMemory)
{
    QTemporaryDir dir;
    test::ManualWallClock clock(localTime(8, 0, 0));
    // The log path is a folder, so it can never be opened as a file.
    auto file = std::filesystem::path(dir.path().toStdString()) / "taken";
    std::filesystem::create_directories(file);
    test::ManualTime time;
    ActivityLog log(file, clock, time, time);
    // The failed write must not throw or cost the list its entry.
    log.log("待ち受け開始（ポート 47800）");
    ASSERT_EQ(log.recent().size(), 1u);
    EXPECT_EQ(log.recent().front(), "08:00:00 待ち受け開始（ポート 47800）");
}

TEST(ActivityLog, TheFileStaysOpenAndIsOpenedAnewWhenMovedOrDeleted)
{
    QTemporaryDir dir;
    auto file = std::filesystem::path(dir.path().toStdString()) / "a.log";
    auto moved = std::filesystem::path(dir.path().toStdString()) / "moved.log";
    test::ManualWallClock clock(localTime(10, 0, 0));
    test::ManualTime time;
    ActivityLog log(file, clock, time, time);

    log.log("一");
    std::filesystem::rename(file, moved);
    // A move is noticed within a second; a line before that goes to the moved file.
    time.advance(std::chrono::milliseconds(999));
    // The log still holds the renamed file open, and at 999 ms the path has not been checked
    // again, so this line follows the old file and nothing appears at the original path.
    log.log("一半");
    EXPECT_FALSE(std::filesystem::exists(file));
    time.advance(std::chrono::milliseconds(1));
    // A full second has now passed, so the path is checked before writing, found empty, and a new
    // file is started there.
    log.log("二");
    EXPECT_EQ(readFile(moved), "10:00:00 一\n10:00:00 一半\n");
    EXPECT_EQ(readFile(file), "10:00:00 二\n");

    // A deletion likewise: the line before the check is lost with the deleted file.
    std::filesystem::remove(file);
    // No time has passed since the check made for the line before, so this one goes to the deleted
    // file and is absent from the new one below.
    log.log("二半");
    EXPECT_FALSE(std::filesystem::exists(file));
    time.advance(ActivityLog::kPathCheckEvery);
    log.log("三");
    EXPECT_EQ(readFile(file), "10:00:00 三\n");
    // Written without moving the time, to show that the reopened file is kept open and appended
    // to.
    log.log("四");
    EXPECT_EQ(readFile(file), "10:00:00 三\n10:00:00 四\n");
}

TEST(ActivityLog, PastSixteenMiBTheFileRollsOverKeepingOnePreviousFile)
{
    QTemporaryDir dir;
    auto file = std::filesystem::path(dir.path().toStdString()) / "CorvaneReceiver.log";
    {
        // An earlier previous file, to show that rolling over replaces it: the size expected below
        // leaves no room for its text.
        std::ofstream older(file.string() + ".1");
        older << "older\n";
        std::ofstream full(file);
        // Leaves five bytes before the limit. The log did not write these bytes itself, so it has
        // to count what the file already holds.
        full << std::string(ActivityLog::kMaxFileBytes - 5, 'x');
    }
    test::ManualWallClock clock(localTime(10, 0, 0));
    test::ManualTime time;
    ActivityLog log(file, clock, time, time);
    EXPECT_EQ(log.previousFile().filename(), "CorvaneReceiver.log.1");

    log.log("a"); // "10:00:00 a\n" takes the file past the limit
    // The roll-over comes right after the line that passes the limit, so that line stays whole in
    // the previous file and no current file exists until the next one. Its 11 bytes end 6 past the
    // limit.
    EXPECT_FALSE(std::filesystem::exists(file));
    ASSERT_EQ(std::filesystem::file_size(log.previousFile()), ActivityLog::kMaxFileBytes - 5 + 11);
    log.log("b");
    EXPECT_EQ(readFile(file), "10:00:00 b\n");
    EXPECT_EQ(readFile(log.previousFile()).substr(ActivityLog::kMaxFileBytes - 5), "10:00:00 a\n");
}

TEST(ActivityLog, LinesFromPeersAreLimitedPerHostAndInAllAndWhatWasHeldBackIsCounted)
{
    QTemporaryDir dir;
    auto file = std::filesystem::path(dir.path().toStdString()) / "a.log";
    test::ManualWallClock clock(localTime(10, 0, 0));
    test::ManualTime time;
    ActivityLog log(file, clock, time, time);
    auto lines = [&] {
        std::vector<std::string> out;
        std::istringstream in(readFile(file));
        for (std::string line; std::getline(in, line);)
            out.push_back(line.substr(9));
        return out;
    };
    auto count = [&](const std::string& text) {
        auto all = lines();
        return std::count(all.begin(), all.end(), text);
    };

    // One host: 20 of 30 reach the file; every one reaches the menu's list.
    for (int i = 0; i < 30; ++i)
        log.logFromPeer("192.168.1.5", "ペアリング失敗: A");
    EXPECT_EQ(count("ペアリング失敗: A"), 20);
    EXPECT_EQ(log.recent().front(), "10:00:00 ペアリング失敗: A");
    // Other hosts: 100 in all, whoever sends them.
    for (int host = 0; host < 50; ++host)
        for (int i = 0; i < 10; ++i)
            log.logFromPeer("10.0.0." + std::to_string(host), "切断: B");
    // The first host used 20 of the shared 100, which leaves 80 for these 500 lines. At ten lines
    // per host none of them reaches the limit of 20, so the shared limit alone holds them back.
    EXPECT_EQ(count("切断: B"), 80);
    // The receiver's own lines are never held back.
    log.log("待ち受け開始（ポート 47800）");
    EXPECT_EQ(lines().back(), "待ち受け開始（ポート 47800）");

    time.advance(ActivityLog::kPeerWindow - std::chrono::milliseconds(1));
    // The 10 lines held back from the first host and the 420 from the others make 430. One
    // millisecond before the window ends, the count must not be written yet.
    EXPECT_EQ(count(ActivityLog::heldBackText(430)), 0);
    time.advance(std::chrono::milliseconds(1));
    // The count is written when the window runs out, with no further line needed to prompt it.
    EXPECT_EQ(lines().back(), "430 件の記録を省きました");

    // A new window lets lines through again, and a quiet one writes no count.
    log.logFromPeer("192.168.1.5", "ペアリング失敗: A");
    // The 20 lines from the first window plus this one; the host had used up its share, so passing
    // shows that its count began anew.
    EXPECT_EQ(count("ペアリング失敗: A"), 21);
    time.advance(ActivityLog::kPeerWindow * 3);
    // Three more windows go by with nothing held back, so the peer's line must still be the last
    // in the file.
    EXPECT_EQ(lines().back(), "ペアリング失敗: A");
}
