/*
 * Keeps an integer within a range and lets two buttons move it by one. Clicks and the public steps
 * meet in stepBy(), which emits valueChanged; setRange() and setValue() change the number
 * silently, so an owner can show a value without an echo. The label is the owner's text and does
 * not follow the value by itself.
 */
#include "gui/selection/NumberStepper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

namespace corvane {

NumberStepper::NumberStepper(QWidget* parent)
    : QWidget(parent), label_(new QLabel(this)), down_(new QToolButton(this)), up_(new QToolButton(this))
{
    label_->setTextFormat(Qt::PlainText);
    // Room for a long label keeps the buttons from moving as the digits change.
    label_->setMinimumWidth(label_->fontMetrics().horizontalAdvance(QStringLiteral("チャンネル 16")));
    down_->setText(QStringLiteral("\u2212"));
    up_->setText(QStringLiteral("+"));
    for (QToolButton* b : {down_, up_}) {
        b->setAutoRepeat(true);
        b->setFixedSize(26, 24);
        b->setFocusPolicy(Qt::TabFocus);
    }
    down_->setAccessibleName(QStringLiteral("減らす"));
    up_->setAccessibleName(QStringLiteral("増やす"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(label_, 1);
    row->addSpacing(8);
    row->addWidget(down_);
    row->addWidget(up_);
    connect(down_, &QToolButton::clicked, this, &NumberStepper::stepDown);
    connect(up_, &QToolButton::clicked, this, &NumberStepper::stepUp);
    updateButtons();
}

void NumberStepper::setRange(std::int64_t minimum, std::int64_t maximum)
{
    minimum_ = minimum;
    // A maximum below the minimum is raised to it, since std::clamp needs ordered bounds: 5 and 3
    // give the range 5 to 5.
    maximum_ = std::max(minimum, maximum);
    value_ = std::clamp(value_, minimum_, maximum_);
    updateButtons();
}

void NumberStepper::setValue(std::int64_t value)
{
    value_ = std::clamp(value, minimum_, maximum_);
    updateButtons();
}

void NumberStepper::setLabel(const QString& text)
{
    if (label_->text() != text)
        label_->setText(text);
}

QString NumberStepper::label() const { return label_->text(); }

void NumberStepper::stepDown() { stepBy(-1); }
void NumberStepper::stepUp() { stepBy(1); }

void NumberStepper::stepBy(std::int64_t delta)
{
    const std::int64_t next = std::clamp(value_ + delta, minimum_, maximum_);
    // At an end the clamped result equals the value: 16 + 1 in the range 1 to 16 emits nothing.
    if (next == value_)
        return;
    value_ = next;
    updateButtons();
    emit valueChanged(next);
}

void NumberStepper::updateButtons()
{
    down_->setEnabled(value_ > minimum_);
    up_->setEnabled(value_ < maximum_);
}

} // namespace corvane
