#pragma once
// A small popup window that hangs beside the button that opened it and holds one picker. It
// closes on Escape, on a click outside, or when its owner closes it after a choice.

#include <QFrame>

namespace corvane {

class Popover : public QFrame {
    Q_OBJECT
public:
    // Takes over `content`.
    explicit Popover(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    // Shows the popover beside `anchor`: to its right for Qt::RightEdge, under it for
    // Qt::BottomEdge (above it when there is no room below), kept on the anchor's screen.
    void showAt(QWidget* anchor, Qt::Edge edge);

signals:
    // Closed by any means.
    void dismissed();

protected:
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* content_ = nullptr;
};

} // namespace corvane
