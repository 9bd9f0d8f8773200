#include "core/PairingStore.h"
#include "support/ManualTime.h"
#include "support/ManualWallClock.h"
#include "support/MemoryUserDefaults.h"
#include "support/ScriptedRandom.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace corvane;
using namespace std::chrono_literals;

namespace {

struct PairingFixture : ::testing::Test {
    test::MemoryUserDefaults defaults;
    test::ManualTime time;
    test::ManualWallClock wall;
    test::ScriptedRandom random;
    std::vector<std::string> logged;

    std::unique_ptr<PairingStore> make(std::uint32_t code = 1234)
    {
        random.nextCode(code);
        return std::make_unique<PairingStore>(defaults, time, wall, random,
            [this](const std::string& line) { logged.push_back(line); });
    }

    static PairingStore::Result wrong(PairingStore& store, const std::string& host)
    {
        return store.pair("dev-x", "Pad", "0000", host);
    }
};

} // namespace

TEST_F(PairingFixture, CodeIsTrimmedOfBlanksButNotOfLineBreaks)
{
    struct Case {
        std::optional<std::string> sent;
        bool pairs;
    };
    const Case cases[] = {
        {"1234", true},
        {" 1234 ", true},
        {"\t1234\t", true},
        {"1234\u3000", true},          // ideographic space
        {"\u00A01234\u2009", true},    // no-break and thin space
        {"1234\n", false},
        {"\r\n1234", false},
        {"12 34", false},
        {"\uFF11\uFF12\uFF13\uFF14", false}, // full-width digits
        {"", false},
        {std::nullopt, false},         // a pair without a code is a wrong code
    };
    for (const auto& c : cases) {
        auto store = make(1234);
        auto result = store->pair("dev", "Pad", c.sent, "192.168.1.20");
        EXPECT_EQ(result.ok, c.pairs) << (c.sent ? *c.sent : "(none)");
        if (!c.pairs)
            EXPECT_EQ(result.text, PairingStore::kWrongCode);
        else
            EXPECT_EQ(result.text.size(), 44u); // 32 bytes in padded base64
    }
}

