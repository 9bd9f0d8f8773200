/*
 * Lets the user frame a square of a picture by dragging and zooming, then renders that square as
 * PNG bytes. The dialog holds the state, which is the zoom, the current offset and the offset at
 * which a drag began; the crop box paints from it and turns mouse moves into calls to dragTo and
 * dragEnded. Slider changes go through setZoom. Offsets pass through the same clamp on both
 * routes, and the preview and the final rendering get their geometry from CropGeometry. The
 * result, or a cancellation, leaves through the `done` callback.
 */
#include "gui/selection/ImageCropView.h"

#include "gui/common/Symbols.h"
#include "gui/common/DarkAppearance.h"
#include "model/Caption.h"
#include "toolbox/CropGeometry.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace corvane {

namespace {

constexpr double kBox = CropGeometry::kBox;
constexpr double kCorner = 0.18 * kBox;
constexpr int kSliderSteps = 300; // zoom 1…4 in hundredths

// A symbol as a small fixed label.
class SymbolLabel : public QWidget {
public:
    SymbolLabel(std::string name, QWidget* parent = nullptr) : QWidget(parent), name_(std::move(name))
    {
        setFixedSize(18, 18);
        setAccessibleName(QString::fromStdString(name_));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        drawSymbol(p, QRectF(rect()), name_, 16, secondaryTextColor());
    }

private:
    std::string name_;
};

// Shrinking averages every picture pixel that a shown pixel covers; sampling only a few of them
// (bilinear) turns fine detail such as stripes into jagged moiré. Qt averages only in its 32-bit
// formats: a 1-bit picture would keep its format and be sampled, so every other one is converted.
QImage shrunk(const QImage& image, QSize size)
{
    const QImage::Format wide = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    const QImage source = image.format() == wide ? image : image.convertToFormat(wide);
    // At least one pixel each way, because scaling to an empty size gives a null image: a 1000 × 1
    // strip halved to 500 × 0 becomes 500 × 1.
    return source.scaled(size.expandedTo(QSize(1, 1)), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Reads each pixel as a 32-bit QRgb, so a picture with an alpha channel must come in a 32-bit
// format, as renderPNG's output does. The first pixel that is not fully opaque settles the answer.
bool opaque(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return true;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return false;
    }
    return true;
}

QLabel* plainLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// The rounded shape lies inside the rectangle, so its points are enclosed twice and stay unfilled
// under the odd-even rule. Only the four corners, enclosed once, get the fill.
QPainterPath ButtonMask::path(const QRectF& rect) const
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(rect);
    path.addRoundedRect(rect, corner, corner);
    return path;
}

// The square that shows the picture through the button's shape; the whole square takes drags.
class CropBox : public QWidget {
public:
    // Keeps only the state of the mouse gesture and the preview cache; zoom and offset are read
    // from the view at each paint.
    explicit CropBox(ImageCropView& view) : QWidget(&view), view_(view)
    {
        setFixedSize(int(kBox), int(kBox));
        setCursor(Qt::OpenHandCursor);
        setAccessibleName(QStringLiteral("画像の切り抜き"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF square(0, 0, kBox, kBox);
        p.setClipRect(square);
        const QSizeF shown = CropGeometry::displaySize(view_.image_.size(), view_.zoom_);
        // Centred on the box, then moved by the offset, which is therefore in box units and not in
        // picture pixels.
        const QRectF picture(square.center().x() - shown.width() / 2 + view_.offset_.x(),
                             square.center().y() - shown.height() / 2 + view_.offset_.y(), shown.width(),
                             shown.height());
        // Asked for in device pixels: on a screen with ratio 2, a picture shown 300 wide is
        // prepared 600 wide, and the painter fits it to the rectangle.
        p.drawImage(picture, previewAt((shown * devicePixelRatioF()).toSize()));
        p.fillPath(ButtonMask{kCorner}.path(square), QColor(0, 0, 0, int(0.6 * 255)));

        const QStringList lines = view_.titleLines();
        if (!lines.isEmpty()) {
            QFont f = font();
            f.setPixelSize(int(0.14 * kBox));
            f.setBold(true);
            p.setFont(f);
            const QFontMetricsF fm(f);
            const double bottom = kBox - 0.06 * kBox;
            // The lines are stacked so that the last one ends at the bottom margin; two lines
            // start two line heights above it.
            double y = bottom - fm.lineSpacing() * lines.size();
            for (const QString& line : lines) {
                const QRectF r(0, y, kBox, fm.lineSpacing());
                // A soft dark shadow keeps white text legible on a light picture.
                p.setPen(QColor(0, 0, 0, int(0.9 * 255 / 3)));
                for (const QPointF d : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1), QPointF(0, 2),
                                        QPointF(-2, 0), QPointF(2, 0), QPointF(0, -2)})
                    p.drawText(r.translated(d), Qt::AlignHCenter | Qt::AlignVCenter, line);
                p.setPen(Qt::white);
                p.drawText(r, Qt::AlignHCenter | Qt::AlignVCenter, line);
                y += fm.lineSpacing();
            }
        }
        p.setClipping(false);
        QPainterPath outline;
        // Inset by 1 because the 2 wide pen straddles the path; the line then covers the outermost
        // 2 units and is not cut off at the widget's edge.
        outline.addRoundedRect(square.adjusted(1, 1, -1, -1), kCorner, kCorner);
        p.setPen(QPen(accentColor(), 2));
        p.drawPath(outline);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        pressed_ = true;
        dragging_ = false;
        pressAt_ = event->position();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!pressed_)
            return;
        const QPointF translation = event->position() - pressAt_;
        // Keeps a shaky click from moving the picture. The distance counts only until the drag
        // begins: (6, 6) is about 8.5 and is ignored, (6, 8) is 10 and starts it. After that even
        // a move back near the press point is followed.
        if (!dragging_ && std::hypot(translation.x(), translation.y()) < ImageCropView::kDragThreshold)
            return;
        if (!dragging_) {
            dragging_ = true;
            setCursor(Qt::ClosedHandCursor);
        }
        // The whole way since the press, not the step since the last event; dragTo relies on this.
        view_.dragTo(translation);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || !pressed_)
            return;
        pressed_ = false;
        // A press that never became a drag has changed no offset, so there is nothing to commit.
        if (dragging_) {
            dragging_ = false;
            setCursor(Qt::OpenHandCursor);
            view_.dragEnded();
        }
    }

