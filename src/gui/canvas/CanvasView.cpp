/*
 * Shows one of three stacked pages and keeps it in step with the settings model. The constructor
 * builds all the widgets once, then connects the model's signals: draft, scene, page and folder
 * changes choose the page again, and draft, page and device changes refit the device frame's cells
 * to their room. The buttons write to the model alone, and the view follows through those signals.
 * The notice capsule runs beside this, placed by hand in a band above the pages and faded in or
 * out when the model's notice changes.
 */
#include "gui/canvas/CanvasView.h"

#include "editor/SettingsModel.h"
#include "gui/canvas/DeviceFrame.h"
#include "gui/canvas/FolderCanvas.h"
#include "gui/canvas/PageBar.h"
#include "gui/common/DarkAppearance.h"
#include "gui/common/SettingsSymbols.h"
#include "model/ShortcutCatalog.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace corvane {

namespace {

// The range fittedCellSize clamps to. A cell does not shrink below the minimum in a small window;
// the scroll area around the frame takes up the difference.
constexpr double kMinCell = 28;
constexpr double kMaxCell = 110;
constexpr int kFadeMilliseconds = 200;
constexpr int kNoticeGap = 6; // above and below the notice in its band

// The room the device frame may take; it tells the canvas when that changes.
class FrameArea : public QScrollArea {
public:
    std::function<void()> resized;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        // Empty until the constructor has built the frame, so an earlier resize does nothing here.
        if (resized)
            resized();
    }
};

// The notice: plain text on a dark capsule with a faint outline.
class NoticeCapsule : public QLabel {
public:
    explicit NoticeCapsule(QWidget* parent) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setContentsMargins(14, 7, 14, 7);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont callout = font();
        callout.setPointSizeF(callout.pointSizeF() * 0.95);
        setFont(callout);
        QPalette p = palette();
        p.setColor(QPalette::WindowText, Qt::white);
        setPalette(p);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // This painter must end before QLabel::paintEvent opens its own on the same widget,
            // hence the inner block.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            // A one-pixel pen is centred on its path, so half a pixel of inset keeps the outline
            // inside the widget.
            const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            p.setPen(QPen(QColor(255, 255, 255, 51), 1));
            p.setBrush(QColor(0, 0, 0, 204));
            p.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        }
        QLabel::paintEvent(event);
    }
};

QLabel* plainLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

CanvasView::CanvasView(SettingsModel& model, QWidget* parent) : CanvasView(model, ShortcutCatalog::shared(), parent) {}

