#pragma once
// The adverts of the settings window's footer: a built-in list, replaced by the list of a small
// JSON feed fetched at most once an hour while the window is shown. Every failure around the feed
// is silent and keeps the list as it is; the list is never empty. The feed carries text and
// addresses only (its symbols are names the window draws from its own table), so nothing else is
// ever fetched for it.

#include "platform/Clock.h"
#include "platform/HttpGet.h"

#include <QObject>
#include <QUrl>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class AdBannerStore : public QObject {
    Q_OBJECT
public:
    struct Item {
        std::string text;
        std::string url; // as the feed gave it
        std::optional<std::string> symbol;

        // The symbol to draw: "sparkles" without one.
        std::string shownSymbol() const { return symbol.value_or(kDefaultSymbol); }
        bool operator==(const Item&) const = default;
    };

    static constexpr std::chrono::seconds kRefreshInterval{3600};
    static constexpr std::chrono::seconds kTimeout{10};
    static constexpr std::size_t kMaxFeedBytes = 256 * 1024;
    static inline const std::string kUserAgent = "CorvaneReceiver";
    static inline const std::string kDefaultSymbol = "sparkles";
    static inline const std::string kFeedPath = "/apps/corvane/banner.json";

    // "https://" + host + the feed's path; none for an empty host (no feed: built-in items only).
    static std::optional<std::string> feedURL(const std::string& host);

    // Fetches from `feedUrl` (none: never) through `http`, timing the hour on `clock`; each
    // request gives up after `timeout`.
    AdBannerStore(HttpGet& http, const Clock& clock, std::optional<std::string> feedUrl,
                  std::chrono::milliseconds timeout = kTimeout, QObject* parent = nullptr);
    ~AdBannerStore() override;

    const std::vector<Item>& items() const { return items_; }
    // When the last request was started; none before the first.
    const std::optional<std::chrono::milliseconds>& lastFetch() const { return lastFetch_; }
    const std::optional<std::string>& feedUrl() const { return feedUrl_; }

    // Starts a request when none was started in the last hour.
    void refresh();
    // A response body (none: no response): its usable items replace the list, if there are any.
    void handleFeed(const std::optional<std::string>& body);

    // The feed's items, strictly: none when the body is not a feed or any item is malformed.
    static std::optional<std::vector<Item>> decodeFeed(std::string_view body);
    // The items with text and a web address, in feed order.
    static std::vector<Item> usableItems(const std::vector<Item>& items);
    // An http or https address (the scheme in any letter case); none for anything else.
    static std::optional<QUrl> validatedURL(const std::string& text);
    static const std::vector<Item>& builtInItems();

signals:
    void itemsChanged();

private:
    HttpGet& http_;
    const Clock& clock_;
    std::optional<std::string> feedUrl_;
    std::chrono::milliseconds timeout_;
    std::vector<Item> items_;
    std::optional<std::chrono::milliseconds> lastFetch_;
};

} // namespace corvane
