/*
 * Draws one page of the editor model as a grid of tiles inside a bezel and turns clicks, drags and
 * drops on it into model calls. Model signals lead back to rebuild(), which derives the grid size,
 * the covered cells and the tile widgets from the current page and its layout, so the widgets
 * follow the model rather than the input. Three layers share the frame's state: the frame paints
 * the bezel, DeviceGrid the free cells, and DeviceMarks the drop mark and refusal label above the
 * tiles. Drag events pass through drop_, whose callbacks end in setHover(), canDrop() and
 * performDrop().
 */
#include "gui/canvas/DeviceFrame.h"

#include "gui/canvas/Beep.h"
#include "gui/canvas/DragStart.h"
#include "gui/canvas/EditorTile.h"
#include "gui/common/DarkAppearance.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// Marks a dragged string in the model as a toolbox item; a string without this prefix is taken as
// a control id.
const std::string kPalettePrefix = "palette:";

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QColor refusalRed() { return QColor(0xFF, 0x3B, 0x30); }

// The first top-level control of the page with that id.
const PadConfig::Control* topLevelControl(const PadConfig::Page& page, const std::string& id)
{
    for (const auto& control : page.controls)
        if (control.id == id)
            return &control;
    return nullptr;
}

// Whether a placement lies wholly inside the grid; spans and corners may hold any value.
bool insideGrid(const PadConfig::Placement& p, std::int64_t columns, std::int64_t rows)
{
    const auto span = grid::spanOf(p);
    // Compares the corner with columns - span.w instead of adding x and width, so a huge x cannot
    // overflow. The width test comes first and keeps that difference from going negative. With 4
    // columns and a width of 2, x may be 0 to 2; 3 fails.
    return p.x >= 0 && p.y >= 0 && span.w <= columns && span.h <= rows && p.x <= columns - span.w &&
           p.y <= rows - span.h;
}

} // namespace

