#pragma once
// The drop target of the device grid: turns a pointer position into the cells where the dragged
// item would land, keeps the grid's hover mark up to date while the drag moves, and hands a drop
// to the grid on a later turn of the event loop. It knows nothing of layouts: the grid gives it
// the cell step, the grid size and three functions.

#include "editor/DragPayload.h"
#include "editor/GridLayout.h"

#include <QPointF>

#include <cstdint>
#include <functional>
#include <optional>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QObject;

namespace corvane {

class GridDrop {
public:
    // A drop rectangle in cells and whether the dragged item fits there.
    struct Target {
        std::int64_t x = 0;
        std::int64_t y = 0;
        std::int64_t w = 1;
        std::int64_t h = 1;
        bool ok = false;
        bool operator==(const Target&) const = default;
    };
    using Fits = std::function<bool(std::int64_t x, std::int64_t y)>;

    double step = 1;          // cell edge plus spacing
    std::int64_t columns = 1;
    std::int64_t rows = 1;
    // The grid's mark state.
    std::function<const std::optional<Target>&()> hover;
    std::function<void(std::optional<Target>)> setHover;
    std::function<GridSpan()> spanOfDragged;
    Fits canDrop;
    // Carries out a drop on the target's cells; the target also gives the span that was dragged.
    std::function<void(const DragPayload&, const Target&)> perform;
    // A drop whose data is no item of the editor (no URL, or one that is not a payload).
    std::function<void()> refuseUnreadable;

    // The cells for a pointer at `location` (points from the grid's top-left corner): the pointer
    // sits in the middle cell of an odd span, in the left or upper middle cell of an even one, and
    // the rectangle is clamped into the grid (pinned to column or row 0 when it is larger).
    static Target target(QPointF location, double step, std::int64_t columns, std::int64_t rows, GridSpan span,
                         const Fits& canDrop);
    Target target(QPointF location) const;

    // Whether a drag carries something the editor can read: its own item or URLs.
    static bool carriesItem(const QMimeData& data);

    // The drag events of the grid widget. The rest of a drop runs on a later turn through
    // `context` (nothing runs when it is gone by then).
    void dragEnter(QDragEnterEvent& event);
    void dragMove(QDragMoveEvent& event);
    void dragLeave();
    void drop(QDropEvent& event, QObject& context);

private:
    void writeHover(const Target& t);
};

} // namespace corvane
