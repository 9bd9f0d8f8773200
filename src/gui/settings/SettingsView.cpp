#include "gui/settings/SettingsView.h"

#include "core/Receiver.h"
#include "editor/SettingsModel.h"
#include "gui/canvas/CanvasView.h"
#include "gui/settings/PaneSlot.h"
#include "gui/settings/SidebarView.h"
#include "gui/selection/SelectedPanel.h"

#include "gui/common/DarkAppearance.h"
#include "gui/common/FrameRefresh.h"
#include "gui/common/TextStyles.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace corvane {

namespace {

void applyWidth(QWidget& w, SettingsView::Extent e)
{
    w.setMinimumWidth(e.minimum);
    if (e.maximum)
        w.setMaximumWidth(e.maximum);
}

void applyHeight(QWidget& w, SettingsView::Extent e)
{
    w.setMinimumHeight(e.minimum);
    if (e.maximum)
        w.setMaximumHeight(e.maximum);
}

PaneSlot* pane(const char* name, std::optional<QColor> background)
{
    auto* slot = new PaneSlot;
    slot->setObjectName(QString::fromLatin1(name));
    if (background)
        fillBackground(*slot, *background);
    return slot;
}

// Splitter handles drawn as the window's thin separator lines.
class LineHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), separatorColor());
    }
};

class LineSplitter : public QSplitter {
public:
    explicit LineSplitter(Qt::Orientation orientation) : QSplitter(orientation)
    {
        setChildrenCollapsible(false);
        setHandleWidth(1);
    }

protected:
    QSplitterHandle* createHandle() override { return new LineHandle(orientation(), this); }
};

} // namespace

SettingsView::SettingsView(SettingsModel& model, Receiver& receiver, QWidget* parent)
    : QWidget(parent), model_(model), receiver_(receiver)
{
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    // Takes no space until a pad waits for pairing (its view shows itself then).
    pairingBanner_ = pane("pairingBanner", std::nullopt);
    pairingBanner_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    stack->addWidget(pairingBanner_);

    panes_ = new LineSplitter(Qt::Horizontal);

    sidebar_ = new SidebarView(model_);
    applyWidth(*sidebar_, kSidebarWidth);

    editorColumn_ = new LineSplitter(Qt::Vertical);
    applyWidth(*editorColumn_, kEditorWidth);
    canvas_ = pane("canvasPane", canvasColor());
    applyHeight(*canvas_, kCanvasHeight);
    canvas_->setContent(new CanvasView(model_));
    selectedPanel_ = pane("selectedPanelPane", panelColor());
    applyHeight(*selectedPanel_, kSelectedPanelHeight);
    editorColumn_->addWidget(canvas_);
    editorColumn_->addWidget(selectedPanel_);
    // The canvas takes what the window gains.
    editorColumn_->setStretchFactor(0, 1);
    editorColumn_->setStretchFactor(1, 0);
    editorColumn_->setSizes({kCanvasHeight.ideal, kSelectedPanelHeight.ideal});

    palette_ = pane("palettePane", sidebarColor());
    applyWidth(*palette_, kPaletteWidth);

    panes_->addWidget(sidebar_);
    panes_->addWidget(editorColumn_);
    panes_->addWidget(palette_);
    panes_->setStretchFactor(0, 0);
    panes_->setStretchFactor(1, 1);
    panes_->setStretchFactor(2, 0);
    panes_->setSizes({kSidebarWidth.ideal, kEditorWidth.ideal, kPaletteWidth.ideal});
    stack->addWidget(panes_, 1);

    stack->addWidget(makeDivider());

    adBanner_ = pane("adBannerPane", panelColor());
    adBanner_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    stack->addWidget(adBanner_);

    // The store announces a document as soon as it is set; the check runs at the end of the
    // frame, or when a hidden window is shown again: a window nobody sees copies no document.
    auto* storeRefresh = new FrameRefresh(*this, [this] { storeDidChange(); });
    connect(&receiver_, &Receiver::configChanged, storeRefresh, &FrameRefresh::request);
    // OBS reports every recording, stream and mute change; the panes only show the names.
    shownScenes_ = obsScenes();
    shownInputs_ = obsInputs();
    auto* obsRefresh = new FrameRefresh(*this, [this] { obsDidChange(); });
    connect(&receiver_, &Receiver::obsStatusChanged, obsRefresh, [this, obsRefresh] {
        // Most changes leave the names (every attempt to reach OBS, every mute): shown, and with
        // no refresh waiting, those wake nothing.
        if (obsRefresh->shown() && !obsRefresh->pending() && obsNamesShown())
            return;
        obsRefresh->request();
    });

    auto* panel = new SelectedPanel(model_, ActionEditorServices::of(receiver_, model_.toolbox()), shownScenes_,
                                    shownInputs_);
    selectedPanel_->setContent(panel);
    connect(this, &SettingsView::obsListsChanged, panel, [this, panel] { panel->setObsLists(obsScenes(), obsInputs()); });

    // Over the canvas, out of the panes' layout: it takes no room from them.
    unsaved_ = textStyle::label(kUnsavedText, textStyle::caption(font()), this);
    unsaved_->setObjectName(QStringLiteral("unsavedLabel"));
    unsaved_->setAccessibleName(kUnsavedText);
    unsaved_->setAttribute(Qt::WA_TransparentForMouseEvents);
    unsaved_->setContentsMargins(8, 3, 8, 3);
    unsaved_->setAutoFillBackground(true);
    QPalette look = unsaved_->palette();
    look.setColor(QPalette::Window, QColor(0x3a, 0x2c, 0x14));
    look.setColor(QPalette::WindowText, QColor(0xf2, 0xb3, 0x4c));
    unsaved_->setPalette(look);
    unsaved_->hide();
    canvas_->installEventFilter(this);
    connect(&model_, &SettingsModel::saveFailingChanged, this, &SettingsView::showSaveState);
    showSaveState();
}

void SettingsView::showSaveState()
{
    unsaved_->setVisible(model_.saveFailing());
    if (!unsaved_->isHidden()) {
        placeUnsavedLabel();
        unsaved_->raise();
    }
}

void SettingsView::placeUnsavedLabel()
{
    unsaved_->adjustSize();
    const QPoint corner = canvas_->mapTo(this, QPoint(0, canvas_->height()));
    unsaved_->move(corner.x() + 8, corner.y() - unsaved_->height() - 8);
}

bool SettingsView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == canvas_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)
        && !unsaved_->isHidden())
        placeUnsavedLabel();
    return QWidget::eventFilter(watched, event);
}

SettingsView::~SettingsView() = default;

void SettingsView::storeDidChange()
{
    // The model takes it over, or merges its unsaved draft onto it at the next save.
    model_.storeDidChange();
}

void SettingsView::obsDidChange()
{
    if (obsNamesShown())
        return;
    shownScenes_ = obsScenes();
    shownInputs_ = obsInputs();
    emit obsListsChanged();
}

bool SettingsView::obsNamesShown() const
{
    const OBSStatus& status = receiver_.obsStatus();
    return status.scenes == shownScenes_
        && std::equal(status.muted.begin(), status.muted.end(), shownInputs_.begin(), shownInputs_.end(),
                      [](const auto& input, const std::string& name) { return input.first == name; });
}

std::vector<std::string> SettingsView::obsScenes() const
{
    return receiver_.obsStatus().scenes;
}

std::vector<std::string> SettingsView::obsInputs() const
{
    std::vector<std::string> names;
    for (const auto& [name, muted] : receiver_.obsStatus().muted)
        names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace corvane
