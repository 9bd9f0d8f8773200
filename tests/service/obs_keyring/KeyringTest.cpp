// The OBS password in a real Secret Service (gnome-keyring in a private D-Bus session, started by
// tests/fixtures/with-keyring.sh in a temporary HOME).

#include "support/HomeScan.h"
#include "control/OBSClient.h"
#include "platform/linux/KeychainSecretStore.h"
#include "support/FakeOBSServer.h"
#include "support/ManualTime.h"
#include "support/MemoryUserDefaults.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

constexpr const char* kService = "CorvaneReceiver";
constexpr const char* kAccount = "obsPassword";

bool waitFor(const std::function<bool()>& condition) { return FakeOBSServer::waitFor(condition, 20000); }

SecretStore::Lookup readNow(SecretStore& store)
{
    std::optional<SecretStore::Lookup> result;
    store.read(kService, kAccount, [&](SecretStore::Lookup r) { result = std::move(r); });
    EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
    return result.value_or(SecretStore::Lookup{});
}

bool writeNow(SecretStore& store, const std::string& secret)
{
    std::optional<bool> ok;
    store.write(kService, kAccount, secret, [&](bool r) { ok = r; });
    EXPECT_TRUE(waitFor([&] { return ok.has_value(); }));
    return ok.value_or(false);
}

bool removeNow(SecretStore& store)
{
    std::optional<bool> ok;
    store.remove(kService, kAccount, [&](bool r) { ok = r; });
    EXPECT_TRUE(waitFor([&] { return ok.has_value(); }));
    return ok.value_or(false);
}

TEST(Keyring, SecretRoundTripsThroughTheSecretService)
{
    KeychainSecretStore store;
    ASSERT_TRUE(removeNow(store));
    EXPECT_EQ(readNow(store).outcome, SecretStore::Outcome::notFound);

    const std::string secret = "pässwörd 🔑 with spaces";
    ASSERT_TRUE(writeNow(store, secret));
    auto lookup = readNow(store);
    EXPECT_EQ(lookup.outcome, SecretStore::Outcome::found);
    EXPECT_EQ(lookup.secret, secret);

    // Writes started back to back land in order: the last one wins.
    store.write(kService, kAccount, "first", nullptr);
    store.write(kService, kAccount, "second", nullptr);
    EXPECT_EQ(readNow(store).secret, "second");

    EXPECT_TRUE(removeNow(store));
    EXPECT_EQ(readNow(store).outcome, SecretStore::Outcome::notFound);
    EXPECT_TRUE(removeNow(store)) << "removing an absent item is not a failure";
    EXPECT_TRUE(filesHolding(secret).empty());
}

TEST(Keyring, OBSPasswordIsStoredReadBackAndUsedToIdentify)
{
    KeychainSecretStore store;
    ASSERT_TRUE(removeNow(store));
    MemoryUserDefaults defaults;
    ManualTime time;
    FakeOBSServer server;
    server.password = "obs pass ✓ 42";
    defaults.values["obsPort"] = std::int64_t(server.port());

    {
        OBSClient typing(defaults, store, time);
        readNow(store); // completes after the client's own read
        EXPECT_EQ(typing.password(), "");
        typing.setPassword(*server.password);
    }
    EXPECT_EQ(readNow(store).secret, *server.password);

    // The next launch reads it back and identifies with it.
    OBSClient obs(defaults, store, time);
    ASSERT_TRUE(waitFor([&] { return obs.password() == *server.password; }));
    obs.connect();
    ASSERT_TRUE(waitFor([&] { return obs.status().connected; })) << obs.status().message.value_or("");

    for (const auto& [key, value] : defaults.values)
        EXPECT_NE(value, UserDefaults::Value(*server.password)) << key;
    EXPECT_TRUE(filesHolding(*server.password).empty()) << "the password is on disk in the clear";
}

TEST(Keyring, LeftoverPasswordMovesFromUserDefaultsIntoTheKeyring)
{
    KeychainSecretStore store;
    ASSERT_TRUE(removeNow(store));
    MemoryUserDefaults defaults;
    ManualTime time;
    defaults.values["obsPassword"] = std::string("left over");

    {
        OBSClient obs(defaults, store, time);
        ASSERT_TRUE(waitFor([&] { return !defaults.contains("obsPassword"); }));
        EXPECT_EQ(obs.password(), "left over");
    }
    auto lookup = readNow(store);
    EXPECT_EQ(lookup.outcome, SecretStore::Outcome::found);
    EXPECT_EQ(lookup.secret, "left over");

    // Later launches read the keyring only.
    OBSClient again(defaults, store, time);
    ASSERT_TRUE(waitFor([&] { return again.password() == "left over"; }));
    EXPECT_FALSE(defaults.contains("obsPassword"));
    EXPECT_TRUE(filesHolding("left over").empty());
}

} // namespace
