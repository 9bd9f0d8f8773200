/*
 * Frames one widget as a popup and places it in global coordinates beside an anchor. showAt()
 * sizes the window first, since centring, flipping and clamping all use that size; hideEvent()
 * later turns each way of closing into dismissed(), which an owner can use for cleanup.
 */
#include "gui/selection/Popover.h"

#include "gui/common/DarkAppearance.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace corvane {

namespace {
constexpr int kGap = 6;
}

Popover::Popover(QWidget* content, QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), content_(content)
{
    setAttribute(Qt::WA_TranslucentBackground);
    if (parent)
        setPalette(parent->palette());
    auto* layout = new QVBoxLayout(this);
    // One pixel stays free for the border that paintEvent() draws around the content.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(content_);
}

void Popover::showAt(QWidget* anchor, Qt::Edge edge)
{
    adjustSize();
    const QSize size = sizeHint().expandedTo(minimumSizeHint());
    resize(size);
    QPoint at;
    if (anchor) {
        const QRect a(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
        if (edge == Qt::RightEdge) {
            at = QPoint(a.right() + kGap, a.center().y() - size.height() / 2);
        } else {
            at = QPoint(a.center().x() - size.width() / 2, a.bottom() + kGap);
        }
        const QScreen* screen = anchor->screen();
        if (screen) {
            const QRect s = screen->availableGeometry();
            // With too little room below, the popover flips above: an anchor top of 900 and a
            // height of 300 give y = 900 - 6 - 300 = 594.
            if (edge == Qt::BottomEdge && at.y() + size.height() > s.bottom())
                at.setY(a.top() - kGap - size.height());
            if (edge == Qt::RightEdge && at.x() + size.width() > s.right())
                at.setX(a.left() - kGap - size.width());
            // The inner max keeps the bounds ordered when the popover is wider than the screen; it
            // then starts at the left edge.
            at.setX(std::clamp(at.x(), s.left(), std::max(s.left(), s.right() - size.width())));
            at.setY(std::clamp(at.y(), s.top(), std::max(s.top(), s.bottom() - size.height())));
        }
    }
    move(at);
    show();
}

void Popover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    emit dismissed();
}

void Popover::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(path, panelColor().lighter(115));
    p.setPen(QPen(separatorColor().lighter(130), 1));
    p.drawPath(path);
}

} // namespace corvane
