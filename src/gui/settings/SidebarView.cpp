/*
 * Shows the draft's scenes as a list of rows, with a bar below for adding, removing and editing,
 * and a slot under that for the device picker. A click runs from the row through its callback to
 * select(), which writes to the model; the model's signals then lead back to rebuildRows() or
 * updateSelection(), which relabel the rows. The code relies on rowWidgets_[i] standing for
 * profiles[i] of the draft, so rows are matched by id before they are labelled. Editing and
 * removal each open a window-modal dialog, at most one of each kind at a time, and the view's
 * state is reset when that dialog is destroyed.
 */
#include "gui/settings/SidebarView.h"

#include "editor/SettingsModel.h"
#include "gui/common/DarkAppearance.h"
#include "gui/settings/PaneSlot.h"
#include "gui/common/SettingsSymbols.h"

#include <QPainter>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

namespace corvane {

namespace {

constexpr int kMarkSize = 15;
constexpr int kStarSize = 11;
constexpr int kButtonSymbolSize = 16;

// The marks every row shows, drawn once for all of them.
struct RowMarks {
    QPixmap selected = settingsSymbol("largecircle.fill.circle", kMarkSize, accentColor());
    QPixmap unselected = settingsSymbol("circle", kMarkSize, secondaryTextColor());
    QPixmap star = settingsSymbol("star.fill", kStarSize, QColor(0xFF, 0xCC, 0x00));
};

// The static sits inside the function so that the pixmaps are made on the first call. Qt needs a
// running QGuiApplication before a QPixmap can be made, which a namespace-level object could not
// count on.
const RowMarks& rowMarks()
{
    static const RowMarks marks;
    return marks;
}

// One scene: the selection mark, the name on one line, the default star. The whole row takes
// clicks.
class SceneRow : public QWidget {
public:
    // The id is fixed for the row's life; a row for another scene is a new SceneRow. Mark and name
    // stay blank until the first show().
    SceneRow(const std::string& id, std::function<void(const std::string&)> click,
             std::function<void(const std::string&)> doubleClick, QWidget* parent)
        : QWidget(parent), id_(id), click_(std::move(click)), doubleClick_(std::move(doubleClick))
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 4, 10, 4);
        row->setSpacing(8);
        mark_ = new QLabel;
        mark_->setFixedSize(kMarkSize, kMarkSize);
        name_ = new QLabel;
        name_->setTextFormat(Qt::PlainText);
        // Ignored keeps the text's width out of the layout's sums, so a long name is shortened to
        // the space left instead of widening the row.
        name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        star_ = new QLabel;
        star_->setFixedSize(kStarSize + 2, kStarSize + 2);
        star_->setPixmap(rowMarks().star);
        star_->setToolTip(SidebarView::kDefaultHelp);
        row->addWidget(mark_);
        row->addWidget(name_, 1);
        row->addWidget(star_);
        setMinimumHeight(30);
    }

    // Changes only what differs: an edit elsewhere in the draft costs the row nothing.
    void show(const std::string& name, bool selected, bool isDefault)
    {
        // The first call must set all three parts, whatever the values. show("", false, false)
        // equals the fields' initial values, so without this flag the row would get no mark and no
        // name, and its star would stay visible.
        const bool first = !shown_;
        shown_ = true;
        if (first || selected != selected_) {
            selected_ = selected;
            mark_->setPixmap(selected ? rowMarks().selected : rowMarks().unselected);
            update(); // the selection's tint
        }
        if (first || isDefault != isDefault_) {
            isDefault_ = isDefault;
            star_->setVisible(isDefault);
        }
        if (first || name != shownName_) {
            shownName_ = name;
            // Only the displayed text gets the substitute; shownName_ keeps the empty name, so the
            // comparison above still works on what the model holds.
            fullName_ = name.empty() ? SidebarView::kUnnamed : QString::fromStdString(name);
            setAccessibleName(fullName_);
            elide();
        }
    }

