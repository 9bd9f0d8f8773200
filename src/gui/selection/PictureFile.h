#pragma once
// Reading a picture file the user picked for a control's face. The file may be anything: its
// size is taken from the header before any pixel is decoded, and pictures too large to handle
// are refused; the orientation a camera wrote into the file is applied, so the picture is
// cropped as the user sees it, and its colours are converted to sRGB.

#include <QImage>
#include <QString>

#include <optional>

namespace corvane {

struct PictureFile {
    static constexpr int kMaxSide = 16384;
    static constexpr qint64 kMaxPixels = 40'000'000;
    // Backstop for formats whose header gives no size: what decoding may allocate, in MiB.
    static constexpr int kAllocationLimitMiB = 256;

    enum class Error { unreadable, tooLarge };
    struct Result {
        std::optional<QImage> image;
        std::optional<Error> error;
    };

    static Result load(const QString& path);
    // The notice for an error: "画像を読めませんでした" / "画像が大きすぎます".
    static std::string message(Error error);
    // Whether a picture of that size is taken.
    static bool acceptedSize(const QSize& size);
    // Whether decoding a picture of that size into that format stays within the allocation limit
    // (a 16-bit picture takes twice the memory of an 8-bit one of the same size).
    static bool fitsDecoding(const QSize& size, QImage::Format format);
};

} // namespace corvane
