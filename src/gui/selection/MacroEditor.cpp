/*
 * Shows a list of macro steps as editable rows and turns each edit into one read, change and write
 * of the whole list. Typing, a recorded shortcut, a committed wait, the add and remove buttons and
 * the series recording all end in write, which hands the list to the owner and then calls refresh.
 * refresh matches the rows to the list by position. Row handlers hold only their index, so they
 * check it against the list just read before they use it.
 */
#include "gui/selection/MacroEditor.h"

#include "gui/canvas/Beep.h"
#include "gui/selection/KeyRecorder.h"
#include "gui/common/DarkAppearance.h"
#include "gui/common/SettingsSymbols.h"
#include "toolbox/ActionRules.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane {

namespace {

using Step = PadConfig::MacroStep;

// Without keys the step is an empty shortcut, which the "＋ キー" button adds for the user to fill in
// through the row's recorder.
Step keyStep(std::optional<PadConfig::KeyStroke> keys)
{
    Step step;
    step.action.kind = PadConfig::ActionKind::shortcut;
    step.action.keys = std::move(keys);
    step.delayMs = actionRules::kDefaultWaitMs;
    return step;
}

Step textStep()
{
    Step step;
    step.action.kind = PadConfig::ActionKind::text;
    step.action.text = "";
    step.delayMs = actionRules::kDefaultWaitMs;
    return step;
}

bool isTextStep(const Step& step) { return step.action.kind == PadConfig::ActionKind::text; }

// The wait a step shows: its delay within what the field takes, 30 while absent.
QString waitText(const Step& step)
{
    const std::int64_t ms = std::clamp<std::int64_t>(step.delayMs.value_or(actionRules::kDefaultWaitMs), 0,
                                                     actionRules::kMaxWaitMs);
    // Written in the default locale, the same one commitWait passes to readWait when it parses the
    // field.
    return QLocale().toString(static_cast<qlonglong>(ms));
}

// Leaves an equal field alone because setText moves the cursor to the end and clears the undo
// history. Each typed letter comes back here through changeStep, write and refresh, so without the
// test typing in the middle of a text would throw the cursor to its end.
void setTextIfDifferent(QLineEdit* field, const QString& text)
{
    if (field->text() == text)
        return;
    const QSignalBlocker block(field);
    field->setText(text);
}

} // namespace

