/*
 * Edits one optional action through its binding, with a picker for the kind and rows that depend
 * on the action's form. The action is not kept here: a change reads it, alters the copy, writes it
 * back and then runs refresh, which reads it again. refresh rebuilds the rows when the form or the
 * subject changes; otherwise the updaters that the build functions registered bring the present
 * fields up to date. Updaters block an input widget's signals while they set it, so showing a
 * value does not store it.
 */
#include "gui/selection/ActionEditor.h"

#include "core/Receiver.h"
#include "editor/ToolboxItems.h"
#include "gui/common/Chooser.h"
#include "gui/canvas/Beep.h"
#include "gui/selection/EditorForm.h"
#include "gui/selection/EditorNotes.h"
#include "gui/selection/KeyRecorder.h"
#include "gui/selection/MacroEditor.h"
#include "gui/selection/McuButtonEditor.h"
#include "gui/selection/MidiEditor.h"
#include "toolbox/ActionRules.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace corvane {

using actionRules::Form;

namespace {

const PadConfig::MidiCC kMidiDefault{1, 1, 127, std::nullopt, std::nullopt};
const PadConfig::MidiCC kMcuDefault{1, 94, std::nullopt, std::nullopt, true};

QString qs(const std::string& s) { return QString::fromStdString(s); }

void setTextIfDifferent(QLineEdit* field, const QString& text)
{
    // setText moves the cursor to the end and clears the undo history and the modified mark, so an
    // equal text is left alone; otherwise the refresh after each keystroke would disturb the
    // typing that caused it.
    if (field->text() == text)
        return;
    const QSignalBlocker block(field);
    field->setText(text);
}

void setLabelIfDifferent(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

// An index of -1, which findData gives for a value without a row, clears the selection. The box
// then shows nothing rather than a wrong entry.
void selectIndex(QComboBox* box, int index)
{
    if (box->currentIndex() == index)
        return;
    const QSignalBlocker block(box);
    box->setCurrentIndex(index);
}

// An http or https address with a host.
bool isWebAddress(const QString& text)
{
    // StrictMode turns down text that QUrl would otherwise repair by itself. A scheme without a
    // host fails below, and so does ftp; capital letters in the scheme pass.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

// The web address field, framed red while its text is no web address.
class UrlField final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    void setFlagged(bool flagged)
    {
        if (flagged_ == flagged)
            return;
        flagged_ = flagged;
        // Repeats the state as a dynamic property, so it can also be read through a plain QObject
        // pointer.
        setProperty("flagged", flagged);
        update();
    }
    bool flagged() const { return flagged_; }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The field draws itself first, so the frame lies on top of it.
        QLineEdit::paintEvent(event);
        if (!flagged_)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0xFF, 0x45, 0x3A), 2));
        painter.setBrush(Qt::NoBrush);
        // Half of the 2-pixel pen falls on each side of the path. Moving the path in by 1 keeps
        // the frame inside the widget: at a width of 100 it runs from 1 to 99 and paints from 0 to
        // 100.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
    }

private:
    bool flagged_ = false;
};

// One line of text cut in the middle when it does not fit; the whole text is the tooltip.
class ElidedLabel final : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        // With Ignored the layout gives the label whatever width is there, so a long name does not
        // push its row wider.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(60);
    }
    void setFullText(const QString& text)
    {
        if (full_ == text && !text.isEmpty())
            return;
        full_ = text;
        setToolTip(text);
        setAccessibleName(text);
        elide();
    }
    QString fullText() const { return full_; }
    QSize sizeHint() const override
    {
        // Measured from the whole text, not from the cut text that QLabel holds. Otherwise each
        // cut would shrink the hint, and with it what the label asks for next.
        return {fontMetrics().horizontalAdvance(full_) + 4, QLabel::sizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // The cut depends on the width, so it is made anew from full_ and text comes back when the
        // label grows.
        elide();
    }

private:
    void elide() { setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, std::max(0, width()))); }
    QString full_;
};

