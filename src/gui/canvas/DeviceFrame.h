#pragma once
// The selected page as it looks on a pad of one device class: a black rounded bezel around the
// page's grid, the page's controls as tiles at their placements, faint squares on the free cells
// and, while something is dragged over the grid, a mark where it would land, tinted by whether it
// fits. Clicks select, a double click opens a folder, tiles drag to other cells, toolbox items and
// application files drop in; a refused drop beeps and is marked in red with "空きが足りません"
// for 1.2 s. Every change goes through the editor model.

#include "editor/SettingsModel.h"
#include "gui/canvas/GridDrop.h"

#include <QColor>
#include <QWidget>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class ControlTile;
class EditorTile;

class DeviceFrame : public QWidget {
    Q_OBJECT
public:
    using DeviceClass = PadConfig::DeviceClass;
    using Target = GridDrop::Target;

    static inline const QString kRefusal = QStringLiteral("空きが足りません");
    static constexpr std::chrono::milliseconds kRefusalDuration{1200};
    static constexpr double kBezel = 10;

    // Lengths that follow from the device class and the cell size.
    struct Geometry {
        double cell = 64;
        double spacing = 6.4;
        double step() const { return cell + spacing; }
        // The length of n cells side by side (0 for none).
        double extent(std::int64_t n) const;
        double cellRadius() const;
    };
    // Pads are padPortrait and padLandscape; every other class is drawn as a phone.
    static bool isPad(DeviceClass device);
    // Without a cell size: 58 and 6 for a pad, 64 and 6.4 for a phone; with one: max(6, 0.1 cell).
    static Geometry geometryFor(DeviceClass device, std::optional<double> cellSize);
    static double bezelRadius(DeviceClass device);

    DeviceFrame(SettingsModel& model, DeviceClass device, std::optional<double> cellSize = std::nullopt,
                QWidget* parent = nullptr);
    ~DeviceFrame() override;

    DeviceClass device() const { return device_; }
    void setDevice(DeviceClass device);
    void setCellSize(std::optional<double> cellSize);
    const Geometry& geometry() const { return geometry_; }
    std::int64_t columns() const { return columns_; }
    std::int64_t rows() const { return rows_; }
    // Whether a page is shown (none: the frame draws nothing).
    bool hasPage() const { return hasPage_; }

    const std::optional<Target>& hover() const { return hover_; }
    void setHover(std::optional<Target> target);
    const std::optional<Target>& refused() const { return refused_; }

    // The span of what is being dragged, and whether it may go with its corner at (x, y).
    GridSpan dragSpan() const;
    bool canDrop(std::int64_t x, std::int64_t y) const;
    // A drop at (x, y); `span` marks a refusal (the dragged span, taken when the drop arrived).
    bool performDrop(const DragPayload& payload, std::int64_t x, std::int64_t y,
                     std::optional<GridSpan> span = std::nullopt);

    // The grid: the drop target and the tiles' parent; positions are from its top-left corner.
    QWidget& grid() const { return *grid_; }
    // The drop target's settings, as the grid uses them now.
    const GridDrop& drop() const { return drop_; }
    // The tile shown for a control, if any.
    EditorTile* tile(const std::string& controlId) const;
    std::vector<std::string> shownTiles() const;
    // Whether the free-cell square of a cell is drawn.
    bool showsEmptyCell(std::int64_t column, std::int64_t row) const;
    // Top-left corner of a cell in the grid.
    QPointF cellOrigin(std::int64_t column, std::int64_t row) const;
    QColor outlineColor() const;
    // The colour of the drop mark, when one shows.
    std::optional<QColor> markColor() const;

signals:
    void hoverChanged();
    void refusedChanged();

private:
    friend class DeviceGrid;
    friend class DeviceMarks;
    void rebuild();
    void updateSelection();
    void refuse(const Target& target);
    void paintEvent(QPaintEvent* event) override;

    SettingsModel& model_;
    DeviceClass device_;
    std::optional<double> cellSize_;
    Geometry geometry_;
    bool hasPage_ = false;
    std::int64_t columns_ = 1;
    std::int64_t rows_ = 1;
    std::vector<bool> covered_; // by cell index, columns × rows
    bool repaintAll_ = true; // the geometry changed: the whole frame is drawn again
    std::optional<Target> hover_;
    std::optional<Target> refused_;
    std::vector<Scheduler::Token> refusalTimers_;
    QWidget* grid_ = nullptr;
    QWidget* marks_ = nullptr;
    std::map<std::string, EditorTile*> tiles_;
    GridDrop drop_;
};

} // namespace corvane
