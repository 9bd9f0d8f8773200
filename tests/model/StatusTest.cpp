#include "model/OBSStatus.h"
#include "model/StatusValue.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

TEST(StatusValue, EmptyEntryIsAnEmptyObject)
{
    EXPECT_EQ(json::dumpCompact(StatusValue{}.encode()), "{}");
    StatusValue s{true, 0.5, "Main"};
    EXPECT_EQ(StatusValue::decode(s.encode()), s);
    EXPECT_THROW(StatusValue::decode(*json::parse(R"({"on":1})")), json::DecodeError);
}

TEST(OBSStatus, RoundTripsAndRequiresItsFields)
{
    OBSStatus s;
    s.connected = true;
    s.scene = "Main";
    s.scenes = {"Main", "BRB"};
    s.micMuted = false;
    s.muted = {{"Mic/Aux", false}, {"Desktop Audio", true}};
    s.message = "接続しました";
    EXPECT_EQ(OBSStatus::decode(s.encode()), s);
    Json j = OBSStatus{}.encode();
    EXPECT_FALSE(j.contains("scene"));
    EXPECT_TRUE(j["muted"].is_object());
    j.erase("scenes");
    EXPECT_THROW(OBSStatus::decode(j), json::DecodeError);
}

} // namespace