MacroEditor::MacroEditor(std::function<Steps()> steps, std::function<void(Steps)> setSteps, QWidget* parent)
    : QWidget(parent), steps_(std::move(steps)), setSteps_(std::move(setSteps)), rowsBox_(new QVBoxLayout),
      record_(new QPushButton(kRecordText, this)), addKey_(new QPushButton(QStringLiteral("＋ キー"), this)),
      addText_(new QPushButton(QStringLiteral("＋ 文字"), this)), hint_(new QLabel(this))
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    rowsBox_->setContentsMargins(0, 0, 0, 0);
    rowsBox_->setSpacing(4);
    box->addLayout(rowsBox_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    for (QPushButton* b : {record_, addKey_, addText_}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    box->addLayout(buttons);
    record_->setToolTip(QStringLiteral("押したキーを順に手順にします。終わったら「記録をやめる」を押します"));
    connect(record_, &QPushButton::clicked, this, &MacroEditor::toggleRecording);
    connect(addKey_, &QPushButton::clicked, this, [this] {
        Steps steps = read();
        steps.push_back(keyStep(std::nullopt));
        write(std::move(steps));
    });
    connect(addText_, &QPushButton::clicked, this, [this] {
        Steps steps = read();
        steps.push_back(textStep());
        write(std::move(steps));
    });

    hint_->setTextFormat(Qt::PlainText);
    QFont caption = hint_->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    hint_->setFont(caption);
    QPalette accent = hint_->palette();
    accent.setColor(QPalette::WindowText, accentColor());
    hint_->setPalette(accent);
    box->addWidget(hint_);
    refresh();
}

MacroEditor::~MacroEditor()
{
    recorder_.stop();
}

MacroEditor::Steps MacroEditor::read() const
{
    return steps_ ? steps_() : Steps{};
}

// Storing may make the owner delete this editor, so the refresh runs only while the guarded
// pointer is still set.
void MacroEditor::write(Steps steps)
{
    QPointer<MacroEditor> self(this);
    if (setSteps_)
        setSteps_(std::move(steps));
    if (self)
        refresh();
}

// An index past the end is dropped: the list may have become shorter since the row was made. A
// change that leaves the step equal ends here too, with neither a write nor a refresh.
void MacroEditor::changeStep(std::size_t index, const std::function<void(Step&)>& change)
{
    Steps steps = read();
    if (index >= steps.size())
        return;
    const Step before = steps[index];
    change(steps[index]);
    if (steps[index] == before)
        return;
    write(std::move(steps));
}

// These accessors throw std::out_of_range for a row that does not exist; a negative row becomes a
// huge index and throws as well. textField is null on a key row and keyRecorder is null on a text
// row.
QLineEdit* MacroEditor::textField(int row) const { return rows_.at(static_cast<std::size_t>(row)).textField; }
KeyRecorder* MacroEditor::keyRecorder(int row) const { return rows_.at(static_cast<std::size_t>(row)).recorder; }
QLineEdit* MacroEditor::waitField(int row) const { return rows_.at(static_cast<std::size_t>(row)).wait; }
QPushButton* MacroEditor::removeButton(int row) const { return rows_.at(static_cast<std::size_t>(row)).remove; }
QLabel* MacroEditor::numberLabel(int row) const { return rows_.at(static_cast<std::size_t>(row)).number; }

// Builds the widgets of one row without its content, which updateRow fills in. The index is fixed
// in the handlers, so a row must stay at the position it was made for. Either textField or
// recorder is set, according to `text`, never both.
MacroEditor::Row MacroEditor::makeRow(std::size_t index, bool text)
{
    Row row;
    row.text = text;
    row.widget = new QWidget(this);
    auto* line = new QHBoxLayout(row.widget);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);

    row.number = new QLabel(row.widget);
    row.number->setTextFormat(Qt::PlainText);
    row.number->setFixedWidth(18);
    row.number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette secondary = row.number->palette();
    secondary.setColor(QPalette::WindowText, secondaryTextColor());
    row.number->setPalette(secondary);
    line->addWidget(row.number);

    if (text) {
        row.textField = new QLineEdit(row.widget);
        row.textField->setPlaceholderText(QStringLiteral("文字"));
        row.textField->setAccessibleName(QStringLiteral("文字"));
        // textEdited fires for the user's typing but not for setText, so a refresh does not write
        // back what it has just read.
        connect(row.textField, &QLineEdit::textEdited, this, [this, index](const QString& t) {
            changeStep(index, [&](Step& s) { s.action.text = t.toStdString(); });
        });
        line->addWidget(row.textField, 1);
    } else {
        row.recorder = new KeyRecorder(
            [this, index]() -> KeyRecorder::Keys {
                // The recorder asks for its keys on each refresh, so it follows the list even
                // after another step has moved to this index.
                const Steps steps = read();
                return index < steps.size() ? steps[index].action.keys : KeyRecorder::Keys();
            },
            [this, index](KeyRecorder::Keys keys) { changeStep(index, [&](Step& s) { s.action.keys = keys; }); },
            row.widget);
        line->addWidget(row.recorder, 1);
    }

    auto* waitLabel = new QLabel(QStringLiteral("待つ"), row.widget);
    line->addWidget(waitLabel);
    row.wait = new QLineEdit(row.widget);
    row.wait->setFixedWidth(56);
    row.wait->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row.wait->setAccessibleName(QStringLiteral("待つ"));
    // editingFinished comes on Return and again when the focus leaves; commitWait uses the field's
    // modified flag to ignore the signal when nothing was typed.
    connect(row.wait, &QLineEdit::editingFinished, this, [this, index] { commitWait(index); });
    line->addWidget(row.wait);
    auto* ms = new QLabel(QStringLiteral("ms"), row.widget);
    ms->setPalette(secondary);
    line->addWidget(ms);

    row.remove = new QPushButton(row.widget);
    row.remove->setFlat(true);
    row.remove->setAutoDefault(false);
    row.remove->setIcon(settingsSymbolIcon("minus.circle", 16, secondaryTextColor(), secondaryTextColor()));
    row.remove->setFixedSize(24, 24);
    row.remove->setToolTip(QStringLiteral("この手順を消す"));
    row.remove->setAccessibleName(QStringLiteral("この手順を消す"));
    connect(row.remove, &QPushButton::clicked, this, [this, index] {
        Steps steps = read();
        if (index >= steps.size())
            return;
        // The list loses this step, but refresh removes the last row. With three key steps,
        // removing index 1 makes row 1 show the former step 2, and the third row goes away.
        steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(index));
        write(std::move(steps));
    });
    line->addWidget(row.remove);
    return row;
}

void MacroEditor::updateRow(Row& row, std::size_t index, const Step& step)
{
    const QString number = QString::number(index + 1);
    if (row.number->text() != number)
        row.number->setText(number);
    if (row.textField)
        setTextIfDifferent(row.textField, QString::fromStdString(step.action.text.value_or(std::string())));
    if (row.recorder)
        row.recorder->refresh();
    // A wait being typed stays until it is committed.
    if (!row.wait->isModified())
        setTextIfDifferent(row.wait, waitText(step));
}