// A text field that grows with its lines: at least 2, at most 6 lines high.
class GrowingTextEdit final : public QPlainTextEdit {
public:
    explicit GrowingTextEdit(QWidget* parent) : QPlainTextEdit(parent)
    {
        // Tab moves on to the next field instead of being typed into the text.
        setTabChangesFocus(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { fit(); });
        // The block count alone is not enough: a paragraph that wraps onto a second line needs
        // more height while the number of blocks stays the same.
        connect(this, &QPlainTextEdit::textChanged, this, [this] { fit(); });
        fit();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QPlainTextEdit::resizeEvent(event);
        // A new width wraps the lines differently, and with them changes the height.
        fit();
    }

private:
    void fit()
    {
        // The first six lines as laid out, wrapped lines included. A line of Japanese falls back
        // to a CJK font whose lines are taller than the field font's: no line counts as less, so
        // the field does not jump when typing turns from one script to the other.
        constexpr int kMinLines = 2;
        constexpr int kMaxLines = 6;
        // Each line counts at least this much, and a block that is not laid out yet counts as one
        // such line.
        const qreal least = japaneseLineHeight();
        int lines = 0;
        qreal content = 0;
        // Both loops stop at six lines, so neither many short paragraphs nor one long wrapped one
        // raises the height further, and a long text is not walked to its end.
        for (QTextBlock b = document()->begin(); b.isValid() && lines < kMaxLines; b = b.next()) {
            const QTextLayout* layout = b.layout();
            const int count = layout ? layout->lineCount() : 0;
            if (count == 0) { // not laid out yet
                ++lines;
                content += least;
                continue;
            }
            for (int i = 0; i < count && lines < kMaxLines; ++i, ++lines)
                content += std::max(least, layout->lineAt(i).height());
        }
        // An empty document still has one block, so an empty field gets one more line added here.
        if (lines < kMinLines)
            content += (kMinLines - lines) * least;
        // With three lines of 20, a document margin of 4, a frame of 1 and no contents margins
        // this is 60 + 8 + 2 + 2 = 72.
        const int height = static_cast<int>(std::ceil(content + 2 * document()->documentMargin())) + 2 * frameWidth()
                           + contentsMargins().top() + contentsMargins().bottom() + 2;
        // setFixedHeight can bring a resizeEvent, which calls fit again; leaving an equal height
        // alone ends that circle.
        if (this->height() != height || minimumHeight() != height)
            setFixedHeight(height);
    }

    // The height of a line of Japanese in the field's font.
    qreal japaneseLineHeight() const
    {
        // A throwaway layout of one kana shows the height after font fallback, which the metrics
        // of the field's own font do not tell.
        QTextLayout probe(QStringLiteral("あ"), font());
        probe.beginLayout();
        QTextLine line = probe.createLine();
        line.setLeadingIncluded(true);
        probe.endLayout();
        return std::max<qreal>(fontMetrics().lineSpacing(), line.height());
    }
};

// The display name of a file row: the last segment of the URL's decoded path.
QString fileDisplayName(const std::optional<std::string>& url)
{
    if (!url || url->empty())
        return ActionEditor::kUnset;
    const QUrl parsed(qs(*url), QUrl::StrictMode);
    if (!parsed.isValid())
        return ActionEditor::kUnset;
    // Decoded for reading, so "%20" shows as a space. A folder's trailing slashes are cut, since
    // fileName() would be empty after one: "/data/Music/" shows as "Music". The root "/" is spared
    // by the size test and is shown as it is.
    QString path = parsed.path(QUrl::FullyDecoded);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.isEmpty())
        return ActionEditor::kUnset;
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

// Puts several widgets into one, since a form row takes a single field. The children are
// reparented to the new widget and go with it. stretchIndex names the child that gets the spare
// width; below zero a stretch at the end takes it, and the children stay together at the start.
QWidget* hbox(QWidget* parent, std::initializer_list<QWidget*> widgets, int stretchIndex)
{
    auto* w = new QWidget(parent);
    auto* line = new QHBoxLayout(w);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    int i = 0;
    for (QWidget* child : widgets) {
        child->setParent(w);
        line->addWidget(child, i == stretchIndex ? 1 : 0, Qt::AlignVCenter);
        ++i;
    }
    if (stretchIndex < 0)
        line->addStretch(1);
    return w;
}

QPushButton* chooseButton(const char* name)
{
    auto* b = new QPushButton(QStringLiteral("選ぶ…"));
    b->setObjectName(QString::fromLatin1(name));
    // In a dialog an auto-default button could be triggered by Return pressed in a neighbouring
    // field.
    b->setAutoDefault(false);
    return b;
}

} // namespace

// The two functions hold references, so the receiver and the toolbox must outlive the services and
// each editor made with them. The port names are taken once, when this runs, while the volume is
// read at each call.
ActionEditorServices ActionEditorServices::of(const Receiver& receiver, const ToolboxItems& toolbox)
{
    ActionEditorServices s;
    s.readSystemVolume = [&receiver] { return receiver.systemVolume(); };
    s.appControl = [&toolbox](const QUrl& url) { return toolbox.appControl(url); };
    s.midiPortName = receiver.midiPortName();
    s.mackiePortName = receiver.mackiePortName();
    return s;
}

