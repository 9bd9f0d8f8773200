#include "control/MackieControl.h"
#include "platform/AppInfo.h"
#include "support/FakeMidiSystem.h"
#include "support/ManualTime.h"
#include "support/MemoryUserDefaults.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace std::chrono_literals;
using test::FakeMidiSystem;

namespace {

MidiBytes bytesOf(std::string_view text)
{
    return MidiBytes(text.begin(), text.end());
}

MidiBytes concat(std::initializer_list<MidiBytes> parts)
{
    MidiBytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

StatusValue fader(std::optional<double> value, std::optional<std::string> text)
{
    return StatusValue{std::nullopt, value, std::move(text)};
}

StatusValue light(bool on)
{
    return StatusValue{on, std::nullopt, std::nullopt};
}

struct MackieControlTest : ::testing::Test {
    FakeMidiSystem midi;
    test::MemoryUserDefaults defaults;
    test::ManualTime time;
    std::vector<std::string> lines;
    int changes = 0;
    std::unique_ptr<MackieControl> mcu;

    void make(std::string_view identifier = kAppIdentifier)
    {
        mcu = std::make_unique<MackieControl>(midi, defaults, time, identifier);
        mcu->log = [this](const std::string& line) { lines.push_back(line); };
        mcu->onChange = [this] { ++changes; };
    }
    void SetUp() override
    {
        make();
        mcu->start();
        lines.clear();
    }
    std::vector<MidiBytes>& sent() { return midi.source(mcu->portName()).sent; }
    void daw(const MidiPacketList& packets) { midi.deliver(mcu->portName(), packets); }
    void daw(const MidiBytes& packet) { daw(MidiPacketList{packet}); }
    // A display message writing `text` from `offset`.
    static MidiBytes display(std::uint8_t offset, const MidiBytes& text)
    {
        return concat({{0xF0, 0x00, 0x00, 0x66, 0x14, 0x12, offset}, text, {0xF7}});
    }
};

TEST_F(MackieControlTest, StartMakesOneClientWithSourceAndDestination)
{
    mcu->start();
    EXPECT_TRUE(mcu->ready());
    EXPECT_EQ(midi.clientsMade, std::vector<std::string>{"CorvaneReceiver MCU"});
    EXPECT_EQ(midi.source("Corvane MCU").client, "CorvaneReceiver MCU");
    EXPECT_EQ(midi.destination("Corvane MCU").client, "CorvaneReceiver MCU");
    EXPECT_EQ(midi.livePorts(), 2u);
    EXPECT_EQ(defaults.intValue("mcuUniqueID.out"), midi.source("Corvane MCU").id);
    EXPECT_EQ(defaults.intValue("mcuUniqueID.in"), midi.destination("Corvane MCU").id);
    EXPECT_TRUE(lines.empty()); // the second start does nothing
}

TEST_F(MackieControlTest, CreationLogLineNamesThePort)
{
    FakeMidiSystem other;
    MackieControl test(other, defaults, time, kTestAppIdentifier);
    std::vector<std::string> said;
    test.log = [&](const std::string& line) { said.push_back(line); };
    test.start();
    EXPECT_EQ(test.portName(), "Corvane MCU (試験)");
    EXPECT_EQ(other.clientsMade, std::vector<std::string>{"CorvaneReceiver MCU"});
    EXPECT_EQ(other.destination("Corvane MCU (試験)").client, "CorvaneReceiver MCU");
    EXPECT_EQ(said, std::vector<std::string>{
                        "MIDI 機器「Corvane MCU (試験)」を作りました（DAW で Mackie Control を選んで使う）"});
}

TEST_F(MackieControlTest, Handshake)
{
    const MidiBytes serial = bytesOf("CRVNE01");
    const MidiBytes challenge(MackieControl::kChallenge.begin(), MackieControl::kChallenge.end());
    for (std::uint8_t d : {0x14, 0x15}) {
        SCOPED_TRACE(int(d));
        sent().clear();
        lines.clear();
        daw(MidiBytes{0xF0, 0x00, 0x00, 0x66, d, 0x00, 0xF7});
        daw(MidiBytes{0xF0, 0x00, 0x00, 0x66, d, 0x02, 0x01, 0x7F, 0x33, 0xF7});
        const MidiBytes query = concat({{0xF0, 0x00, 0x00, 0x66, d, 0x01}, serial, challenge, {0xF7}});
        const MidiBytes confirm = concat({{0xF0, 0x00, 0x00, 0x66, d, 0x03}, serial, {0xF7}});
        ASSERT_EQ(sent(), (std::vector<MidiBytes>{query, confirm}));
        EXPECT_EQ(query.size(), 18u);
        EXPECT_EQ(confirm.size(), 14u);
        EXPECT_EQ(lines, (std::vector<std::string>{"DAW が Mackie Control でつなごうとしています",
                                                   "DAW と Mackie Control でつながりました"}));
    }
    for (auto b : challenge)
        EXPECT_LT(b, 0x80);
    EXPECT_EQ(changes, 0);
}

TEST_F(MackieControlTest, ForeignOrShortSysexIsIgnored)
{
    const MidiBytes ignored[] = {
        {0xF0, 0x00, 0x00, 0x66, 0x10, 0x00, 0xF7}, // another device
        {0xF0, 0x00, 0x00, 0x66, 0x14, 0x00},       // too short
        {0xF0, 0x00, 0x01, 0x66, 0x14, 0x00, 0xF7}, // another manufacturer
        {0xF0, 0x00, 0x00, 0x66, 0x14, 0x05, 0xF7}, // another command
        {0xF0, 0x00, 0x00, 0x66, 0x14, 0x12, 0xF7}, // display without offset
        {0xF7, 0x00, 0x00, 0x66, 0x14, 0x00, 0xF7},
    };
    for (const auto& m : ignored)
        daw(m);
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(mcu->status().empty());
    for (auto b : mcu->lcd())
        ASSERT_EQ(b, 0x20);
    EXPECT_EQ(changes, 0);
}

TEST(SplitMIDIMessages, CutsAsTheSurfaceReadsThem)
{
    struct Case {
        MidiBytes in;
        std::vector<MidiBytes> out;
    };
    const Case cases[] = {
        {{0x90, 0x5E, 0x7F, 0xE0, 0x00, 0x40}, {{0x90, 0x5E, 0x7F}, {0xE0, 0x00, 0x40}}},
        {{0x01, 0x02, 0x90, 0x01, 0x02}, {{0x90, 0x01, 0x02}}},
        {{0xC0, 0x05, 0x90, 0x01}, {{0xC0, 0x05}, {0x90, 0x01}}},
        {{0xD3, 0x05, 0x7F}, {{0xD3, 0x05}}},
        {{0xF0, 0x01, 0x02}, {{0xF0, 0x01, 0x02}}},
        {{0xF0, 0x01, 0xF7, 0x90, 0x01, 0x02, 0xF0, 0xF7}, {{0xF0, 0x01, 0xF7}, {0x90, 0x01, 0x02}, {0xF0, 0xF7}}},
        {{0xF8, 0x90, 0x01}, {{0xF8, 0x90, 0x01}}},
        {{0x90, 0x01, 0x02, 0x03}, {{0x90, 0x01, 0x02}}}, // no running status
        {{0x80, 0x01, 0x02, 0xBF, 0x07}, {{0x80, 0x01, 0x02}, {0xBF, 0x07}}},
        {{}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitMIDIMessages(c.in), c.out);
}

TEST_F(MackieControlTest, LightsAndFadersFromTheDaw)
{
    struct Step {
        MidiBytes message;
        bool changes;
        std::optional<std::pair<std::string, StatusValue>> entry;
    };
    const Step steps[] = {
        {{0x90, 0x5E, 0x7F}, true, {{"mcu.note.94", light(true)}}},
        {{0x90, 0x5E, 0x7F}, false, {{"mcu.note.94", light(true)}}},
        {{0x9C, 0x5E, 0x00}, true, {{"mcu.note.94", light(false)}}},
        {{0x80, 0x5E, 0x7F}, false, {{"mcu.note.94", light(false)}}},
        {{0x90, 0x00, 0x01}, true, {{"mcu.note.0", light(true)}}},
        {{0xE0, 0x00, 0x40}, true, {{"mcu.fader.1", fader(8192 / 16383.0, std::nullopt)}}},
        {{0xE8, 0x7F, 0x7F}, true, {{"mcu.fader.9", fader(1.0, std::nullopt)}}},
        {{0xE9, 0x00, 0x40}, false, std::nullopt},
        {{0xEF, 0x00, 0x40}, false, std::nullopt},
        {{0xB0, 0x07, 0x40}, false, std::nullopt},
        {{0x90, 0x5E}, false, std::nullopt},
        {{0xE1, 0x00}, false, std::nullopt},
        {{0x90, 0x80, 0x7F}, false, std::nullopt}, // broken data byte
    };
    std::size_t entries = 0;
    for (const auto& s : steps) {
        int before = changes;
        daw(s.message);
        EXPECT_EQ(changes - before, s.changes ? 1 : 0) << int(s.message[0]);
        if (s.entry) {
            ASSERT_TRUE(mcu->status().count(s.entry->first)) << s.entry->first;
            EXPECT_EQ(mcu->status().at(s.entry->first), s.entry->second) << s.entry->first;
        }
    }
    entries = mcu->status().size();
    EXPECT_EQ(entries, 4u); // note 94, note 0, fader 1, fader 9
    EXPECT_TRUE(sent().empty());
}

TEST_F(MackieControlTest, DisplayTextNamesStripsAndKeepsFaderValues)
{
    daw(MidiBytes{0xE1, 0x00, 0x20}); // fader 2 moved by the DAW
    changes = 0;
    daw(display(0, bytesOf("Kick   Snare  ")));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(mcu->stripName(1), "Kick");
    EXPECT_EQ(mcu->stripName(2), "Snare");
    EXPECT_EQ(mcu->status().at("mcu.fader.1"), fader(std::nullopt, "Kick"));
    EXPECT_EQ(mcu->status().at("mcu.fader.2"), fader(4096 / 16383.0, "Snare"));
    for (int ch = 3; ch <= 8; ++ch)
        EXPECT_EQ(mcu->status().at("mcu.fader." + std::to_string(ch)), fader(std::nullopt, std::nullopt));
    EXPECT_FALSE(mcu->status().count("mcu.fader.9"));

    // The same text again changes nothing; a DAW fader move now carries the name.
    daw(display(0, bytesOf("Kick   Snare  ")));
    EXPECT_EQ(changes, 1);
    daw(MidiBytes{0xE0, 0x7F, 0x7F});
    EXPECT_EQ(mcu->status().at("mcu.fader.1"), fader(1.0, "Kick"));
}

TEST_F(MackieControlTest, DisplayEdgeCases)
{
    // Writing past the end keeps what fits.
    daw(display(110, bytesOf("ABCDE")));
    EXPECT_EQ(mcu->lcd()[109], 0x20);
    EXPECT_EQ(mcu->lcd()[110], 'A');
    EXPECT_EQ(mcu->lcd()[111], 'B');

    // Unprintable bytes are left out of names; the lower row names nothing.
    daw(display(7, MidiBytes{' ', 0x01, 'V', 'o', 0x7F, 'x', ' '}));
    EXPECT_EQ(mcu->stripName(2), "Vox");
    daw(display(56, bytesOf("Lower")));
    EXPECT_EQ(mcu->stripName(1), std::nullopt);
    EXPECT_EQ(mcu->stripName(0), std::nullopt);
    EXPECT_EQ(mcu->stripName(9), std::nullopt);

    // Inner spaces stay; a whole strip of spaces is no name.
    daw(display(14, bytesOf(" A B   ")));
    EXPECT_EQ(mcu->stripName(3), "A B");
    daw(display(14, bytesOf("       ")));
    EXPECT_EQ(mcu->stripName(3), std::nullopt);

    // An unterminated display message loses its last byte, as if it were the F7.
    daw(MidiBytes{0xF0, 0x00, 0x00, 0x66, 0x14, 0x12, 21, 'D', 'r', 'u', 'm', 's'});
    EXPECT_EQ(mcu->stripName(4), "Drum");
}

TEST_F(MackieControlTest, FaderFromAPadTouchesMovesAndReleases)
{
    mcu->setFader(1, 0.5);
    EXPECT_EQ(sent(), (std::vector<MidiBytes>{{0x90, 0x68, 0x7F, 0xE0, 0x00, 0x40}}));
    EXPECT_EQ(mcu->status().at("mcu.fader.1"), fader(8192 / 16383.0, std::nullopt));
    EXPECT_EQ(changes, 0);

    // While the pad moves it, the DAW's echo is ignored.
    daw(MidiBytes{0xE0, 0x00, 0x00});
    EXPECT_EQ(mcu->status().at("mcu.fader.1").value, 8192 / 16383.0);

    time.advance(200ms);
    mcu->setFader(1, 1.0);
    EXPECT_EQ(sent().back(), (MidiBytes{0xE0, 0x7F, 0x7F}));
    time.advance(399ms);
    EXPECT_EQ(sent().size(), 2u);
    time.advance(1ms);
    EXPECT_EQ(sent().back(), (MidiBytes{0x90, 0x68, 0x00}));
    EXPECT_EQ(sent().size(), 3u);

    // Released: the DAW moves it again, and the next pad move touches it anew.
    daw(MidiBytes{0xE0, 0x00, 0x00});
    EXPECT_EQ(mcu->status().at("mcu.fader.1").value, 0.0);
    mcu->setFader(1, 0.0);
    EXPECT_EQ(sent().back(), (MidiBytes{0x90, 0x68, 0x7F, 0xE0, 0x00, 0x00}));
}

TEST_F(MackieControlTest, FaderChannelsAndValuesAreClamped)
{
    struct Case {
        std::int64_t channel;
        double value;
        MidiBytes message;
        const char* key;
        double stored;
    };
    const Case cases[] = {
        {0, 0.25, {0x90, 0x68, 0x7F, 0xE0, 0x00, 0x20}, "mcu.fader.1", 4096 / 16383.0},
        {12, 2.0, {0x90, 0x70, 0x7F, 0xE8, 0x7F, 0x7F}, "mcu.fader.9", 1.0},
        {INT64_MIN, -1.0, {0x90, 0x68, 0x7F, 0xE0, 0x00, 0x00}, "mcu.fader.1", 0.0},
        {5, std::nan(""), {0x90, 0x6C, 0x7F, 0xE4, 0x00, 0x00}, "mcu.fader.5", 0.0},
        // 0.5 / 16383 above 0 is exactly half a step: rounds away from zero.
        {3, 0.5 / 16383.0, {0x90, 0x6A, 0x7F, 0xE2, 0x01, 0x00}, "mcu.fader.3", 1 / 16383.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        sent().clear();
        mcu->setFader(c.channel, c.value);
        EXPECT_EQ(sent(), std::vector<MidiBytes>{c.message});
        EXPECT_EQ(mcu->status().at(c.key).value, c.stored);
        time.advance(MackieControl::kTouchHold);
    }
}

TEST_F(MackieControlTest, StripNameGoesWithPadFaderMoves)
{
    daw(display(0, bytesOf("Bass   ")));
    mcu->setFader(1, 1.0);
    EXPECT_EQ(mcu->status().at("mcu.fader.1"), fader(1.0, "Bass"));
    mcu->setFader(9, 1.0);
    EXPECT_EQ(mcu->status().at("mcu.fader.9"), fader(1.0, std::nullopt));
}

TEST_F(MackieControlTest, OneChangeNotificationPerBatch)
{
    MidiPacketList batch = {
        {0x90, 0x10, 0x7F, 0x90, 0x10, 0x7F}, // one change, then the same again
        {0xB0, 0x01, 0x02},
        {0x80, 0x10, 0x00, 0xE9, 0x00, 0x00},
        {0xF0, 0x00, 0x00, 0x66, 0x10, 0x00, 0xF7},
        {0x01, 0x02, 0x03},
        {0xE2, 0x00, 0x10, 0xC0, 0x01, 0xD0, 0x01}, // the second change
    };
    daw(batch);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(mcu->status().size(), 2u);
    daw(batch);
    EXPECT_EQ(changes, 1);
}

TEST_F(MackieControlTest, OnlyTheFirst256BytesOfAPacketAreRead)
{
    MidiBytes packet(253, 0x00);
    packet.insert(packet.end(), {0x90, 0x01, 0x7F, 0x90, 0x02, 0x7F});
    daw(packet);
    EXPECT_TRUE(mcu->status().count("mcu.note.1"));
    EXPECT_FALSE(mcu->status().count("mcu.note.2"));
}

TEST_F(MackieControlTest, ButtonPressIsSentAsGiven)
{
    mcu->send({0x90, 0x5E, 0x7F});
    mcu->send({0x90, 0x5E, 0x00});
    EXPECT_EQ(sent(), (std::vector<MidiBytes>{{0x90, 0x5E, 0x7F}, {0x90, 0x5E, 0x00}}));
}

TEST_F(MackieControlTest, DestroyedWithATouchPendingSendsNothingLater)
{
    mcu->setFader(2, 0.3);
    EXPECT_EQ(time.pending(), 1u);
    mcu.reset();
    EXPECT_EQ(time.pending(), 0u);
    EXPECT_EQ(midi.livePorts(), 0u);
    time.advance(1s);
}

struct MackieControlFailureTest : MackieControlTest {
    void SetUp() override {}
};

TEST_F(MackieControlFailureTest, MissingPortsAreRetriedOnATimerAndLoggedOnce)
{
    midi.destinationsFail = true;
    make();
    mcu->start();
    for (int i = 0; i < 20; ++i) {
        mcu->setFader(1, i / 20.0);
        mcu->send({0x90, 0x5E, 0x7F});
    }
    EXPECT_FALSE(mcu->ready());
    EXPECT_EQ(midi.destinationAttempts, 1);
    time.advance(VirtualMidiPorts::kRetryDelay * 2);
    EXPECT_EQ(midi.destinationAttempts, 3);
    EXPECT_EQ(midi.sourceAttempts, 1); // the source made at first is kept
    EXPECT_EQ(midi.clientsMade.size(), 1u);
    EXPECT_EQ(lines, std::vector<std::string>{"MIDI 機器「Corvane MCU」を作れませんでした"});

    midi.destinationsFail = false;
    time.advance(VirtualMidiPorts::kRetryDelay);
    EXPECT_TRUE(mcu->ready());
    EXPECT_EQ(midi.livePorts(), 2u);
    EXPECT_EQ(lines.back(), "MIDI 機器「Corvane MCU」を作りました（DAW で Mackie Control を選んで使う）");
    EXPECT_TRUE(sent().empty()); // nothing sent while the ports were missing is replayed
    daw(MidiBytes{0xF0, 0x00, 0x00, 0x66, 0x14, 0x00, 0xF7});
    EXPECT_EQ(sent().size(), 1u);
}

TEST_F(MackieControlFailureTest, NoMidiSystemKeepsRunning)
{
    midi.available = false;
    make();
    mcu->start();
    mcu->setFader(3, 0.7);
    time.advance(MackieControl::kTouchHold);
    EXPECT_FALSE(mcu->ready());
    EXPECT_EQ(lines.size(), 1u);
    // The pad's move is still the surface's state.
    EXPECT_EQ(mcu->status().at("mcu.fader.3").value, std::round(0.7 * 16383) / 16383.0);
}

} // namespace
