#include "gui/selection/PictureFile.h"

#include <QImageReader>

namespace corvane {

bool PictureFile::acceptedSize(const QSize& size)
{
    return size.width() >= 1 && size.height() >= 1 && size.width() <= kMaxSide && size.height() <= kMaxSide &&
        qint64(size.width()) * size.height() <= kMaxPixels;
}

PictureFile::Result PictureFile::load(const QString& path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true); // the content decides, not the file's name
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kAllocationLimitMiB);
    if (!reader.canRead())
        return {std::nullopt, Error::unreadable};
    const QSize header = reader.size();
    if (header.isValid() && !acceptedSize(header))
        return {std::nullopt, Error::tooLarge};
    QImage image = reader.read();
    if (image.isNull())
        return {std::nullopt, Error::unreadable};
    if (!acceptedSize(image.size()))
        return {std::nullopt, Error::tooLarge};
    return {std::move(image), std::nullopt};
}

std::string PictureFile::message(Error error)
{
    return error == Error::tooLarge ? "画像が大きすぎます" : "画像を読めませんでした";
}

} // namespace corvane