// Parses a typed wait and stores it, or beeps and puts the stored wait back when readWait gives no
// number. A field the user has not modified is left alone, so a long delay that is shown clamped
// is not overwritten just by passing through the field.
void MacroEditor::commitWait(std::size_t index)
{
    if (index >= rows_.size())
        return;
    QLineEdit* field = rows_[index].wait;
    if (!field->isModified())
        return;
    // Cleared before the write because updateRow skips a modified wait field; with the flag still
    // set, the refresh after the write would leave the typed text standing.
    field->setModified(false);
    const Steps steps = read();
    if (index >= steps.size())
        return;
    const auto ms = actionRules::readWait(field->text(), QLocale());
    if (!ms) {
        beep();
        setTextIfDifferent(field, waitText(steps[index]));
        return;
    }
    changeStep(index, [&](Step& s) { s.delayMs = *ms; });
    // If the typed number equals the stored delay, changeStep returns without a refresh, so the
    // field gets its usual number format here.
    if (index < rows_.size())
        setTextIfDifferent(rows_[index].wait, waitText(read().at(index)));
}

// Adds or replaces rows first, then drops the surplus from the end, and only then fills them, when
// there is exactly one row for each step. Steps key, text, key with the first removed become text,
// key: rows 0 and 1 are both made anew and row 2 goes.
void MacroEditor::refresh()
{
    const Steps steps = read();
    // Rows are kept by position; a row whose step changed between text and key is made anew.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const bool text = isTextStep(steps[i]);
        if (i < rows_.size() && rows_[i].text == text)
            continue;
        Row row = makeRow(i, text);
        if (i < rows_.size()) {
            // replaceWidget hands back the old layout item, which the caller must delete; the
            // widget itself is not deleted with it.
            delete rowsBox_->replaceWidget(rows_[i].widget, row.widget);
            // The refresh may have been started by a signal from a widget in this very row, so
            // deletion waits for the event loop. Until then the row is still a child of the editor
            // and has to be hidden.
            rows_[i].widget->hide();
            rows_[i].widget->deleteLater();
            rows_[i] = row;
        } else {
            rowsBox_->addWidget(row.widget);
            rows_.push_back(row);
        }
    }
    while (rows_.size() > steps.size()) {
        rowsBox_->removeWidget(rows_.back().widget);
        rows_.back().widget->hide();
        rows_.back().widget->deleteLater();
        rows_.pop_back();
    }
    for (std::size_t i = 0; i < steps.size(); ++i)
        updateRow(rows_[i], i, steps[i]);

    const QString recordText = recording_ ? kStopText : kRecordText;
    if (record_->text() != recordText)
        record_->setText(recordText);
    // Starts from the editor's own palette each time, so the red text disappears once recording
    // ends.
    QPalette palette = this->palette();
    if (recording_)
        palette.setColor(QPalette::ButtonText, QColor(0xFF, 0x45, 0x3A));
    record_->setPalette(palette);
    hint_->setVisible(recording_);
    // Counts all steps of the list, including those that were there before the recording began.
    if (recording_)
        hint_->setText(QStringLiteral("キーを順に押してください（") + QString::number(steps.size()) +
                       QStringLiteral(" 個）"));
}

void MacroEditor::toggleRecording()
{
    if (recording_) {
        stopRecording();
        return;
    }
    QPointer<MacroEditor> self(this);
    recorder_.start(true, [self](std::uint16_t keyCode, std::vector<PadModifier> modifiers) {
        if (self)
            self->appendRecordedKey(keyCode, std::move(modifiers));
    });
    setRecording(true);
}

// The capture is stopped in any case, which also forgets a pending modifier; the refresh in
// setRecording is spared when no recording was shown.
void MacroEditor::stopRecording()
{
    recorder_.stop();
    if (recording_)
        setRecording(false);
}

void MacroEditor::setRecording(bool on)
{
    recording_ = on;
    refresh();
}

// Reads the list for each key, so a key lands after whatever is last at that moment. The refresh
// in write then adds its row and raises the count in the hint.
void MacroEditor::appendRecordedKey(std::uint16_t keyCode, std::vector<PadModifier> modifiers)
{
    Steps steps = read();
    steps.push_back(keyStep(PadConfig::KeyStroke{keyCode, std::move(modifiers)}));
    write(std::move(steps));
}

void MacroEditor::hideEvent(QHideEvent* event)
{
    // A running capture takes the keys of the whole application, so it must not outlive the
    // visible editor.
    stopRecording();
    QWidget::hideEvent(event);
}

} // namespace corvane
