/*
 * Decides which cells of a page's grid the controls take, separately for each device class. The
 * layout in use is either the stored one or one laid out from the control list, and
 * updatePageLayout changes a copy of it before putting it back among the page's layouts. Searches
 * for room run on an Occupancy, a count per cell built from the placement list, while placeAndPush
 * claims a wanted position and moves whatever lies there. No state is kept between calls, and a
 * lack of room shows as an empty result or a layout left as it was.
 */
#include "editor/GridLayout.h"

#include <algorithm>

namespace corvane::grid {

namespace {

// Sums of stored coordinates and spans are taken in 128 bits: pads may store any 64-bit value.
__extension__ typedef __int128 Wide;

using Placement = PadConfig::Placement;
using Layout = PadConfig::Layout;

// One past the last column covered. Widening x before the addition keeps a stored x near the
// 64-bit limit from overflowing.
Wide endX(const Placement& p) { return Wide(p.x) + spanOf(p).w; }
Wide endY(const Placement& p) { return Wide(p.y) + spanOf(p).h; }

// Edges are half-open, so rectangles that only touch do not overlap: x 0 with width 2 against x 2
// fails on 2 < 2.
bool rectsOverlap(Wide ax, Wide ay, Wide aw, Wide ah, Wide bx, Wide by, Wide bw, Wide bh)
{
    return ax < bx + bw && bx < ax + aw && ay < by + bh && by < ay + ah;
}

// Which cells of a grid (at most 10 × 10) the placements cover. A rectangle inside the grid
// overlaps a placement exactly when they share a grid cell, so placements partly or wholly
// outside the grid count only where they reach into it.
class Occupancy {
public:
    Occupancy(std::int64_t columns, std::int64_t rows)
        : columns_(std::clamp<std::int64_t>(columns, 0, kMaxSize)), rows_(std::clamp<std::int64_t>(rows, 0, kMaxSize))
    {
    }

    void add(const Placement& p, int delta = 1)
    {
        // Cut to the grid before walking, so a huge stored span costs at most 100 steps and no
        // index leaves count_. A placement at x -1 with width 3 covers columns 0 and 1.
        Wide x0 = std::max<Wide>(p.x, 0), x1 = std::min<Wide>(endX(p), columns_);
        Wide y0 = std::max<Wide>(p.y, 0), y1 = std::min<Wide>(endY(p), rows_);
        for (Wide y = y0; y < y1; ++y)
            for (Wide x = x0; x < x1; ++x)
                count_[static_cast<int>(y)][static_cast<int>(x)] += delta;
    }

    // The rectangle must lie inside the grid.
    bool isFree(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) const
    {
        // Indexes count_ without checking bounds, so callers test fits first or draw positions
        // from ranges already cut to the grid.
        for (std::int64_t cy = y; cy < y + h; ++cy)
            for (std::int64_t cx = x; cx < x + w; ++cx)
                if (count_[cy][cx] != 0)
                    return false;
        return true;
    }

    bool fits(Wide x, Wide y, std::int64_t w, std::int64_t h) const
    {
        return x >= 0 && y >= 0 && x + w <= columns_ && y + h <= rows_;
    }

