#pragma once
// Knob and fader artwork by name ("<style id>.rotor" etc.), shared by every view that draws it.

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

namespace corvane {

// Finds the image of a name, none when there is no such image.
using ArtImageLoader = std::function<std::optional<QImage>(const QString& name)>;

// The artwork image of that name. A found image is kept for the life of the process; a name
// that finds nothing is not remembered, so a later call looks again. Main thread only.
std::optional<QImage> artImage(const QString& name);

// The built-in loader: the resource ":/art/<name>.png".
std::optional<QImage> loadArtResource(const QString& name);

// Replaces the loader (tests count and fake loads) and forgets every image kept so far.
// An empty function restores the built-in loader.
void setArtImageLoader(ArtImageLoader loader);

} // namespace corvane
