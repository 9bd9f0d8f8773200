/*
 * Shows the open folder as a grid of cells and turns drops on it into changes of the model. Model
 * signals lead to a rebuild, which lays out tiles, the add cell and empty squares in one list; a
 * cell's place in that list is also the index a drop uses. The grid widget finds the cell under
 * the pointer through the canvas, accepts the drop at once and hands it over on a later turn of
 * the event loop. Tiles reach the model through handlers set at each rebuild.
 */
#include "gui/canvas/FolderCanvas.h"

#include "gui/canvas/Beep.h"
#include "gui/canvas/DragStart.h"
#include "gui/canvas/EditorTile.h"
#include "gui/canvas/GridDrop.h"
#include "gui/common/Symbols.h"
#include "gui/common/DarkAppearance.h"

#include <QDropEvent>
#include <QLabel>
#include <QMetaObject>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace corvane {

namespace {

constexpr double kGap = 6;
constexpr double kPadding = 10;

// The cell after the last child: a dashed outline with a plus, a place to drop only.
class AddCell : public QWidget {
public:
    AddCell(double cell, QWidget* parent) : QWidget(parent)
    {
        // Rounded up like the empty squares in rebuild, so a cell of 60.5 takes 61 pixels in both.
        const int side = int(std::ceil(cell));
        setFixedSize(side, side);
        setAccessibleName(QStringLiteral("フォルダに足す"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor grey(0x8E, 0x8E, 0x93);
        grey.setAlphaF(0.35f);
        QPen pen(grey, 1);
        pen.setDashPattern({4, 4});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Half a pixel inward, because the one-pixel pen is centred on the path and would
        // otherwise be cut off at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
        // The plus takes 30% of the width but at least 12: a side of 60 gives 18, a side of 30
        // gives 12 instead of 9.
        const double symbol = std::max(12.0, width() * 0.3);
        drawSymbol(p, QRectF(rect()), "plus", symbol, secondaryTextColor());
    }
};

} // namespace

// The black rounded field that holds the cells and takes drops on them.
class FolderGrid : public QWidget {
public:
    explicit FolderGrid(FolderCanvas& canvas) : QWidget(nullptr), canvas_(canvas)
    {
        setAcceptDrops(true);
        setAccessibleName(QStringLiteral("フォルダの中身"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(rect()), 16, 16);
    }

    void dragEnterEvent(QDragEnterEvent* event) override
    {
        // Accepted over a gap too: Qt sends no moves after a refused enter, and the moves then
        // decide cell by cell.
        if (event->mimeData() && GridDrop::carriesItem(*event->mimeData()))
            event->acceptProposedAction();
        else
            event->ignore();
    }

    void dragMoveEvent(QDragMoveEvent* event) override
    {
        // Only the cells take drops, not the gaps between them.
        if (event->mimeData() && GridDrop::carriesItem(*event->mimeData()) && canvas_.cellAt(event->position())) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        } else {
            event->ignore();
        }
    }