    // Searches row by row from the top left and returns the first position where the whole span is
    // free.
    std::optional<GridCell> firstFree(std::int64_t w, std::int64_t h) const
    {
        // An empty span would count as free everywhere, so it is refused here.
        if (w < 1 || h < 1 || rows_ < h || columns_ < w)
            return std::nullopt;
        for (std::int64_t y = 0; y <= rows_ - h; ++y)
            for (std::int64_t x = 0; x <= columns_ - w; ++x)
                if (isFree(x, y, w, h))
                    return GridCell{x, y};
        return std::nullopt;
    }

private:
    std::int64_t columns_;
    std::int64_t rows_;
    int count_[kMaxSize][kMaxSize] = {};
};

// Sizes above kMaxSize are cut by the constructor, so cells beyond that are never offered as free.
Occupancy occupancyOf(std::int64_t columns, std::int64_t rows, const std::vector<Placement>& placements)
{
    Occupancy occupied(columns, rows);
    for (const auto& p : placements)
        occupied.add(p);
    return occupied;
}

} // namespace

GridSpan defaultGrid(PadConfig::DeviceClass device)
{
    switch (device) {
    case PadConfig::DeviceClass::phonePortrait: return {3, 5};
    case PadConfig::DeviceClass::phoneLandscape: return {5, 3};
    case PadConfig::DeviceClass::padPortrait: return {4, 5};
    case PadConfig::DeviceClass::padLandscape:
    case PadConfig::DeviceClass::unknown: break;
    }
    return {6, 3};
}

// The first entry doubles as the default span, so the order matters and no list may be empty.
std::vector<GridSpan> allowedSpans(PadConfig::ControlKind kind)
{
    switch (kind) {
    case PadConfig::ControlKind::fader: return {{1, 2}, {1, 3}};
    case PadConfig::ControlKind::knob: return {{1, 1}, {2, 2}};
    case PadConfig::ControlKind::dial: return {{1, 1}, {2, 1}, {3, 1}};
    default: return {{1, 1}};
    }
}

GridSpan defaultSpan(PadConfig::ControlKind kind) { return allowedSpans(kind).front(); }

int layoutRank(PadConfig::DeviceClass device)
{
    switch (device) {
    case PadConfig::DeviceClass::phonePortrait: return 0;
    case PadConfig::DeviceClass::phoneLandscape: return 1;
    case PadConfig::DeviceClass::padPortrait: return 2;
    case PadConfig::DeviceClass::padLandscape: return 3;
    case PadConfig::DeviceClass::unknown: break;
    }
    return 9;
}

std::int64_t clampSize(std::int64_t value) { return std::clamp(value, kMinSize, kMaxSize); }

GridSpan spanOf(const Placement& placement) { return {placement.spanW(), placement.spanH()}; }

// A span of 1 leaves w and h as a new Placement has them; only larger spans are written.
Placement makePlacement(const std::string& controlId, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h)
{
    Placement p;
    p.controlId = controlId;
    p.x = x;
    p.y = y;
    if (w > 1)
        p.w = w;
    if (h > 1)
        p.h = h;
    return p;
}

bool overlaps(const Placement& a, const Placement& b)
{
    auto sa = spanOf(a), sb = spanOf(b);
    return rectsOverlap(a.x, a.y, sa.w, sa.h, b.x, b.y, sb.w, sb.h);
}

bool overlapsRect(const Placement& p, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h)
{
    auto s = spanOf(p);
    return rectsOverlap(p.x, p.y, s.w, s.h, x, y, w, h);
}

bool covers(const Placement& p, std::int64_t cx, std::int64_t cy)
{
    return p.x <= cx && cx < endX(p) && p.y <= cy && cy < endY(p);
}

// Stored placements may overlap; the earliest in the list wins. The pointer is good only until the
// layout's placements change.
const Placement* placementAt(const Layout& layout, std::int64_t cx, std::int64_t cy)
{
    for (const auto& p : layout.placements)
        if (covers(p, cx, cy))
            return &p;
    return nullptr;
}

const Placement* placementOf(const Layout& layout, const std::string& controlId)
{
    for (const auto& p : layout.placements)
        if (p.controlId == controlId)
            return &p;
    return nullptr;
}

// A stored layout has its size clamped but keeps its placements, even those outside the grid.
// Without one, the controls get single cells in reading order: on the 3 × 5 phonePortrait grid,
// index 4 lands at x 1, y 1, and a sixteenth control gets no place.
Layout effectiveLayout(PadConfig::DeviceClass device, const std::vector<PadConfig::Control>& controls,
                       const std::vector<Layout>& layouts)
{
    for (const auto& stored : layouts)
        if (stored.device == device) {
            Layout layout = stored;
            layout.columns = clampSize(layout.columns);
            layout.rows = clampSize(layout.rows);
            return layout;
        }
    auto grid = defaultGrid(device);
    Layout layout;
    layout.device = device;
    layout.columns = grid.w;
    layout.rows = grid.h;
    auto cells = static_cast<std::size_t>(grid.w * grid.h);
    for (std::size_t i = 0; i < controls.size() && i < cells; ++i) {
        auto n = static_cast<std::int64_t>(i);
        layout.placements.push_back(makePlacement(controls[i].id, n % grid.w, n / grid.w, 1, 1));
    }
    return layout;
}

void sortLayouts(std::vector<Layout>& layouts)
{
    std::stable_sort(layouts.begin(), layouts.end(),
                     [](const Layout& a, const Layout& b) { return layoutRank(a.device) < layoutRank(b.device); });
}

// After this the page has exactly one layout added for the device, even if it had none or several
// before. A layout that was generated until now becomes a stored one, so controls added later no
// longer get a place in it automatically.
void updatePageLayout(PadConfig::Page& page, PadConfig::DeviceClass device,
                      const std::function<void(Layout&)>& change)
{
    Layout layout = effectiveLayout(device, page.controls, page.layouts);
    change(layout);
    std::erase_if(page.layouts, [device](const Layout& l) { return l.device == device; });
    page.layouts.push_back(std::move(layout));
    sortLayouts(page.layouts);
}

// Placements are not moved or dropped, so shrinking the grid can leave some outside it.
void setGridSize(Layout& layout, std::int64_t columns, std::int64_t rows)
{
    layout.columns = clampSize(columns);
    layout.rows = clampSize(rows);
}

std::optional<GridCell> firstFreeRegion(std::int64_t columns, std::int64_t rows,
                                        const std::vector<Placement>& placements, std::int64_t w, std::int64_t h)
{
    if (rows < h || columns < w)
        return std::nullopt;
    return occupancyOf(columns, rows, placements).firstFree(w, h);
}

// Falls back to a single cell when the wanted span has no room, and leaves the layout unchanged
// when the grid is full. A placement the control already has is not removed.
void placeAtFirstFree(Layout& layout, const std::string& controlId, std::int64_t w, std::int64_t h)
{
    auto occupied = occupancyOf(layout.columns, layout.rows, layout.placements);
    if (layout.rows >= h && layout.columns >= w)
        if (auto region = occupied.firstFree(w, h)) {
            layout.placements.push_back(makePlacement(controlId, region->x, region->y, w, h));
            return;
        }
    if (auto cell = occupied.firstFree(1, 1))
        layout.placements.push_back(makePlacement(controlId, cell->x, cell->y, 1, 1));
}

// Tries the saved cells first, then the same span at the first free position, then a single cell;
// with none free, nothing is added.
void restorePlacement(Layout& layout, const Placement& saved)
{
    auto span = spanOf(saved);
    auto occupied = occupancyOf(layout.columns, layout.rows, layout.placements);
    // fits has to come before isFree, which would otherwise read outside the count array.
    if (saved.x >= 0 && saved.y >= 0 && endX(saved) <= layout.columns && endY(saved) <= layout.rows &&
        occupied.fits(saved.x, saved.y, span.w, span.h) && occupied.isFree(saved.x, saved.y, span.w, span.h)) {
        layout.placements.push_back(saved);
        return;
    }
    if (layout.rows >= span.h && layout.columns >= span.w)
        if (auto region = occupied.firstFree(span.w, span.h)) {
            layout.placements.push_back(makePlacement(saved.controlId, region->x, region->y, span.w, span.h));
            return;
        }
    if (auto cell = occupied.firstFree(1, 1))
        layout.placements.push_back(makePlacement(saved.controlId, cell->x, cell->y, 1, 1));
}

// Distance is columns plus rows, not a diagonal. The sort is stable, so cells equally far away
// keep the order they came in.
void sortCellsByDistance(std::vector<GridCell>& cells, GridCell origin)
{
    auto distance = [origin](const GridCell& c) {
        Wide dx = Wide(c.x) - origin.x, dy = Wide(c.y) - origin.y;
        return (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
    };
    std::stable_sort(cells.begin(), cells.end(),
                     [&](const GridCell& a, const GridCell& b) { return distance(a) < distance(b); });
}

// Puts the control at the wanted position and finds new places for the placements it hits, or
// returns nothing if one of them cannot be settled; the given layout is never changed. With A at x
// 0 and B at x 1 in one row, moving A to x 1 sends B to A's old cell, so they swap.
std::optional<Layout> placeAndPush(const Layout& layout, const std::string& controlId, std::int64_t x,
                                   std::int64_t y, std::int64_t w, std::int64_t h,
                                   const std::set<std::string>& protectedIds, bool nested)
{
    // Grids are at most 10 × 10; a larger stored size counts as 10 here.
    const std::int64_t columns = std::min(layout.columns, kMaxSize);
    const std::int64_t rows = std::min(layout.rows, kMaxSize);
    if (w < 1 || h < 1 || columns < w || rows < h)
        return std::nullopt;
    // Pulled inside the grid instead of refused: with 6 columns and width 2, x 9 becomes 4. The
    // check above keeps columns - w from going negative.
    x = std::min(columns - w, std::max<std::int64_t>(x, 0));
    y = std::min(rows - h, std::max<std::int64_t>(y, 0));

    // Empty for a control new to this layout; its victims then go straight to the first free
    // region.
    std::optional<Placement> old;
    if (const Placement* p = placementOf(layout, controlId))
        old = *p;

    std::vector<Placement> list;
    std::vector<Placement> victims;
    list.reserve(layout.placements.size() + 1);
    // The control's own placement is left out, so it never blocks its own move.
    for (const auto& p : layout.placements) {
        if (p.controlId == controlId)
            continue;
        (overlapsRect(p, x, y, w, h) ? victims : list).push_back(p);
    }
    list.push_back(makePlacement(controlId, x, y, w, h));

    // Built without the victims, so the cells they are leaving count as free. settle updates the
    // list and the counts together, which keeps later victims off places already given away.
    Occupancy occupied = occupancyOf(columns, rows, list);
    auto settle = [&](const Placement& victim, std::int64_t cx, std::int64_t cy) {
        Placement moved = victim;
        moved.x = cx;
        moved.y = cy;
        occupied.add(moved);
        list.push_back(std::move(moved));
    };

    for (const auto& victim : victims) {
        // One protected victim fails the whole attempt, even if others could have moved.
        if (!protectedIds.empty() && protectedIds.count(victim.controlId))
            return std::nullopt;
        const auto span = spanOf(victim);
        const std::int64_t vw = span.w, vh = span.h;
        const bool canFit = vw <= columns && vh <= rows;

        // Cells around the control's old place. Only positions inside the grid can take the
        // victim, so each range is cut to those before it is walked (order unchanged).
        bool placed = false;
        if (old && canFit) {
            const auto oldSpan = spanOf(*old);
            // The last top-left position at which the victim still fits: width 2 in 6 columns
            // gives maxX 4.
            const Wide maxX = columns - vw, maxY = rows - vh;
            // Every cell of the old rectangle, in reading order.
            for (Wide cy = std::max<Wide>(old->y, 0); !placed && cy <= std::min<Wide>(endY(*old) - 1, maxY); ++cy)
                for (Wide cx = std::max<Wide>(old->x, 0); cx <= std::min<Wide>(Wide(old->x) + oldSpan.w - 1, maxX);
                     ++cx)
                    if (occupied.isFree(std::int64_t(cx), std::int64_t(cy), vw, vh)) {
                        settle(victim, std::int64_t(cx), std::int64_t(cy));
                        placed = true;
                        // Leaves the inner loop only; the outer one stops on placed.
                        break;
                    }
            // Every position at which the victim still covers the old top-left cell.
            for (Wide cy = std::min<Wide>(old->y, maxY); !placed && cy >= std::max<Wide>(Wide(old->y) - vh + 1, 0);
                 --cy)
                for (Wide cx = std::min<Wide>(old->x, maxX); cx >= std::max<Wide>(Wide(old->x) - vw + 1, 0); --cx)
                    if (occupied.isFree(std::int64_t(cx), std::int64_t(cy), vw, vh)) {
                        settle(victim, std::int64_t(cx), std::int64_t(cy));
                        placed = true;
                        break;
                    }
        }
        if (placed)
            continue;
        if (canFit)
            if (auto region = occupied.firstFree(vw, vh)) {
                settle(victim, region->x, region->y);
                continue;
            }
        // A nested call may not push further, which limits the recursion to one level.
        if (nested)
            return std::nullopt;

        // The nearest position from which a one-level push makes room.
        std::vector<GridCell> positions;
        // A victim larger than the grid yields just position 0 on that axis, and the nested call
        // then refuses it by size.
        for (std::int64_t py = 0; py <= std::max<std::int64_t>(rows - vh, 0); ++py)
            for (std::int64_t px = 0; px <= std::max<std::int64_t>(columns - vw, 0); ++px)
                positions.push_back({px, py});
        sortCellsByDistance(positions, {victim.x, victim.y});
        std::set<std::string> guarded = protectedIds;
        // Keeps the nested push from displacing the control that is being placed.
        guarded.insert(controlId);
        Layout trial{layout.device, layout.columns, layout.rows, list};
        // Added so that the nested call finds the victim's present place as its old one and can
        // offer it to what gets pushed.
        trial.placements.push_back(victim);
        bool pushed = false;
        for (const auto& position : positions)
            if (auto r = placeAndPush(trial, victim.controlId, position.x, position.y, vw, vh, guarded, true)) {
                list = std::move(r->placements);
                // The nested call may have moved placements settled earlier, so the counts are
                // rebuilt from its list.
                occupied = occupancyOf(columns, rows, list);
                pushed = true;
                break;
            }
        if (!pushed)
            return std::nullopt;
    }
    // Keeps the layout's own size, not the one cut to 10. The order of placements changes:
    // untouched ones come first, then the control and the moved ones.
    return Layout{layout.device, layout.columns, layout.rows, std::move(list)};
}

} // namespace corvane::grid
