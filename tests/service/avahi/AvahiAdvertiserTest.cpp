// Runs under tests/fixtures/with-avahi.sh: a real avahi-daemon on a private bus, loopback only.
#include "platform/linux/AvahiAdvertiser.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

using namespace corvane;

namespace {

struct Browsed {
    std::string name;
    int port = 0;
    std::string txt;
};

// The resolved _corvane._tcp services, as `avahi-browse -rpt` prints them.
std::vector<Browsed> browse()
{
    QProcess process;
    process.start(QStringLiteral("avahi-browse"), {"-rpt", "_corvane._tcp"});
    EXPECT_TRUE(process.waitForFinished(20000));
    std::vector<Browsed> out;
    for (const auto& line : QString::fromUtf8(process.readAllStandardOutput()).split('\n')) {
        // =;lo;IPv4;Name;_corvane._tcp;local;host.local;127.0.0.1;4242;"id=abc"
        auto fields = line.split(';');
        if (fields.size() < 10 || fields[0] != "=")
            continue;
        Browsed b;
        // avahi-browse -p escapes characters as \DDD (decimal), e.g. a blank as \032.
        QString name = fields[3];
        QString plain;
        for (int i = 0; i < name.size(); ++i) {
            if (name[i] == '\\' && i + 3 < name.size() && name.mid(i + 1, 3).toInt() > 0) {
                plain += QChar(name.mid(i + 1, 3).toInt());
                i += 3;
            } else {
                plain += name[i];
            }
        }
        b.name = plain.toStdString();
        b.port = fields[8].toInt();
        b.txt = fields.mid(9).join(';').toStdString();
        out.push_back(b);
    }
    return out;
}

bool browsedWith(const std::string& name, int port)
{
    for (const auto& b : browse())
        if (b.name == name && b.port == port)
            return true;
    return false;
}

std::string uniqueName(const char* base)
{
    return std::string(base) + " " + std::to_string(QCoreApplication::applicationPid());
}

} // namespace

TEST(AvahiAdvertiser, ServiceIsSeenWithItsTxtRecordAndFollowsPortChanges)
{
    AvahiAdvertiser advertiser;
    const std::string name = uniqueName("Corvane Test");
    advertiser.advertise({name, "_corvane._tcp", 4242, {{"id", "0D9E-ABC"}}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return advertiser.establishedName().has_value(); }, 10000));
    EXPECT_EQ(advertiser.establishedName(), name);

    auto services = browse();
    auto it = std::find_if(services.begin(), services.end(), [&](const Browsed& b) { return b.name == name; });
    ASSERT_NE(it, services.end());
    EXPECT_EQ(it->port, 4242);
    EXPECT_EQ(it->txt, "\"id=0D9E-ABC\"");

    // A new listener port replaces the old advertisement.
    advertiser.advertise({name, "_corvane._tcp", 4343, {{"id", "0D9E-ABC"}}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return advertiser.establishedName().has_value(); }, 10000));
    EXPECT_TRUE(browsedWith(name, 4343));
    EXPECT_FALSE(browsedWith(name, 4242));

    // Withdrawn: the daemon forgets it once the goodbye went out.
    advertiser.withdraw();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !browsedWith(name, 4343); }, 10000));
}

TEST(AvahiAdvertiser, ATakenNameGetsAnAlternative)
{
    const std::string name = uniqueName("Corvane Twin");
    AvahiAdvertiser first, second;
    first.advertise({name, "_corvane._tcp", 5001, {{"id", "one"}}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.establishedName().has_value(); }, 10000));
    second.advertise({name, "_corvane._tcp", 5002, {{"id", "two"}}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.establishedName().has_value(); }, 10000));

    EXPECT_EQ(first.establishedName(), name);
    EXPECT_EQ(second.establishedName(), name + " #2");
    EXPECT_TRUE(browsedWith(name, 5001));
    EXPECT_TRUE(browsedWith(name + " #2", 5002));
}

TEST(AvahiAdvertiser, ALongNameIsCutBetweenCharacters)
{
    // 30 three-byte characters: 90 bytes, more than a DNS-SD label holds.
    std::string name;
    for (int i = 0; i < 30; ++i)
        name += "あ";
    AvahiAdvertiser advertiser;
    advertiser.advertise({name, "_corvane._tcp", 5003, {{"id", "long"}}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return advertiser.establishedName().has_value(); }, 10000));
    EXPECT_EQ(advertiser.establishedName(), name.substr(0, 63));
}
