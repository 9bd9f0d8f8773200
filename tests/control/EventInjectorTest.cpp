#include "control/EventInjector.h"
#include "model/PadEvent.h"

#include "support/FakeInputSink.h"
#include "support/FakeWorkspace.h"
#include "support/ManualTime.h"

#include <QString>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvane;
using namespace std::chrono_literals;
using Events = std::vector<std::string>;
using Calls = std::vector<std::string>;

namespace {

constexpr std::uint16_t kShift = 56, kCommand = 55, kOption = 58;

struct Injector : ::testing::Test {
    test::FakeInputSink sink;
    test::FakeWorkspace workspace;
    test::ManualTime time;
    EventInjector injector{sink, workspace, time, time};
};

} // namespace

TEST_F(Injector, TapPressesMissingModifiersInFixedOrderAndReleasesThemInReverse)
{
    injector.tap(0, {PadModifier::command, PadModifier::shift, PadModifier::command});
    EXPECT_EQ(sink.take(), (Events{"mod 56 down 20000", "mod 55 down 120000", "key 0 down 120000",
                                   "key 0 up 120000", "mod 55 up 20000", "mod 56 up 0"}));
    injector.tap(36, {});
    EXPECT_EQ(sink.take(), (Events{"key 36 down 0", "key 36 up 0"}));
    EXPECT_TRUE(injector.heldKeys().empty());
    EXPECT_TRUE(injector.heldModifiers().empty());
}

TEST_F(Injector, ModifiersHeldByOneSessionAreSharedNotReleasedByOthers)
{
    SessionId a = 1, b = 2;
    injector.keyDown(kCommand, {}, a);
    EXPECT_EQ(sink.take(), (Events{"mod 55 down 100000"}));

    // A tap only borrows a modifier someone holds.
    injector.tap(8, {PadModifier::command});
    EXPECT_EQ(sink.take(), (Events{"key 8 down 100000", "key 8 up 100000"}));

    // Two sessions on shift: one press, and only the last release lets it go.
    injector.keyDown(kShift, {}, a);
    injector.keyDown(kShift, {}, b);
    EXPECT_EQ(sink.take(), (Events{"mod 56 down 120000"}));
    injector.keyUp(kShift, a);
    EXPECT_EQ(sink.take(), Events{});
    injector.keyUp(kShift, b);
    EXPECT_EQ(sink.take(), (Events{"mod 56 up 100000"}));

    // Pressing a held modifier again posts nothing.
    injector.keyDown(kOption, {}, b);
    injector.keyDown(kOption, {}, b);
    EXPECT_EQ(sink.take(), (Events{"mod 58 down 180000"}));
}

TEST_F(Injector, OrdinaryKeysAreRecordedAndReleasedEvenWhenNobodyHeldThem)
{
    injector.keyDown(4, {PadModifier::control}, 7);
    EXPECT_EQ(sink.take(), (Events{"key 4 down 40000"}));
    EXPECT_EQ(injector.heldKeys().at(7), (std::set<std::uint16_t>{4}));
    EXPECT_EQ(injector.allHeldModifiers(), std::set<PadModifier>{}); // requested ones are not held

    injector.keyDown(4, {}, 7); // again: a further key down
    injector.keyUp(4, 7);
    injector.keyUp(9, 7); // never held
    EXPECT_EQ(sink.take(), (Events{"key 4 down 0", "key 4 up 0", "key 9 up 0"}));
    // Emptied entries stay until the session is released.
    EXPECT_EQ(injector.heldKeys().count(7), 1u);
    EXPECT_TRUE(injector.heldKeys().at(7).empty());
    // Right-hand modifier codes are ordinary keys.
    injector.keyDown(60, {}, 7);
    EXPECT_EQ(sink.take(), (Events{"key 60 down 0"}));
}

TEST_F(Injector, ReleaseAllLetsKeysGoBeforeModifiersAndLeavesOtherSessionsAlone)
{
    SessionId a = 10, b = 11;
    injector.keyDown(kCommand, {}, a);
    injector.keyDown(0, {}, a);
    injector.keyDown(kShift, {}, b);
    injector.keyDown(kCommand, {}, b);
    injector.keyDown(5, {}, b);
    sink.take();

    injector.releaseAll(a);
    EXPECT_EQ(sink.take(), (Events{"key 0 up 120000"})); // b still holds command
    EXPECT_FALSE(injector.heldKeys().count(a));
    EXPECT_FALSE(injector.heldModifiers().count(a));
    EXPECT_EQ(injector.heldKeys().at(b), (std::set<std::uint16_t>{5}));

    injector.releaseAll(b);
    // The session's modifiers are forgotten before they go up, so each carries only what
    // others still hold.
    EXPECT_EQ(sink.take(), (Events{"key 5 up 120000", "mod 56 up 0", "mod 55 up 0"}));
    EXPECT_TRUE(injector.heldModifiers().empty());

    injector.releaseAll(b);
    injector.releaseAll(99);
    EXPECT_EQ(sink.take(), Events{});
}

