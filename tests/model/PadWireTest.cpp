#include "model/PadWire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvane;
using K = PadEvent::Kind;

namespace {

std::vector<K> kinds(const std::vector<PadEvent>& events)
{
    std::vector<K> out;
    for (const auto& e : events)
        out.push_back(e.kind);
    return out;
}

// Feeds the chunks in turn and collects every event.
std::vector<K> feedAll(PadWire::LineDecoder& d, std::vector<std::string> chunks)
{
    std::vector<K> out;
    for (const auto& chunk : chunks)
        for (auto k : kinds(d.feed(chunk)))
            out.push_back(k);
    return out;
}

struct ChunkCase {
    const char* what;
    std::vector<std::string> chunks;
    std::vector<K> events;
    std::string waiting;
};

TEST(PadWireLineDecoder, CutsChunksIntoLines)
{
    const std::string ping = R"({"kind":"ping"})";
    const std::string tap = R"({"kind":"keyTap","keyCode":8})";
    const ChunkCase cases[] = {
        {"three lines in one chunk", {ping + "\n" + tap + "\n" + R"({"kind":"releaseAll"})" + "\n"},
         {K::ping, K::keyTap, K::releaseAll}, ""},
        {"a line split over chunks", {R"({"kind":"pi)", R"(ng"})" "\n" R"({"kind")"}, {K::ping}, R"({"kind")"},
        {"a split inside a UTF-8 character", {"{\"kind\":\"text\",\"text\":\"\xE3\x81", "\x82\"}\n"}, {K::text}, ""},
        {"empty lines", {"\n\n" + ping + "\n\n\n" + tap + "\n"}, {K::ping, K::keyTap}, ""},
        {"CR before LF", {ping + "\r\n" + tap + "\r\n"}, {K::ping, K::keyTap}, ""},
        {"unknown kind is returned", {R"({"kind":"wave"})" "\n"}, {K::unknown}, ""},
        {"undecodable lines dropped between good ones",
         {ping + "\n" R"({"kind":"keyDown","keyCode":1,"modifiers":["hyper"]})" "\nGET / HTTP/1.1\r\n" +
          R"({"kind":"keyDown","keyCode":70000})" "\n" R"({"kind":"configEdit","revision":2.5})" "\n" +
          "[1]\n\xFF\xFE\n" + tap + "\n"},
         {K::ping, K::keyTap}, ""},
        {"nothing complete yet", {"{\"kind\":", "\"ping\"}"}, {}, ping},
    };
    for (const auto& c : cases) {
        PadWire::LineDecoder d;
        EXPECT_EQ(feedAll(d, c.chunks), c.events) << c.what;
        EXPECT_EQ(d.buffer, c.waiting) << c.what;
        EXPECT_EQ(d.scanned, static_cast<std::int64_t>(c.waiting.size())) << c.what;
        EXPECT_FALSE(d.overflowed) << c.what;
    }
}

TEST(PadWireLineDecoder, KeepsItsFieldsAcrossFeeds)
{
    PadWire::LineDecoder d;
    EXPECT_EQ(d.limit, 65536);
    EXPECT_TRUE(d.feed("{\"kind\"").empty());
    EXPECT_EQ(d.scanned, 7);
    EXPECT_TRUE(d.feed(":\"pi").empty());
    EXPECT_EQ(d.buffer, "{\"kind\":\"pi");
    EXPECT_EQ(d.scanned, 11);
    auto events = d.feed("ng\"}\n{");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, K::ping);
    EXPECT_EQ(d.buffer, "{");
    EXPECT_EQ(d.scanned, 1);
}

// Bytes that are not a line yet, without any line feed.
std::string filler(std::size_t n) { return std::string(n, 'x'); }

TEST(PadWireLineDecoder, OverflowsOnlyPastTheLimit)
{
    for (std::int64_t limit : {PadWire::kDefaultLimit, PadWire::kAuthorisedLimit}) {
        PadWire::LineDecoder d;
        d.limit = limit;
        d.feed(filler(static_cast<std::size_t>(limit) - 1));
        d.feed("x");
        EXPECT_FALSE(d.overflowed) << limit;
        EXPECT_EQ(d.scanned, limit);
        d.feed("x");
        EXPECT_TRUE(d.overflowed) << limit;
        EXPECT_TRUE(d.buffer.empty());
        EXPECT_EQ(d.scanned, 0);
        // The flag stays even when later bytes fit again.
        d.feed(R"({"kind":"ping"})" "\n");
        EXPECT_TRUE(d.overflowed);
    }
}