std::string ActionEditor::kindTag(const std::optional<PadConfig::Action>& action)
{
    return actionRules::kindTag(action);
}

std::optional<PadConfig::Action> ActionEditor::defaultAction(std::string_view tag)
{
    return actionRules::defaultAction(tag);
}

std::optional<QUrl> ActionEditor::chooseApp(QWidget* parent)
{
    return Chooser::current().chooseApp(parent);
}

std::optional<QUrl> ActionEditor::chooseFile(QWidget* parent)
{
    return Chooser::current().chooseFile(parent);
}

// The fields start out empty; the refresh at the end reads the action, picks the kind and builds
// its rows. It has to come after firstKindRow_ is set, because a later clearForm relies on it.
ActionEditor::ActionEditor(ActionBinding action, ActionEditorServices services, std::vector<std::string> scenes,
                           bool allowNone, bool showPicker, QWidget* parent)
    : QWidget(parent), action_(std::move(action)), services_(std::move(services)), scenes_(std::move(scenes)),
      allowNone_(allowNone), showPicker_(showPicker), form_(editorForm::make(this, 8))
{
    if (showPicker_) {
        picker_ = new QComboBox(this);
        picker_->setObjectName(QStringLiteral("kind"));
        if (allowNone_)
            picker_->addItem(qs(actionRules::kNoneLabel), qs(actionRules::kNoneTag));
        for (const auto& row : actionRules::kindRows())
            picker_->addItem(qs(row.label), qs(row.tag));
        // As many visible rows as there are kinds, so the list opens without scrolling where the
        // platform's style allows it.
        picker_->setMaxVisibleItems(picker_->count());
        form_->addRow(QStringLiteral("動作"), picker_);
        // Every choice counts, the row shown included; a choice never comes from showing.
        connect(picker_, &QComboBox::activated, this, &ActionEditor::choose);
    }
    // Rows from here on belong to the current form and are dropped by clearForm; the picker's row
    // above them stays.
    firstKindRow_ = form_->rowCount();
    refresh();
}

ActionEditor::~ActionEditor()
{
    // The child widgets are deleted later, by QWidget's destructor, when this class's members are
    // already gone. Stopping here lets a macro editor still use its callbacks, which go through
    // action_.
    stopRecordings();
}

void ActionEditor::choose(int index)
{
    if (index < 0)
        return;
    // The tag travels in the item's data, so labels and row order can change without touching
    // this.
    const std::string tag = picker_->itemData(index).toString().toStdString();
    // The row of the stored action changes nothing: a fresh action would drop what it holds.
    if (tag == actionRules::kindTag(action_.read()))
        return;
    write(actionRules::defaultAction(tag));
}

void ActionEditor::write(std::optional<Action> action)
{
    // Storing the action and the written signal both run outside code, which may delete this
    // editor. The guarded pointer turns null then, and neither the signal nor refresh is run on an
    // object that is gone.
    QPointer<ActionEditor> self(this);
    action_.write(std::move(action));
    if (!self)
        return;
    emit written();
    if (self)
        refresh();
}

void ActionEditor::edit(const std::function<void(Action&)>& change)
{
    std::optional<Action> action = action_.read();
    if (!action)
        return; // a write while the action is absent is dropped
    // Kept for the comparison below. A change without effect, such as a slider move that stays
    // within the same percent, is then not stored and not announced through written.
    const Action before = *action;
    change(*action);
    if (*action == before)
        return;
    write(std::move(action));
}

void ActionEditor::setScenes(std::vector<std::string> scenes)
{
    // The new names reach the scene list through buildObs's updater. The form does not change, so
    // the other fields keep their widgets and what is typed in them.
    if (scenes == scenes_)
        return;
    scenes_ = std::move(scenes);
    refresh();
}

void ActionEditor::setSubject(const std::string& key)
{
    // The same key does nothing, so callers may repeat it without the user losing the cursor or
    // half-typed text.
    if (key == subject_)
        return;
    subject_ = key;
    // Forces a rebuild even when the new subject's action has the same form. Without it the old
    // widgets would carry over their undo history, and a percent field with unfinished typing
    // would keep it, since its updater skips a modified field.
    newSubject_ = true;
    refresh();
}

