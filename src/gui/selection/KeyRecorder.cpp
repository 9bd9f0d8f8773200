#include "gui/selection/KeyRecorder.h"

#include "model/KeyDef.h"

#include <QFontMetrics>
#include <QHideEvent>
#include <QPointer>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace corvane {

KeyRecorder::KeyRecorder(std::function<Keys()> keys, std::function<void(Keys)> setKeys, QWidget* parent)
    : QPushButton(parent), keys_(std::move(keys)), setKeys_(std::move(setKeys))
{
    setAutoDefault(false); // Return in a dialog must not click the recorder
    setDefault(false);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QPushButton::clicked, this, &KeyRecorder::toggle);
    refresh();
}

void KeyRecorder::refresh()
{
    QString text;
    if (recording_)
        text = kRecordingText;
    else if (auto stroke = keys_ ? keys_() : Keys())
        text = QString::fromStdString(KeyDef::label(stroke->keyCode, stroke->modifiers));
    else
        text = kIdleText;
    setText(text);
    setAccessibleName(text);

    // The text column is at least 120 wide, centred, whatever the label.
    const int side = style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, this) + 12;
    setMinimumWidth(std::max(kMinimumTextWidth, fontMetrics().horizontalAdvance(text)) + 2 * side);
}

void KeyRecorder::toggle()
{
    if (recording_) {
        capture_.stop();
        setRecording(false); // the old shortcut stays
        return;
    }
    setRecording(true);
    QPointer<KeyRecorder> self(this);
    capture_.start(false, [self](std::uint16_t keyCode, std::vector<PadModifier> modifiers) {
        if (!self)
            return;
        // The capture has stopped itself. Leave recording first: the owner may rebuild its
        // view (and this button) as it stores the shortcut.
        self->setRecording(false);
        auto setKeys = self->setKeys_;
        if (setKeys)
            setKeys(PadConfig::KeyStroke{keyCode, std::move(modifiers)});
        if (self)
            self->refresh();
    });
}

void KeyRecorder::setRecording(bool on)
{
    recording_ = on;
    refresh();
}

void KeyRecorder::paintEvent(QPaintEvent*)
{
    // While recording, the text is drawn in the accent colour.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    if (recording_)
        option.palette.setColor(QPalette::ButtonText, option.palette.color(QPalette::Highlight));
    painter.drawControl(QStyle::CE_PushButton, option);
}

void KeyRecorder::hideEvent(QHideEvent* event)
{
    if (recording_) {
        capture_.stop();
        setRecording(false);
    }
    QPushButton::hideEvent(event);
}

} // namespace corvane