    const std::string& id() const { return id_; }
    bool selected() const { return selected_; }
    // isVisibleTo() tells whether the star would show if the row did, so the answer is right even
    // while the window is hidden. isVisible() would then be false for each row.
    bool starred() const { return star_->isVisibleTo(this); }
    QString name() const { return fullName_; }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && click_)
            click_(id_);
    }
    // Qt sends the second press of a double click here and not to mousePressEvent(). A double
    // click thus calls click_ once, then doubleClick_.
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && doubleClick_)
            doubleClick_(id_);
    }
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        elide();
    }
    void paintEvent(QPaintEvent*) override
    {
        if (!selected_)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor tint = accentColor();
        tint.setAlphaF(0.22);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }

private:
    void elide()
    {
        // Always cut from fullName_, not from the label's present text, so that letters come back
        // when the row grows wider. The tooltip is set only when something was cut off.
        const QString shown = name_->fontMetrics().elidedText(fullName_, Qt::ElideRight, std::max(0, name_->width()));
        name_->setText(shown);
        name_->setToolTip(shown == fullName_ ? QString() : fullName_);
    }

    std::string id_;
    std::function<void(const std::string&)> click_;
    std::function<void(const std::string&)> doubleClick_;
    QLabel* mark_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* star_ = nullptr;
    bool shown_ = false;
    std::string shownName_;
    QString fullName_;
    bool selected_ = false;
    bool isDefault_ = false;
};

QToolButton* barButton(std::string_view symbol, const QString& help)
{
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setIcon(settingsSymbolIcon(symbol, kButtonSymbolSize, QColor(0xEC, 0xEC, 0xEE), QColor(0x6E, 0x6E, 0x73)));
    button->setIconSize(QSize(kButtonSymbolSize, kButtonSymbolSize));
    button->setToolTip(help);
    button->setAccessibleName(help);
    // Tab can reach the button, but clicking it leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

SidebarView::SidebarView(SettingsModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    fillBackground(*this, sidebarColor());

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* heading = new QLabel(QStringLiteral("シーン"));
    heading->setTextFormat(Qt::PlainText);
    heading->setContentsMargins(14, 10, 14, 4);
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 0.9);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    QPalette headingPalette = heading->palette();
    headingPalette.setColor(QPalette::WindowText, secondaryTextColor());
    heading->setPalette(headingPalette);
    stack->addWidget(heading);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    rowsLayout_ = new QVBoxLayout(list);
    rowsLayout_->setContentsMargins(6, 2, 6, 6);
    rowsLayout_->setSpacing(1);
    // The stretch stays last and holds the rows at the top. A new row i is inserted at layout
    // index i: with two rows the stretch is at index 2, the third row takes 2 and the stretch
    // moves to 3.
    rowsLayout_->addStretch(1);
    scroll->setWidget(list);
    stack->addWidget(scroll, 1);

    auto* bar = new QWidget;
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(12, 8, 12, 8);
    barLayout->setSpacing(14);
    addMenuSlot_ = new PaneSlot;
    addMenuSlot_->setMinimumSize(kButtonSymbolSize + 8, kButtonSymbolSize + 8);
    removeButton_ = barButton("minus", kRemoveHelp);
    editButton_ = barButton("slider.horizontal.3", kEditHelp);
    barLayout->addWidget(addMenuSlot_);
    barLayout->addWidget(removeButton_);
    barLayout->addStretch(1);
    barLayout->addWidget(editButton_);
    stack->addWidget(bar);
    stack->addWidget(makeDivider());

    devicePickerSlot_ = new PaneSlot;
    devicePickerSlot_->setPadding(12, 12, 12, 12);
    stack->addWidget(devicePickerSlot_);

    connect(removeButton_, &QToolButton::clicked, this, &SidebarView::askToRemoveSelected);
    connect(editButton_, &QToolButton::clicked, this, &SidebarView::editSelected);
    // A changed draft may add, drop or reorder scenes, so the rows are matched again. A changed
    // selection only needs new labels. The call to rebuildRows() below fills the list from the
    // draft the model already holds.
    connect(&model_, &SettingsModel::draftChanged, this, &SidebarView::rebuildRows);
    connect(&model_, &SettingsModel::profileIdChanged, this, &SidebarView::updateSelection);
    rebuildRows();
}