void ActionEditor::refresh()
{
    const std::optional<Action> action = action_.read();
    if (picker_) {
        // A tag without a row gives -1, which leaves the picker blank.
        const int index = picker_->findData(qs(actionRules::kindTag(action)));
        selectIndex(picker_, index);
    }
    // The form decides on a rebuild, not the kind, so kinds that share a form keep their widgets
    // and the focus. An absent action has no form, and its rows are cleared.
    const std::optional<int> form = action ? std::optional<int>(static_cast<int>(actionRules::formOf(*action)))
                                           : std::nullopt;
    if (form != shownForm_ || newSubject_) {
        clearForm();
        newSubject_ = false;
        shownForm_ = form;
        if (action)
            buildForm(*action);
    }
    // Runs right after a rebuild too: the build functions create their fields empty and leave the
    // filling to these updaters.
    if (action)
        for (const auto& update : updaters_)
            update(*action);
}

void ActionEditor::stopRecordings()
{
    for (QWidget* w : formWidgets_) {
        if (!w)
            continue;
        // A form widget can be the macro editor itself or hold others further down. findChildren
        // looks at descendants alone, so the widget is asked separately.
        if (auto* macro = qobject_cast<MacroEditor*>(w))
            macro->stopRecording();
        for (auto* macro : w->findChildren<MacroEditor*>())
            macro->stopRecording();
    }
}

void ActionEditor::clearForm()
{
    // The order matters: recordings stop while their widgets still exist, and the updaters go
    // before the rows, because they hold plain pointers to the widgets in them.
    stopRecordings();
    updaters_.clear();
    editorForm::dropRowsFrom(*form_, firstKindRow_);
    formWidgets_.clear();
}

// Remembers the field as well, so that stopRecordings finds macro editors in it. A row added
// straight to form_ would be missed there.
void ActionEditor::addRow(const QString& label, QWidget* field)
{
    formWidgets_.push_back(field);
    form_->addRow(label, field);
}

void ActionEditor::addRow(QWidget* field)
{
    formWidgets_.push_back(field);
    form_->addRow(field);
}

// Goes through the form so that the label is hidden along with the field. `field` must be the
// widget that was given to addRow, not one inside an hbox.
void ActionEditor::setRowShown(QWidget* field, bool shown)
{
    form_->setRowVisible(field, shown);
}

// Asks isHidden rather than isVisible, so the answer also holds while the window itself is not on
// screen.
bool ActionEditor::fieldShown(const char* name) const
{
    QWidget* w = findChild<QWidget*>(QString::fromLatin1(name));
    if (!w)
        return false;
    // Shown when neither it nor a parent up to this editor is hidden.
    for (QWidget* p = w; p && p != this; p = p->parentWidget())
        if (p->isHidden())
            return false;
    return true;
}

QString ActionEditor::labelOf(const char* name) const
{
    // Climbs from the named widget because the form may know just a box around it: "keys" sits in
    // an hbox, and the label belongs to that box. An unknown name, or a row without a label, gives
    // an empty text.
    for (QWidget* w = findChild<QWidget*>(QString::fromLatin1(name)); w && w != this; w = w->parentWidget())
        if (auto* label = qobject_cast<QLabel*>(form_->labelForField(w)))
            return label->text();
    return {};
}

void ActionEditor::buildForm(const Action& action)
{
    switch (actionRules::formOf(action)) {
    case Form::keys: buildKeys(false); break;
    case Form::toggle: buildKeys(true); break;
    case Form::app: buildApp(); break;
    case Form::web: buildWeb(); break;
    case Form::file: buildFile(); break;
    case Form::text: buildText(); break;
    case Form::macro: buildMacro(); break;
    case Form::mouse: buildMouse(); break;
    case Form::systemKey: buildSystemKey(); break;
    case Form::obs: buildObs(); break;
    case Form::midi: buildMidi(false); break;
    case Form::mcu: buildMidi(true); break;
    case Form::unknown: buildUnknown(); break;
    }
}

