// The MIDI source and the Mackie Control surface on a real JACK server (started by the fixture),
// seen from a DAW's side through RtMidi.

#include "control/MIDIOut.h"
#include "control/MackieControl.h"
#include "platform/AppInfo.h"
#include "platform/linux/RtMidiSystem.h"
#include "support/MemoryUserDefaults.h"

#include <RtMidi.h>

#include <QProcess>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>

using namespace corvane;

namespace {

constexpr int kWaitMs = 5000;

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A DAW: listens to one of our sources and sends to one of our destinations.
class Daw {
public:
    Daw() : in_(RtMidi::UNIX_JACK, "TestDAW"), out_(RtMidi::UNIX_JACK, "TestDAW")
    {
        in_.ignoreTypes(false, true, true);
        in_.setCallback(&Daw::arrived, this);
    }

    // Full JACK names of the ports we could listen to.
    std::vector<std::string> sources()
    {
        std::vector<std::string> names;
        for (unsigned i = 0; i < in_.getPortCount(); ++i)
            names.push_back(in_.getPortName(i));
        return names;
    }

    bool listenTo(const std::string& port)
    {
        for (unsigned i = 0; i < in_.getPortCount(); ++i)
            if (endsWith(in_.getPortName(i), ":" + port)) {
                in_.openPort(i, "from-surface");
                return true;
            }
        return false;
    }

    bool sendTo(const std::string& port)
    {
        for (unsigned i = 0; i < out_.getPortCount(); ++i)
            if (endsWith(out_.getPortName(i), ":" + port)) {
                out_.openPort(i, "to-surface");
                return true;
            }
        return false;
    }

    void send(const MidiBytes& bytes) { out_.sendMessage(bytes.data(), bytes.size()); }

    // Waits until `message` has arrived (running the event loop meanwhile) and takes it and
    // everything before it.
    bool receive(const MidiBytes& message)
    {
        return QTest::qWaitFor(
            [&] {
                std::lock_guard lock(mutex_);
                for (std::size_t i = 0; i < received_.size(); ++i)
                    if (received_[i] == message) {
                        received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                        return true;
                    }
                return false;
            },
            kWaitMs);
    }

    // A new JACK connection carries data only from a later process cycle on, so what is sent at
    // once may be lost: `probe` is sent again until `answer` arrives, then everything received
    // so far is dropped.
    bool link(const std::function<void()>& probe, const MidiBytes& answer)
    {
        for (int attempt = 0; attempt < kWaitMs / 100; ++attempt) {
            probe();
            if (QTest::qWaitFor([&] { return arrived(answer); }, 100)) {
                std::lock_guard lock(mutex_);
                received_.clear();
                return true;
            }
        }
        return false;
    }

private:
    bool arrived(const MidiBytes& message)
    {
        std::lock_guard lock(mutex_);
        return std::find(received_.begin(), received_.end(), message) != received_.end();
    }

    static void arrived(double, std::vector<unsigned char>* message, void* self)
    {
        auto* daw = static_cast<Daw*>(self);
        std::lock_guard lock(daw->mutex_);
        daw->received_.emplace_back(message->begin(), message->end());
    }

    std::mutex mutex_;
    std::vector<MidiBytes> received_;
    RtMidiIn in_;
    RtMidiOut out_;
};

TEST(MidiOverJack, ControlChangesAndNotesReachAListener)
{
    RtMidiSystem jack;
    test::MemoryUserDefaults defaults;
    std::vector<std::string> lines;
    MIDIOut out(jack, defaults, mainScheduler(), kTestAppIdentifier);
    out.log = [&](const std::string& line) { lines.push_back(line); };
    out.start();
    ASSERT_TRUE(out.ready());
    EXPECT_EQ(lines, std::vector<std::string>{"MIDI 機器「Corvane (試験)」を作りました"});

    Daw daw;
    auto names = daw.sources();
    EXPECT_NE(std::find(names.begin(), names.end(), "CorvaneReceiver:Corvane (試験)"), names.end());
    ASSERT_TRUE(daw.listenTo("Corvane (試験)"));
    ASSERT_TRUE(daw.link([&] { out.sendCC(16, 127, 1); }, {0xBF, 0x7F, 0x01}));

    out.sendCC(1, 7, 100);
    EXPECT_TRUE(daw.receive({0xB0, 0x07, 0x64}));
    out.sendCC(17, 200, -1);
    EXPECT_TRUE(daw.receive({0xBF, 0x7F, 0x00}));
    out.sendNoteOn(2, 60, 100);
    out.sendNoteOff(2, 60);
    EXPECT_TRUE(daw.receive({0x91, 0x3C, 0x64}));
    EXPECT_TRUE(daw.receive({0x81, 0x3C, 0x00}));

    // The source's identity is kept for the next launch.
    EXPECT_EQ(defaults.intValue("midiUniqueID.out"),
              RtMidiSystem::portIdentity(RtMidiSystem::Api::jack, "CorvaneReceiver", "Corvane (試験)", true));
}

TEST(MidiOverJack, MackieControlHandshakeButtonsAndDawMessages)
{
    RtMidiSystem jack;
    test::MemoryUserDefaults defaults;
    std::vector<std::string> lines;
    int changes = 0;
    MackieControl mcu(jack, defaults, mainScheduler(), kTestAppIdentifier);
    mcu.log = [&](const std::string& line) { lines.push_back(line); };
    mcu.onChange = [&] { ++changes; };
    mcu.start();
    ASSERT_TRUE(mcu.ready());
    EXPECT_TRUE(defaults.contains("mcuUniqueID.out"));
    EXPECT_TRUE(defaults.contains("mcuUniqueID.in"));

    Daw daw;
    auto names = daw.sources();
    EXPECT_NE(std::find(names.begin(), names.end(), "CorvaneReceiver MCU:Corvane MCU (試験)"), names.end());
    ASSERT_TRUE(daw.listenTo("Corvane MCU (試験)"));
    ASSERT_TRUE(daw.sendTo("Corvane MCU (試験)"));

    const MidiBytes serial = {'C', 'R', 'V', 'N', 'E', '0', '1'};
    MidiBytes query = {0xF0, 0x00, 0x00, 0x66, 0x14, 0x01};
    query.insert(query.end(), serial.begin(), serial.end());
    query.insert(query.end(), MackieControl::kChallenge.begin(), MackieControl::kChallenge.end());
    query.push_back(0xF7);
    MidiBytes confirmation = {0xF0, 0x00, 0x00, 0x66, 0x14, 0x03};
    confirmation.insert(confirmation.end(), serial.begin(), serial.end());
    confirmation.push_back(0xF7);

    // Like a DAW, ask until the surface answers.
    ASSERT_TRUE(daw.link([&] { daw.send({0xF0, 0x00, 0x00, 0x66, 0x14, 0x00, 0xF7}); }, query));
    daw.send({0xF0, 0x00, 0x00, 0x66, 0x14, 0x02, 0x01, 0x02, 0x03, 0xF7});
    ASSERT_TRUE(daw.receive(confirmation));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "MIDI 機器「Corvane MCU (試験)」を作りました（DAW で Mackie Control を選んで使う）");
    EXPECT_EQ(lines[1], "DAW が Mackie Control でつなごうとしています");
    EXPECT_EQ(lines.back(), "DAW と Mackie Control でつながりました");

