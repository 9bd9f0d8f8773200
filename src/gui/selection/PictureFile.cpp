#include "gui/selection/PictureFile.h"

#include <QColorSpace>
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
    if (header.isValid() && (!acceptedSize(header) || !fitsDecoding(header, reader.imageFormat())))
        return {std::nullopt, Error::tooLarge};
    QImage image = reader.read();
    if (image.isNull())
        return {std::nullopt, Error::unreadable};
    if (!acceptedSize(image.size()))
        return {std::nullopt, Error::tooLarge};
    // Wide-gamut pictures (a phone's Display P3) would shift their colours where they are shown
    // as sRGB, which is what the pads and this editor assume.
    const QColorSpace srgb(QColorSpace::SRgb);
    if (image.colorSpace().isValid() && image.colorSpace() != srgb)
        image.convertToColorSpace(srgb);
    return {std::move(image), std::nullopt};
}

bool PictureFile::fitsDecoding(const QSize& size, QImage::Format format)
{
    if (format == QImage::Format_Invalid)
        return true; // unknown before decoding: the reader's own limit stands
    // As the decoder allocates: rows padded to 32 bits.
    const qint64 depth = QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 bytesPerLine = ((qint64(size.width()) * depth + 31) / 32) * 4;
    return bytesPerLine * size.height() <= qint64(kAllocationLimitMiB) * 1024 * 1024;
}

std::string PictureFile::message(Error error)
{
    return error == Error::tooLarge ? "画像が大きすぎます" : "画像を読めませんでした";
}

} // namespace corvane