// Both dialogs have destroyed handlers that write this view's members. Child widgets are deleted
// by the QWidget base destructor, when those members are already gone, so the connections have to
// be cut here.
SidebarView::~SidebarView()
{
    // The dialogs are children and go with the view; their goodbyes must not reach it.
    for (QObject* presented : {static_cast<QObject*>(confirmation_), static_cast<QObject*>(sheet_)})
        if (presented)
            disconnect(presented, nullptr, this, nullptr);
}

// Surplus rows are dropped from the end, then each position is compared by id. When B is deleted
// from A, B, C, the row of C is dropped first; position 1 then holds B's row while the draft has C
// there, so a new row for C replaces it.
void SidebarView::rebuildRows()
{
    const auto& profiles = model_.draft().profiles;
    // Rows are kept and re-labelled while the number of scenes stays, so a click in progress
    // (a double click's second press) still finds its row.
    while (rowWidgets_.size() > profiles.size()) {
        delete rowWidgets_.back();
        rowWidgets_.pop_back();
    }
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        if (i < rowWidgets_.size() && static_cast<SceneRow*>(rowWidgets_[i])->id() == profiles[i].id)
            continue;
        auto* row = new SceneRow(
            profiles[i].id, [this](const std::string& id) { select(id); },
            [this](const std::string& id) { selectAndEdit(id); }, nullptr);
        if (i < rowWidgets_.size()) {
            delete rowsLayout_->replaceWidget(rowWidgets_[i], row); // the old row's layout item is ours
            // The row may be in the middle of its own mouse handler, which passes its id_ by
            // reference through select(). Deferred deletion keeps both alive until control is back
            // in the event loop; hiding keeps the old row out of sight until then.
            rowWidgets_[i]->deleteLater();
            rowWidgets_[i]->hide();
            rowWidgets_[i] = row;
        } else {
            rowsLayout_->insertWidget(static_cast<int>(i), row);
            rowWidgets_.push_back(row);
        }
    }
    updateSelection();
}

void SidebarView::updateSelection()
{
    const auto& profiles = model_.draft().profiles;
    const auto& selected = model_.profileId();
    const auto& defaultId = model_.draft().defaultProfileId;
    // Stops at the shorter of the two lists, so a selection change that arrives while rows and
    // draft differ in length reads past neither.
    for (std::size_t i = 0; i < profiles.size() && i < rowWidgets_.size(); ++i) {
        const auto& p = profiles[i];
        static_cast<SceneRow*>(rowWidgets_[i])->show(p.name, selected == p.id, defaultId == p.id);
    }
    removeButton_->setEnabled(selected.has_value());
    editButton_->setEnabled(selected.has_value());
}

// Reports what the rows display, not what the model holds; the name is the full one, even where
// the label shows it shortened.
std::vector<SidebarView::RowState> SidebarView::rows() const
{
    std::vector<RowState> out;
    for (auto* w : rowWidgets_) {
        auto* row = static_cast<SceneRow*>(w);
        out.push_back({row->id(), row->name(), row->selected(), row->starred()});
    }
    return out;
}

// Null when no row has this id. The pointer is good only until a later rebuildRows() drops or
// replaces the row.
QWidget* SidebarView::rowWidget(const std::string& profileId) const
{
    for (auto* w : rowWidgets_)
        if (static_cast<SceneRow*>(w)->id() == profileId)
            return w;
    return nullptr;
}

