#pragma once
// Starting a drag from the editor's grids. Tests replace the function: a drag cannot run without
// a window system's drag loop, and the replacement records what would have been dragged.

#include <QPixmap>
#include <Qt>

#include <functional>
#include <memory>

class QMimeData;
class QWidget;

namespace corvane {

using DragStartFunction =
    std::function<Qt::DropAction(QWidget& source, std::unique_ptr<QMimeData> data, Qt::DropActions actions,
                                 const QPixmap& picture)>;

// Runs the drag until it ends (QDrag::exec unless replaced) and returns its action. The source
// may be gone when it returns: callers hold it in a QPointer.
Qt::DropAction startDrag(QWidget& source, std::unique_ptr<QMimeData> data, Qt::DropActions actions,
                         const QPixmap& picture);
// Whether a drag started here is running now (widgets it may reach are kept until it ends).
bool dragRunning();
// Replaces the function; an empty one restores QDrag. Returns the previous one.
DragStartFunction setDragStartFunction(DragStartFunction function);

} // namespace corvane