void ActionEditor::buildKeys(bool toggle)
{
    using Keys = KeyRecorder::Keys;
    // The member pointer lets one lambda serve both keys and keys2. The recorder holds no action
    // of its own: it reads and writes through action_ each time, and its updater makes it read
    // again.
    auto recorder = [this](std::optional<PadConfig::KeyStroke> Action::*field, const char* name) {
        auto* r = new KeyRecorder(
            [this, field]() -> Keys {
                auto a = action_.read();
                return a ? (*a).*field : Keys();
            },
            [this, field](Keys keys) { edit([&](Action& a) { a.*field = keys; }); }, this);
        r->setObjectName(QString::fromLatin1(name));
        updaters_.push_back([r](const Action&) { r->refresh(); });
        return r;
    };
    if (toggle) {
        addRow(QStringLiteral("1 回目"), hbox(this, {recorder(&Action::keys, "keys")}, -1));
        addRow(QStringLiteral("2 回目"), hbox(this, {recorder(&Action::keys2, "keys2")}, -1));
        return;
    }
    addRow(QStringLiteral("ホットキー"), hbox(this, {recorder(&Action::keys, "keys")}, -1));

    auto* once = new QRadioButton(QStringLiteral("1 回押す"));
    auto* held = new QRadioButton(QStringLiteral("長押しの間だけ押す"));
    once->setObjectName(QStringLiteral("pressOnce"));
    held->setObjectName(QStringLiteral("pressHeld"));
    QWidget* mode = hbox(this, {once, held}, -1);
    static_cast<QHBoxLayout*>(mode->layout())->setSpacing(16);
    mode->setObjectName(QStringLiteral("pressMode"));
    // The group belongs to the row, so it is deleted together with the two buttons. clicked is
    // used below because, unlike toggled, it does not fire when the updater checks a button.
    auto* group = new QButtonGroup(mode);
    group->addButton(once);
    group->addButton(held);
    // Only the kind changes: the recorded keys stay.
    connect(once, &QRadioButton::clicked, this, [this] { edit([](Action& a) { a.kind = PadConfig::ActionKind::shortcut; }); });
    connect(held, &QRadioButton::clicked, this, [this] { edit([](Action& a) { a.kind = PadConfig::ActionKind::hold; }); });
    addRow(QString(), mode);
    updaters_.push_back([once, held](const Action& a) {
        // A kind other than hold shows as a single press.
        QRadioButton* on = a.kind == PadConfig::ActionKind::hold ? held : once;
        if (!on->isChecked()) {
            const QSignalBlocker b1(once), b2(held);
            on->setChecked(true);
        }
    });
}

void ActionEditor::buildApp()
{
    auto* name = new QLabel;
    name->setObjectName(QStringLiteral("appName"));
    name->setTextFormat(Qt::PlainText);
    QPushButton* choose = chooseButton("chooseApp");
    addRow(QStringLiteral("アプリ"), hbox(this, {name, choose}, 0));
    connect(choose, &QPushButton::clicked, this, [this] {
        const std::optional<QUrl> url = chooseApp(window());
        // A cancelled dialog gives no URL and leaves the action as it is.
        if (!url || !services_.appControl)
            return;
        // The toolbox makes a whole control for the chosen application; its app reference is the
        // one part taken over.
        const std::optional<PadConfig::Control> control = services_.appControl(*url);
        if (!control || !control->action || !control->action->app)
            return; // no readable application entry: nothing changes
        const PadConfig::AppRef app = *control->action->app;
        edit([&](Action& a) { a.app = app; }); // `quit` stays as it is
    });
    updaters_.push_back([name](const Action& a) {
        // An application stored without a name shows the unset text as well, so that text does not
        // prove that no app is stored.
        setLabelIfDifferent(name, a.app && a.app->name ? qs(*a.app->name) : kUnset);
    });
}

void ActionEditor::buildWeb()
{
    auto* field = new UrlField;
    field->setObjectName(QStringLiteral("url"));
    field->setPlaceholderText(QStringLiteral("https://"));
    addRow(QStringLiteral("URL（http・https）"), field);
    connect(field, &QLineEdit::textEdited, this, [this, field](const QString& text) {
        // The frame warns but does not hold the text back. It is set before the edit, because the
        // refresh that follows a write may change the form and drop this field.
        field->setFlagged(!isWebAddress(text));
        // Stored as typed; an emptied field turns the action into a file action.
        edit([&](Action& a) { a.url = text.toStdString(); });
    });
    updaters_.push_back([field](const Action& a) {
        const QString text = qs(a.url.value_or(std::string()));
        setTextIfDifferent(field, text);
        field->setFlagged(!isWebAddress(text));
    });
}