private:
    // The picture at the size it is shown: a large picture is shrunk by averaging, once per zoom.
    // Each step halves a copy of the one before, so that zooming costs little however large
    // the picture is.
    const QImage& previewAt(const QSize& size)
    {
        const QImage& full = view_.image_;
        // Not a reduction, so the painter scales the full picture itself.
        if (size.width() >= full.width() || size.height() >= full.height())
            return full;
        // The size alone can serve as the cache key, since the view sets its picture only at
        // construction.
        if (preview_.size() == size)
            return preview_;
        if (halves_.empty())
            halves_.push_back(full);
        while (halves_.back().width() >= 2 * size.width() && halves_.back().height() >= 2 * size.height()) {
            const QImage& last = halves_.back();
            halves_.push_back(shrunk(last, last.size() / 2));
        }
        preview_ = shrunk(halves_.back(), size);
        return preview_;
    }

    ImageCropView& view_;
    std::vector<QImage> halves_;
    QImage preview_;
    bool pressed_ = false;
    bool dragging_ = false;
    QPointF pressAt_;
};

ImageCropView::ImageCropView(QImage image, QString title, Done done, QWidget* parent)
    : QDialog(parent), image_(std::move(image)), title_(std::move(title)), done_(std::move(done))
{
    setWindowTitle(QStringLiteral("画像を切り抜く"));
    setWindowModality(Qt::WindowModal);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(14);
    // Ties the dialog to its layout's size hint, so the user cannot resize it.
    stack->setSizeConstraint(QLayout::SetFixedSize);

    auto* headline = plainLabel(QStringLiteral("ボタンに出す所を決めてください"));
    QFont hf = headline->font();
    hf.setBold(true);
    hf.setPointSizeF(hf.pointSizeF() * 1.1);
    headline->setFont(hf);
    stack->addWidget(headline, 0, Qt::AlignHCenter);

    auto* help = plainLabel(QStringLiteral("ドラッグで動かし、つまみで大きくします。ボタンと同じ形（角の丸み）で見えます"));
    help->setWordWrap(true);
    help->setAlignment(Qt::AlignHCenter);
    help->setFixedWidth(int(kBox) + 60);
    QFont cf = help->font();
    cf.setPointSizeF(cf.pointSizeF() * 0.85);
    help->setFont(cf);
    QPalette hp = help->palette();
    hp.setColor(QPalette::WindowText, secondaryTextColor());
    help->setPalette(hp);
    stack->addWidget(help, 0, Qt::AlignHCenter);

    box_ = new CropBox(*this);
    stack->addWidget(box_, 0, Qt::AlignHCenter);

    auto* zoomRow = new QWidget;
    zoomRow->setFixedWidth(int(kBox));
    auto* zl = new QHBoxLayout(zoomRow);
    zl->setContentsMargins(0, 0, 0, 0);
    zl->addWidget(new SymbolLabel("minus.magnifyingglass"));
    slider_ = new QSlider(Qt::Horizontal);
    slider_->setRange(0, kSliderSteps);
    slider_->setAccessibleName(QStringLiteral("拡大"));
    // Slider position 150 gives a zoom 1.5 above the minimum.
    connect(slider_, &QSlider::valueChanged, this,
            [this](int v) { setZoom(CropGeometry::kMinZoom + v / 100.0); });
    zl->addWidget(slider_, 1);
    zl->addWidget(new SymbolLabel("plus.magnifyingglass"));
    stack->addWidget(zoomRow, 0, Qt::AlignHCenter);

    auto* buttons = new QWidget;
    buttons->setFixedWidth(int(kBox));
    auto* bl = new QHBoxLayout(buttons);
    bl->setContentsMargins(0, 0, 0, 0);
    cancel_ = new QPushButton(QStringLiteral("やめる"));
    // Otherwise this button would become the default while focused, and Enter would cancel instead
    // of using the picture.
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &ImageCropView::reject);
    bl->addWidget(cancel_);
    bl->addStretch(1);
    use_ = new QPushButton(QStringLiteral("この形で使う"));
    use_->setDefault(true);
    connect(use_, &QPushButton::clicked, this, &ImageCropView::use);
    bl->addWidget(use_);
    stack->addWidget(buttons, 0, Qt::AlignHCenter);
}

