/*
 * Checks when the banner store asks for its feed and which answers may replace its built-in items.
 * refresh() sends a request through the fake HTTP client and the test supplies the answer;
 * handleFeed() takes a body directly and skips the request. A feed with nothing usable leaves the
 * current items in place, whether built in or from an earlier feed. The clock is moved by hand, so
 * the hourly limit is tested to the second.
 */
#include "editor/AdBannerStore.h"

#include "support/FakeHttpGet.h"
#include "support/ManualTime.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

const std::string kFeed = "https://feed.example/apps/corvane/banner.json";

// The store comes last because it is built from http and time, and so it is destroyed before them.
struct AdBannerStoreTest : ::testing::Test {
    FakeHttpGet http;
    ManualTime time;
    AdBannerStore store{http, time, kFeed};
};

// The hour runs from sending, not from the answer, so a failed request uses it up as well. Calls
// at 0, 600, 3600 and 3601 seconds give 1, 1, 1 and 2 requests.
TEST_F(AdBannerStoreTest, FetchesAtMostOncePerHourAlsoAfterAFailure)
{
    store.refresh();
    ASSERT_EQ(http.requests.size(), 1u);
    EXPECT_EQ(store.lastFetch(), time.now()); // set before any answer
    const HttpRequest& r = http.requests.front();
    EXPECT_EQ(r.url, kFeed);
    EXPECT_EQ(r.headers, (std::vector<std::pair<std::string, std::string>>{{"User-Agent", "CorvaneReceiver"}}));
    EXPECT_EQ(r.timeout, 10s);
    EXPECT_EQ(r.maxBodyBytes, 256u * 1024u);
    http.answer(std::nullopt); // failed

    time.advance(10min);
    store.refresh();
    EXPECT_EQ(http.requests.size(), 1u);
    // Ten minutes have already passed, so the remaining 3000 seconds land exactly on the limit.
    time.advance(3600s - 10min);
    store.refresh();
    EXPECT_EQ(http.requests.size(), 1u); // exactly an hour is not more than an hour
    time.advance(1s);
    store.refresh();
    EXPECT_EQ(http.requests.size(), 2u);
}

// No host means no URL, and a store without a URL sends nothing and keeps its built-in items.
TEST_F(AdBannerStoreTest, WithoutAFeedHostNothingIsAsked)
{
    EXPECT_EQ(AdBannerStore::feedURL(""), std::nullopt);
    EXPECT_EQ(AdBannerStore::feedURL("ads.example"), "https://ads.example/apps/corvane/banner.json");
    AdBannerStore offline(http, time, std::nullopt);
    offline.refresh();
    EXPECT_TRUE(http.requests.empty());
    EXPECT_EQ(offline.items(), AdBannerStore::builtInItems());
}

TEST_F(AdBannerStoreTest, FeedsThatLeaveTheBuiltInListInPlace)
{
    // The brackets balance and sit under an unknown key beside a usable item, so depth is the only
    // ground for rejecting that feed.
    std::string deep = std::string(100, '[') + std::string(100, ']');
    // A missing or wrongly typed field discards the whole feed: "B" without a url takes "A" and
    // "C" with it. A url of another scheme costs only its own item.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"no items", R"({"items":[]})"},
        {"only empty text", R"({"items":[{"text":"","url":"https://a.example/"}]})"},
        {"only ftp", R"({"items":[{"text":"A","url":"ftp://a.example/"}]})"},
        {"second lacks url", R"({"items":[{"text":"A","url":"https://a.example/"},{"text":"B"},)"
                             R"({"text":"C","url":"https://c.example/"}]})"},
        {"text of the wrong type", R"({"items":[{"text":1,"url":"https://a.example/"}]})"},
        {"items not a list", R"({"items":{"text":"A","url":"https://a.example/"}})"},
        {"not JSON", "<html>Service Unavailable</html>"},
        {"empty body", ""},
        {"nested 100 deep", R"({"items":[{"text":"A","url":"https://a.example/","x":)" + deep + "}]}"},
    };
    // The cases share one store, so a feed wrongly accepted would also show in the cases after it.
    for (const auto& [name, body] : cases) {
        SCOPED_TRACE(name);
        QSignalSpy changed(&store, &AdBannerStore::itemsChanged);
        store.handleFeed(body);
        EXPECT_EQ(store.items(), AdBannerStore::builtInItems());
        EXPECT_EQ(changed.count(), 0);
    }
}

TEST_F(AdBannerStoreTest, KeepsTheUsableItemsInFeedOrder)
{
    // Puts a request in flight for the answer below. Of its four items the mailto one is dropped
    // and three remain.
    store.refresh();
    QSignalSpy changed(&store, &AdBannerStore::itemsChanged);
    // Answered with a status of 500: the body still counts. Unknown keys are ignored.
    http.answer(R"({"items":[{"text":"A","url":"https://a.example/","symbol":"star.fill","extra":1},)"
                R"({"text":"B","url":"HTTP://b.example/x"},{"text":"C","url":"http://c.example/","symbol":null},)"
                R"({"text":"Mail","url":"mailto:x@example.com"}],"version":3})");
    ASSERT_EQ(store.items().size(), 3u);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(store.items()[0], (AdBannerStore::Item{"A", "https://a.example/", "star.fill"}));
    EXPECT_EQ(store.items()[1].url, "HTTP://b.example/x"); // kept as given
    // An item without a symbol falls back to a default one when shown. An explicit null is treated
    // as absent too.
    EXPECT_EQ(store.items()[1].shownSymbol(), "sparkles");
    EXPECT_EQ(store.items()[2].symbol, std::nullopt);

    // A later bad feed keeps these.
    store.handleFeed(R"({"items":[]})");
    EXPECT_EQ(store.items().size(), 3u);
}

TEST_F(AdBannerStoreTest, AnAnswerAfterTheStoreIsGoneIsDropped)
{
    auto gone = std::make_unique<AdBannerStore>(http, time, kFeed);
    gone->refresh();
    // The request is still open when the store is destroyed, so the late answer must not reach the
    // freed object.
    gone.reset();
    EXPECT_TRUE(http.answer(R"({"items":[{"text":"A","url":"https://a.example/"}]})"));
}

// The scheme is required and compared without regard to case. A space inside the host is rejected,
// not repaired.
TEST(AdBannerStoreUrl, AcceptsOnlyWebAddresses)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://example.com/a?b=c", true},
        {"HTTPS://EXAMPLE.COM/", true},
        {"http://example.com", true},
        {"example.com", false},
        {"mailto:someone@example.com", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/", false},
        {"file:///etc/passwd", false},
        {"", false},
        {"https://exa mple.com/", false},
    };
    for (const auto& [text, ok] : cases)
        EXPECT_EQ(AdBannerStore::validatedURL(text).has_value(), ok) << text;
    // The built-in items have to meet the same rule as those from a feed.
    for (const auto& item : AdBannerStore::builtInItems()) {
        EXPECT_FALSE(item.text.empty());
        EXPECT_TRUE(AdBannerStore::validatedURL(item.url)) << item.url;
    }
}

} // namespace
