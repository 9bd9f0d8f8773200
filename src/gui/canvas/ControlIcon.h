#pragma once
// A control's icon at a nominal size: a system symbol, a short text or a stored picture.

#include "model/PadConfig.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <string>

class QPainter;

namespace corvane {

struct ControlIcon {
    enum class Face { none, symbol, text, picture };

    // What an icon draws at a size; every measure is a multiple of the size.
    struct Layout {
        Face face = Face::none;
        QSizeF extent;          // the space it takes; empty for none
        std::string symbol;     // symbol face: the symbol name
        QString text;           // text face
        double fontPixels = 0;  // symbol em or text font size
        QImage picture;         // picture face
        double cornerRadius = 0;
    };

    static Layout layout(const std::optional<PadConfig::Icon>& icon, double size);

    // Draws the icon centred in `box`; symbols and text in `color`, pictures in their own colours.
    static void paint(QPainter& painter, const QRectF& box, const std::optional<PadConfig::Icon>& icon, double size,
                      const QColor& color);
    static void paint(QPainter& painter, const QRectF& box, const Layout& layout, const QColor& color);
};

} // namespace corvane