    // A button press from a pad.
    mcu.send({0x90, 0x5E, 0x7F});
    EXPECT_TRUE(daw.receive({0x90, 0x5E, 0x7F}));

    // A pad's fader move: touch and move reach the DAW as two messages, the release follows.
    mcu.setFader(2, 1.0);
    EXPECT_TRUE(daw.receive({0x90, 0x69, 0x7F}));
    EXPECT_TRUE(daw.receive({0xE1, 0x7F, 0x7F}));
    EXPECT_TRUE(daw.receive({0x90, 0x69, 0x00}));

    // The DAW's light, fader and strip names become status entries.
    MidiBytes display = {0xF0, 0x00, 0x00, 0x66, 0x14, 0x12, 0x00};
    for (char c : std::string("Kick   "))
        display.push_back(static_cast<std::uint8_t>(c));
    display.push_back(0xF7);
    daw.send(display);
    daw.send({0x90, 0x5E, 0x7F});
    daw.send({0xE0, 0x00, 0x40});
    ASSERT_TRUE(QTest::qWaitFor([&] { return mcu.status().count("mcu.fader.1") && mcu.status().at("mcu.fader.1").value; },
                                kWaitMs));
    EXPECT_EQ(mcu.status().at("mcu.note.94"), (StatusValue{true, std::nullopt, std::nullopt}));
    EXPECT_EQ(mcu.status().at("mcu.fader.1"), (StatusValue{std::nullopt, 8192 / 16383.0, "Kick"}));
    EXPECT_GE(changes, 1);
}

// A JACK server started after the receiver (a DAW session opened later) still gets the source,
// from the retry, and the failure before it was logged once.
TEST(MidiOverJack, AServerStartedLaterIsFoundByTheRetry)
{
    const QByteArray fixtureServer = qgetenv("JACK_DEFAULT_SERVER");
    const QByteArray server = "corvane-late-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    qputenv("JACK_DEFAULT_SERVER", server);

    RtMidiSystem jack;
    test::MemoryUserDefaults defaults;
    std::vector<std::string> lines;
    auto out = std::make_unique<MIDIOut>(jack, defaults, mainScheduler(), kTestAppIdentifier);
    out->log = [&](const std::string& line) { lines.push_back(line); };
    out->start();
    ASSERT_FALSE(out->ready());

    QProcess jackd;
    jackd.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    jackd.start("jackd", {"--no-realtime", "-d", "dummy", "-r", "48000", "-p", "1024"});
    ASSERT_TRUE(jackd.waitForStarted());
    const bool made = QTest::qWaitFor([&] { return out->ready(); },
        static_cast<int>(VirtualMidiPorts::kRetryDelay.count()) * 2 + kWaitMs);
    EXPECT_TRUE(made);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "MIDI 機器「Corvane (試験)」を作れませんでした"), 1)
        << (lines.empty() ? "" : lines.front());
    if (made) {
        Daw daw; // on the late server too
        auto names = daw.sources();
        EXPECT_NE(std::find(names.begin(), names.end(), "CorvaneReceiver:Corvane (試験)"), names.end());
    }
    out.reset(); // its ports go before their server
    jackd.terminate();
    jackd.waitForFinished(5000);
    qputenv("JACK_DEFAULT_SERVER", fixtureServer);
}

} // namespace
