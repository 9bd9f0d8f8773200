#include "platform/linux/PulseSystemAudio.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvane;

TEST(PulseSystemAudio, WithoutAServerNothingCanBeReadAndWritesDoNothing)
{
    QTemporaryDir dir;
    PulseSystemAudio audio("unix:" + dir.filePath("no-server-here").toStdString());
    for (int i = 0; i < 2; ++i) { // and again, with a fresh attempt to connect
        EXPECT_EQ(audio.volume(), std::nullopt);
        EXPECT_EQ(audio.muted(), std::nullopt);
        audio.setVolume(0.5f);
        audio.setMuted(true);
    }
}
