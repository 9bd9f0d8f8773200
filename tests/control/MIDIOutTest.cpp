#include "control/MIDIOut.h"
#include "control/MackieControl.h"
#include "platform/AppInfo.h"
#include "support/FakeMidiSystem.h"
#include "support/ManualTime.h"
#include "support/MemoryUserDefaults.h"

#include <gtest/gtest.h>

#include <climits>

using namespace corvane;
using namespace std::chrono_literals;
using test::FakeMidiSystem;

namespace {

struct MIDIOutTest : ::testing::Test {
    FakeMidiSystem midi;
    test::MemoryUserDefaults defaults;
    test::ManualTime time;
    std::vector<std::string> lines;
    std::unique_ptr<MIDIOut> out;

    void make(std::string_view identifier = kAppIdentifier)
    {
        out = std::make_unique<MIDIOut>(midi, defaults, time, identifier);
        out->log = [this](const std::string& line) { lines.push_back(line); };
    }
    std::vector<MidiBytes>& sent() { return midi.source("Corvane").sent; }
};

TEST_F(MIDIOutTest, StartMakesOneClientAndSourceAndLogsIt)
{
    make();
    out->start();
    out->start();
    EXPECT_TRUE(out->ready());
    EXPECT_EQ(midi.clientsMade, std::vector<std::string>{"CorvaneReceiver"});
    ASSERT_EQ(midi.ports.size(), 1u);
    EXPECT_EQ(midi.ports[0]->client, "CorvaneReceiver");
    EXPECT_EQ(midi.ports[0]->name, "Corvane");
    EXPECT_TRUE(midi.ports[0]->output);
    EXPECT_EQ(lines, std::vector<std::string>{"MIDI 機器「Corvane」を作りました"});
    EXPECT_EQ(defaults.intValue("midiUniqueID.out"), midi.ports[0]->id);
}

TEST_F(MIDIOutTest, TestBuildNamesItsSourceApart)
{
    make(kTestAppIdentifier);
    EXPECT_EQ(out->portName(), "Corvane (試験)");
    out->start();
    EXPECT_EQ(midi.ports.at(0)->name, "Corvane (試験)");
    EXPECT_EQ(midi.clientsMade, std::vector<std::string>{"CorvaneReceiver"});
    EXPECT_EQ(lines, std::vector<std::string>{"MIDI 機器「Corvane (試験)」を作りました"});
    EXPECT_EQ(MIDIOut::portNameFor(kAppIdentifier), "Corvane");
}

TEST_F(MIDIOutTest, ControlChangesAndNotesAreClampedOnePacketEach)
{
    make();
    out->start();
    struct Case {
        std::int64_t channel, number, value;
        MidiBytes cc, noteOn, noteOff;
    };
    const Case cases[] = {
        {0, 7, 100, {0xB0, 0x07, 0x64}, {0x90, 0x07, 0x64}, {0x80, 0x07, 0x00}},
        {17, 200, -1, {0xBF, 0x7F, 0x00}, {0x9F, 0x7F, 0x00}, {0x8F, 0x7F, 0x00}},
        {16, 64, 127, {0xBF, 0x40, 0x7F}, {0x9F, 0x40, 0x7F}, {0x8F, 0x40, 0x00}},
        {1, 0, 0, {0xB0, 0x00, 0x00}, {0x90, 0x00, 0x00}, {0x80, 0x00, 0x00}},
        {-5, 128, 128, {0xB0, 0x7F, 0x7F}, {0x90, 0x7F, 0x7F}, {0x80, 0x7F, 0x00}},
        {INT64_MIN, INT64_MAX, INT64_MIN, {0xB0, 0x7F, 0x00}, {0x90, 0x7F, 0x00}, {0x80, 0x7F, 0x00}},
        {INT64_MAX, INT64_MIN, INT64_MAX, {0xBF, 0x00, 0x7F}, {0x9F, 0x00, 0x7F}, {0x8F, 0x00, 0x00}},
        {10, 60, 90, {0xB9, 0x3C, 0x5A}, {0x99, 0x3C, 0x5A}, {0x89, 0x3C, 0x00}},
    };
    for (const auto& c : cases) {
        sent().clear();
        out->sendCC(c.channel, c.number, c.value);
        out->sendNoteOn(c.channel, c.number, c.value);
        out->sendNoteOff(c.channel, c.number);
        EXPECT_EQ(sent(), (std::vector<MidiBytes>{c.cc, c.noteOn, c.noteOff}))
            << "channel " << c.channel << " number " << c.number << " value " << c.value;
    }
}

TEST_F(MIDIOutTest, SendPassesBytesAsOnePacketAndStartsFirst)
{
    make();
    out->send({0x90, 0x3C, 0x64, 0x80, 0x3C, 0x00});
    EXPECT_TRUE(out->ready());
    EXPECT_EQ(sent(), (std::vector<MidiBytes>{{0x90, 0x3C, 0x64, 0x80, 0x3C, 0x00}}));
    EXPECT_EQ(lines.size(), 1u);
}

// Without a MIDI system the failure is logged once, sends are dropped without new attempts,
// and a timer keeps trying until the system appears.
TEST_F(MIDIOutTest, NoMidiSystemLogsOnceAndRetriesOnATimer)
{
    midi.available = false;
    make();
    out->start();
    for (int i = 0; i < 50; ++i)
        out->sendCC(1, 7, i);
    EXPECT_FALSE(out->ready());
    EXPECT_EQ(midi.clientAttempts, 1);
    EXPECT_EQ(lines, std::vector<std::string>{"MIDI 機器「Corvane」を作れませんでした"});

    time.advance(VirtualMidiPorts::kRetryDelay * 3);
    EXPECT_EQ(midi.clientAttempts, 4);
    EXPECT_EQ(lines.size(), 1u);

    midi.available = true;
    time.advance(VirtualMidiPorts::kRetryDelay);
    EXPECT_TRUE(out->ready());
    EXPECT_EQ(lines.back(), "MIDI 機器「Corvane」を作りました");
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_EQ(time.pending(), 0u);
    out->sendCC(1, 7, 1);
    EXPECT_EQ(sent(), (std::vector<MidiBytes>{{0xB0, 0x07, 0x01}}));
}

TEST_F(MIDIOutTest, FirstSendWithoutStartTriesOnceThenLeavesItToTheTimer)
{
    midi.available = false;
    make();
    out->sendCC(1, 1, 1);
    out->sendCC(1, 1, 2);
    EXPECT_EQ(midi.clientAttempts, 1);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(time.pending(), 1u);
}

TEST_F(MIDIOutTest, FailedSourceKeepsTheClientForTheRetry)
{
    midi.sourcesFail = true;
    make();
    out->start();
    time.advance(VirtualMidiPorts::kRetryDelay * 2);
    EXPECT_EQ(midi.clientsMade.size(), 1u);
    EXPECT_EQ(midi.sourceAttempts, 3);
    midi.sourcesFail = false;
    time.advance(VirtualMidiPorts::kRetryDelay);
    EXPECT_TRUE(out->ready());
    EXPECT_EQ(midi.clientsMade.size(), 1u);
    EXPECT_EQ(lines, (std::vector<std::string>{"MIDI 機器「Corvane」を作れませんでした",
                                               "MIDI 機器「Corvane」を作りました"}));
}

TEST_F(MIDIOutTest, DestroyedWhileRetryingLeavesNothingScheduled)
{
    midi.available = false;
    make();
    out->start();
    EXPECT_EQ(time.pending(), 1u);
    out.reset();
    EXPECT_EQ(time.pending(), 0u);
}

// Keeping a unique id over the situations a stored id and the system can be in.
TEST(PersistUniqueID, KeepsTheEndpointIdAcrossLaunches)
{
    constexpr std::int32_t kSystemId = 0x10000001; // the fake's first id
    struct Case {
        const char* what;
        std::optional<UserDefaults::Value> stored;
        bool unreadable;
        int refused;
        std::optional<std::int64_t> expectStored; // none: key absent; else its value
        bool storedIsRandom;                      // the value is whatever id was accepted
        std::optional<std::int32_t> expectId;     // none: any accepted random id
        std::size_t requests;
    };
    const Case cases[] = {
        {"nothing stored: own id stored", std::nullopt, false, 0, kSystemId, false, kSystemId, 0},
        {"nothing stored, id unreadable", std::nullopt, true, 0, std::nullopt, false, kSystemId, 0},
        {"stored id accepted", std::int64_t{12345}, false, 0, 12345, false, 12345, 1},
        {"stored id refused, second random accepted", std::int64_t{12345}, false, 2, std::nullopt, true,
         std::nullopt, 3},
        {"stored id and five randoms refused", std::int64_t{12345}, false, 6, 12345, false, kSystemId, 6},
        {"low 32 bits as signed", std::int64_t{0x180000001}, false, 0, 0x180000001, false, INT32_MIN + 1, 1},
        {"stored text is no id", std::string("x"), false, 0, std::nullopt, true, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMidiSystem midi;
        test::MemoryUserDefaults defaults;
        if (c.stored)
            defaults.values["k"] = *c.stored;
        midi.idsUnreadable = c.unreadable;
        midi.refuseIds = c.refused;
        auto source = midi.createClient("c")->createSource("p");
        auto& port = midi.source("p");
        VirtualMidiPorts::persistUniqueID(*source, "k", defaults);

        EXPECT_EQ(port.idRequests.size(), c.requests);
        if (c.expectId) {
            EXPECT_EQ(port.id, *c.expectId);
        }
        if (c.storedIsRandom) {
            ASSERT_TRUE(defaults.intValue("k"));
            EXPECT_EQ(*defaults.intValue("k"), port.id);
            EXPECT_GE(port.id, 1);
            EXPECT_EQ(port.id, port.idRequests.back());
        } else if (c.expectStored) {
            EXPECT_EQ(defaults.intValue("k"), c.expectStored);
        } else {
            EXPECT_FALSE(defaults.contains("k"));
        }
    }
}

} // namespace