TEST_F(PairingFixture, FiveWrongCodesLockTheHostForThirtySeconds)
{
    auto store = make(1234);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(wrong(*store, "192.168.1.20").text, PairingStore::kWrongCode) << i;

    // Locked, even with the right code, from the same host in its IPv4-mapped form.
    time.advance(29'999ms);
    EXPECT_EQ(store->pair("dev", "Pad", "1234", "::ffff:192.168.1.20").text, PairingStore::kLocked);
    // Another host is not locked.
    EXPECT_EQ(wrong(*store, "192.168.1.21").text, PairingStore::kWrongCode);

    // The lock ends after 30 s and the count starts again from 0: four more wrong codes do not
    // lock, the fifth does.
    time.advance(1ms);
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(wrong(*store, "192.168.1.20").text, PairingStore::kWrongCode);
    EXPECT_TRUE(store->pair("dev", "Pad", store->code(), "192.168.1.20").ok);
}

TEST_F(PairingFixture, LockedAndRefusedAttemptsRecordNothing)
{
    auto store = make(1234);
    for (int i = 0; i < 5; ++i)
        wrong(*store, "10.0.0.1");
    // Refused while locked: neither the lock nor the count towards a new code moves.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(wrong(*store, "10.0.0.1").text, PairingStore::kLocked);
    EXPECT_EQ(store->pair(std::nullopt, "Pad", "0000", "10.0.0.2").text, PairingStore::kNoDeviceId);
    EXPECT_EQ(store->pair("", "Pad", "0000", "10.0.0.2").text, PairingStore::kNoDeviceId);
    // So far five wrong codes count; four more keep the code, the tenth replaces it.
    random.nextCode(777);
    for (int i = 0; i < 4; ++i)
        wrong(*store, "10.0.0.2");
    EXPECT_EQ(store->code(), "1234");
    time.advance(30s);
    wrong(*store, "10.0.0.1");
    EXPECT_EQ(store->code(), "0777");
}

TEST_F(PairingFixture, HostsAreKeyedByIPv4AddressOrIPv6Network)
{
    EXPECT_EQ(PairingStore::hostKey("192.168.1.5"), "192.168.1.5");
    EXPECT_EQ(PairingStore::hostKey("::ffff:192.168.1.5"), "192.168.1.5");
    EXPECT_EQ(PairingStore::hostKey("2001:db8:1:2:aaaa:bbbb:cccc:dddd"), "2001:db8:1:2::/64");
    EXPECT_EQ(PairingStore::hostKey("fe80::1"), "fe80::/64");
    EXPECT_EQ(PairingStore::hostKey("?"), "?");

    // Walking through the addresses of one /64 does not escape its lock.
    auto store = make(1234);
    for (int i = 1; i <= 5; ++i)
        wrong(*store, "2001:db8:1:2::" + std::to_string(i));
    EXPECT_EQ(store->pair("dev", "Pad", "1234", "2001:db8:1:2::99").text, PairingStore::kLocked);
    EXPECT_TRUE(store->pair("dev", "Pad", "1234", "2001:db8:1:3::1").ok);
}

TEST_F(PairingFixture, ABurstOfWrongCodesStopsEveryHostForAMinute)
{
    auto store = make(1234);
    // Twenty wrong codes within 60 s from ten hosts, two each (no host is locked).
    for (int i = 0; i < 20; ++i) {
        wrong(*store, "192.168.1." + std::to_string(10 + i / 2));
        if (i == 0)
            time.advance(10s); // the first failure is older than the rest
    }
    const std::string code = store->code();
    EXPECT_EQ(store->pair("dev", "Pad", code, "192.168.1.10").text, PairingStore::kBurstText);
    // A host that never failed is stopped too.
    EXPECT_EQ(store->pair("dev", "Pad", code, "192.168.1.99").text, PairingStore::kBurstText);

    // Exactly 60 s after the first failure it still counts; just after, only 19 remain.
    time.advance(50s);
    EXPECT_EQ(store->pair("dev", "Pad", code, "192.168.1.99").text, PairingStore::kBurstText);
    time.advance(1ms);
    EXPECT_TRUE(store->pair("dev", "Pad", code, "192.168.1.99").ok);
}

TEST_F(PairingFixture, EachBurstThatFollowsDoublesTheLockUpToAnHour)
{
    auto store = make(1234);
    // A full window: twenty wrong codes at one moment, from five fresh hosts (four each, so no
    // host is locked on its own). Each answer being the wrong-code text shows the lock is over.
    int round = 0;
    auto burst = [&] {
        for (int i = 0; i < PairingStore::kBurst; ++i)
            EXPECT_EQ(store->pair("dev-x", "Pad", "----", "10." + std::to_string(round) + ".0." + std::to_string(i / 4)).text,
                      PairingStore::kWrongCode) << "round " << round;
        ++round;
    };
    // The right code from a host that never failed; refused attempts record nothing.
    auto probe = [&] { return store->pair("dev", "Pad", store->code(), "10.99.0.1").text; };

    // The attack resumes the moment each lock ends.
    const std::chrono::minutes expected[] = {1min, 2min, 4min, 8min, 16min, 32min, 60min, 60min};
    for (auto lock : expected) {
        burst();
        EXPECT_EQ(probe(), PairingStore::kBurstText);
        time.advance(lock);
        EXPECT_EQ(probe(), PairingStore::kBurstText) << lock.count();
        time.advance(1ms);
    }

    // An hour without a wrong code after the lock forgets the bursts: one minute, then two.
    time.advance(60min);
    burst();
    time.advance(1min + 1ms);
    burst();
    time.advance(1min + 1ms);
    EXPECT_EQ(probe(), PairingStore::kBurstText);
    time.advance(1min);

    // So does a pairing.
    ASSERT_TRUE(store->pair("dev", "Pad", store->code(), "10.99.3.1").ok);
    burst();
    time.advance(1min);
    EXPECT_EQ(probe(), PairingStore::kBurstText);
    time.advance(1ms);
    EXPECT_TRUE(store->pair("dev", "Pad", store->code(), "10.99.4.1").ok);
}

TEST_F(PairingFixture, TokensKeepVerifyingThroughABurstLock)
{
    auto store = make(1234);
    auto paired = store->pair("dev-1", "Pad", "1234", "10.0.0.1");
    ASSERT_TRUE(paired.ok);
    for (int i = 0; i < PairingStore::kBurst; ++i)
        wrong(*store, "10.1.0." + std::to_string(i / 4));
    EXPECT_EQ(store->pair("dev", "Pad", store->code(), "10.2.0.1").text, PairingStore::kBurstText);
    EXPECT_TRUE(store->verify("dev-1", paired.text));
}

TEST_F(PairingFixture, HostsRememberedForTheirWrongCodesAreBounded)
{
    auto store = make(1234);
    auto wrongCode = [&](const std::string& host) { return store->pair("dev-x", "Pad", "----", host).text; };
    for (int i = 0; i < 1500; ++i) {
        wrongCode("10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250));
        time.advance(4s); // never twenty within a minute
    }
    EXPECT_EQ(store->hostsRemembered(), PairingStore::kMaxHostsRemembered);
    // The hosts that failed last are the ones kept: the newest one's count goes on.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(wrongCode("10.0.5.249"), PairingStore::kWrongCode);
    EXPECT_EQ(wrongCode("10.0.5.249"), PairingStore::kWrongCode); // its fifth
    EXPECT_EQ(store->pair("dev", "Pad", store->code(), "10.0.5.249").text, PairingStore::kLocked);
    EXPECT_EQ(store->hostsRemembered(), PairingStore::kMaxHostsRemembered);
}

TEST_F(PairingFixture, TheTenthWrongCodeReplacesTheCodeEvenAcrossASuccess)
{
    auto store = make(1234);
    std::vector<std::string> announced;
    store->onCodeChange = [&](const std::string& c) { announced.push_back(c); };

    random.nextCode(5678); // drawn by the success
    for (int i = 0; i < 9; ++i)
        wrong(*store, "10.0.0." + std::to_string(i));
    EXPECT_EQ(store->code(), "1234");
    ASSERT_TRUE(store->pair("dev", "Pad", "1234", "10.0.1.1").ok);
    EXPECT_EQ(store->code(), "5678"); // each success draws a new code

    random.nextCode(42);
    wrong(*store, "10.0.0.50"); // the tenth since the last replacement
    EXPECT_EQ(store->code(), "0042");
    EXPECT_EQ(announced, (std::vector<std::string>{"5678", "0042"}));
    // The code read before no longer works.
    EXPECT_EQ(store->pair("dev", "Pad", "5678", "10.0.2.1").text, PairingStore::kWrongCode);
}

TEST_F(PairingFixture, FreshCodesAreUniformFourDigitTexts)
{
    auto store = make(0);
    EXPECT_EQ(store->code(), "0000");
    // Draws from the incomplete last block of 10,000 are drawn again.
    random.nextWord(4294967295u);
    random.nextWord(4294960000u);
    random.nextWord(4294959999u);
    EXPECT_EQ(store->freshCode(), "9999");
    random.nextWord(10007);
    EXPECT_EQ(store->freshCode(), "0007");
}

TEST_F(PairingFixture, RepairingReplacesTheRecordAndItsToken)
{
    auto store = make(1111);
    random.nextCode(2222);
    auto first = store->pair("A", "Pad A", "1111", "10.0.0.1");
    random.nextCode(3333);
    auto other = store->pair("B", "Pad B", "2222", "10.0.0.2");
    auto second = store->pair("A", "Pad A2", "3333", "10.0.0.1");
    ASSERT_TRUE(first.ok && other.ok && second.ok);
    EXPECT_NE(first.text, second.text);

    ASSERT_EQ(store->devices().size(), 2u);
    EXPECT_EQ(store->devices()[0].id, "B");
    EXPECT_EQ(store->devices()[1].id, "A"); // moved to the end
    EXPECT_EQ(store->devices()[1].name, "Pad A2");
    EXPECT_EQ(store->devices()[1].tokenHash, PairingStore::tokenHash(second.text));

    EXPECT_FALSE(store->verify("A", first.text));
    EXPECT_TRUE(store->verify("A", second.text));
    EXPECT_TRUE(store->verify("B", other.text));
    EXPECT_FALSE(store->verify("B", second.text));
    EXPECT_FALSE(store->verify("A", std::string()));
    EXPECT_FALSE(store->verify("A", std::nullopt));
    EXPECT_FALSE(store->verify(std::nullopt, second.text));
    EXPECT_FALSE(store->verify("C", second.text));
    EXPECT_FALSE(store->verify("a", second.text)); // ids are case-sensitive

    store->removeDevice("A");
    store->save();
    EXPECT_FALSE(store->verify("A", second.text));
    EXPECT_EQ(make()->devices().size(), 1u);
}

TEST_F(PairingFixture, DevicesPersistWithDatesCountedFrom2001)
{
    wall.set(std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'123'456)));
    auto store = make(1234);
    auto token = store->pair("dev-1", "太郎の iPhone", " 1234", "192.168.1.7");
    ASSERT_TRUE(token.ok);

    auto bytes = defaults.bytesValue(PairingStore::kKey);
    ASSERT_TRUE(bytes);
    auto stored = json::parse(std::string(bytes->begin(), bytes->end()));
    ASSERT_TRUE(stored && stored->is_array() && stored->size() == 1);
    const Json& record = (*stored)[0];
    EXPECT_EQ(json::requiredString(record, "id"), "dev-1");
    EXPECT_EQ(json::requiredString(record, "name"), "太郎の iPhone");
    EXPECT_EQ(json::requiredString(record, "tokenHash"), PairingStore::tokenHash(token.text));
    EXPECT_DOUBLE_EQ(json::requiredDouble(record, "pairedAt"), 1'700'000'123.456 - 978'307'200.0);

    // A known hash: SHA-256 of "abc" in base64.
    EXPECT_EQ(PairingStore::tokenHash("abc"), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");

    auto reloaded = make();
    EXPECT_EQ(reloaded->devices(), store->devices());
    EXPECT_TRUE(reloaded->verify("dev-1", token.text));
    EXPECT_TRUE(logged.empty());
}

TEST_F(PairingFixture, StoredRecordsIgnoreExtraKeysAndNeedAllFour)
{
    auto load = [&](const std::string& text) {
        defaults.values.clear();
        defaults.values[PairingStore::kKey] = UserDefaults::Bytes(text.begin(), text.end());
        return make()->devices().size();
    };
    EXPECT_EQ(load(R"([{"id":"a","name":"n","tokenHash":"h","pairedAt":1,"extra":true}])"), 1u);
    EXPECT_EQ(load(R"([])"), 0u);
    EXPECT_EQ(defaults.values.count(PairingStore::kKey), 1u); // readable: left where it is
    EXPECT_EQ(load(R"([{"id":"a","name":"n","tokenHash":"h"}])"), 0u);
    EXPECT_EQ(load(R"([{"id":"a","name":"n","tokenHash":"h","pairedAt":"yesterday"}])"), 0u);
}

TEST_F(PairingFixture, AMalformedStoredListIsKeptAside)
{
    QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::LocalTime);
    wall.set(std::chrono::system_clock::time_point(std::chrono::milliseconds(when.toMSecsSinceEpoch())));
    const std::string text
        = R"([{"id":"a","name":"n","tokenHash":"h","pairedAt":1},{"id":"b","name":"n","tokenHash":"h"}])";
    defaults.values[PairingStore::kKey] = UserDefaults::Bytes(text.begin(), text.end());

    auto store = make(1234);
    EXPECT_TRUE(store->devices().empty()); // one bad element: every pad pairs again
    const std::string side = "pairedDevices.unreadable-20240506-070809";
    ASSERT_TRUE(defaults.bytesValue(side));
    EXPECT_EQ(*defaults.bytesValue(side), UserDefaults::Bytes(text.begin(), text.end()));
    EXPECT_FALSE(defaults.contains(PairingStore::kKey));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find(side), std::string::npos);

    // A value of the wrong kind is kept aside as it was.
    defaults.values.clear();
    defaults.values[PairingStore::kKey] = std::string("not bytes");
    make();
    EXPECT_EQ(defaults.stringValue(side), "not bytes");

    // The next pairing writes a fresh list and leaves the kept one alone.
    ASSERT_TRUE(store->pair("c", "Pad", "1234", "10.0.0.1").ok);
    EXPECT_TRUE(defaults.bytesValue(PairingStore::kKey));
    EXPECT_EQ(defaults.stringValue(side), "not bytes");
}
