// Runs under tests/fixtures/with-xvfb-pulseaudio.sh: an X display and a sound server, and no
// media-key daemon. A pad's mute button and volume keys change the default output themselves,
// and reach the focused window as no key at all.
#include "platform/linux/PulseSystemAudio.h"
#include "platform/linux/XTestInputSink.h"

#include "support/PadServerPads.h"
#include "support/XInputWatcher.h"

#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

using namespace corvane;
using namespace corvane::test;

namespace {

std::string pactl(const QStringList& args)
{
    QProcess p;
    p.start("pactl", args);
    EXPECT_TRUE(p.waitForFinished(10'000)) << args.join(' ').toStdString();
    EXPECT_EQ(p.exitCode(), 0) << args.join(' ').toStdString();
    return p.readAllStandardOutput().toStdString();
}

bool sinkMuted()
{
    return pactl({"get-sink-mute", "@DEFAULT_SINK@"}).find("yes") != std::string::npos;
}

bool sinkAt(int percent)
{
    return pactl({"get-sink-volume", "@DEFAULT_SINK@"}).find(" " + std::to_string(percent) + "% ") != std::string::npos;
}

} // namespace

TEST(PadMediaKeys, AMuteButtonAndVolumeKeysChangeTheDefaultOutputWithoutAMediaKeyDaemon)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("PULSE_SERVER")) << "run under with-pulseaudio.sh";
    pactl({"set-sink-volume", "@DEFAULT_SINK@", "50%"});
    pactl({"set-sink-mute", "@DEFAULT_SINK@", "0"});

    XInputWatcher watcher;
    ASSERT_TRUE(watcher.ready()) << "the watching window did not get the focus";
    XTestInputSink sink;
    PulseSystemAudio audio;
    ASSERT_TRUE(QTest::qWaitFor([&] { return audio.volume() && std::fabs(*audio.volume() - 0.5f) < 0.01f; }, 10000));

    PadServerPads pads;
    pads.h.inputSink = &sink;
    pads.h.systemAudio = &audio;
    PadConfig config = PadServerPads::configuration();
    PadConfig::Control mute("M");
    mute.title = "Mute";
    PadConfig::Action action;
    action.kind = PadConfig::ActionKind::system;
    action.system = PadConfig::SystemKey::mute;
    mute.action = action;
    config.profiles.front().pages.front().controls.push_back(mute);
    pads.start(config);
    auto pad = pads.localPad("Pad");

    pad->send(TestPad::control(PadEvent::Kind::controlDown, "M"));
    pad->send(TestPad::control(PadEvent::Kind::controlUp, "M"));
    (void)pad->sync();
    EXPECT_TRUE(QTest::qWaitFor(sinkMuted, 10000));

    // The pad's own volume key: a step up, which makes the output heard again.
    PadEvent up;
    up.kind = PadEvent::Kind::media;
    up.media = MediaKey::volumeUp;
    pad->send(up);
    (void)pad->sync();
    EXPECT_TRUE(QTest::qWaitFor([] { return !sinkMuted() && sinkAt(55); }, 10000));

    // Pressed here, not left to a daemon as well: the focused window got no key.
    EXPECT_TRUE(watcher.drain().empty());
}
