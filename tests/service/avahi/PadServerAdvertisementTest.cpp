// The pad server's advertisement through a real avahi-daemon (tests/fixtures/with-avahi.sh).
#include "platform/linux/AvahiAdvertiser.h"
#include "support/PadServerHarness.h"

#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

using namespace corvane;

TEST(PadServerAdvertisement, PadsFindTheServiceWithTheHostIdentityAndPort)
{
    AvahiAdvertiser avahi;
    test::PadServerHarness h;
    h.advertising = &avahi;
    h.hostInfo.name = "Corvane Server " + std::to_string(QCoreApplication::applicationPid());
    auto& server = h.start();
    ASSERT_TRUE(server.listening());
    ASSERT_TRUE(QTest::qWaitFor([&] { return avahi.establishedName().has_value(); }, 10000));

    QProcess browse;
    browse.start(QStringLiteral("avahi-browse"), {"-rpt", "_corvane._tcp"});
    ASSERT_TRUE(browse.waitForFinished(20000));
    const QString out = QString::fromUtf8(browse.readAllStandardOutput());
    const QString expected = QString(";%1;\"id=%2\"").arg(server.port()).arg(QString::fromStdString(server.hostId()));
    bool found = false;
    for (const auto& line : out.split('\n'))
        if (line.startsWith('=') && line.contains("Corvane\\032Server") && line.endsWith(expected))
            found = true;
    EXPECT_TRUE(found) << out.toStdString() << "\nexpected a line ending " << expected.toStdString();
}