    void dropEvent(QDropEvent* event) override
    {
        // The cell is settled now, from the grid as the user sees it. It may be the add cell or an
        // empty square, so the index can lie beyond the last child.
        const auto index = canvas_.cellAt(event->position());
        if (!index || !event->mimeData() || !GridDrop::carriesItem(*event->mimeData())) {
            event->ignore();
            return;
        }
        event->setDropAction(Qt::CopyAction);
        event->accept();
        // The event's data does not outlast the drag and a QMimeData cannot be copied whole, so
        // the two formats carriesItem looks for are taken over one by one.
        auto copy = std::make_shared<QMimeData>();
        const QMimeData& data = *event->mimeData();
        if (data.hasFormat(DragPayload::kMimeType))
            copy->setData(DragPayload::kMimeType, data.data(DragPayload::kMimeType));
        if (data.hasUrls())
            copy->setUrls(data.urls());
        // A child dropped in its own folder is still in its drag: the folder changes afterwards.
        FolderCanvas* canvas = &canvas_;
        // With the grid as context, the call is dropped if the grid is gone by then. The canvas
        // owns the grid through its widget tree, so the plain canvas pointer is valid whenever
        // this runs.
        QMetaObject::invokeMethod(
            this,
            [canvas, copy, at = *index] {
                auto payload = DragPayload::fromMimeData(*copy);
                // Unreadable data and a drop the model turns down end alike, in a beep.
                if (!payload || !canvas->performDrop(*payload, at))
                    beep();
            },
            Qt::QueuedConnection);
    }

private:
    FolderCanvas& canvas_;
};

// Both sizes are raised to at least 1: the columns are a divisor in the layout, and the cell edge
// is part of the step that cellAt divides by.
FolderCanvas::FolderCanvas(SettingsModel& model, int columns, double cell, QWidget* parent)
    : QWidget(parent), model_(model), columns_(std::max(1, columns)), cell_(std::max(1.0, cell))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll_);

    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(8);
    hint_ = new QLabel(kHint);
    hint_->setTextFormat(Qt::PlainText);
    hint_->setWordWrap(true);
    QFont caption = hint_->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    hint_->setFont(caption);
    QPalette palette = hint_->palette();
    palette.setColor(QPalette::WindowText, secondaryTextColor());
    hint_->setPalette(palette);
    stack->addWidget(hint_);
    grid_ = new FolderGrid(*this);
    stack->addWidget(grid_, 0, Qt::AlignLeft);
    stack->addStretch(1);
    // The layout must be on the content before this call; the scroll area then owns the content,
    // and the hint and grid with it.
    scroll_->setWidget(content);

    // The first four signals can change which children are listed and so remake the cells; a new
    // selection only marks tiles. The first rebuild comes last, as it needs grid_.
    connect(&model_, &SettingsModel::draftChanged, this, &FolderCanvas::rebuild);
    connect(&model_, &SettingsModel::folderPathChanged, this, &FolderCanvas::rebuild);
    connect(&model_, &SettingsModel::profileIdChanged, this, &FolderCanvas::rebuild);
    connect(&model_, &SettingsModel::pageIdChanged, this, &FolderCanvas::rebuild);
    connect(&model_, &SettingsModel::controlIdChanged, this, &FolderCanvas::updateSelection);
    rebuild();
}

int FolderCanvas::rowCount(std::size_t children, int columns)
{
    const std::size_t c = std::size_t(std::max(1, columns));
    // The quotient plus one, which leaves a place for the add cell even when the children fill
    // their rows: with 4 columns, 3 children need (3 + 4) / 4 = 1 row and 4 children need 2.
    return int((children + c) / c);
}

