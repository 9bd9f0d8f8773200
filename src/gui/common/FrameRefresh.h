#pragma once
// Brings a view up to date with state it reads elsewhere (the receiver's) at most once per
// frame, and only while its window is shown: a burst of changes costs one refresh, and a hidden
// (or minimised) window does nothing until it is shown again, when it refreshes before it is
// drawn.

#include <QBasicTimer>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace corvane {

class FrameRefresh : public QObject {
public:
    // One frame at 60 Hz.
    static constexpr int kFrameMs = 16;

    // Refreshes `view` with `refresh`; both live as long as this object, which `view` owns.
    FrameRefresh(QWidget& view, std::function<void()> refresh);

    // Something the view shows may have changed.
    void request();
    // Runs a requested refresh now.
    void flush();
    bool pending() const { return stale_; }
    // Whether the view's window is shown and not minimised, so that a request is worth a refresh.
    bool shown() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void watchWindow();

    QWidget& view_;
    std::function<void()> refresh_;
    QPointer<QWidget> window_;
    QBasicTimer timer_;
    bool stale_ = false;
};

} // namespace corvane
