#include "platform/linux/PulseSystemAudio.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace corvane;
using namespace std::chrono_literals;

namespace {

// A socket where a sound server would be, that takes connections into its backlog and never
// says a word.
struct SilentServer {
    QTemporaryDir dir;
    std::string path = dir.filePath("native").toStdString();
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);

    SilentServer()
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof(address.sun_path) - 1);
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(listen(fd, 16), 0);
    }
    ~SilentServer() { close(fd); }

    // Takes every waiting connection and hangs up on it; returns how many there were.
    int hangUp()
    {
        int count = 0;
        for (int client; (client = accept(fd, nullptr, nullptr)) >= 0; ++count)
            close(client);
        return count;
    }
};

bool eventually(const std::function<bool()>& condition)
{
    for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(5ms))
        if (condition())
            return true;
    return condition();
}

} // namespace

TEST(PulseSystemAudio, WithoutAServerNothingCanBeReadAndWritesDoNothing)
{
    QTemporaryDir dir;
    PulseSystemAudio audio("unix:" + dir.filePath("no-server-here").toStdString());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(audio.volume(), std::nullopt);
        EXPECT_EQ(audio.muted(), std::nullopt);
        audio.setVolume(0.5f);
        audio.setMuted(true);
    }
}

TEST(PulseSystemAudio, AServerThatNeverAnswersNeverHoldsUpAReadOrAWrite)
{
    SilentServer server;
    PulseSystemAudio audio("unix:" + server.path);
    ASSERT_TRUE(eventually([&] { return audio.connectionAttempts() == 1; }));
    // Each of these used to wait for the server up to a second; a thousand would take minutes.
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(audio.volume(), std::nullopt);
        EXPECT_EQ(audio.muted(), std::nullopt);
        audio.setVolume(0.5f);
        audio.setMuted(true);
    }
}

TEST(PulseSystemAudio, AServerThatHangsUpIsTriedAgainOnlyAfterAWait)
{
    SilentServer server;
    PulseSystemAudio audio("unix:" + server.path);
    int taken = 0;
    ASSERT_TRUE(eventually([&] { return (taken += server.hangUp()) >= 1; }));
    // However fast reads come, nothing is tried again before the first wait is over. (A loaded
    // machine only makes fewer attempts.)
    for (auto until = std::chrono::steady_clock::now() + 1s; std::chrono::steady_clock::now() < until;) {
        EXPECT_EQ(audio.volume(), std::nullopt);
        taken += server.hangUp();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(audio.connectionAttempts(), 1);
    static_assert(PulseSystemAudio::kRetryFirst >= 2s);
}
