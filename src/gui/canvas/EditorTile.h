#pragma once
// A control tile on one of the editor's grids: a click selects, a double click opens, a drag
// carries the control elsewhere and the context menu removes it. What each gesture does is the
// grid's.

#include "gui/canvas/ControlTile.h"

#include <QPoint>

#include <functional>
#include <memory>

class QMenu;
class QMimeData;

namespace corvane {

class EditorTile : public ControlTile {
    Q_OBJECT
public:
    static inline const QString kRemove = QStringLiteral("削除");

    struct Handlers {
        std::function<void()> click;
        std::function<void()> doubleClick;
        std::function<void()> remove;
        // What a drag carries; no drag without it.
        std::function<std::unique_ptr<QMimeData>()> dragData;
        // Around the drag. The end runs also when the tile is gone by then, so it must not
        // reach the tile or its grid.
        std::function<void()> dragStarted;
        std::function<void()> dragEnded;
    };

    using ControlTile::ControlTile;
    void setHandlers(Handlers handlers) { handlers_ = std::move(handlers); }

    // The context menu as it pops up (it deletes itself when closed).
    QMenu* makeContextMenu();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    Handlers handlers_;
    std::optional<QPoint> pressedAt_;
};

} // namespace corvane
