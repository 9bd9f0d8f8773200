#include "platform/linux/SysfsBacklight.h"
#include "support/FakeSysfs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvane;

using test::FakeSysfs;

TEST(SysfsBacklight, PrefersFirmwareThenPlatformThenRawAndScalesToTheDevice)
{
    FakeSysfs sys;
    sys.device("intel_backlight", "raw", "1200");
    sys.device("acpi_video1", "firmware", "15");
    sys.device("acpi_video0", "firmware", "100");
    sys.device("vendor", "platform", "10");
    sys.device("broken", "firmware", "zero");
    sys.device("nofile", "firmware", "50", false);
    SysfsBacklight backlight(sys.root.path().toStdString());
    ASSERT_TRUE(backlight.available());
    const std::pair<float, QByteArray> cases[] = {{0.5f, "50"}, {1.7f, "100"}, {-1.0f, "0"}, {0.333f, "33"}, {0.006f, "1"}};
    for (const auto& [level, written] : cases) {
        backlight.set(level);
        EXPECT_EQ(sys.brightness("acpi_video0"), written) << level;
    }
    EXPECT_EQ(sys.brightness("intel_backlight"), "1\n");
    EXPECT_EQ(sys.brightness("acpi_video1"), "1\n");
    // Read back from the device's own file, in its own scale.
    EXPECT_FLOAT_EQ(backlight.level().value_or(-1), 0.01f);
    sys.write("acpi_video0/brightness", "40\n"); // changed elsewhere (the desktop's own keys)
    EXPECT_FLOAT_EQ(backlight.level().value_or(-1), 0.4f);

    FakeSysfs rawOnly;
    rawOnly.device("intel_backlight", "raw", "1200");
    SysfsBacklight raw(rawOnly.root.path().toStdString());
    raw.set(0.25f);
    EXPECT_EQ(rawOnly.brightness("intel_backlight"), "300");

    FakeSysfs noFirmware;
    noFirmware.device("intel_backlight", "raw", "1200");
    noFirmware.device("vendor", "platform", "10");
    SysfsBacklight platform(noFirmware.root.path().toStdString());
    platform.set(0.5f);
    EXPECT_EQ(noFirmware.brightness("vendor"), "5");
    EXPECT_EQ(noFirmware.brightness("intel_backlight"), "1\n");
}

TEST(SysfsBacklight, WithoutADeviceNothingHappensAndTheAnswerStands)
{
    FakeSysfs sys;
    SysfsBacklight backlight(sys.root.path().toStdString());
    EXPECT_FALSE(backlight.available());
    EXPECT_EQ(backlight.level(), std::nullopt);
    backlight.set(0.5f);
    // Decided once: a device appearing later is not taken up.
    sys.device("acpi_video0", "firmware", "100");
    EXPECT_FALSE(backlight.available());
    backlight.set(0.5f);
    EXPECT_EQ(sys.brightness("acpi_video0"), "1\n");

    SysfsBacklight missingRoot("/nonexistent/backlight");
    EXPECT_FALSE(missingRoot.available());
}
