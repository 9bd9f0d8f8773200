/*
 * Runs a drag through the function set for it or, when that is empty, through QDrag's own loop,
 * and counts the drags under way so that widgets can be kept meanwhile.
 */
#include "gui/canvas/DragStart.h"

#include <QDrag>
#include <QMimeData>
#include <QWidget>

namespace corvane {

namespace {
DragStartFunction& dragStartFunction()
{
    static DragStartFunction function;
    return function;
}
// A count, not a flag: a drag nested in another leaves it above zero when it ends.
int running = 0;
struct Running {
    Running() { ++running; }
    ~Running() { --running; }
};
} // namespace

Qt::DropAction startDrag(QWidget& source, std::unique_ptr<QMimeData> data, Qt::DropActions actions,
                         const QPixmap& picture)
{
    Running guard;
    if (auto& f = dragStartFunction())
        return f(source, std::move(data), actions, picture);
    auto* drag = new QDrag(&source);
    drag->setMimeData(data.release());
    if (!picture.isNull()) {
        drag->setPixmap(picture);
        // The hot spot is in logical pixels: a picture 200 pixels wide at ratio 2 gets x = 50.
        drag->setHotSpot(QPoint(picture.width() / 2, picture.height() / 2) / std::max(1.0, picture.devicePixelRatio()));
    }
    return drag->exec(actions, Qt::CopyAction);
}

bool dragRunning() { return running > 0; }

DragStartFunction setDragStartFunction(DragStartFunction function)
{
    auto previous = std::move(dragStartFunction());
    dragStartFunction() = std::move(function);
    return previous;
}

} // namespace corvane
