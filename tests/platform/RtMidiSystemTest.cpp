#include "platform/linux/RtMidiSystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <fstream>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace corvane;

namespace {

TEST(RtMidiSystem, PacketsAreCutIntoSingleMessagesForTheTransport)
{
    struct Case {
        MidiBytes in;
        MidiPacketList out;
    };
    const Case cases[] = {
        {{0x90, 0x68, 0x7F, 0xE0, 0x00, 0x40}, {{0x90, 0x68, 0x7F}, {0xE0, 0x00, 0x40}}},
        {{0xB0, 0x07, 0x64}, {{0xB0, 0x07, 0x64}}},
        {{0xC0, 0x05, 0xD1, 0x7F, 0x80, 0x3C, 0x00}, {{0xC0, 0x05}, {0xD1, 0x7F}, {0x80, 0x3C, 0x00}}},
        {{0xF0, 0x00, 0x00, 0x66, 0x14, 0x01, 0xF7, 0x90, 0x01, 0x02},
         {{0xF0, 0x00, 0x00, 0x66, 0x14, 0x01, 0xF7}, {0x90, 0x01, 0x02}}},
        {{0xF0, 0x01, 0x02}, {{0xF0, 0x01, 0x02}}},
        {{0xF8, 0xF1, 0x10, 0xF2, 0x01, 0x02, 0xFE}, {{0xF8}, {0xF1, 0x10}, {0xF2, 0x01, 0x02}, {0xFE}}},
        {{0x01, 0x02, 0x90, 0x01}, {{0x01, 0x02}, {0x90, 0x01}}},
        {{}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RtMidiSystem::splitForTransport(c.in), c.out);
}

TEST(RtMidiSystem, PortIdentityIsStableAndTellsPortsApart)
{
    using Api = RtMidiSystem::Api;
    const auto id = RtMidiSystem::portIdentity(Api::jack, "CorvaneReceiver MCU", "Corvane MCU", true);
    EXPECT_EQ(id, RtMidiSystem::portIdentity(Api::jack, "CorvaneReceiver MCU", "Corvane MCU", true));
    EXPECT_GE(id, 1);
    const std::int32_t others[] = {
        RtMidiSystem::portIdentity(Api::jack, "CorvaneReceiver MCU", "Corvane MCU", false),
        RtMidiSystem::portIdentity(Api::alsa, "CorvaneReceiver MCU", "Corvane MCU", true),
        RtMidiSystem::portIdentity(Api::jack, "CorvaneReceiver", "Corvane MCU", true),
        RtMidiSystem::portIdentity(Api::jack, "CorvaneReceiver MC", "UCorvane MCU", true),
    };
    for (auto other : others) {
        EXPECT_NE(other, id);
        EXPECT_GE(other, 1);
    }
}

// With neither an ALSA sequencer nor a JACK server (as on the build machines) nothing throws or
// blocks, also when asked again.
TEST(RtMidiSystem, WithoutAnyMidiSystemNothingIsMade)
{
    if (RtMidiSystem::alsaSequencerPresent())
        GTEST_SKIP() << "this machine has an ALSA sequencer";
    const QByteArray server = "corvane-absent-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    qputenv("JACK_DEFAULT_SERVER", server);

    RtMidiSystem midi;
    EXPECT_EQ(midi.createClient("CorvaneReceiver"), nullptr);
    EXPECT_EQ(midi.createClient("CorvaneReceiver"), nullptr);
}

// The cheap look that spares libjack's probe where no server can be: only a socket named as a
// JACK server's counts (or PipeWire's, which serves JACK clients too).
TEST(RtMidiSystem, AJackServerIsLookedForOnlyWhereItsSocketIs)
{
    QTemporaryDir shm, runtime;
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    qunsetenv("PIPEWIRE_RUNTIME_DIR");
    qunsetenv("PIPEWIRE_REMOTE");
    const std::string folder = shm.path().toStdString();

    EXPECT_FALSE(RtMidiSystem::jackSocketPresent(folder));
    // What a server leaves besides its socket (its database folder, shared memory) is not one.
    QDir(shm.path()).mkdir("jack_db-0");
    std::ofstream(folder + "/jack_sem.0_default_system") << "x";
    std::ofstream(folder + "/jack-0-0") << "x";
    EXPECT_FALSE(RtMidiSystem::jackSocketPresent(folder));

    auto bindSocket = [](const std::string& path) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof(address.sun_path) - 1);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0) << path;
        return fd;
    };
    int pipewire = bindSocket(runtime.filePath("pipewire-0").toStdString());
    EXPECT_TRUE(RtMidiSystem::jackSocketPresent(folder));
    ::close(pipewire);
    QFile::remove(runtime.filePath("pipewire-0"));
    EXPECT_FALSE(RtMidiSystem::jackSocketPresent(folder));

    int jack = bindSocket(folder + "/jack_default_1000_0");
    EXPECT_TRUE(RtMidiSystem::jackSocketPresent(folder));
    ::close(jack);
    if (savedRuntime.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
}

} // namespace