void ActionEditor::buildFile()
{
    auto* name = new ElidedLabel(nullptr);
    name->setObjectName(QStringLiteral("fileName"));
    QPushButton* choose = chooseButton("chooseFile");
    addRow(QStringLiteral("ファイル・フォルダ"), hbox(this, {name, choose}, 0));
    connect(choose, &QPushButton::clicked, this, [this] {
        const std::optional<QUrl> url = chooseFile(window());
        if (!url || !url->isLocalFile())
            return;
        // Stored percent-encoded, so a space in a file name becomes "%20"; fileDisplayName parses
        // it strictly and decodes it again for the label.
        const std::string text = url->toString(QUrl::FullyEncoded).toStdString();
        edit([&](Action& a) { a.url = text; });
    });
    updaters_.push_back([name](const Action& a) { name->setFullText(fileDisplayName(a.url)); });
}

void ActionEditor::buildText()
{
    auto* text = new GrowingTextEdit(nullptr);
    text->setObjectName(QStringLiteral("text"));
    addRow(QStringLiteral("打つ文字"), text);
    connect(text, &QPlainTextEdit::textChanged, this, [this, text] {
        // An emptied field stores an empty text, which differs from an absent one, although both
        // look the same in the field.
        const std::string typed = text->toPlainText().toStdString();
        edit([&](Action& a) { a.text = typed; });
    });
    updaters_.push_back([text](const Action& a) {
        const QString stored = qs(a.text.value_or(std::string()));
        // Only a different text is put in, so typing keeps its cursor and composition.
        if (text->toPlainText() != stored) {
            const QSignalBlocker block(text);
            text->setPlainText(stored);
        }
    });
}

void ActionEditor::buildMacro()
{
    auto* macro = new MacroEditor(
        [this] {
            auto a = action_.read();
            // Absent steps are given as an empty list; showing them stores nothing, and the list
            // is put into the action when the macro editor first writes.
            return a && a->steps ? *a->steps : MacroEditor::Steps{};
        },
        [this](MacroEditor::Steps steps) { edit([&](Action& a) { a.steps = std::move(steps); }); }, this);
    macro->setObjectName(QStringLiteral("macro"));
    addRow(macro);
    updaters_.push_back([macro](const Action&) { macro->refresh(); });
}

void ActionEditor::buildMouse()
{
    auto* box = new QComboBox;
    box->setObjectName(QStringLiteral("mouse"));
    // The unknown operation gets no row, so it cannot be chosen. If it is the stored one, the
    // updater finds no row and leaves the box blank.
    for (auto op : allCases<PadConfig::MouseOp>())
        if (op != PadConfig::MouseOp::unknown)
            box->addItem(qs(actionRules::mouseOpLabel(op)), static_cast<int>(op));
    addRow(QStringLiteral("マウス"), box);
    connect(box, &QComboBox::activated, this, [this, box](int index) {
        if (index < 0)
            return;
        const auto op = static_cast<PadConfig::MouseOp>(box->itemData(index).toInt());
        edit([&](Action& a) { a.mouse = op; });
    });
    addRow(editorNotes::helpText(QStringLiteral("今のマウスの位置で行います")));
    updaters_.push_back([box](const Action& a) {
        selectIndex(box, a.mouse ? box->findData(static_cast<int>(*a.mouse)) : -1);
    });
}