TEST(PadWireLineDecoder, ALongLineCompletedInTheSameChunkStillDecodes)
{
    PadWire::LineDecoder d;
    std::string line = R"({"kind":"text","text":")" + std::string(100'000, 'a') + "\"}\n";
    auto events = d.feed(line.substr(0, 60'000));
    EXPECT_TRUE(events.empty());
    events = d.feed(line.substr(60'000));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text->size(), 100'000u);
    EXPECT_FALSE(d.overflowed);
}

TEST(PadWireLineDecoder, ReturnsTheEventsOfTheChunkThatOverflows)
{
    PadWire::LineDecoder d;
    auto events = d.feed(R"({"kind":"controlDown","controlId":"A"})" "\n" + filler(65'537));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, K::controlDown);
    EXPECT_TRUE(d.overflowed);
    EXPECT_TRUE(d.buffer.empty());
}

TEST(PadWireLineDecoder, DropsLinesNestedTooDeeply)
{
    // A folder inside a folder, over and over, as an unpaired peer could send it.
    std::string deep = R"({"kind":"configEdit","revision":1,"config":{"schemaVersion":1,"revision":1,"autoSwitch":false,)"
                       R"("profiles":[{"id":"P","name":"p","apps":[],"pages":[{"id":"G","name":"1","layouts":[],"controls":[)";
    std::string tail;
    for (int i = 0; i < 4000; ++i) {
        deep += R"({"id":"F","kind":"folder","title":"f","children":[)";
        tail += "]}";
    }
    deep += tail + "]}]}]}}\n";
    PadWire::LineDecoder d;
    d.limit = PadWire::kAuthorisedLimit;
    auto events = d.feed(deep + R"({"kind":"ping"})" "\n");
    EXPECT_EQ(kinds(events), std::vector<K>{K::ping});
}

TEST(PadWireLineDecoder, FeedLinesKeepsThePlaceOfUndecodableLines)
{
    // What a browser's request looks like: the request line and headers come before any JSON.
    PadWire::LineDecoder d;
    auto lines = d.feedLines("POST / HTTP/1.1\r\nHost: x\r\n\r\n" R"({"kind":"hello","protocolVersion":2})"
                             "\n \t\r\n" R"({"kind":"text","text":"x"})" "\n");
    ASSERT_EQ(lines.size(), 4u); // blank lines are left out, the "\r" line after the headers too
    EXPECT_FALSE(lines[0]);
    EXPECT_FALSE(lines[1]);
    ASSERT_TRUE(lines[2]);
    EXPECT_EQ(lines[2]->kind, K::hello);
    ASSERT_TRUE(lines[3]);
    EXPECT_EQ(lines[3]->kind, K::text);
    EXPECT_TRUE(d.buffer.empty());
}

TEST(PadWireEncode, WritesOneCompactLine)
{
    EXPECT_EQ(PadWire::encodeLine(HostMessage{HostMessage::Kind::pong}), "{\"kind\":\"pong\"}\n");

    HostMessage hello{HostMessage::Kind::hello};
    hello.name = "机 のPC";
    hello.os = "mac";
    hello.protocolVersion = 2;
    hello.hostId = "0F0E";
    std::string line = PadWire::encodeLine(hello);
    ASSERT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    EXPECT_EQ(line.find(' '), line.find("机 の") + 3); // the only blank is inside the name
    EXPECT_EQ(HostMessage::decode(Json::parse(line)), hello);

    HostEvent legacy{HostEvent::Kind::obsStatus};
    legacy.obs = OBSStatus{};
    legacy.obs->connected = true;
    std::string legacyLine = PadWire::encodeLegacyLine(legacy);
    EXPECT_EQ(HostEvent::decode(Json::parse(legacyLine)), legacy);
    EXPECT_EQ(legacyLine.back(), '\n');
}

TEST(PadWireEncode, AnUnencodableMessageIsALoneLineFeed)
{
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        HostMessage status{HostMessage::Kind::status};
        status.status = StatusMap{{"system.volume", {std::nullopt, bad, std::nullopt}}};
        EXPECT_EQ(PadWire::encodeLine(status), "\n");
    }
    // Text that is not UTF-8 (from a system name) is repaired rather than lost.
    HostMessage front{HostMessage::Kind::frontApp};
    front.name = "ab\xFF";
    std::string line = PadWire::encodeLine(front);
    EXPECT_EQ(Json::parse(line)["name"], "ab\uFFFD");
}

// The status push is written without a Json tree; whatever it holds, its bytes are the tree's.
TEST(PadWireEncode, AStatusLineIsWrittenAsItsTreeWouldBe)
{
    const double inf = std::numeric_limits<double>::infinity();
    const auto on = [](bool b) { return StatusValue{b, std::nullopt, std::nullopt}; };
    const auto value = [](double v) { return StatusValue{std::nullopt, v, std::nullopt}; };
    const auto text = [](std::string t) { return StatusValue{std::nullopt, std::nullopt, std::move(t)}; };
    struct Case {
        const char* what;
        StatusMap status;
    };
    const std::vector<Case> cases{
        {"no entries", {}},
        {"switches", {{"obs.recording", on(true)}, {"obs.streaming", on(false)}}},
        {"an entry that is gone", {{"system.volume", {}}}},
        {"all three fields", {{"system.volume", {true, 50.0, "50%"}}, {"m", {false, 0.25, ""}}}},
        {"two of three", {{"a", {std::nullopt, 1.0, "x"}}, {"b", {true, std::nullopt, "y"}}, {"c", {false, 2.0, {}}}}},
        {"whole numbers", {{"a", value(0)}, {"b", value(50)}, {"c", value(100)}, {"d", value(-3)}, {"e", value(1e15)}}},
        {"fractions", {{"a", value(0.5)}, {"b", value(0.1)}, {"c", value(1.0 / 3)}, {"d", value(-2.75)}}},
        {"tiny", {{"a", value(1e-5)}, {"b", value(0.0001)}, {"c", value(1e-7)}, {"d", value(5e-324)}, {"e", value(2.2250738585072014e-308)}}},
        {"huge", {{"a", value(1e16)}, {"b", value(1e17)}, {"c", value(123456789012345678.0)}, {"d", value(1.7976931348623157e308)}, {"e", value(-1e300)}}},
        {"negative zero", {{"a", value(-0.0)}}},
        {"quotes and backslashes", {{"a", text("say \"hi\"")}, {"b", text("C:\\dir\\")}, {"c", text("\\\"")}}},
        {"control characters", {{"a", text("\b\t\n\f\r")}, {"b", text(std::string("\x00\x01\x1f\x7f", 4))}}},
        {"Japanese", {{"scene", text("シーン 1 — 配信中")}, {"emoji", text("🎙️")}}},
        {"not UTF-8", {{"a", text("ab\xFF")}, {"b", text("\xE3\x81")}, {"c", text("\xC0\xAF")}, {"d", text("\xED\xA0\x80x")}, {"e", text("\xF4\x90\x80\x80")}}},
        {"odd keys", {{"", on(true)}, {"a\"b", on(true)}, {"a\\b", on(true)}, {"\x01\n", on(true)}, {"キー", on(true)}, {"\xFF", on(true)}, {"Z", on(true)}, {"a", on(true)}, {"a.b", on(true)}, {"\x7f", on(true)}}},
        {"not finite", {{"a", value(std::nan(""))}}},
        {"infinite among others", {{"a", on(true)}, {"b", value(inf)}, {"c", text("x")}}},
        {"minus infinity", {{"z", value(-inf)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HostMessage message{HostMessage::Kind::status};
        message.status = c.status;
        const std::string tree = PadWire::internal::treeLine(message);
        EXPECT_EQ(PadWire::encodeLine(message), tree);
        EXPECT_EQ(PadWire::encodeLineBytes(message).toStdString(), tree);
    }

    // The tree's own text, so that the comparison above is not between two wrong answers.
    HostMessage message{HostMessage::Kind::status};
    message.status = StatusMap{{"v", {true, 1e-5, "a\"\x01"}}, {"g", {}}, {"n", value(50)}};
    EXPECT_EQ(PadWire::encodeLine(message),
              "{\"kind\":\"status\",\"status\":{\"g\":{},\"n\":{\"value\":50.0},"
              "\"v\":{\"on\":true,\"text\":\"a\\\"\\u0001\",\"value\":1e-05}}}\n");

    // Other messages that carry status entries are not status pushes and keep all they hold.
    HostMessage named = message;
    named.hostId = "0F0E";
    HostMessage other = message;
    other.kind = HostMessage::Kind::hello;
    for (const auto& m : {named, other}) {
        EXPECT_EQ(PadWire::encodeLine(m), PadWire::internal::treeLine(m));
        EXPECT_EQ(PadWire::encodeLineBytes(m).toStdString(), PadWire::internal::treeLine(m));
    }
}

} // namespace

// A reader that stops between lines finds the rest in order later; the room a long line took is
// given back once it has been cut.
TEST(PadWireLineDecoder, LinesTakenOneAtATimeAndALongLinesRoomGivenBack)
{
    PadWire::LineDecoder d;
    d.limit = PadWire::kAuthorisedLimit;
    const std::string longLine = R"({"kind":"text","text":")" + std::string(3'000'000, 'a') + "\"}";
    d.append(longLine + "\n" + R"({"kind":"ping"})" "\n" R"({"kind")");
    auto first = d.nextLine();
    ASSERT_TRUE(first);
    EXPECT_EQ(d.takeLine(*first), longLine); // taken along, the rest stays
    d.compact(); // the caller stops here for a while
    EXPECT_LT(d.buffer.capacity(), PadWire::kShrinkAfter);
    auto second = d.nextLine();
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, R"({"kind":"ping"})");
    EXPECT_FALSE(d.nextLine());
    EXPECT_EQ(d.buffer, R"({"kind")");
    EXPECT_EQ(d.scanned, 7);
    EXPECT_FALSE(d.overflowed);

    // A line after others is copied out; the ones before it are still dropped as usual.
    d.append(":\"ping\"}\nabc\n");
    ASSERT_TRUE(d.nextLine());
    auto later = d.nextLine();
    ASSERT_TRUE(later);
    EXPECT_EQ(d.takeLine(*later), "abc");
    EXPECT_FALSE(d.nextLine());
    EXPECT_EQ(d.buffer, "");
}
