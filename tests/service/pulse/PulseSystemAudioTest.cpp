// Runs with a private PulseAudio server whose default output is a null sink.
#include "control/SystemControl.h"
#include "platform/linux/PulseSystemAudio.h"

#include "support/FakeBacklight.h"
#include "support/FakeLocalFiles.h"
#include "support/FakeWorkspace.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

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

// The backend hears of changes through the server's events, a moment after they happen.
bool eventually(const std::function<bool()>& condition)
{
    using namespace std::chrono_literals;
    for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(5ms))
        if (condition())
            return true;
    return condition();
}

bool near(std::optional<float> value, float expected, float tolerance = 0.001f)
{
    return value && std::fabs(*value - expected) <= tolerance;
}

struct Pulse : ::testing::Test {
    PulseSystemAudio audio; // found through PULSE_SERVER, as a user's own server would be

    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("PULSE_SERVER")) << "run under with-pulseaudio.sh";
        pactl({"set-sink-volume", "@DEFAULT_SINK@", "100%"});
        pactl({"set-sink-mute", "@DEFAULT_SINK@", "0"});
        ASSERT_TRUE(eventually([&] { return audio.volume() == 1.0f && audio.muted() == false; }));
    }
};

} // namespace

TEST_F(Pulse, VolumeAndMuteSetHereAreReadBackHereAndByPactl)
{
    audio.setVolume(0.5f);
    EXPECT_TRUE(near(audio.volume(), 0.5f, 1.0f / 65536)); // kept at once
    EXPECT_TRUE(eventually([] { return pactlPercents() == std::vector<int>{50, 50}; }));
    EXPECT_TRUE(near(audio.volume(), 0.5f, 1.0f / 65536));

    audio.setMuted(true);
    EXPECT_EQ(audio.muted(), true);
    EXPECT_TRUE(eventually([] { return pactlMuted(); }));
    audio.setMuted(false);
    EXPECT_EQ(audio.muted(), false);
    EXPECT_TRUE(eventually([] { return !pactlMuted(); }));
}

TEST_F(Pulse, ChangesMadeElsewhereAreHeardFromTheServer)
{
    pactl({"set-sink-volume", "@DEFAULT_SINK@", "30%"});
    pactl({"set-sink-mute", "@DEFAULT_SINK@", "1"});
    EXPECT_TRUE(eventually([&] { return near(audio.volume(), 0.3f) && audio.muted() == true; }));

    // Louder than 100 % reads as full.
    pactl({"set-sink-volume", "@DEFAULT_SINK@", "150%"});
    EXPECT_TRUE(eventually([&] { return audio.volume() == 1.0f; }));

    // The balance between channels is kept; the loudest channel is the volume.
    pactl({"set-sink-volume", "@DEFAULT_SINK@", "20%", "40%"});
    EXPECT_TRUE(eventually([&] { return near(audio.volume(), 0.4f); }));
    audio.setVolume(0.8f);
    EXPECT_TRUE(eventually([] { return pactlPercents() == std::vector<int>{40, 80}; }));

    // From silence every channel comes up alike.
    pactl({"set-sink-volume", "@DEFAULT_SINK@", "0%"});
    EXPECT_TRUE(eventually([&] { return audio.volume() == 0.0f; }));
    audio.setVolume(0.25f);
    EXPECT_TRUE(eventually([] { return pactlPercents() == std::vector<int>{25, 25}; }));
}

TEST_F(Pulse, ANewDefaultOutputIsFollowed)
{
    auto module = pactl({"load-module", "module-null-sink", "sink_name=corvane_second"});
    pactl({"set-sink-volume", "corvane_second", "10%"});
    pactl({"set-default-sink", "corvane_second"});
    EXPECT_TRUE(eventually([&] { return near(audio.volume(), 0.1f); }));
    audio.setVolume(0.6f);
    EXPECT_TRUE(eventually([] { return pactlPercents() == std::vector<int>{60, 60}; }));

    pactl({"set-default-sink", "corvane_test"});
    EXPECT_TRUE(eventually([&] { return audio.volume() == 1.0f; }));
    pactl({"unload-module", QString::fromStdString(module).trimmed()});
}

TEST_F(Pulse, SystemControlClampsOnTheRealOutput)
{
    test::FakeBacklight backlight;
    test::FakeWorkspace workspace;
    test::FakeLocalFiles files;
    SystemControl system(audio, backlight, workspace, files);
    system.setSystemVolume(1.7f);
    EXPECT_EQ(system.readSystemVolume(), 1.0f);
    system.setSystemVolume(-0.2f);
    EXPECT_EQ(system.readSystemVolume(), 0.0f);
    system.setSystemMuted(true);
    EXPECT_EQ(system.readSystemMuted(), true);
    EXPECT_TRUE(eventually([] { return pactlPercents() == std::vector<int>{0, 0} && pactlMuted(); }));
}

// The user's own server, started after the receiver (a session whose sound server comes up late,
// or one restarted by hand): nothing is tried while its socket is missing, and it is found as soon
// as it is there, not after a wait that grew while it was away.
TEST(PulseSystemAudioLate, AServerStartedLaterIsFoundAtOnce)
{
    QTemporaryDir dir;
    const QString runtime = dir.filePath("runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray savedServer = qgetenv("PULSE_SERVER");
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("PULSE_SERVER");
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    ASSERT_FALSE(PulseSystemAudio::serverNamedByConfiguration()) << "this machine's client.conf names a server";

    PulseSystemAudio audio;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(audio.connectionAttempts(), 0);
    EXPECT_EQ(audio.volume(), std::nullopt);

    {
        QFile script(dir.filePath("server.pa"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("load-module module-native-protocol-unix auth-anonymous=1\n"
                     "load-module module-null-sink sink_name=corvane_late\n"
                     "set-default-sink corvane_late\n");
    }
    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir.path());
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    server.setProcessEnvironment(env);
    server.start("pulseaudio", {"-n", "-F", dir.filePath("server.pa"), "--daemonize=no", "--exit-idle-time=-1",
                                "--use-pid-file=no", "--realtime=no", "--high-priority=no",
                                "--log-target=file:" + dir.filePath("pulseaudio.log")});
    ASSERT_TRUE(server.waitForStarted());
    EXPECT_TRUE(eventually([&] { return audio.volume().has_value(); }));
    EXPECT_LE(audio.connectionAttempts(), 2); // the first may come before the server listens

    server.terminate();
    server.waitForFinished(5000);
    EXPECT_TRUE(eventually([&] { return !audio.volume().has_value(); }));
    qputenv("PULSE_SERVER", savedServer);
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
}