void ActionEditor::buildSystemKey()
{
    auto* keys = new QComboBox;
    keys->setObjectName(QStringLiteral("systemKey"));
    for (const auto& row : actionRules::systemKeyRows())
        keys->addItem(qs(row.label), qs(row.tag));
    addRow(QStringLiteral("キー"), keys);
    // The row shown while no key is stored stores it; the stored one changes nothing.
    connect(keys, &QComboBox::activated, this, [this, keys](int index) {
        if (index < 0)
            return;
        const std::string tag = keys->itemData(index).toString().toStdString();
        // Read before the edit and handed over with the tag. It stays absent when there is no
        // reader or the reading fails, so applySystemKeyTag has to cope without it.
        std::optional<double> volume;
        if (services_.readSystemVolume)
            if (auto v = services_.readSystemVolume())
                volume = *v;
        edit([&](Action& a) { actionRules::applySystemKeyTag(a, tag, volume); });
    });

    // The volume preset: slider (tenths, so a half rounds as the user sees it), field and "%".
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(QStringLiteral("percentSlider"));
    slider->setRange(0, 1000);
    slider->setSingleStep(10); // an arrow key moves one percent
    slider->setPageStep(100);
    slider->setAccessibleName(QStringLiteral("音量"));
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("percentField"));
    field->setFixedWidth(44);
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->setAccessibleName(QStringLiteral("音量（%）"));
    auto* unit = new QLabel(QStringLiteral("%"));
    QWidget* preset = hbox(this, {slider, field, unit}, 0);
    addRow(QStringLiteral("音量"), preset);
    connect(slider, &QSlider::valueChanged, this, [this](int tenths) {
        // The slider counts tenths: 505 stands for 50.5 and is turned into a whole percent before
        // it is stored, so many slider positions lead to the same value.
        const std::int64_t percent = actionRules::clampPercent(tenths / 10.0);
        edit([&](Action& a) { a.percent = percent; });
    });
    connect(field, &QLineEdit::editingFinished, this, [this, field] {
        // Return and the later loss of focus both end editing. The modified mark is set by typing
        // alone, so a text is handled once and a mere visit to the field stores nothing.
        if (!field->isModified())
            return;
        // Cleared before the edit, because the updater leaves a modified field alone and would not
        // show the result.
        field->setModified(false);
        const auto percent = actionRules::readPercent(field->text(), QLocale());
        // A text that cannot be read is answered with a beep and replaced by the stored percent,
        // or by nothing when none is stored. The action does not change.
        if (!percent) {
            beep();
            const auto a = action_.read();
            setTextIfDifferent(field, a && a->percent ? QLocale().toString(static_cast<qlonglong>(
                                                            actionRules::shownPercent(*a->percent)))
                                                      : QString());
            return;
        }
        edit([&](Action& a) { a.percent = *percent; });
        // Needed when the number equals the stored one: edit then writes nothing and runs no
        // refresh, and the typed spelling would stay in the field.
        if (auto a = action_.read(); a && a->percent)
            setTextIfDifferent(field, QLocale().toString(static_cast<qlonglong>(*a->percent)));
    });

    auto* current = new QPushButton(QStringLiteral("今の PC の音量にする"));
    current->setObjectName(QStringLiteral("currentVolume"));
    current->setAutoDefault(false);
    QWidget* currentRow = hbox(this, {current}, -1);
    addRow(QString(), currentRow);
    connect(current, &QPushButton::clicked, this, [this] {
        if (!services_.readSystemVolume)
            return;
        // Read at the moment of the click, so the button stores the volume as it is now and not as
        // it was when the form was built. A failed reading changes nothing.
        const std::optional<float> volume = services_.readSystemVolume();
        if (!volume)
            return;
        const std::int64_t percent = actionRules::percentFromVolume(*volume);
        edit([&](Action& a) { a.percent = percent; });
    });
    QLabel* note = editorNotes::helpText(
        QStringLiteral("押すと、指定した音量に瞬時に切り替わります。iPhone で長押しすると、その時の PC "
                       "の音量を覚え直します"));
    addRow(note);

    updaters_.push_back([this, keys, preset, slider, field, currentRow, note](const Action& a) {
        selectIndex(keys, keys->findData(qs(actionRules::systemKeyTag(a))));
        // Whether a percent is stored decides alone about the three rows; the key chosen in the
        // box is not asked. The widgets exist for other keys too and are just hidden.
        const bool hasPreset = a.percent.has_value();
        for (QWidget* w : {preset, currentRow, static_cast<QWidget*>(note)})
            setRowShown(w, hasPreset);
        if (!hasPreset)
            return;
        const std::int64_t percent = actionRules::shownPercent(*a.percent);
        // Compared in whole percents: with 50 stored and the slider at 503 nothing moves, so the
        // refresh after each step of a drag does not pull the handle back to 500.
        if (actionRules::clampPercent(slider->value() / 10.0) != percent) {
            const QSignalBlocker block(slider);
            slider->setValue(static_cast<int>(percent * 10));
        }
        // A field with unfinished typing keeps it, even if the slider or the stored value changes
        // meanwhile.
        if (!field->isModified())
            setTextIfDifferent(field, QLocale().toString(static_cast<qlonglong>(percent)));
    });
}

