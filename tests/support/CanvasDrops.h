#pragma once
// Drags and drops for tests of the editor's grids: the events a drag sends to a drop target,
// a count of warning beeps, and a drag-start function that records what a drag carries instead
// of running the window system's drag loop.

#include "editor/DragPayload.h"
#include "gui/canvas/Beep.h"
#include "gui/canvas/DragStart.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvane::test {

inline std::unique_ptr<QMimeData> itemData(const DragPayload& payload)
{
    return std::unique_ptr<QMimeData>(payload.toMimeData());
}

// What a file manager drags: the file's URL only.
inline std::unique_ptr<QMimeData> urlData(const QString& url)
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls({QUrl(url)});
    return data;
}

constexpr Qt::DropActions kTileActions = Qt::CopyAction | Qt::MoveAction;

// Each returns whether the target accepted the event.
inline bool dragEnter(QWidget& target, const QMimeData& data, QPointF at)
{
    QDragEnterEvent event(at.toPoint(), kTileActions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &event);
    return event.isAccepted();
}

inline bool dragMove(QWidget& target, const QMimeData& data, QPointF at)
{
    QDragMoveEvent event(at.toPoint(), kTileActions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &event);
    return event.isAccepted();
}

inline void dragLeave(QWidget& target)
{
    QDragLeaveEvent event;
    QApplication::sendEvent(&target, &event);
}

inline bool dropOn(QWidget& target, const QMimeData& data, QPointF at)
{
    QDropEvent event(at, kTileActions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &event);
    return event.isAccepted();
}

// A whole drag over one point: enter, move, drop.
inline bool dragAndDrop(QWidget& target, const QMimeData& data, QPointF at)
{
    dragEnter(target, data, at);
    dragMove(target, data, at);
    return dropOn(target, data, at);
}

// Counts the warning beeps while it lives.
class BeepCounter {
public:
    BeepCounter() { previous_ = setBeepFunction([this] { ++count_; }); }
    ~BeepCounter() { setBeepFunction(std::move(previous_)); }
    int count() const { return count_; }

private:
    int count_ = 0;
    std::function<void()> previous_;
};

// Records each drag a widget starts while it lives; `during` runs inside the drag, as a drop
// would while the real drag loop runs.
class DragRecorder {
public:
    struct Drag {
        QWidget* source = nullptr;
        std::unique_ptr<QMimeData> data;
        Qt::DropActions actions;
    };

    DragRecorder()
    {
        previous_ = setDragStartFunction([this](QWidget& source, std::unique_ptr<QMimeData> data,
                                                Qt::DropActions actions, const QPixmap&) {
            drags.push_back({&source, std::move(data), actions});
            if (during)
                during(*drags.back().data);
            return Qt::IgnoreAction;
        });
    }
    ~DragRecorder() { setDragStartFunction(std::move(previous_)); }

    std::vector<Drag> drags;
    std::function<void(const QMimeData&)> during;

private:
    DragStartFunction previous_;
};

} // namespace corvane::test