// The grid inside the bezel: the free cells, the tiles (children) and the drop target.
class DeviceGrid : public QWidget {
public:
    explicit DeviceGrid(DeviceFrame& frame) : QWidget(&frame), frame_(frame)
    {
        setAcceptDrops(true);
        setAccessibleName(QStringLiteral("グリッド"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& g = frame_.geometry_;
        const double radius = g.cellRadius();
        // The border lies inside the square's edge.
        const double inset = 0.75;
        // The inset is half of the 1.5 pen width, so the stroke ends at the cell's edge; the
        // corner radius shrinks by the same amount to stay concentric.
        p.setBrush(withAlpha(Qt::white, 0.03));
        p.setPen(QPen(withAlpha(Qt::white, 0.22), 1.5));
        for (std::int64_t row = 0; row < frame_.rows_; ++row)
            for (std::int64_t column = 0; column < frame_.columns_; ++column) {
                if (!frame_.showsEmptyCell(column, row))
                    continue;
                const QPointF at = frame_.cellOrigin(column, row);
                p.drawRoundedRect(QRectF(at, QSizeF(g.cell, g.cell)).adjusted(inset, inset, -inset, -inset),
                                  std::max(0.0, radius - inset), std::max(0.0, radius - inset));
            }
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        const auto& g = frame_.geometry_;
        const QPointF pos = event->position();
        // Must precede the casts below: they truncate towards zero, so -0.5 would otherwise count
        // as column 0.
        if (pos.x() < 0 || pos.y() < 0)
            return;
        // With a cell of 64 and a step of 70.4, x = 150 gives column 2 with 9.2 left over, which
        // is inside the square; x = 66 gives column 0 with 66 left over, which is in the gap and
        // is ignored.
        const auto column = std::int64_t(pos.x() / g.step());
        const auto row = std::int64_t(pos.y() / g.step());
        // Only the squares take clicks, not the gaps between them.
        if (pos.x() - double(column) * g.step() >= g.cell || pos.y() - double(row) * g.step() >= g.cell)
            return;
        if (column >= frame_.columns_ || row >= frame_.rows_ || !frame_.showsEmptyCell(column, row))
            return;
        // A click on a free cell makes this frame's device the current one and clears the
        // selection.
        frame_.model_.setDevice(frame_.device_);
        frame_.model_.setControlId(std::nullopt);
    }

    void dragEnterEvent(QDragEnterEvent* event) override { frame_.drop_.dragEnter(*event); }
    void dragMoveEvent(QDragMoveEvent* event) override { frame_.drop_.dragMove(*event); }
    void dragLeaveEvent(QDragLeaveEvent*) override { frame_.drop_.dragLeave(); }
    void dropEvent(QDropEvent* event) override
    {
        // Whatever was being dragged is over once it lands here.
        frame_.drop_.drop(*event, *this);
        // performDrop() clears the drag too, but a drop that ends before reaching it would leave
        // the model still dragging without this line.
        frame_.model_.setDragging(std::nullopt);
    }

private:
    DeviceFrame& frame_;
};

// Over the tiles: the drop mark and, above everything, the refusal label. Takes no clicks.
class DeviceMarks : public QWidget {
public:
    explicit DeviceMarks(DeviceFrame& frame, QWidget* parent) : QWidget(parent), frame_(frame)
    {
        // This widget covers the whole grid and lies above the tiles, so without the attribute it
        // would take the mouse events meant for them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& g = frame_.geometry_;
        const QRectF gridRect(0, 0, g.extent(frame_.columns_), g.extent(frame_.rows_));
        if (auto colour = frame_.markColor()) {
            // markColor() has a value only if hover_ or refused_ is set, so one of the two can be
            // dereferenced here. The hover target wins, in the same order as in markColor().
            const auto& t = frame_.hover_ ? *frame_.hover_ : *frame_.refused_;
            // Spans may be larger than the grid: the mark never leaves it.
            QRectF mark(double(t.x) * g.step(), double(t.y) * g.step(), g.extent(t.w), g.extent(t.h));
            mark = mark.intersected(gridRect);
            if (!mark.isEmpty()) {
                p.setBrush(withAlpha(*colour, 0.25));
                p.setPen(QPen(*colour, 2));
                p.drawRoundedRect(mark.adjusted(1, 1, -1, -1), 9, 9);
            }
        }
        // Tests refused_ alone, so the label stays up even while a new hover target has taken over
        // the mark.
        if (frame_.refused_) {
            QFont font = p.font();
            font.setBold(true);
            p.setFont(font);
            const QFontMetricsF metrics(font);
            const QSizeF text(metrics.horizontalAdvance(DeviceFrame::kRefusal), metrics.height());
            const QSizeF capsule(text.width() + 24, text.height() + 12);
            const QRectF box(gridRect.center() - QPointF(capsule.width() / 2, capsule.height() / 2), capsule);
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(refusalRed(), 0.9));
            p.drawRoundedRect(box, capsule.height() / 2, capsule.height() / 2);
            p.setPen(Qt::white);
            p.drawText(box, Qt::AlignCenter, DeviceFrame::kRefusal);
        }
    }

private:
    DeviceFrame& frame_;
};

// --- Geometry ---------------------------------------------------------------------------------

double DeviceFrame::Geometry::extent(std::int64_t n) const
{
    // Without this case n = 0 would give minus one spacing. Three phone cells give 3 * 64 + 2 *
    // 6.4 = 204.8.
    if (n <= 0)
        return 0;
    return double(n) * cell + double(n - 1) * spacing;
}

// The cap takes effect from a cell size of 100; a cell of 64 gets 11.52.
double DeviceFrame::Geometry::cellRadius() const { return std::min(18.0, 0.18 * cell); }

bool DeviceFrame::isPad(DeviceClass device)
{
    return device == DeviceClass::padPortrait || device == DeviceClass::padLandscape;
}

DeviceFrame::Geometry DeviceFrame::geometryFor(DeviceClass device, std::optional<double> cellSize)
{
    // A given cell size overrides the device class entirely: 50 gets the minimum spacing of 6, 80
    // gets 8.
    if (cellSize)
        return Geometry{*cellSize, std::max(6.0, 0.1 * *cellSize)};
    return isPad(device) ? Geometry{58, 6} : Geometry{64, 6.4};
}

double DeviceFrame::bezelRadius(DeviceClass device) { return isPad(device) ? 16 : 22; }

// --- The frame --------------------------------------------------------------------------------

DeviceFrame::DeviceFrame(SettingsModel& model, DeviceClass device, std::optional<double> cellSize, QWidget* parent)
    : QWidget(parent), model_(model), device_(device), cellSize_(cellSize), geometry_(geometryFor(device, cellSize))
{
    auto* grid = new DeviceGrid(*this);
    grid_ = grid;
    // The marks are a child of the grid, like the tiles, so both use grid coordinates and the
    // marks can be stacked above the tiles.
    marks_ = new DeviceMarks(*this, grid_);

    // The callbacks let drop_ read and change the frame's state without holding a copy. They must
    // be in place before drag events arrive; step, columns and rows are filled in by rebuild().
    drop_.hover = [this]() -> const std::optional<Target>& { return hover_; };
    drop_.setHover = [this](std::optional<Target> t) { setHover(std::move(t)); };
    drop_.spanOfDragged = [this] { return dragSpan(); };
    drop_.canDrop = [this](std::int64_t x, std::int64_t y) { return canDrop(x, y); };
    drop_.perform = [this](const DragPayload& payload, const Target& t) {
        performDrop(payload, t.x, t.y, GridSpan{t.w, t.h});
    };
    drop_.refuseUnreadable = [] { beep(); };

    connect(&model_, &SettingsModel::draftChanged, this, &DeviceFrame::rebuild);
    connect(&model_, &SettingsModel::profileIdChanged, this, &DeviceFrame::rebuild);
    connect(&model_, &SettingsModel::pageIdChanged, this, &DeviceFrame::rebuild);
    // A new selection only changes flags on existing tiles, and a new current device only the
    // outline colour, so neither needs a rebuild.
    connect(&model_, &SettingsModel::controlIdChanged, this, &DeviceFrame::updateSelection);
    connect(&model_, &SettingsModel::deviceChanged, this, qOverload<>(&QWidget::update));
    rebuild();
}

DeviceFrame::~DeviceFrame()
{
    // The scheduled callbacks capture this frame, so those still pending must not run after it is
    // gone.
    for (auto token : refusalTimers_)
        model_.scheduler().cancel(token);
}

void DeviceFrame::setDevice(DeviceClass device)
{
    if (device_ == device)
        return;
    device_ = device;
    geometry_ = geometryFor(device_, cellSize_);
    // The hover target is in cells of the old device's layout and means nothing in the new one.
    setHover(std::nullopt);
    // rebuild() compares the page, the grid size and the covered cells but not the lengths, so a
    // change of geometry has to ask for the repaint itself.
    repaintAll_ = true;
    rebuild();
}

void DeviceFrame::setCellSize(std::optional<double> cellSize)
{
    if (cellSize_ == cellSize)
        return;
    cellSize_ = cellSize;
    geometry_ = geometryFor(device_, cellSize);
    repaintAll_ = true;
    rebuild();
}

// Brings the widgets in line with the model: reads the layout, reuses or creates a tile for each
// placement that can be shown, retires the leftovers, then updates the drop settings and sizes.
// Tiles move from tiles_ to kept as they are matched, so what remains in tiles_ afterwards is no
// longer shown.
void DeviceFrame::rebuild()
{
    const PadConfig::Page* page = model_.currentPage();
    // What the grid and the bezel draw; an edit that leaves it alone repaints only its tile.
    const bool hadPage = hasPage_;
    const std::int64_t oldColumns = columns_, oldRows = rows_;
    const std::vector<bool> oldCovered = covered_;
    hasPage_ = page != nullptr;
    std::map<std::string, EditorTile*> kept;
    if (page) {
        const PadConfig::Layout layout = model_.effectiveLayout(device_);
        columns_ = grid::clampSize(layout.columns);
        rows_ = grid::clampSize(layout.rows);
        // Row by row: in a grid of 4 columns, column 1 of row 2 has index 9. showsEmptyCell()
        // relies on this order and on columns_ matching the vector.
        covered_.assign(std::size_t(columns_ * rows_), false);
        for (std::int64_t row = 0; row < rows_; ++row)
            for (std::int64_t column = 0; column < columns_; ++column)
                covered_[std::size_t(row * columns_ + column)] =
                    grid::placementAt(layout, column, row) != nullptr;

        for (const auto& placement : layout.placements) {
            // Skips placements reaching outside the clamped grid; if a control is placed twice,
            // the first usable placement wins, as there is one tile per id.
            if (!insideGrid(placement, columns_, rows_) || kept.count(placement.controlId))
                continue;
            const PadConfig::Control* control = topLevelControl(*page, placement.controlId);
            if (!control)
                continue;
            const auto span = grid::spanOf(placement);
            const double width = geometry_.extent(span.w);
            const double height = geometry_.extent(span.h);
            const bool selected = model_.controlId() == control->id;
            EditorTile* tile = nullptr;
            if (auto it = tiles_.find(control->id); it != tiles_.end()) {
                // The same widget for the same control: a tile being dragged stays alive.
                tile = it->second;
                // Taking the tile out of the old map keeps the clean-up loop below from retiring
                // it.
                tiles_.erase(it);
                tile->setControl(*control);
                tile->setSelected(selected);
                tile->setTileSize(width, height);
            } else {
                tile = new EditorTile(*control, selected, width, height, grid_);
            }
            // The handlers outlive this call and the page may change meanwhile, so they hold
            // copies of the id and kind, not the control pointer. They are set again on each
            // rebuild, which keeps the folder flag current.
            const std::string id = control->id;
            const bool folder = control->kind == PadConfig::ControlKind::folder;
            SettingsModel* model = &model_;
            EditorTile::Handlers handlers;
            handlers.click = [this, id] {
                model_.setDevice(device_);
                model_.setControlId(id);
            };
            handlers.doubleClick = [model, id, folder] {
                if (folder)
                    model->openFolder(id);
            };
            handlers.remove = [model, id] { model->removeControlWithNotice(id); };
            handlers.dragData = [id] { return std::unique_ptr<QMimeData>(DragPayload::control(id).toMimeData()); };
            handlers.dragStarted = [model, id] { model->setDragging(id); };
            handlers.dragEnded = [model, id] {
                // Clears the drag only if it is still this control's; a drop may have ended it
                // already, and another drag must not be cancelled.
                if (model->dragging() == std::optional(id))
                    model->setDragging(std::nullopt);
            };
            tile->setHandlers(std::move(handlers));
            const QPointF at = cellOrigin(placement.x, placement.y);
            // Widgets sit on whole pixels, so the origin is rounded: column 3 of a phone grid, at
            // 211.2, goes to 211.
            tile->move(int(std::lround(at.x())), int(std::lround(at.y())));
            tile->show();
            kept.emplace(id, tile);
        }
    } else {
        // Keeps the grid state valid without a page; showsEmptyCell() checks hasPage_, so this one
        // uncovered cell is never drawn.
        columns_ = rows_ = 1;
        covered_.assign(1, false);
    }
    // Tiles of controls no longer shown go once no drag can still be running from them.
    for (auto& [id, tile] : tiles_) {
        tile->hide();
        tile->setHandlers({});
        // While a drag runs, the tile stays as a hidden child of the grid and tries again at each
        // later draft change. The tile is the connection's context, so the connection ends with
        // it.
        if (!dragRunning())
            tile->deleteLater();
        else
            connect(&model_, &SettingsModel::draftChanged, tile, [tile] {
                if (!dragRunning())
                    tile->deleteLater();
            });
    }
    tiles_ = std::move(kept);

    // drop_ keeps its own copies of these values, so they must follow every change of geometry or
    // layout for positions to map to the right cells.
    drop_.step = geometry_.step();
    drop_.columns = columns_;
    drop_.rows = rows_;

    const QSizeF gridSize(geometry_.extent(columns_), geometry_.extent(rows_));
    // Rounded up so fractional lengths are not cut off: four phone columns take 275.2, so the grid
    // is 276 wide and the frame, with 10 on both sides, 296.
    grid_->setGeometry(int(kBezel), int(kBezel), int(std::ceil(gridSize.width())), int(std::ceil(gridSize.height())));
    marks_->setGeometry(grid_->rect());
    // Tiles created above were stacked on top of the marks, so the marks are raised again after
    // each rebuild.
    marks_->raise();
    grid_->setVisible(hasPage_);
    if (hasPage_)
        setFixedSize(int(std::ceil(gridSize.width() + 2 * kBezel)), int(std::ceil(gridSize.height() + 2 * kBezel)));
    else
        setFixedSize(0, 0);
    if (repaintAll_ || hadPage != hasPage_ || oldColumns != columns_ || oldRows != rows_ || oldCovered != covered_) {
        repaintAll_ = false;
        grid_->update();
        update();
    }
}

void DeviceFrame::updateSelection()
{
    for (auto& [id, tile] : tiles_)
        tile->setSelected(model_.controlId() == id);
}

EditorTile* DeviceFrame::tile(const std::string& controlId) const
{
    auto it = tiles_.find(controlId);
    return it == tiles_.end() ? nullptr : it->second;
}

std::vector<std::string> DeviceFrame::shownTiles() const
{
    std::vector<std::string> ids;
    // The map is sorted by key, so the ids come out in string order, not in layout order.
    for (const auto& [id, tile] : tiles_)
        ids.push_back(id);
    return ids;
}

bool DeviceFrame::showsEmptyCell(std::int64_t column, std::int64_t row) const
{
    // The bounds must be checked before covered_ is indexed; a column past the end would otherwise
    // read a cell of the next row.
    if (!hasPage_ || column < 0 || row < 0 || column >= columns_ || row >= rows_)
        return false;
    return !covered_[std::size_t(row * columns_ + column)];
}

QPointF DeviceFrame::cellOrigin(std::int64_t column, std::int64_t row) const
{
    return QPointF(double(column) * geometry_.step(), double(row) * geometry_.step());
}

QColor DeviceFrame::outlineColor() const
{
    return model_.device() == device_ ? accentColor() : withAlpha(QColor(0x8E, 0x8E, 0x93), 0.4);
}

std::optional<QColor> DeviceFrame::markColor() const
{
    const auto& t = hover_ ? hover_ : refused_;
    if (!t)
        return std::nullopt;
    // refuse() is given targets with ok false, so a refused mark is red; a hover mark can be
    // either colour.
    return t->ok ? accentColor() : refusalRed();
}

void DeviceFrame::paintEvent(QPaintEvent*)
{
    if (!hasPage_)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = bezelRadius(device_);
    // Moves the outline inwards by half of its pen width of 2, so the widget's edge does not clip
    // it.
    const QRectF bezel = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(outlineColor(), 2));
    p.setBrush(Qt::black);
    p.drawRoundedRect(bezel, radius, radius);
}

