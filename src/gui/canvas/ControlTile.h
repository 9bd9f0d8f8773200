#pragma once
// One control drawn as the pad shows it: a picture button, or a tinted rounded square with its
// symbol, knob or fader above its caption; a kind badge, the selection outline and a tooltip
// that says what it does. The tile only draws: grids and panels attach clicks and drags.

#include "model/PadConfig.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>

namespace corvane {

// Sizes that follow from a tile's width and height.
struct TileMetrics {
    double m = 0;           // shorter side
    double radius = 0;      // corner radius: min(18, 0.18 m)
    double captionSize = 0; // caption font size: 10…14, 0.14 m
    double iconSize = 0;    // symbol size: 0.3 m
};
TileMetrics tileMetrics(double width, double height);

// Whether the tile shows the picture face: a button, toggle or folder whose picture icon decodes.
bool tileUsesPictureFace(const PadConfig::Control& control);

// The badge symbol of a kind: toggles, folders and dials have one.
std::optional<std::string> tileKindBadge(PadConfig::ControlKind kind);

// The opacity of the tint: 35 % behind knob and fader art, 85 % otherwise.
double tileTintOpacity(PadConfig::ControlKind kind);

// What the control does, as plain text, from its main action.
QString tileHelpText(const PadConfig::Control& control);

// The colour that marks the selected tile.
QColor tileAccentColor();

// The tile's caption lines as drawn: wrapped to `width` in `font`, at most three lines, the third
// ending in "…" when text is left over.
QStringList tileCaptionLines(const QString& caption, const QFont& font, double width);

class ControlTile : public QWidget {
    Q_OBJECT
public:
    ControlTile(const PadConfig::Control& control, bool selected, double width, double height,
                QWidget* parent = nullptr);

    const PadConfig::Control& control() const { return m_control; }
    bool isSelected() const { return m_selected; }
    void setControl(const PadConfig::Control& control);
    void setSelected(bool selected);
    void setTileSize(double width, double height);

    QSize sizeHint() const override;

    // Draws a tile into `rect` (used by the widget; grids may draw tiles directly).
    static void paintTile(QPainter& painter, const QRectF& rect, const PadConfig::Control& control, bool selected);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshTexts();

    PadConfig::Control m_control;
    bool m_selected = false;
    double m_width = 0;
    double m_height = 0;
};

} // namespace corvane