CanvasView::CanvasView(SettingsModel& model, const ShortcutCatalog& catalog, QWidget* parent)
    : QWidget(parent), model_(model), catalog_(catalog)
{
    fillBackground(*this, canvasColor());
    // The notice has a band of its own above the content: laid over the content it would hide
    // the device frame's top edge, or the folder's header.
    notice_ = new NoticeCapsule(this);
    notice_->setText(QStringLiteral("「Jg」を戻しました（Ctrl+Z）")); // measured with Japanese and symbols
    // Taken once from the sample text and then kept, so the content below does not shift when a
    // notice with other glyphs arrives.
    noticeHeight_ = notice_->sizeHint().height();
    const int noticeBand = noticeHeight_ + 2 * kNoticeGap;
    auto* outer = new QVBoxLayout(this);
    // The capsule is not part of this layout; the top margin alone keeps its band free, and
    // placeNotice puts it there.
    outer->setContentsMargins(0, noticeBand, 0, 0);
    outer->setSpacing(0);
    stack_ = new QStackedLayout;
    outer->addLayout(stack_);

    // The open folder under its header.
    folderPage_ = new QWidget;
    {
        auto* column = new QVBoxLayout(folderPage_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto* header = new QHBoxLayout;
        header->setContentsMargins(12, 0, 12, 0);
        back_ = new QToolButton;
        back_->setText(kBack);
        back_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        back_->setIcon(settingsSymbolIcon("chevron.left", 14, QColor(0xEC, 0xEC, 0xEE), QColor(0x6E, 0x6E, 0x73)));
        back_->setIconSize(QSize(14, 14));
        back_->setAccessibleName(kBack);
        // Goes up one level: the last entry is dropped from a copy of the path, so a nested folder
        // returns to the folder around it and a path of one entry returns to the page. The
        // selection is cleared too, so a control of the folder just left does not stay selected.
        connect(back_, &QToolButton::clicked, this, [this] {
            auto path = model_.folderPath();
            if (!path.empty())
                path.pop_back();
            model_.setFolderPath(std::move(path));
            model_.setControlId(std::nullopt);
        });
        folderTitle_ = plainLabel(QString());
        QFont headline = folderTitle_->font();
        headline.setBold(true);
        headline.setPointSizeF(headline.pointSizeF() * 1.05);
        folderTitle_->setFont(headline);
        // The title's own width is ignored, so a long folder name cannot force the view wider; it
        // gets what the back button leaves.
        folderTitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        header->addWidget(back_);
        header->addWidget(folderTitle_, 1);
        column->addLayout(header);
        folderCanvas_ = new FolderCanvas(model_, kFolderColumns, kFolderCell);
        column->addWidget(folderCanvas_, 1);
    }
    stack_->addWidget(folderPage_);

    // The page on the device frame, the page bar under it.
    pagePage_ = new QWidget;
    {
        auto* column = new QVBoxLayout(pagePage_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto* area = new FrameArea;
        frameArea_ = area;
        area->setFrameShape(QFrame::NoFrame);
        // The inner widget fills the viewport, which lets the grid centre the frame, and scrolling
        // starts once its minimum size no longer fits.
        area->setWidgetResizable(true);
        area->viewport()->setAutoFillBackground(false);
        auto* room = new QWidget;
        room->setAutoFillBackground(false);
        auto* centre = new QGridLayout(room);
        centre->setContentsMargins(0, 0, 0, 0);
        frame_ = new DeviceFrame(model_, model_.device(), kMinCell);
        centre->addWidget(frame_, 0, 0, Qt::AlignCenter);
        area->setWidget(room);
        // Set only now because fitFrame uses both frame_ and frameArea_.
        area->resized = [this] { fitFrame(); };
        column->addWidget(area, 1);
        pageBar_ = new PageBar(model_);
        column->addWidget(pageBar_);
    }
    stack_->addWidget(pagePage_);

    // Nothing to show yet: make a first scene.
    emptyPage_ = new QWidget;
    {
        auto* column = new QVBoxLayout(emptyPage_);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(10);
        column->addStretch(1);
        auto* icon = new QLabel;
        icon->setPixmap(settingsSymbol("square.grid.3x3", 44, secondaryTextColor()));
        icon->setAlignment(Qt::AlignCenter);
        column->addWidget(icon);
        auto* title = emptyTitle_ = plainLabel(kEmptyTitle);
        QFont titleFont = title->font();
        titleFont.setBold(true);
        titleFont.setPointSizeF(titleFont.pointSizeF() * 1.35);
        title->setFont(titleFont);
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        auto* description = emptyDescription_ = plainLabel(kEmptyDescription);
        description->setWordWrap(true);
        description->setAlignment(Qt::AlignCenter);
        QPalette secondary = description->palette();
        secondary.setColor(QPalette::WindowText, secondaryTextColor());
        description->setPalette(secondary);
        column->addWidget(description);
        auto* actions = new QHBoxLayout;
        actions->setSpacing(10);
        actions->addStretch(1);
        newScene_ = new QPushButton(kNewScene);
        connect(newScene_, &QPushButton::clicked, this, [this] { model_.newProfile(); });
        actions->addWidget(newScene_);
        fromCatalogue_ = new QPushButton(kFromCatalogue);
        fromCatalogue_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        catalogueMenu_ = new QMenu(fromCatalogue_);
        for (const auto& library : catalog_.libraries()) {
            QAction* action = catalogueMenu_->addAction(QString::fromStdString(library.app.name.ja));
            // The menu entry keeps this pointer and follows it when picked, so the library must
            // stay in place as long as the menu does.
            const ShortcutLibrary* chosen = &library;
            connect(action, &QAction::triggered, this, [this, chosen] {
                model_.addProfile(ShortcutCatalog::makeProfile(*chosen, kCatalogueSceneSize));
            });
        }
        fromCatalogue_->setMenu(catalogueMenu_);
        newPage_ = new QPushButton(kNewPage);
        connect(newPage_, &QPushButton::clicked, this, [this] { model_.addPage(); });
        // Measured after setMenu, so the catalogue button's hint already includes room for its
        // menu arrow.
        for (QPushButton* button : {newScene_, fromCatalogue_, newPage_})
            button->setMinimumSize(button->sizeHint().width() + 24, 30);
        actions->addWidget(fromCatalogue_);
        actions->addWidget(newPage_);
        actions->addStretch(1);
        column->addLayout(actions);
        column->addStretch(2);
    }
    stack_->addWidget(emptyPage_);

    noticeOpacity_ = new QGraphicsOpacityEffect(notice_);
    // Starts transparent, so the first notice fades in from nothing.
    noticeOpacity_->setOpacity(0);
    notice_->setGraphicsEffect(noticeOpacity_);
    noticeFade_ = new QPropertyAnimation(noticeOpacity_, "opacity", this);
    noticeFade_->setDuration(kFadeMilliseconds);
    noticeFade_->setEasingCurve(QEasingCurve::InOutQuad);
    // Both fades end here, so the notice is checked: after a fade in there is one and the capsule
    // stays, after a fade out there is none and it is hidden.
    connect(noticeFade_, &QPropertyAnimation::finished, this, [this] {
        if (!model_.notice())
            notice_->hide();
    });
    notice_->hide();

    connect(&model_, &SettingsModel::draftChanged, this, &CanvasView::chooseContent);
    connect(&model_, &SettingsModel::profileIdChanged, this, &CanvasView::chooseContent);
    connect(&model_, &SettingsModel::pageIdChanged, this, &CanvasView::chooseContent);
    connect(&model_, &SettingsModel::folderPathChanged, this, &CanvasView::chooseContent);
    // The frame takes the new device first; fitFrame then measures with that device's layout.
    connect(&model_, &SettingsModel::deviceChanged, this, [this] {
        frame_->setDevice(model_.device());
        fitFrame();
    });
    // Connected after chooseContent, and Qt calls slots in the order of connection, so the page is
    // chosen before the frame is fitted.
    connect(&model_, &SettingsModel::draftChanged, this, &CanvasView::fitFrame);
    connect(&model_, &SettingsModel::pageIdChanged, this, &CanvasView::fitFrame);
    connect(&model_, &SettingsModel::noticeChanged, this, &CanvasView::showNotice);
    // The model may already hold a page, a folder or a notice whose signals came before the
    // connections, so each step runs once by hand.
    chooseContent();
    fitFrame();
    showNotice();
}

CanvasView::~CanvasView() = default;

CanvasView::Content CanvasView::contentFor(const SettingsModel& model)
{
    if (!model.currentPage())
        return Content::empty;
    return model.openFolderControl() ? Content::folder : Content::page;
}

double CanvasView::fittedCellSize(double width, double height, std::int64_t columns, std::int64_t rows)
{
    // Counts below one are taken as one, which rules out a division by zero.
    const double c = double(std::max<std::int64_t>(columns, 1));
    const double r = double(std::max<std::int64_t>(rows, 1));
    // The fixed 48 and 40 are kept free around the grid, and each cell counts 1.1 times its edge.
    // For 5 × 3 cells in 500 × 400 the width allows 452 / 5.5 = 82.2 and the height 360 / 3.3 =
    // 109.1, so the cell is 82.2.
    const double cell = std::min((width - 48) / (c * 1.1), (height - 40) / (r * 1.1));
    // A NaN would pass through std::clamp unchanged, so it is caught before.
    if (!std::isfinite(cell))
        return kMinCell;
    return std::clamp(cell, kMinCell, kMaxCell);
}

void CanvasView::chooseContent()
{
    content_ = contentFor(model_);
    switch (content_) {
    case Content::folder: {
        // Not null here: contentFor answers folder only when this same call gives a control.
        const auto* folder = model_.openFolderControl();
        folderTitle_->setText(QStringLiteral("フォルダ「%1」の中").arg(QString::fromStdString(folder->title)));
        stack_->setCurrentWidget(folderPage_);
        break;
    }
    case Content::page: stack_->setCurrentWidget(pagePage_); break;
    case Content::empty: {
        const auto index = model_.profileIndex();
        // True only for a selected scene without pages. With no scene selected the index is empty,
        // and the offer is to make a scene instead.
        const bool pageless = index && model_.draft().profiles[*index].pages.empty();
        emptyTitle_->setText(pageless ? kNoPageTitle : kEmptyTitle);
        emptyDescription_->setText(pageless ? kNoPageDescription : kEmptyDescription);
        newScene_->setVisible(!pageless);
        fromCatalogue_->setVisible(!pageless);
        newPage_->setVisible(pageless);
        stack_->setCurrentWidget(emptyPage_);
        break;
    }
    }
    // The pages are siblings added after the capsule and would otherwise lie above it.
    notice_->raise();
}

void CanvasView::fitFrame()
{
    const auto layout = model_.effectiveLayout(model_.device());
    // The scroll area's own size rather than its viewport's: the viewport shrinks when scroll bars
    // appear, and the cell size would then depend on the bars it causes.
    const QSize room = frameArea_->size();
    frame_->setCellSize(fittedCellSize(room.width(), room.height(), layout.columns, layout.rows));
}

void CanvasView::showNotice()
{
    const auto& text = model_.notice();
    // stop() does not emit finished, so an interrupted fade out cannot hide the capsule under the
    // new notice.
    noticeFade_->stop();
    if (text) {
        // A new notice replaces the shown one at once.
        notice_->setText(QString::fromStdString(*text));
        placeNotice();
        notice_->show();
        notice_->raise();
        // Starts from the present opacity to avoid a jump: a notice that arrives while the last
        // one has faded to 0.4 rises from 0.4.
        noticeFade_->setStartValue(noticeOpacity_->opacity());
        noticeFade_->setEndValue(1.0);
    } else {
        if (!notice_->isVisible())
            return;
        noticeFade_->setStartValue(noticeOpacity_->opacity());
        noticeFade_->setEndValue(0.0);
    }
    noticeFade_->start();
}

void CanvasView::placeNotice()
{
    notice_->adjustSize();
    // At least 12 pixels stay free at each side, so a view 400 wide allows a capsule of 376. A
    // view narrower than 24 gives zero instead of a negative width.
    const int width = std::min(notice_->sizeHint().width(), std::max(0, this->width() - 24));
    notice_->resize(width, noticeHeight_); // the band's height, whatever a glyph of the text needs
    notice_->move((this->width() - notice_->width()) / 2, kNoticeGap);
}

void CanvasView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only the capsule needs placing by hand; the layout resizes the pages, and the frame area
    // reports its own change to fitFrame.
    placeNotice();
}

} // namespace corvane