// --- Drags and drops --------------------------------------------------------------------------

void DeviceFrame::setHover(std::optional<Target> target)
{
    hover_ = std::move(target);
    marks_->update();
    emit hoverChanged();
}

GridSpan DeviceFrame::dragSpan() const
{
    const auto& d = model_.dragging();
    if (!d)
        return {};
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (d->rfind(kPalettePrefix, 0) == 0) {
        auto control = model_.resolveItem(d->substr(kPalettePrefix.size()));
        return control ? grid::defaultSpan(control->kind) : GridSpan{};
    }
    const PadConfig::Layout layout = model_.effectiveLayout(device_);
    // A control already placed on this device keeps its span there; one on the page without a
    // placement here falls back to the default span of its kind.
    if (const auto* placement = grid::placementOf(layout, *d))
        return grid::spanOf(*placement);
    if (const auto* page = model_.currentPage())
        if (const auto* control = topLevelControl(*page, *d))
            return grid::defaultSpan(control->kind);
    return {};
}

bool DeviceFrame::canDrop(std::int64_t x, std::int64_t y) const
{
    const auto& d = model_.dragging();
    // With no drag recorded in the model there is nothing to test in advance, so the hover is
    // accepted; performDrop() still refuses if the model cannot place the control.
    if (!d)
        return true;
    if (d->rfind(kPalettePrefix, 0) == 0)
        return model_.canDropPaletteItem(d->substr(kPalettePrefix.size()), x, y, device_);
    return model_.canDropControl(*d, x, y, device_);
}

