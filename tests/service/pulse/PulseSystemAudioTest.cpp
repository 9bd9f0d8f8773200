// Runs with a private PulseAudio server whose default output is a null sink.
#include "control/SystemControl.h"
#include "platform/linux/PulseSystemAudio.h"

#include "support/FakeBacklight.h"
#include "support/FakeWorkspace.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cmath>

using namespace corvane;

namespace {

// Runs pactl against the test server and returns what it printed.
std::string pactl(const QStringList& args)
{
    QProcess p;
    p.start("pactl", args);
    EXPECT_TRUE(p.waitForFinished(10'000)) << args.join(' ').toStdString();
    EXPECT_EQ(p.exitCode(), 0) << args.join(' ').toStdString() << ": " << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().toStdString();
}

// The percentages pactl shows for the default output, one per channel.
std::vector<int> pactlPercents()
{
    std::vector<int> out;
    auto text = QString::fromStdString(pactl({"get-sink-volume", "@DEFAULT_SINK@"})).section('\n', 0, 0);
    auto it = QRegularExpression("(\\d+)%").globalMatch(text);
    while (it.hasNext())
        out.push_back(it.next().captured(1).toInt());
    return out;
}

bool pactlMuted()
{
    return pactl({"get-sink-mute", "@DEFAULT_SINK@"}).find("yes") != std::string::npos;
}

struct Pulse : ::testing::Test {
    PulseSystemAudio audio; // found through PULSE_SERVER, as a user's own server would be

    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("PULSE_SERVER")) << "run under with-pulseaudio.sh";
        pactl({"set-sink-volume", "@DEFAULT_SINK@", "100%"});
        pactl({"set-sink-mute", "@DEFAULT_SINK@", "0"});
    }
};

} // namespace

TEST_F(Pulse, VolumeAndMuteSetHereAreReadBackHereAndByPactl)
{
    audio.setVolume(0.5f);
    ASSERT_TRUE(audio.volume().has_value());
    EXPECT_NEAR(*audio.volume(), 0.5f, 1.0f / 65536);
    EXPECT_EQ(pactlPercents(), (std::vector<int>{50, 50}));

    audio.setMuted(true);
    EXPECT_EQ(audio.muted(), true);
    EXPECT_TRUE(pactlMuted());
    audio.setMuted(false);
    EXPECT_EQ(audio.muted(), false);
    EXPECT_FALSE(pactlMuted());
}

TEST_F(Pulse, ChangesMadeElsewhereAreSeenAtOnce)
{
    pactl({"set-sink-volume", "@DEFAULT_SINK@", "30%"});
    pactl({"set-sink-mute", "@DEFAULT_SINK@", "1"});
    ASSERT_TRUE(audio.volume().has_value());
    EXPECT_NEAR(*audio.volume(), 0.3f, 0.001f);
    EXPECT_EQ(audio.muted(), true);

    // Louder than 100 % reads as full.
    pactl({"set-sink-volume", "@DEFAULT_SINK@", "150%"});
    EXPECT_EQ(audio.volume(), 1.0f);

    // The balance between channels is kept; the loudest channel is the volume.
    pactl({"set-sink-volume", "@DEFAULT_SINK@", "20%", "40%"});
    EXPECT_NEAR(*audio.volume(), 0.4f, 0.001f);
    audio.setVolume(0.8f);
    EXPECT_EQ(pactlPercents(), (std::vector<int>{40, 80}));

    // From silence every channel comes up alike.
    pactl({"set-sink-volume", "@DEFAULT_SINK@", "0%"});
    EXPECT_EQ(audio.volume(), 0.0f);
    audio.setVolume(0.25f);
    EXPECT_EQ(pactlPercents(), (std::vector<int>{25, 25}));
}

TEST_F(Pulse, TheDefaultOutputIsAskedForAfreshEveryTime)
{
    auto module = pactl({"load-module", "module-null-sink", "sink_name=corvane_second"});
    pactl({"set-sink-volume", "corvane_second", "10%"});
    pactl({"set-default-sink", "corvane_second"});
    EXPECT_NEAR(audio.volume().value_or(-1), 0.1f, 0.001f);
    audio.setVolume(0.6f);
    EXPECT_EQ(pactlPercents(), (std::vector<int>{60, 60}));

    pactl({"set-default-sink", "corvane_test"});
    EXPECT_EQ(audio.volume(), 1.0f);
    pactl({"unload-module", QString::fromStdString(module).trimmed()});
}

TEST_F(Pulse, SystemControlClampsOnTheRealOutput)
{
    test::FakeBacklight backlight;
    test::FakeWorkspace workspace;
    SystemControl system(audio, backlight, workspace);
    system.setSystemVolume(1.7f);
    EXPECT_EQ(system.readSystemVolume(), 1.0f);
    system.setSystemVolume(-0.2f);
    EXPECT_EQ(system.readSystemVolume(), 0.0f);
    EXPECT_EQ(pactlPercents(), (std::vector<int>{0, 0}));
    system.setSystemMuted(true);
    EXPECT_EQ(system.readSystemMuted(), true);
}
