/*
 * Holds a list of adverts that starts as the built-in items and is replaced as a whole when a
 * fetched feed yields usable ones. refresh() checks the time of the last request and starts a new
 * one, whose callback passes the body to handleFeed(). That decodes the body, filters the items
 * and swaps the list before it emits itemsChanged(), so slots already read the new items.
 */
#include "editor/AdBannerStore.h"

#include "model/Json.h"

#include <QPointer>

namespace corvane {

namespace {

AdBannerStore::Item decodeItem(const Json& value)
{
    json::object(value);
    AdBannerStore::Item item;
    item.text = json::requiredString(value, "text");
    item.url = json::requiredString(value, "url");
    item.symbol = json::optionalString(value, "symbol");
    return item;
}

} // namespace

std::optional<std::string> AdBannerStore::feedURL(const std::string& host)
{
    if (host.empty())
        return std::nullopt;
    return "https://" + host + kFeedPath;
}

AdBannerStore::AdBannerStore(HttpGet& http, const Clock& clock, std::optional<std::string> feedUrl,
                             std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent), http_(http), clock_(clock), feedUrl_(std::move(feedUrl)), timeout_(timeout),
      items_(builtInItems())
{
}

AdBannerStore::~AdBannerStore() = default;

void AdBannerStore::refresh()
{
    if (!feedUrl_)
        return;
    const auto now = clock_.now();
    // The bound is inclusive: after a request at 0 ms, a call at 3,600,000 ms still returns and
    // one at 3,600,001 ms fetches.
    if (lastFetch_ && now - *lastFetch_ <= kRefreshInterval)
        return;
    // Before the request: a failed one is not tried again within the hour.
    lastFetch_ = now;
    HttpRequest request;
    request.url = *feedUrl_;
    request.headers = {{"User-Agent", kUserAgent}};
    request.timeout = timeout_;
    request.maxBodyBytes = kMaxFeedBytes;
    // The reply may come after the store is destroyed; QPointer is null by then, where a captured
    // this would dangle.
    QPointer<AdBannerStore> self(this);
    http_.get(request, [self](std::optional<std::string> body) {
        if (self)
            self->handleFeed(body);
    });
}

void AdBannerStore::handleFeed(const std::optional<std::string>& body)
{
    if (!body)
        return;
    auto items = decodeFeed(*body);
    if (!items)
        return;
    // One malformed item voids the whole feed above, but a well-formed item that fails this filter
    // is only left out.
    auto kept = usableItems(*items);
    if (kept.empty())
        return;
    // Equality covers order, text, address and symbol, so an unchanged feed emits no signal.
    if (kept == items_)
        return;
    items_ = std::move(kept);
    emit itemsChanged();
}

std::optional<std::vector<AdBannerStore::Item>> AdBannerStore::decodeFeed(std::string_view body)
{
    auto value = json::parse(body);
    if (!value)
        return std::nullopt;
    try {
        json::object(*value);
        return json::requiredList<Item>(*value, "items", decodeItem);
    } catch (const json::DecodeError&) {
        return std::nullopt;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

std::vector<AdBannerStore::Item> AdBannerStore::usableItems(const std::vector<Item>& items)
{
    std::vector<Item> kept;
    // The parsed address serves only as a test; the kept item still carries the original string.
    for (const auto& item : items)
        if (!item.text.empty() && validatedURL(item.url))
            kept.push_back(item);
    return kept;
}

std::optional<QUrl> AdBannerStore::validatedURL(const std::string& text)
{
    // Strict mode rejects malformed text instead of repairing it. A relative address can still be
    // valid, but its empty scheme fails the check below.
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return std::nullopt;
    return url;
}

const std::vector<AdBannerStore::Item>& AdBannerStore::builtInItems()
{
    static const std::vector<Item> items = {
        {"OBS のシーン切り替え・録画・配信を、iPhone/iPad のボタンひとつで", "https://obsproject.com/", "video.fill"},
        {"DAW のフェーダーを指で：シーンの「＋」から「DAW ミキサー」を足せます", "https://jackaudio.org/", "pianokeys"},
        {"OBS はツールの「WebSocket サーバー設定」を入れるとつながります", "https://github.com/obsproject/obs-websocket",
            std::nullopt},
    };
    return items;
}

} // namespace corvane