bool DeviceFrame::performDrop(const DragPayload& payload, std::int64_t x, std::int64_t y, std::optional<GridSpan> span)
{
    model_.setDevice(device_);
    // Must be read before the next line, since dragSpan() works from the model's dragging value
    // and would return an empty default afterwards.
    const GridSpan refusedSpan = span ? *span : dragSpan();
    model_.setDragging(std::nullopt);
    // Success returns from within the switch. Both an item that yields no control and a model call
    // that fails break out of it and end in the refusal below.
    switch (payload.kind) {
    case DragPayload::Kind::control:
        if (model_.moveControl(payload.id, x, y, device_))
            return true;
        break;
    case DragPayload::Kind::app:
        if (auto control = model_.appControl(payload.file); control && model_.dropNewControl(*control, x, y, device_))
            return true;
        break;
    case DragPayload::Kind::palette:
        if (auto control = model_.resolveItem(payload.id); control && model_.dropNewControl(*control, x, y, device_))
            return true;
        break;
    }
    refuse(Target{x, y, refusedSpan.w, refusedSpan.h, false});
    return false;
}

void DeviceFrame::refuse(const Target& target)
{
    beep();
    refused_ = target;
    marks_->update();
    emit refusedChanged();
    // Each refusal clears the mark when its own time is up, whatever the mark is by then.
    refusalTimers_.push_back(model_.scheduler().schedule(kRefusalDuration, [this] {
        // All refusals wait equally long, so the oldest token, at the front, belongs to the
        // callback now running. Refusals at 0 and 500 ms clear the mark at 1200 and 1700 ms.
        if (!refusalTimers_.empty())
            refusalTimers_.erase(refusalTimers_.begin());
        refused_.reset();
        marks_->update();
        emit refusedChanged();
    }));
}

} // namespace corvane