QStringList ImageCropView::titleLines() const
{
    // Splitting an empty string would still yield one empty line.
    if (title_.isEmpty())
        return {};
    return QString::fromStdString(wrapLabel(title_.toStdString(), 5)).split(QLatin1Char('\n'));
}

// The permitted offset depends on the zoom, so the offset is clamped again after each change. The
// drag start follows it, or the next drag would set out from an offset that no longer applies.
void ImageCropView::setZoom(double zoom)
{
    zoom_ = std::clamp(zoom, CropGeometry::kMinZoom, CropGeometry::kMaxZoom);
    offset_ = CropGeometry::clampOffset(image_.size(), zoom_, offset_);
    dragStart_ = offset_;
    const int position = int(std::lround((zoom_ - CropGeometry::kMinZoom) * 100));
    if (slider_->value() != position) {
        // Without the blocker the slider's signal would call setZoom again with the rounded value:
        // a zoom of 2.344 would put the slider at 134 and come back as 2.34.
        const QSignalBlocker block(slider_);
        slider_->setValue(position);
    }
    box_->update();
}

void ImageCropView::dragTo(const QPointF& translation)
{
    // Added to the offset at the drag's start, not to the current one, since the translation is a
    // total: from 10, translations of 5 and then 8 give 15 and 18, not 23.
    offset_ = CropGeometry::clampOffset(image_.size(), zoom_, dragStart_ + translation);
    box_->update();
}

void ImageCropView::dragEnded()
{
    // Makes the reached offset the base of the next drag, which would otherwise jump back to the
    // old start.
    dragStart_ = offset_;
}

void ImageCropView::reject()
{
    // QDialog::reject is not called, so the dialog stays open until the owner closes it.
    // Cancelling is reported as no bytes and an empty string.
    if (done_)
        done_(std::nullopt, "");
}

void ImageCropView::use()
{
    // A failed rendering also arrives as no bytes, but with "image" as the string, unlike a
    // cancellation.
    if (done_)
        done_(renderPNG(image_, zoom_, offset_), "image");
}

// Maps the chosen square of the picture onto the fixed output and encodes it. Returns nullopt if
// the output image cannot be allocated or the PNG cannot be written.
std::optional<ImageCropView::Bytes> ImageCropView::renderPNG(const QImage& image, double zoom, const QPointF& offset)
{
    QImage out(kOutputSide, kOutputSide, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return std::nullopt;
    out.fill(Qt::transparent); // new images hold whatever the memory held
    const QRectF source = CropGeometry::sourceRect(image.size(), zoom, offset);
    // The source is a square, so one factor serves both directions: 512 picture pixels across give
    // 0.5.
    const double scale = kOutputSide / source.width(); // output pixels per picture pixel
    // The whole pixels the square touches, shrunk first by averaging: what is left for the
    // painter is at most a shift by part of a pixel (or an enlargement).
    const QRect part = source.toAlignedRect() & image.rect();
    // Empty when the square misses the picture altogether; the output then stays transparent.
    if (!part.isEmpty()) {
        // Where the whole pixels land in the output. A source starting at 10.5 and 512 wide takes
        // pixels 10 to 522, which go to -0.25 with a width of 256.5; the overhang falls outside
        // the image.
        const QRectF target((part.x() - source.x()) * scale, (part.y() - source.y()) * scale, part.width() * scale,
                            part.height() * scale);
        QImage pixels = image.copy(part);
        if (scale < 1)
            pixels = shrunk(pixels, target.size().toSize());
        // Lives only in this block, so painting has ended before the image is converted and saved.
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Copies the picture's alpha as it is instead of blending it with the background.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(target, pixels);
    }
    // Without transparency three channels do: the picture travels to every pad in the configuration.
    if (opaque(out))
        out = out.convertToFormat(QImage::Format_RGB32);
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !out.save(&buffer, "PNG"))
        return std::nullopt;
    return Bytes(png.begin(), png.end());
}

} // namespace corvane
