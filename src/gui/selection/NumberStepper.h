#pragma once
// A stepper with its label in front: "チャンネル 3  [−][+]". The value moves one step per click
// within its range; the buttons grey out at the ends.

#include <QWidget>

#include <cstdint>

class QLabel;
class QToolButton;

namespace corvane {

class NumberStepper : public QWidget {
    Q_OBJECT
public:
    explicit NumberStepper(QWidget* parent = nullptr);

    void setRange(std::int64_t minimum, std::int64_t maximum);
    // Shows a value (clamped to the range); never reports a change.
    void setValue(std::int64_t value);
    std::int64_t value() const { return value_; }
    void setLabel(const QString& text);
    QString label() const;

    // One step, as a click on − or + does; reports a change.
    void stepDown();
    void stepUp();

    QToolButton* downButton() const { return down_; }
    QToolButton* upButton() const { return up_; }

signals:
    void valueChanged(qint64 value);

private:
    void stepBy(std::int64_t delta);
    void updateButtons();

    QLabel* label_;
    QToolButton* down_;
    QToolButton* up_;
    std::int64_t minimum_ = 0;
    std::int64_t maximum_ = 0;
    std::int64_t value_ = 0;
};

} // namespace corvane
