// Runs under tests/fixtures/with-logind.sh: a stand-in for systemd-logind on a private system bus,
// whose session "auto" records SetBrightness calls (read back through the mock's GetMethodCalls).
// The backlight devices are folders made here, as /sys/class/backlight holds them.
#include "control/SystemControl.h"
#include "platform/linux/SysfsBacklight.h"
#include "support/FakeLocalFiles.h"
#include "support/FakeSysfs.h"
#include "support/FakeSystemAudio.h"
#include "support/FakeWorkspace.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;
using Calls = std::vector<std::string>;
using test::FakeSysfs;

namespace {

const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kSession = QStringLiteral("/org/freedesktop/login1/session/auto");
const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");

// A brightness file this user may not write, as /sys has it for an ordinary user. Root may write
// any file, so for root the file is bound read-only onto itself (the fixture gave this test a
// mount namespace of its own).
void makeReadOnly(const QString& path)
{
    QByteArray file = path.toLocal8Bit();
    if (::geteuid() == 0) {
        ASSERT_EQ(::mount(file.constData(), file.constData(), nullptr, MS_BIND, nullptr), 0) << errno;
        // The kernel ignores MS_RDONLY when a bind mount is first made, so the read-only flag
        // needs a second, remounting call.
        ASSERT_EQ(::mount(nullptr, file.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0) << errno;
    } else {
        ASSERT_EQ(::chmod(file.constData(), 0444), 0);
    }
    ASSERT_NE(::access(file.constData(), W_OK), 0);
}

// Must run before the test's FakeSysfs goes out of scope: a file that is still a mount point can't
// be deleted with its folder. The chmod of the other case needs no undoing, as deleting a file
// depends on the folder's permissions.
void unmount(const QString& path)
{
    if (::geteuid() == 0)
        ::umount(path.toLocal8Bit().constData());
}

QDBusMessage mockCall(const QString& method, const QVariantList& args)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kLogind, kSession, kMock, method);
    call.setArguments(args);
    return QDBusConnection::systemBus().call(call);
}

// SetBrightness calls the stand-in got, as "subsystem name value".
Calls brightnessCalls()
{
    QDBusMessage reply = mockCall(QStringLiteral("GetMethodCalls"), {QStringLiteral("SetBrightness")});
    Calls out;
    // An error becomes an entry of its own, so comparisons with the expected calls, and the checks
    // for no calls, fail and show the reason.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {"(no answer: " + reply.errorMessage().toStdString() + ")"};
    const QDBusArgument list = reply.arguments().at(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        // The reply is an array of structures, each a time and a list of arguments. QDBusArgument
        // is read strictly in that order, so the time is taken out although nothing uses it.
        quint64 time = 0;
        QVariantList args;
        list.beginStructure();
        list >> time >> args;
        list.endStructure();
        std::string line;
        for (const QVariant& a : args) {
            // Arguments may come wrapped in a D-Bus variant, so one layer is taken off first;
            // "backlight", "intel_backlight" and 300 then join to "backlight intel_backlight 300".
            QVariant v = a.canConvert<QDBusVariant>() ? a.value<QDBusVariant>().variant() : a;
            line += (line.empty() ? "" : " ") + v.toString().toStdString();
        }
        out.push_back(line);
    }
    list.endArray();
    return out;
}

class LogindBacklight : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::systemBus().isConnected());
        ASSERT_EQ(mockCall(QStringLiteral("ClearCalls"), {}).type(), QDBusMessage::ReplyMessage);
    }

    test::FakeSystemAudio audio;
    test::FakeWorkspace workspace;
    test::FakeLocalFiles files;
    Calls lines;
};

} // namespace

