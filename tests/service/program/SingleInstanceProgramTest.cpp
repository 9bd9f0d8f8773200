// Two starts of the built program at the same moment, headless in a private home: one runs, the
// other hands over and ends.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace {

// A file that is missing or can't be opened reads as empty, so a log can be polled before the
// receiver has created it.
QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(SingleInstance, TwoProgramStartsAtOnceLeaveExactlyOneRunning)
{
    // Declared before the processes and so destroyed after them: if an assertion returns early,
    // QProcess kills its child before the home is deleted.
    QTemporaryDir home;
    const QString root = home.path();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", root);
    env.insert("XDG_CONFIG_HOME", root + "/config");
    env.insert("XDG_STATE_HOME", root + "/state");
    env.insert("XDG_DATA_HOME", root + "/data");
    QDir().mkpath(root + "/run");
    // Owner-only access, as the XDG rules demand of a runtime directory.
    QFile::setPermissions(root + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert("XDG_RUNTIME_DIR", root + "/run");
    // Nothing creates these two sockets, so neither start can reach the machine's real buses.
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + root + "/no-system-bus");
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root + "/no-session-bus");
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");

    std::array<std::unique_ptr<QProcess>, 2> starts;
    for (auto& start : starts) {
        start = std::make_unique<QProcess>();
        start->setProcessEnvironment(env);
        start->setProcessChannelMode(QProcess::ForwardedChannels);
    }
    // Both are launched before either is waited for, which keeps the two starts as close together
    // as possible.
    for (auto& start : starts)
        start->start(QCoreApplication::applicationDirPath() + "/../corvane-receiver", {});
    for (auto& start : starts)
        ASSERT_TRUE(start->waitForStarted(10000));

    // One of them hands over and ends with success; the other keeps running.
    QProcess* ended = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Had both ended, the last match would win: ended is starts[1], running is starts[0], and
        // the Running check below fails.
        for (auto& start : starts)
            if (start->state() == QProcess::NotRunning)
                ended = start.get();
        return ended != nullptr;
    }, 60000));
    QProcess* running = ended == starts[0].get() ? starts[1].get() : starts[0].get();
    EXPECT_EQ(ended->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ended->exitCode(), 0);
    const QString logFile = root + "/state/CorvaneReceiver/CorvaneReceiver.log";
    ASSERT_TRUE(QTest::qWaitFor([&] { return readAll(logFile).contains(QStringLiteral("待ち受け開始")); }, 30000));
    // Both starts share this log, so the pause gives a wrongly listening second one time to add
    // its line before the count.
    QTest::qWait(500);
    EXPECT_EQ(running->state(), QProcess::Running);
    EXPECT_EQ(readAll(logFile).count(QStringLiteral("待ち受け開始")), 1) << readAll(logFile).toStdString();

    running->terminate();
    ASSERT_TRUE(running->waitForFinished(20000));
    EXPECT_EQ(running->exitCode(), 0);
}
