#include "platform/linux/AvahiAdvertiser.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace corvane;

// With no system bus to reach a daemon through, advertising quietly does nothing.
TEST(AvahiAdvertiser, WithoutADaemonNothingIsAdvertisedAndNothingFails)
{
    QTemporaryDir dir;
    QByteArray saved = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + dir.path().toUtf8() + "/no-bus");
    {
        AvahiAdvertiser advertiser;
        advertiser.advertise({"Receiver", "_corvane._tcp", 47800, {{"id", "x"}}});
        advertiser.advertise({"Receiver", "_corvane._tcp", 47801, {{"id", "x"}}});
        QTest::qWait(50);
        EXPECT_FALSE(advertiser.establishedName());
        advertiser.withdraw();
    }
    if (saved.isNull())
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    else
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", saved);
}
