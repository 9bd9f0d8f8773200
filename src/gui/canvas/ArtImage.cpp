/*
 * Looks artwork up in one process-wide cache and asks the current loader on a miss, storing the
 * result only when it holds a non-null image.
 */
#include "gui/canvas/ArtImage.h"

#include <QHash>

namespace corvane {

namespace {

struct ArtCache {
    ArtImageLoader loader = loadArtResource;
    QHash<QString, QImage> images;
};

ArtCache& cache()
{
    static ArtCache c;
    return c;
}

} // namespace

std::optional<QImage> loadArtResource(const QString& name)
{
    QImage image(QStringLiteral(":/art/") + name + QStringLiteral(".png"));
    if (image.isNull())
        return std::nullopt;
    return image;
}

std::optional<QImage> artImage(const QString& name)
{
    ArtCache& c = cache();
    if (const auto it = c.images.constFind(name); it != c.images.constEnd())
        return *it;
    std::optional<QImage> loaded = c.loader(name);
    if (!loaded || loaded->isNull())
        return std::nullopt;
    c.images.insert(name, *loaded);
    return loaded;
}

void setArtImageLoader(ArtImageLoader loader)
{
    ArtCache& c = cache();
    c.loader = loader ? std::move(loader) : ArtImageLoader(loadArtResource);
    // Emptied with the swap, or names found by the old loader would still give its images.
    c.images.clear();
}

} // namespace corvane
