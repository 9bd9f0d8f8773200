#pragma once
// Knobs and faders drawn from their style's layered artwork, with plain shapes for every layer
// whose image is missing. Knob artwork lives on a 512 × 512 unit canvas, fader artwork on
// 128 × 512 units with a 128 × 64 cap.

#include "model/PadStyle.h"

#include <QImage>
#include <QRectF>

#include <optional>

class QPainter;

namespace corvane {

struct KnobArt {
    // The style drawn when none is given.
    static const PadStyle& defaultStyle();

    // Rotor angle in degrees, clockwise on screen: −135 at the start, 0 in the middle (the rotor
    // image as drawn), +135 at the end. Values outside 0…1 (and NaN) are held to the ends.
    static double angle(double value);

    struct Geometry {
        QRectF square; // the largest square centred in the space
        double unit = 0; // points per canvas unit
        QRectF rotor;  // rotorSize × unit, centred
        double angle = 0;
    };
    static Geometry geometry(const PadStyle& style, const QRectF& space, double value);

    static void paint(QPainter& painter, const QRectF& space, const std::optional<PadStyle>& style, double value);
};

struct FaderArt {
    static const PadStyle& defaultStyle();

    // How far the cap's top edge sits below the top of the track, in canvas units: 432 at the
    // start, 16 at the end.
    static double capOffset(double value);

    struct Geometry {
        QRectF frame;      // 128 × 512 units, centred in the space
        double unit = 0;
        QRectF slot;       // the plain track drawn when the track image is missing: 32 units wide
        QRectF cap;        // 128 × 64 units at its offset
    };
    static Geometry geometry(const QRectF& space, double value);

    static void paint(QPainter& painter, const QRectF& space, const std::optional<PadStyle>& style, double value);
};

// Draws an image stretched into a rectangle; large reductions go through a cached smooth
// down-scale so that small knobs stay crisp.
void drawArtImage(QPainter& painter, const QRectF& target, const QImage& image);

} // namespace corvane
