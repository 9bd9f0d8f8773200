/*
 * Shows one advert from the store's list at a time and turns to the next on a timer that runs
 * between the show and hide events. A growing index, taken modulo the list's size, picks the
 * advert, so tooltip, opening and painting agree on it through shownPosition(). For a short list,
 * painting copies pictures drawn once by drawAdvert(); for a longer one it draws the advert
 * directly. The pictures hold text, colours and size, so a change to one of these has to empty
 * pictures_ before the next paint.
 */
#include "gui/settings/AdBanner.h"

#include "editor/AdBannerStore.h"
#include "gui/common/Symbols.h"
#include "gui/common/DarkAppearance.h"
#include "gui/common/TextStyles.h"
#include "platform/Workspace.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QTimer>

namespace corvane {

namespace {

constexpr int kPadding = 12;
constexpr int kSpacing = 8;
constexpr int kSymbolSize = 14;
// Pictures are kept for a short list only: a long feed would hold megabytes for adverts that each
// come round once in minutes.
constexpr std::size_t kPicturedAdverts = 8;

QString plainToolTip(const QString& text)
{
    // Tooltips guess at rich text; an address is shown as it was given.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

} // namespace

AdBanner::AdBanner(AdBannerStore& store, Workspace* workspace, QWidget* parent)
    : QWidget(parent), store_(store), workspace_(workspace)
{
    setObjectName(QStringLiteral("adBanner"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(textStyle::caption(font()));
    timer_ = new QTimer(this);
    timer_->setInterval(kRotationMs);
    connect(timer_, &QTimer::timeout, this, &AdBanner::advance);
    // Runs while the banner is on screen only: a hidden window is not woken for it.
    connect(&store_, &AdBannerStore::itemsChanged, this, [this] {
        // Has to go first: paintEvent() compares only the number of pictures and their pixel
        // ratio, so a new list of equal length would keep the old texts.
        pictures_.clear();
        shown();
    });
    shown();
}

QSize AdBanner::sizeHint() const { return {400, kHeight}; }
QSize AdBanner::minimumSizeHint() const { return {0, kHeight}; }

void AdBanner::setIndex(std::uint64_t index)
{
    index_ = index;
    shown();
}

// With 3 adverts, index 7 gives position 1 (7 % 3), and the position stays in range when the list
// shrinks. An empty list gives 0, which is no valid position, so callers check for adverts before
// they use it.
std::size_t AdBanner::shownPosition() const
{
    const std::size_t count = store_.items().size();
    return count == 0 ? 0 : static_cast<std::size_t>(index_ % count);
}

void AdBanner::shown()
{
    const auto& items = store_.items();
    if (items.empty())
        return;
    const auto& item = items[shownPosition()];
    setToolTip(plainToolTip(QString::fromStdString(item.url)));
    setAccessibleName(QString::fromStdString(item.text));
    update();
}

void AdBanner::openItem()
{
    const auto& items = store_.items();
    if (items.empty() || !workspace_)
        return;
    if (auto url = AdBannerStore::validatedURL(items[shownPosition()].url))
        workspace_->open(url->toString(QUrl::FullyEncoded).toStdString());
}

void AdBanner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // start() on a running timer would begin the 12 seconds afresh, so a repeated show event
    // leaves it alone.
    if (!timer_->isActive())
        timer_->start();
    store_.refresh();
}

void AdBanner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    timer_->stop();
}

void AdBanner::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt delivers the release to the widget that was pressed, wherever the pointer is by then;
    // moving off the banner before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openItem();
}

void AdBanner::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        openItem();
    else
        QWidget::keyPressEvent(event);
}

void AdBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const auto& items = store_.items();
    if (items.empty()) {
        QColor wash = secondaryTextColor();
        wash.setAlphaF(0.1);
        p.fillRect(rect(), wash);
    } else if (items.size() > kPicturedAdverts) {
        pictures_.clear();
        p.save();
        drawAdvert(p, items[shownPosition()]);
        p.restore();
    } else {
        const qreal ratio = devicePixelRatioF();
        // front() is read only when the counts match, and the list is not empty here, so there is
        // a first picture. The ratio can change when the window moves to a screen of another
        // scale.
        if (pictures_.size() != items.size() || pictures_.front().devicePixelRatio() != ratio) {
            // Every advert is drawn once for this size and these colours: a turn to the next one
            // only copies its picture instead of shaping and rasterising Japanese text again.
            pictures_.clear();
            for (const auto& item : items) {
                // The pixmap is measured in device pixels: 400 x 28 at ratio 2 becomes 800 x 56.
                // With the ratio set before painting, drawAdvert() keeps working in the banner's
                // own coordinates.
                QPixmap picture(size() * ratio);
                picture.setDevicePixelRatio(ratio);
                picture.fill(Qt::transparent);
                QPainter q(&picture);
                drawAdvert(q, item);
                pictures_.push_back(std::move(picture));
            }
        }
        p.drawPixmap(0, 0, pictures_[shownPosition()]);
    }

    // Drawn over the picture, not into it, so a focus change needs no new pictures.
    if (hasFocus()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(accentColor(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void AdBanner::drawAdvert(QPainter& p, const AdBannerStore::Item& item) const
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QColor wash = secondaryTextColor();
    wash.setAlphaF(0.1);
    p.fillRect(rect(), wash);

    const int mid = height() / 2;
    int x = kPadding;

    // "PR" in a thin rounded outline.
    QFont badgeFont = font();
    badgeFont.setPixelSize(9);
    badgeFont.setBold(true);
    p.setFont(badgeFont);
    const QFontMetrics badgeMetrics(badgeFont);
    const QString pr = QStringLiteral("PR");
    const QRectF badge(x, mid - (badgeMetrics.height() + 2) / 2.0, badgeMetrics.horizontalAdvance(pr) + 8,
                       badgeMetrics.height() + 2);
    QColor outline = secondaryTextColor();
    outline.setAlphaF(0.6);
    p.setPen(QPen(outline, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(badge.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    p.setPen(secondaryTextColor());
    p.drawText(badge, Qt::AlignCenter, pr);
    x = static_cast<int>(badge.right()) + kSpacing;

    drawSymbol(p, QRectF(x, mid - kSymbolSize / 2.0, kSymbolSize, kSymbolSize), item.shownSymbol(), kSymbolSize,
               accentColor());
    x += kSymbolSize + kSpacing;

    // The arrow is fixed to the right edge and the text gets what is left: at width 400 the arrow
    // starts at 374 and the text ends by 366. In a very narrow banner the room is 0 rather than
    // negative.
    const int arrowLeft = width() - kPadding - kSymbolSize;
    drawSymbol(p, QRectF(arrowLeft, mid - kSymbolSize / 2.0, kSymbolSize, kSymbolSize), "arrow.up.right.square",
               kSymbolSize, secondaryTextColor());

    // Back from the badge's font: fontMetrics() below measures with the widget's font, so the
    // painter has to draw with the same one.
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    const int room = std::max(0, arrowLeft - kSpacing - x);
    const QString text = fontMetrics().elidedText(QString::fromStdString(item.text), Qt::ElideRight, room);
    p.drawText(QRect(x, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
}

void AdBanner::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The pictures still have the old size, which paintEvent() does not compare.
    pictures_.clear();
}

void AdBanner::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange
        || event->type() == QEvent::StyleChange)
        pictures_.clear();
}

} // namespace corvane
