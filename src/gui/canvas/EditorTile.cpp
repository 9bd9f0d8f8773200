#include "gui/canvas/EditorTile.h"

#include "gui/canvas/DragStart.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>

namespace corvane {

QMenu* EditorTile::makeContextMenu()
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* remove = menu->addAction(kRemove);
    remove->setObjectName(QStringLiteral("remove"));
    // The removal may take this tile away: it runs with what it needs, not with the tile.
    auto handler = handlers_.remove;
    connect(remove, &QAction::triggered, menu, [handler] {
        if (handler)
            handler();
    });
    return menu;
}

void EditorTile::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        ControlTile::mousePressEvent(event);
        return;
    }
    pressedAt_ = event->position().toPoint();
    if (handlers_.click)
        handlers_.click();
    event->accept();
}

void EditorTile::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressedAt_ || !(event->buttons() & Qt::LeftButton) || !handlers_.dragData)
        return;
    if ((event->position().toPoint() - *pressedAt_).manhattanLength() < QApplication::startDragDistance())
        return;
    pressedAt_.reset();
    auto ended = handlers_.dragEnded;
    if (handlers_.dragStarted)
        handlers_.dragStarted();
    auto data = handlers_.dragData();
    QPointer<EditorTile> self(this);
    startDrag(*this, std::move(data), Qt::CopyAction | Qt::MoveAction, grab());
    // A drag that ended anywhere (or nowhere) leaves nothing behind for the next one.
    if (ended)
        ended();
    if (self)
        self->pressedAt_.reset();
}

void EditorTile::mouseReleaseEvent(QMouseEvent* event)
{
    pressedAt_.reset();
    ControlTile::mouseReleaseEvent(event);
}

void EditorTile::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        ControlTile::mouseDoubleClickEvent(event);
        return;
    }
    // A double click is also a click, whether or not its first press came on its own.
    auto doubleClick = handlers_.doubleClick;
    if (handlers_.click)
        handlers_.click();
    if (doubleClick)
        doubleClick();
    event->accept();
}

void EditorTile::contextMenuEvent(QContextMenuEvent* event)
{
    if (!handlers_.remove)
        return;
    makeContextMenu()->popup(event->globalPos());
    event->accept();
}

} // namespace corvane