void FolderCanvas::rebuild()
{
    // With no folder open the list stays empty, and the grid shows one row starting with the add
    // cell.
    const PadConfig::Control* folder = model_.openFolderControl();
    std::vector<PadConfig::Control> children;
    if (folder && folder->children)
        children = *folder->children;

    // Tiles are kept per child, so a child being dragged keeps its widget; the other cells are
    // made afresh.
    std::multimap<std::string, EditorTile*> pool;
    // The pool can hold an id twice. Each match below takes one tile out, so a child listed twice
    // keeps two widgets.
    for (QWidget* cell : cells_) {
        if (auto* tile = qobject_cast<EditorTile*>(cell)) {
            pool.emplace(tile->control().id, tile);
        } else {
            // deleteLater waits for the event loop; until then the old cell would still be visible
            // among the new ones.
            cell->hide();
            cell->deleteLater();
        }
    }
    cells_.clear();
    children_.clear();
    tiles_.clear();
    for (const auto& child : children) {
        const bool selected = model_.controlId() == child.id;
        EditorTile* tile = nullptr;
        if (auto it = pool.find(child.id); it != pool.end()) {
            tile = it->second;
            pool.erase(it);
            tile->setControl(child);
            tile->setSelected(selected);
        } else {
            tile = new EditorTile(child, selected, cell_, cell_, grid_);
        }
        // The handlers hold the id and the model by value, never the tile or canvas, so one that
        // is still running when its tile goes reaches nothing dead. Reused tiles get new ones too,
        // since the child's kind may have changed.
        const std::string id = child.id;
        const bool isFolder = child.kind == PadConfig::ControlKind::folder;
        SettingsModel* model = &model_;
        EditorTile::Handlers handlers;
        handlers.click = [model, id] { model->setControlId(id); };
        handlers.doubleClick = [model, id, isFolder] {
            if (isFolder)
                model->openFolder(id);
        };
        handlers.remove = [model, id] { model->removeControlWithNotice(id); };
        handlers.dragData = [id] { return std::unique_ptr<QMimeData>(DragPayload::control(id).toMimeData()); };
        tile->setHandlers(std::move(handlers));
        // A child widget added to a parent that is already visible stays hidden until it is shown.
        tile->show();
        cells_.push_back(tile);
        children_.push_back(id);
        tiles_.emplace(id, tile); // the first of a child listed twice
    }
    // What is left belongs to children no longer listed. These tiles are out of cells_ already, so
    // no later rebuild would find them: their deletion has to be arranged here.
    for (auto& [id, tile] : pool) {
        tile->hide();
        tile->setHandlers({});
        // A tile in its own drag goes with the next change after the drag.
        if (!dragRunning())
            tile->deleteLater();
        else
            connect(&model_, &SettingsModel::draftChanged, tile, [tile] {
                if (!dragRunning())
                    tile->deleteLater();
            });
    }

    const int rows = rowCount(children.size(), columns_);
    auto* add = new AddCell(cell_, grid_);
    add->show();
    cells_.push_back(add);
    // Fills the last row: 5 children in 4 columns make 2 rows, so 5 tiles and the add cell are
    // followed by 2 empty squares.
    while (int(cells_.size()) < rows * columns_) {
        auto* empty = new QWidget(grid_);
        empty->setFixedSize(int(std::ceil(cell_)), int(std::ceil(cell_)));
        empty->show();
        cells_.push_back(empty);
    }
    const double step = cell_ + kGap;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        const double x = kPadding + double(int(i) % columns_) * step;
        const double y = kPadding + double(int(i) / columns_) * step;
        cells_[i]->move(int(std::lround(x)), int(std::lround(y)));
    }
    // Gaps lie only between cells: 4 columns of 60 give 20 + 240 + 18 = 278.
    grid_->setFixedSize(int(std::ceil(2 * kPadding + columns_ * cell_ + (columns_ - 1) * kGap)),
                        int(std::ceil(2 * kPadding + rows * cell_ + (rows - 1) * kGap)));
    grid_->update();
}

void FolderCanvas::updateSelection()
{
    for (auto& [id, tile] : tiles_)
        tile->setSelected(model_.controlId() == id);
}

std::vector<std::string> FolderCanvas::shownChildren() const { return children_; }

EditorTile* FolderCanvas::tile(const std::string& controlId) const
{
    auto it = tiles_.find(controlId);
    return it == tiles_.end() ? nullptr : it->second;
}

QWidget* FolderCanvas::cellWidget(int index) const
{
    return index >= 0 && index < int(cells_.size()) ? cells_[std::size_t(index)] : nullptr;
}

int FolderCanvas::cellCount() const { return int(cells_.size()); }

// The add cell directly follows the tiles in cells_, so its index is the number of children.
int FolderCanvas::addCellIndex() const { return int(children_.size()); }

std::optional<int> FolderCanvas::cellAt(QPointF position) const
{
    const double step = cell_ + kGap;
    const double x = position.x() - kPadding;
    const double y = position.y() - kPadding;
    // Checked before the conversion to int, which rounds toward zero and would put a point just
    // inside the padding into column or row 0.
    if (x < 0 || y < 0)
        return std::nullopt;
    const int column = int(x / step);
    const int row = int(y / step);
    // With a cell of 60 the step is 66: x = 60 past the padding is in the gap after column 0, x =
    // 70 is 4 into column 1. The column limit keeps a point right of the grid from counting as a
    // cell of the next row.
    if (x - column * step >= cell_ || y - row * step >= cell_ || column >= columns_)
        return std::nullopt;
    const int index = row * columns_ + column;
    if (index >= int(cells_.size()))
        return std::nullopt;
    return index;
}

bool FolderCanvas::performDrop(const DragPayload& payload, int index)
{
    return model_.dropIntoFolder(payload, index);
}

} // namespace corvane
