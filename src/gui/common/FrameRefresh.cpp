#include "gui/common/FrameRefresh.h"

#include <QEvent>
#include <QTimerEvent>

namespace corvane {

FrameRefresh::FrameRefresh(QWidget& view, std::function<void()> refresh)
    : QObject(&view), view_(view), refresh_(std::move(refresh))
{
    view_.installEventFilter(this);
    watchWindow();
}

bool FrameRefresh::shown() const
{
    return window_ && window_->isVisible() && !window_->isMinimized();
}

void FrameRefresh::request()
{
    stale_ = true;
    watchWindow(); // an ancestor may have moved into another window
    // Hidden: kept for the next showing. Shown: once at the end of the frame, however many came.
    if (shown() && !timer_.isActive())
        timer_.start(kFrameMs, Qt::PreciseTimer, this);
}

void FrameRefresh::flush()
{
    timer_.stop();
    if (!stale_)
        return;
    stale_ = false;
    refresh_();
}

void FrameRefresh::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timer_.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    if (shown())
        flush();
    else
        timer_.stop(); // hidden meanwhile: the showing refreshes
}

bool FrameRefresh::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &view_ && event->type() == QEvent::ParentChange)
        watchWindow();
    else if (watched == window_ && (event->type() == QEvent::Show || event->type() == QEvent::WindowStateChange)
             && shown())
        flush(); // before the first frame is drawn
    return false;
}

void FrameRefresh::watchWindow()
{
    QWidget* window = view_.window();
    if (window == window_)
        return;
    if (window_ && window_ != &view_)
        window_->removeEventFilter(this);
    window_ = window;
    if (window_ != &view_)
        window_->installEventFilter(this);
}

} // namespace corvane
