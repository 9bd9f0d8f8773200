#include "gui/canvas/GridDrop.h"

#include <QDropEvent>
#include <QMetaObject>
#include <QMimeData>

#include <algorithm>
#include <cmath>
#include <memory>

namespace corvane {

namespace {

// The cell a coordinate falls in, truncated toward zero; a coordinate that is no number, or a
// step that is none, gives 0.
std::int64_t cellOf(double coordinate, double step)
{
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(coordinate))
        return 0;
    const double cell = std::trunc(coordinate / step);
    return static_cast<std::int64_t>(std::clamp(cell, -1e15, 1e15));
}

// Spans and grid sizes may come from pads: every step is taken in 128 bits.
__extension__ typedef __int128 Wide;

std::int64_t place(std::int64_t pointerCell, std::int64_t span, std::int64_t size)
{
    const Wide s = std::max<std::int64_t>(span, 1);
    Wide at = Wide(pointerCell) - (s - 1) / 2;
    const Wide last = std::max<Wide>(Wide(size) - s, 0);
    at = std::min(std::max<Wide>(at, 0), last);
    return static_cast<std::int64_t>(at);
}

} // namespace

GridDrop::Target GridDrop::target(QPointF location, double step, std::int64_t columns, std::int64_t rows,
                                  GridSpan span, const Fits& canDrop)
{
    Target t;
    t.w = span.w;
    t.h = span.h;
    t.x = place(cellOf(location.x(), step), span.w, columns);
    t.y = place(cellOf(location.y(), step), span.h, rows);
    t.ok = canDrop ? canDrop(t.x, t.y) : true;
    return t;
}

GridDrop::Target GridDrop::target(QPointF location) const
{
    return target(location, step, columns, rows, spanOfDragged ? spanOfDragged() : GridSpan{}, canDrop);
}

bool GridDrop::carriesItem(const QMimeData& data)
{
    return data.hasFormat(DragPayload::kMimeType) || data.hasUrls();
}

void GridDrop::writeHover(const Target& t)
{
    // An unchanged target is not written again, so the grid is not redrawn for nothing.
    if (hover && hover() == std::optional(t))
        return;
    if (setHover)
        setHover(t);
}

void GridDrop::dragEnter(QDragEnterEvent& event)
{
    dragMove(event); // entering is the first move
}

void GridDrop::dragMove(QDragMoveEvent& event)
{
    if (!event.mimeData() || !carriesItem(*event.mimeData())) {
        event.ignore();
        return;
    }
    writeHover(target(event.position()));
    // Also where the item does not fit: the drop then shows why.
    event.setDropAction(Qt::CopyAction);
    event.accept();
}

void GridDrop::dragLeave()
{
    if (setHover && (!hover || hover()))
        setHover(std::nullopt);
}

void GridDrop::drop(QDropEvent& event, QObject& context)
{
    if (!event.mimeData() || !carriesItem(*event.mimeData())) {
        event.ignore();
        return;
    }
    const Target t = target(event.position());
    if (setHover)
        setHover(std::nullopt);
    event.setDropAction(Qt::CopyAction);
    event.accept();

    // The drag's data goes with the drag: keep a copy for the later turn.
    auto copy = std::make_shared<QMimeData>();
    const QMimeData& data = *event.mimeData();
    if (data.hasFormat(DragPayload::kMimeType))
        copy->setData(DragPayload::kMimeType, data.data(DragPayload::kMimeType));
    if (data.hasUrls())
        copy->setUrls(data.urls());
    // The source of a drag inside the window is still in its drag loop now; the grid changes only
    // once that has ended.
    QMetaObject::invokeMethod(
        &context,
        [copy, t, perform = perform, refuse = refuseUnreadable] {
            auto payload = DragPayload::fromMimeData(*copy);
            if (!payload) {
                if (refuse)
                    refuse();
                return;
            }
            if (perform)
                perform(*payload, t);
        },
        Qt::QueuedConnection);
}

} // namespace corvane
