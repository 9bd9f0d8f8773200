#include "gui/canvas/Picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QCryptographicHash>
#include <QImageReader>

#include <deque>
#include <map>

namespace corvane {

namespace {

// Enough for every picture on a grid page and the panel; the oldest entry makes room.
constexpr std::size_t kCacheEntries = 64;

std::uint64_t gDecodes = 0;

struct Cache {
    std::map<QByteArray, std::optional<QImage>> images; // by SHA-256 of the bytes
    std::deque<QByteArray> order;                       // oldest first
};

Cache& cache()
{
    static Cache c;
    return c;
}

} // namespace

std::optional<QImage> Picture::decodeNow(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.empty() || bytes.size() > maxBytes)
        return std::nullopt;
    ++gDecodes;
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The format is fixed: other image plugins (SVG for icon themes among them) never see the bytes.
    QImageReader reader(&buffer, "png");
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size(); // from the header alone
    if (!size.isValid() || size.isEmpty() || size.width() > maxSide || size.height() > maxSide)
        return std::nullopt;
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    return image;
}

std::optional<QImage> Picture::decode(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.empty() || bytes.size() > maxBytes)
        return std::nullopt;
    const QByteArray key = QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())),
        QCryptographicHash::Sha256);
    Cache& c = cache();
    if (const auto it = c.images.find(key); it != c.images.end())
        return it->second;
    std::optional<QImage> image = decodeNow(bytes);
    if (c.order.size() >= kCacheEntries) {
        c.images.erase(c.order.front());
        c.order.pop_front();
    }
    c.images.emplace(key, image);
    c.order.push_back(key);
    return image;
}

std::uint64_t Picture::decodeCount()
{
    return gDecodes;
}

} // namespace corvane