TEST_F(Injector, ReleaseAllOfKeyAndCommand)
{
    injector.keyDown(0, {}, 3);
    injector.keyDown(kCommand, {}, 3);
    sink.take();
    injector.releaseAll(3);
    EXPECT_EQ(sink.take(), (Events{"key 0 up 100000", "mod 55 up 0"}));
}

TEST_F(Injector, TextIsCutIntoChunksOfTwentyUnitsBetweenWholeCharacters)
{
    struct Case {
        std::string text;
        std::vector<std::size_t> utf16Sizes;
    };
    const std::string face = "\xF0\x9F\x98\x80";              // one character, two units
    const std::string eAcute = "e\xCC\x81";                   // e + combining acute
    const std::string flag = "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5"; // JP flag, four units
    const Case cases[] = {
        {std::string(45, 'x'), {20, 20, 5}},
        {"", {}},
        {std::string(20, 'x'), {20}},
        {std::string(19, 'x') + face + "b", {19, 3}},
        {std::string(19, 'x') + eAcute, {19, 2}},
        {std::string(18, 'x') + flag, {18, 4}},
        {std::string(18, 'x') + face + "yz", {20, 2}},
        {"日本語 ok", {6}},
    };
    for (const auto& c : cases) {
        auto chunks = EventInjector::textChunks(c.text);
        std::vector<std::size_t> sizes;
        std::string joined;
        for (const auto& chunk : chunks) {
            sizes.push_back(static_cast<std::size_t>(QString::fromStdString(chunk).size()));
            joined += chunk;
        }
        EXPECT_EQ(sizes, c.utf16Sizes) << c.text;
        EXPECT_EQ(joined, c.text);
    }

    injector.type("日本語 ok", 1);
    injector.type("", 1);
    EXPECT_EQ(sink.take(), (Events{"text 日本語 ok"}));
    EXPECT_EQ(sink.trustQueries, 0);
}

TEST_F(Injector, ClicksCarryClickStateAndHeldModifiers)
{
    injector.click(0, 0);
    injector.click(1, 1);
    EXPECT_EQ(sink.take(), (Events{"mouse 0 down 1 0", "mouse 0 up 1 0", "mouse 1 down 1 0", "mouse 1 up 1 0"}));
    injector.keyDown(kShift, {}, 1);
    sink.take();
    injector.click(2, 3);
    EXPECT_EQ(sink.take(), (Events{"mouse 2 down 1 20000", "mouse 2 up 1 20000", "mouse 2 down 2 20000",
                                   "mouse 2 up 2 20000", "mouse 2 down 3 20000", "mouse 2 up 3 20000"}));
}

TEST_F(Injector, ScrollRoundsHalvesAwayFromZeroAndCutsWildAmounts)
{
    const double inf = std::numeric_limits<double>::infinity();
    injector.scroll(0.5, -0.5);
    injector.scroll(1.4, 0);
    injector.scroll(-1e300, 1e300);
    injector.scroll(std::nan(""), inf);
    EXPECT_EQ(sink.take(), (Events{"scroll -1 1 0", "scroll 0 1 0", "scroll 100000 -100000 0", "scroll 0 0 0"}));
    injector.keyDown(kCommand, {}, 1);
    sink.take();
    injector.scroll(0, 60);
    EXPECT_EQ(sink.take(), (Events{"scroll 60 0 100000"}));
}

TEST_F(Injector, SystemKeysGoDownAndUpWithoutModifiers)
{
    injector.keyDown(kCommand, {}, 1);
    sink.take();
    injector.postSystemKey(mediaKeyNumber(MediaKey::playPause));
    EXPECT_EQ(sink.take(), (Events{"sys 16 down", "sys 16 up"}));

    std::vector<int> numbers;
    for (auto k : allCases<MediaKey>())
        numbers.push_back(mediaKeyNumber(k));
    EXPECT_EQ(numbers, (std::vector<int>{0, 1, 7, 16, 17, 18}));
}