TEST_F(LogindBacklight, AFileThisUserMayNotWriteIsSetThroughLogind)
{
    FakeSysfs sys;
    QString file = sys.device("intel_backlight", "raw", "1200");
    makeReadOnly(file);
    SysfsBacklight backlight(sys.root.path().toStdString());
    SystemControl system(audio, backlight, workspace, files);
    system.log = [&](const std::string& line) { lines.push_back(line); };

    // Faster than logind answers, as a fader moves: one call at a time, and only the latest
    // value waits for its turn.
    system.setDisplayBrightness(0.25f);
    system.setDisplayBrightness(0.5f);
    system.setDisplayBrightness(1.5f);
    // Still on its way, the latest level is the one a brightness key steps from.
    EXPECT_FLOAT_EQ(backlight.level().value_or(-1), 1.0f);
    EXPECT_TRUE(QTest::qWaitFor([] { return brightnessCalls().size() == 2; }, 10000));
    QTest::qWait(200); // nothing more may follow
    // With a maximum of 1200, 0.25 gives 300. The 600 for 0.5 is replaced while it waits, and 1.5
    // is limited to 1.0, which gives 1200.
    EXPECT_EQ(brightnessCalls(), (Calls{"backlight intel_backlight 300", "backlight intel_backlight 1200"}));
    EXPECT_EQ(sys.brightness("intel_backlight"), "1\n");
    EXPECT_TRUE(lines.empty());
    unmount(file);
}

TEST_F(LogindBacklight, AWritableFileIsWrittenDirectly)
{
    FakeSysfs sys;
    sys.device("acpi_video0", "firmware", "100");
    SysfsBacklight backlight(sys.root.path().toStdString());
    SystemControl system(audio, backlight, workspace, files);
    system.log = [&](const std::string& line) { lines.push_back(line); };
    system.setDisplayBrightness(0.42f);
    // 0.42 of 100 is 42. The file is read without a wait, so the write has to be done when
    // setDisplayBrightness returns.
    EXPECT_EQ(sys.brightness("acpi_video0"), "42");
    QTest::qWait(200);
    EXPECT_TRUE(brightnessCalls().empty());
    EXPECT_TRUE(lines.empty());
}

TEST_F(LogindBacklight, WithoutLogindNothingHappensAndOneLineSaysSo)
{
    FakeSysfs sys;
    QString file = sys.device("intel_backlight", "raw", "1200");
    makeReadOnly(file);
    SysfsBacklight backlight(sys.root.path().toStdString(),
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("no-logind")));
    SystemControl system(audio, backlight, workspace, files);
    system.log = [&](const std::string& line) { lines.push_back(line); };
    system.setDisplayBrightness(0.3f);
    system.setDisplayBrightness(0.4f);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !lines.empty(); }, 10000));
    QTest::qWait(200);
    EXPECT_EQ(lines, (Calls{"明るさを変えられません: systemd-logind に届きません"}));
    EXPECT_EQ(sys.brightness("intel_backlight"), "1\n");
    EXPECT_TRUE(brightnessCalls().empty());
    unmount(file);
}

TEST_F(LogindBacklight, ARefusedCallChangesNothingAndOneLineSaysSo)
{
    auto setMethod = [](const QString& code) {
        return mockCall(QStringLiteral("AddMethod"), {QStringLiteral("org.freedesktop.login1.Session"),
                                                      QStringLiteral("SetBrightness"), QStringLiteral("ssu"),
                                                      QString(), code});
    };
    // The mock runs this Python code for each SetBrightness, and the exception reaches the caller
    // as a D-Bus error named AccessDenied. A refusal has a log line of its own, different from the
    // one for a logind that can't be reached.
    ASSERT_EQ(setMethod(QStringLiteral("raise dbus.exceptions.DBusException('not allowed', "
                                       "name='org.freedesktop.DBus.Error.AccessDenied')"))
                  .type(),
              QDBusMessage::ReplyMessage);
    FakeSysfs sys;
    QString file = sys.device("intel_backlight", "raw", "1200");
    makeReadOnly(file);
    SysfsBacklight backlight(sys.root.path().toStdString());
    SystemControl system(audio, backlight, workspace, files);
    system.log = [&](const std::string& line) { lines.push_back(line); };
    system.setDisplayBrightness(0.3f);
    system.setDisplayBrightness(0.4f);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !lines.empty(); }, 10000));
    QTest::qWait(200);
    EXPECT_EQ(lines, (Calls{"明るさを変えられません: systemd-logind に断られました"}));
    EXPECT_EQ(sys.brightness("intel_backlight"), "1\n");
    setMethod(QString());
    unmount(file);
}