// Moves the model to the scene's first page, or to no page when the scene has none or the id is
// not in the draft. Selecting the current scene again also returns to its first page and clears
// the selected control.
void SidebarView::select(const std::string& profileId)
{
    model_.setProfileId(profileId);
    std::optional<std::string> firstPage;
    for (const auto& p : model_.draft().profiles) {
        if (p.id == profileId) {
            if (!p.pages.empty())
                firstPage = p.pages.front().id;
            break;
        }
    }
    // Read before setPageId() overwrites it, since pageChanged() is given the page that was left.
    const std::optional<std::string> previous = model_.pageId();
    model_.setPageId(firstPage);
    model_.pageChanged(previous);
    model_.setControlId(std::nullopt);
}

void SidebarView::selectAndEdit(const std::string& profileId)
{
    // Selection comes first, so the model already points at this scene when the sheet is made.
    select(profileId);
    setEditing(profileId);
}

void SidebarView::editSelected()
{
    if (model_.profileId())
        setEditing(model_.profileId());
}

// Opens, switches and closes the sheet; no id means close. Asking for the scene already being
// edited does nothing, so its open sheet is kept.
void SidebarView::setEditing(std::optional<std::string> profileId)
{
    if (editing_ == profileId)
        return;
    editing_ = std::move(profileId);
    if (sheet_) {
        // The sheet of another scene (or none) closes first.
        QWidget* old = sheet_;
        // Cleared before closing, so that the old sheet's destroyed handler no longer matches
        // sheet_ and cannot end the editing that is just starting.
        sheet_ = nullptr;
        old->close();
        old->deleteLater();
    }
    if (editing_ && sheetFactory_) {
        // The callbacks keep their own copy of the id because editing_ may have moved on. If A's
        // sheet reports late, after B was opened, "A" differs from editing_ and B stays open.
        const std::string id = *editing_;
        sheet_ = sheetFactory_(id, [this, id] {
            if (editing_ == id)
                setEditing(std::nullopt);
        });
        if (sheet_) {
            // Dismissing the sheet in any way ends the editing.
            connect(sheet_, &QObject::destroyed, this, [this, id](QObject* gone) {
                if (sheet_ == gone) {
                    // Cleared before setEditing(), which would otherwise try to close a widget
                    // already being destroyed.
                    sheet_ = nullptr;
                    if (editing_ == id)
                        setEditing(std::nullopt);
                }
            });
            sheet_->setAttribute(Qt::WA_DeleteOnClose);
            sheet_->setWindowModality(Qt::WindowModal);
            sheet_->show();
        }
    }
    // Sent after the sheets are swapped, and also when no factory is set or it returned no sheet;
    // editing_ keeps the id in that case.
    emit editingChanged();
}

void SidebarView::askToRemoveSelected()
{
    if (confirmation_)
        return;
    confirmRemove_ = true;
    auto* box = new QMessageBox(QMessageBox::NoIcon, kConfirmTitle, kConfirmTitle, QMessageBox::NoButton, this);
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* remove = box->addButton(kConfirmRemove, QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(kConfirmCancel, QMessageBox::RejectRole);
    // Return and Escape both lead to cancelling, so removal takes a deliberate choice.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // The destructive button in the warning colour.
    QPalette warning = remove->palette();
    warning.setColor(QPalette::ButtonText, QColor(0xFF, 0x69, 0x61));
    remove->setPalette(warning);
    remove->setAccessibleName(kConfirmRemove);
    cancel->setAccessibleName(kConfirmCancel);
    connect(box, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton* clicked) {
        if (clicked == remove)
            removeSelected();
    });
    // Tied to the box's destruction rather than to a button, so each way of closing it allows the
    // question to be asked again.
    connect(box, &QObject::destroyed, this, [this] {
        confirmation_ = nullptr;
        confirmRemove_ = false;
    });
    confirmation_ = box;
    box->open();
}

// Takes the selection as it is when the answer arrives, not as it was when the question opened;
// with nothing selected, nothing is deleted.
void SidebarView::removeSelected()
{
    if (auto id = model_.profileId())
        model_.deleteProfile(*id);
}

} // namespace corvane
