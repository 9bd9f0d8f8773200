#pragma once
// The sheet in which the user picks the square of a picture that becomes a control's face:
// drag to move, the slider to enlarge, seen through the button's rounded shape with the title
// laid over it as on the pad. "この形で使う" renders the square as a 256 × 256 PNG.

#include <QDialog>
#include <QImage>
#include <QPainterPath>
#include <QPointF>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPushButton;
class QSlider;

namespace corvane {

// The corners a button's rounded shape cuts off a rectangle (fill with the odd-even rule).
struct ButtonMask {
    double corner = 0;
    QPainterPath path(const QRectF& rect) const;
};

class ImageCropView : public QDialog {
    Q_OBJECT
public:
    using Bytes = std::vector<std::uint8_t>;
    using Done = std::function<void(std::optional<Bytes>, std::string)>;
    static constexpr int kOutputSide = 256;
    static constexpr double kDragThreshold = 10;

    ImageCropView(QImage image, QString title, Done done, QWidget* parent = nullptr);

    double zoom() const { return zoom_; }
    QPointF offset() const { return offset_; }
    QPointF dragStart() const { return dragStart_; }
    // As the slider does: the offset is held inside the picture at the new size.
    void setZoom(double zoom);
    QWidget& cropBox() const { return *box_; }
    QSlider& zoomSlider() const { return *slider_; }
    QPushButton& cancelButton() const { return *cancel_; }
    QPushButton& useButton() const { return *use_; }
    // The title lines laid over the preview (none for an empty title).
    QStringList titleLines() const;

    // The square the box shows, 256 × 256, transparent where the picture has no pixels.
    static std::optional<Bytes> renderPNG(const QImage& image, double zoom, const QPointF& offset);

    // Escape and closing the window cancel; the owner's `done` ends the sheet.
    void reject() override;

private:
    friend class CropBox;
    void dragTo(const QPointF& translation);
    void dragEnded();
    void use();

    QImage image_;
    QString title_;
    Done done_;
    double zoom_ = 1;
    QPointF offset_;
    QPointF dragStart_;
    QWidget* box_ = nullptr;
    QSlider* slider_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* use_ = nullptr;
};

} // namespace corvane
