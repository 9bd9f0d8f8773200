// The OBS client in a session without any keyring (no D-Bus session bus; tests/fixtures/
// with-private-home.sh): the password works from memory and is never written in the clear.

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

bool waitFor(const std::function<bool()>& condition) { return FakeOBSServer::waitFor(condition, 20000); }

TEST(NoKeyring, StoreFailsWithoutFallingBackToAFile)
{
    KeychainSecretStore store;
    std::optional<SecretStore::Lookup> read;
    std::optional<bool> written;
    store.write("CorvaneReceiver", "obsPassword", "never on disk", [&](bool ok) { written = ok; });
    store.read("CorvaneReceiver", "obsPassword", [&](SecretStore::Lookup r) { read = std::move(r); });
    ASSERT_TRUE(waitFor([&] { return written.has_value() && read.has_value(); }));
    EXPECT_FALSE(*written);
    EXPECT_EQ(read->outcome, SecretStore::Outcome::failed);
    EXPECT_TRUE(filesHolding("never on disk").empty());
}

TEST(NoKeyring, PasswordWorksFromMemoryAndLeftoverIsKept)
{
    KeychainSecretStore store;
    MemoryUserDefaults defaults;
    ManualTime time;
    FakeOBSServer server;
    server.password = "from memory";
    defaults.values["obsPort"] = std::int64_t(server.port());
    defaults.values["obsPassword"] = std::string("left over");

    OBSClient obs(defaults, store, time);
    // The leftover is used but stays where it is: the keyring could not take it.
    ASSERT_TRUE(waitFor([&] { return obs.password() == "left over"; }));
    obs.setPassword("from memory");
    obs.connect();
    ASSERT_TRUE(waitFor([&] { return obs.status().connected; })) << obs.status().message.value_or("");
    EXPECT_EQ(defaults.stringValue("obsPassword"), "left over");
    EXPECT_TRUE(filesHolding("from memory").empty());
}

} // namespace