void ActionEditor::buildObs()
{
    using Op = OBSCommand::Op;
    auto* ops = new QComboBox;
    ops->setObjectName(QStringLiteral("obsOp"));
    for (Op op : allCases<Op>())
        ops->addItem(qs(OBSCommand::label(op)), static_cast<int>(op));
    addRow(QStringLiteral("OBS"), ops);
    // The operation shown while none is stored is stored when chosen.
    connect(ops, &QComboBox::activated, this, [this, ops](int index) {
        if (index < 0)
            return;
        const auto op = static_cast<Op>(ops->itemData(index).toInt());
        // The target survives a change of operation.
        edit([&](Action& a) { a.obs = OBSCommand{op, a.obs ? a.obs->target : std::nullopt}; });
    });

    auto* target = new QLineEdit;
    target->setObjectName(QStringLiteral("obsTarget"));
    addRow(QStringLiteral("シーン名"), target);
    connect(target, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Without a stored command there is nothing to hold a target, so the typing is dropped.
        // The updater hides this row then.
        edit([&](Action& a) {
            if (a.obs)
                a.obs->target = text.toStdString();
        });
    });

    auto* scenes = new QComboBox;
    scenes->setObjectName(QStringLiteral("obsScenes"));
    addRow(QStringLiteral("OBS のシーンから"), scenes);
    connect(scenes, &QComboBox::activated, this, [this, scenes](int index) {
        if (index < 0)
            return;
        const std::string name = scenes->itemText(index).toStdString();
        edit([&](Action& a) {
            if (a.obs)
                a.obs->target = name;
        });
    });

    updaters_.push_back([this, ops, target, scenes](const Action& a) {
        // The operation here just picks the row to show while nothing is stored. The tests below
        // ask a.obs itself, so no target or scene row appears in that state.
        const Op op = a.obs ? a.obs->op : Op::toggleRecord;
        selectIndex(ops, ops->findData(static_cast<int>(op)));
        const bool needsTarget = a.obs && OBSCommand::needsTarget(a.obs->op);
        setRowShown(target, needsTarget);
        if (needsTarget) {
            // The same field serves scenes and audio sources, so its label follows the operation.
            if (auto* label = qobject_cast<QLabel*>(form_->labelForField(target)))
                setLabelIfDifferent(label, op == Op::toggleMute ? QStringLiteral("音源名") : QStringLiteral("シーン名"));
            setTextIfDifferent(target, qs(a.obs->target.value_or(std::string())));
        }
        // Offered for a scene change and when scenes are known; without them the name has to be
        // typed into the target field, which stays available in either case.
        const bool offerScenes = a.obs && a.obs->op == Op::setScene && !scenes_.empty();
        setRowShown(scenes, offerScenes);
        if (!offerScenes)
            return;
        QStringList names;
        for (const auto& s : scenes_)
            names << qs(s);
        // The items are compared with the names first, so a refresh for some other change leaves
        // the list as it stands.
        QStringList shown;
        for (int i = 0; i < scenes->count(); ++i)
            shown << scenes->itemText(i);
        if (shown != names) {
            const QSignalBlocker block(scenes);
            scenes->clear();
            scenes->addItems(names);
        }
        // A target that is not among the scenes leaves this box blank, while the field above still
        // shows it.
        selectIndex(scenes, scenes->findText(qs(a.obs->target.value_or(std::string())), Qt::MatchExactly));
    });
}

void ActionEditor::buildMidi(bool mcu)
{
    // The record shown while none is stored; the first change stores it whole.
    const PadConfig::MidiCC fallback = mcu ? kMcuDefault : kMidiDefault;
    // Both functions outlive this call inside the editor made below, so the fallback is captured
    // by value, and each reading goes to the binding again.
    auto get = [this, fallback] {
        auto a = action_.read();
        return a && a->midi ? *a->midi : fallback;
    };
    auto set = [this](PadConfig::MidiCC midi) { edit([&](Action& a) { a.midi = midi; }); };
    if (mcu) {
        auto* editor = new McuButtonEditor(get, set, services_.mackiePortName, this);
        editor->setObjectName(QStringLiteral("mcu"));
        addRow(editor);
        updaters_.push_back([editor](const Action&) { editor->refresh(); });
    } else {
        auto* editor = new MidiEditor(get, set, true, services_.midiPortName, this);
        // `get` returns the fallback when nothing is stored, so the editor cannot tell the two
        // apart from the values; this answers it separately.
        editor->setHasRecord([this] {
            auto a = action_.read();
            return a && a->midi;
        });
        editor->setObjectName(QStringLiteral("midi"));
        addRow(editor);
        updaters_.push_back([editor](const Action&) { editor->refresh(); });
    }
}

// Registers no updater and no handler, so the stored action stays untouched while the note is
// shown; choosing another kind in the picker, where there is one, replaces it.
void ActionEditor::buildUnknown()
{
    QLabel* note = editorNotes::note(QStringLiteral("この動作はまだ PC で直せません"));
    note->setObjectName(QStringLiteral("unknownNote"));
    addRow(note);
}

} // namespace corvane
