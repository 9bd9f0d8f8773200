#pragma once
// Pads on loopback that wait for the pairing code or pair with it, for the windows that show
// them. The receiver must count loopback pads as remote (they must pair).

#include "core/Receiver.h"
#include "support/TestPad.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace corvane::test {

// Makes the receiver treat every pad as one from the network.
inline void padsMustPair(Receiver& receiver)
{
    receiver.serverForTests().countsAsLocal = [](const PadServer::Session&) { return false; };
}

// A pad that says hello and waits for the code.
inline std::unique_ptr<TestPad> waitingPad(Receiver& receiver, const std::string& name, const std::string& deviceId)
{
    auto pad = std::make_unique<TestPad>(receiver.port());
    EXPECT_TRUE(pad->waitConnected());
    pad->send(TestPad::hello(name, 2, deviceId));
    EXPECT_EQ(pad->kinds(2), (std::vector<std::string>{"hello", "pairingRequired"}));
    return pad;
}

// A pad that pairs with the current code.
inline std::unique_ptr<TestPad> pairedPad(Receiver& receiver, const std::string& name, const std::string& deviceId)
{
    auto pad = waitingPad(receiver, name, deviceId);
    pad->send(TestPad::pair(receiver.pairingCode()));
    pad->expect(HostMessage::Kind::paired);
    pad->sync();
    return pad;
}

} // namespace corvane::test