TEST_F(Injector, MissingPermissionIsReportedAtMostOnceInTenSecondsAndInjectionGoesOn)
{
    int notices = 0;
    injector.onUntrusted = [&] { ++notices; };
    sink.isTrusted = false;

    for (int i = 0; i < 10; ++i) {
        injector.tap(0, {});
        time.advance(999ms);
    }
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(sink.take().size(), 20u); // the events were still posted

    time.advance(10'000ms - 9 * 999ms - 999ms); // exactly 10 s after the notice
    injector.keyDown(0, {}, 1);
    EXPECT_EQ(notices, 1);
    time.advance(1ms);
    injector.keyDown(0, {}, 1);
    EXPECT_EQ(notices, 2);

    // Only taps and key downs ask.
    int queries = sink.trustQueries;
    time.advance(60'000ms);
    injector.keyUp(0, 1);
    injector.releaseAll(1);
    injector.type("a", 1);
    injector.click(0, 1);
    injector.scroll(1, 1);
    injector.postSystemKey(0);
    EXPECT_EQ(sink.trustQueries, queries);
    EXPECT_EQ(notices, 2);

    sink.isTrusted = true;
    injector.tap(0, {});
    EXPECT_EQ(notices, 2);
}

TEST_F(Injector, PadRawInputMessagesDriveTheMatchingOperation)
{
    auto event = [](const std::string& line) { return PadEvent::decode(json::parse(line).value()); };
    struct Case {
        std::string line;
        Events events;
        Calls calls;
    };
    const Case cases[] = {
        {R"({"kind":"keyTap","keyCode":0,"modifiers":["shift"]})",
         {"mod 56 down 20000", "key 0 down 20000", "key 0 up 20000", "mod 56 up 0"}, {}},
        {R"({"kind":"keyDown","keyCode":55})", {"mod 55 down 100000"}, {}},
        {R"({"kind":"keyDown","keyCode":4,"modifiers":["option"]})", {"key 4 down 180000"}, {}},
        {R"({"kind":"keyUp","keyCode":4})", {"key 4 up 100000"}, {}},
        {R"({"kind":"releaseAll"})", {"mod 55 up 0"}, {}},
        {R"({"kind":"keyDown"})", {}, {}},
        {R"({"kind":"keyUp"})", {}, {}},
        {R"({"kind":"keyTap","modifiers":["command"]})", {}, {}},
        {R"({"kind":"text","text":"héllo"})", {"text héllo"}, {}},
        {R"({"kind":"text"})", {}, {}},
        {R"({"kind":"media","media":"next"})", {"sys 17 down", "sys 17 up"}, {}},
        {R"({"kind":"media"})", {}, {}},
        {R"({"kind":"scroll","dy":2.5})", {"scroll 3 0 0"}, {}},
        {R"({"kind":"scroll","dx":-2.5})", {"scroll 0 -3 0"}, {}},
        {R"({"kind":"openApp","name":"Calculator"})", {}, {}}, // the system control's
        {R"({"kind":"ping"})", {}, {}},
        {R"({"kind":"controlDown","controlId":"x"})", {}, {}},
        {R"({"kind":"somethingNew","keyCode":0})", {}, {}},
    };
    sink.isTrusted = false;
    int notices = 0;
    injector.onUntrusted = [&] { ++notices; };
    for (const auto& c : cases) {
        workspace.calls.clear();
        int queries = sink.trustQueries;
        injector.handle(event(c.line), 5);
        EXPECT_EQ(sink.take(), c.events) << c.line;
        EXPECT_EQ(workspace.calls, c.calls) << c.line;
        // Without a key code not even the permission is asked.
        if (c.line.find("keyCode") == std::string::npos) {
            EXPECT_EQ(sink.trustQueries, queries) << c.line;
        }
    }
    EXPECT_EQ(notices, 1);
}

TEST_F(Injector, LongTextIsTypedFromAQueueInTurnsAndWhatTheSinkCannotTakeWaitsForItsPause)
{
    // 30 chunks of 20: ten go out at once, the rest in later turns of the event loop.
    EXPECT_EQ(injector.type(std::string(600, 'x'), 1), 0u);
    EXPECT_EQ(sink.take().size(), std::size_t(EventInjector::kChunksPerTurn));
    EXPECT_TRUE(injector.typing());
    // Text of another session waits for the first to end.
    injector.type("after", 2);
    time.advance(0ms);
    time.advance(0ms);
    auto rest = sink.take();
    EXPECT_EQ(rest.size(), 21u);
    EXPECT_EQ(rest.back(), "text after");
    EXPECT_FALSE(injector.typing());

    // A sink that takes two characters at a time and then needs 50 ms.
    sink.textBytes = 6;
    sink.pause = 50ms;
    injector.type("日本語です", 1);
    EXPECT_EQ(sink.take(), (Events{"text 日本"}));
    time.advance(49ms);
    EXPECT_TRUE(sink.take().empty());
    time.advance(1ms);
    EXPECT_EQ(sink.take(), (Events{"text 語で"}));
    time.advance(50ms);
    EXPECT_EQ(sink.take(), (Events{"text す"}));
    EXPECT_FALSE(injector.typing());
}

TEST_F(Injector, OneTextTypesAtMost4096CharactersAndReleaseAllDropsWhatIsQueued)
{
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += i % 2 ? "語" : "e\xCC\x81"; // whole characters are counted, not bytes or units
    EXPECT_EQ(injector.type(text, 1), 904u);
    std::string typed;
    while (injector.typing())
        time.advance(0ms);
    for (const auto& e : sink.take())
        typed += e.substr(5);
    EXPECT_EQ(typed, text.substr(0, 2048 * (3 + 3)));

    injector.type(std::string(1000, 'a'), 1);
    injector.type(std::string(1000, 'b'), 2);
    sink.take();
    injector.releaseAll(1);
    EXPECT_TRUE(injector.typing());
    while (injector.typing())
        time.advance(0ms);
    for (const auto& e : sink.take())
        EXPECT_EQ(e.find('a'), std::string::npos) << e;

    injector.type(std::string(1000, 'c'), 3);
    sink.take();
    PadEvent release;
    release.kind = PadEvent::Kind::releaseAll;
    injector.handle(release, 3);
    EXPECT_FALSE(injector.typing());
    time.advance(1s);
    EXPECT_TRUE(sink.take().empty());
}
