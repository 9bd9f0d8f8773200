#pragma once
// The red delete button of the selected control's header: white bold label with a trash symbol
// on a rounded red plate that is fainter at rest, stronger under the pointer, full when pressed.

#include <QAbstractButton>

namespace corvane {

struct DeleteButtonStyle {
    static constexpr int kPaddingX = 14;
    static constexpr int kPaddingY = 7;
    static constexpr double kRadius = 8;
    // Opacity of the red plate.
    static double plateOpacity(bool pressed, bool hovering) { return pressed ? 1.0 : hovering ? 0.9 : 0.7; }
};

class DeleteButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit DeleteButton(const QString& text, QWidget* parent = nullptr);

    bool hovering() const { return hovering_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QFont labelFont() const;
    bool hovering_ = false;
};

} // namespace corvane
