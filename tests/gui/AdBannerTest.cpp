#include "gui/settings/AdBanner.h"

#include "editor/AdBannerStore.h"
#include "support/FakeHttpGet.h"
#include "support/FakeWorkspace.h"
#include "support/ManualTime.h"

#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

std::string feed(int count, const std::string& url = "https://x.example/")
{
    std::string items;
    for (int i = 0; i < count; ++i)
        items += std::string(i ? "," : "") + R"({"text":"Ad )" + std::to_string(i) + R"(","url":")" + url
            + std::to_string(i) + "\"}";
    return R"({"items":[)" + items + "]}";
}

// The store is built from http and time, so both are declared above it: members are constructed in
// order and destroyed in reverse.
struct AdBannerTest : ::testing::Test {
    FakeHttpGet http;
    ManualTime time;
    FakeWorkspace workspace;
    AdBannerStore store{http, time, std::string("https://feed.example/apps/corvane/banner.json")};
};

TEST_F(AdBannerTest, RotatesByIndexModuloTheCountAlsoAcrossANewList)
{
    AdBanner banner(store, &workspace);
    store.handleFeed(feed(4));
    // 9 % 4 = 1; with two adverts 9 % 2 is still 1, and advancing to 10 gives 0.
    banner.setIndex(9);
    EXPECT_EQ(banner.shownPosition(), 1u);
    EXPECT_EQ(banner.accessibleName(), QStringLiteral("Ad 1"));
    store.handleFeed(feed(2));
    EXPECT_EQ(banner.index(), 9u); // the list changed, the index did not
    EXPECT_EQ(banner.shownPosition(), 1u);
    banner.advance();
    EXPECT_EQ(banner.shownPosition(), 0u);

    banner.setIndex(std::numeric_limits<std::uint64_t>::max()); // 2^64 - 1 is odd
    EXPECT_EQ(banner.shownPosition(), 1u);
}

TEST_F(AdBannerTest, ComingOnScreenAsksForTheFeedOncePerHour)
{
    AdBanner banner(store, &workspace);
    EXPECT_TRUE(http.requests.empty());
    banner.show();
    banner.hide();
    // The clock has not moved since the first show, so this one falls in the same hour.
    banner.show();
    EXPECT_EQ(http.requests.size(), 1u);
}

// A hidden window is not woken every 12 seconds for adverts nobody sees.
TEST_F(AdBannerTest, TheRotationRunsOnlyWhileTheBannerIsOnScreen)
{
    QWidget window;
    auto* banner = new AdBanner(store, &workspace, &window);
    auto* rotation = banner->findChild<QTimer*>();
    ASSERT_NE(rotation, nullptr);
    EXPECT_FALSE(rotation->isActive());
    window.show();
    EXPECT_TRUE(rotation->isActive());
    EXPECT_EQ(rotation->interval(), AdBanner::kRotationMs);
    window.hide();
    EXPECT_FALSE(rotation->isActive());
    window.show();
    EXPECT_TRUE(rotation->isActive());
}

// The adverts are drawn once and then copied: after every change the banner looks exactly as a
// banner freshly made in that state.
TEST_F(AdBannerTest, ADrawnAdvertIsNeverShownAfterItsListSizeOrTurnChanged)
{
    AdBanner banner(store, &workspace);
    banner.resize(600, AdBanner::kHeight);
    const auto fresh = [&] {
        AdBanner other(store, &workspace);
        other.resize(banner.size());
        other.setIndex(banner.index());
        return other.grab().toImage();
    };
    // Equal counts matter for the second change below: the index stays 1 and only the advert's
    // content differs.
    ASSERT_EQ(store.items().size(), 3u); // the built-in list, as many as the first feed
    const QImage first = banner.grab().toImage();

    // The steps build on each other. At the last one the advert is "Ad 1" at position 1 both
    // before and after, so the picture has to change with the count, from 12 to 2.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"next advert", [&] { banner.advance(); }},
        {"new feed of as many adverts", [&] { store.handleFeed(feed(3)); }},
        {"narrower", [&] { banner.resize(300, AdBanner::kHeight); }},
        {"back to the first", [&] { banner.setIndex(0); }},
        {"shorter feed", [&] { store.handleFeed(R"({"items":[{"text":"Shop","url":"https://a.example/"}]})"); }},
        {"long feed, drawn as shown", [&] { store.handleFeed(feed(12)); }},
        {"its next advert", [&] { banner.advance(); }},
        {"short again", [&] { store.handleFeed(feed(2)); }},
    };
    QImage before = first;
    for (const auto& [name, change] : changes) {
        change();
        const QImage now = banner.grab().toImage();
        // Matching a fresh banner rules out a stale picture; differing from the previous one
        // proves that the step was visible at all.
        EXPECT_EQ(now, fresh()) << name;
        EXPECT_NE(now, before) << name;
        before = now;
    }
}

TEST_F(AdBannerTest, AClickOpensTheCheckedAddressAndTheTooltipShowsItAsGiven)
{
    AdBanner banner(store, &workspace);
    banner.resize(600, AdBanner::kHeight);
    store.handleFeed(R"({"items":[{"text":"Shop","url":"HTTPS://Shop.example/a"}]})");
    EXPECT_EQ(banner.toolTip(), QStringLiteral("HTTPS://Shop.example/a"));

    // Without a position, mouseClick hits the middle of the widget.
    QTest::mouseClick(&banner, Qt::LeftButton);
    ASSERT_EQ(workspace.calls.size(), 1u);
    EXPECT_EQ(workspace.calls[0], "open-target https://shop.example/a");
}

} // namespace
