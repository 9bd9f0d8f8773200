#pragma once
// Grid geometry of a page's layouts: default grids, the spans a control may take, free-cell
// searches and place-and-push. All of these work on layout values and change nothing else.
//
// Layouts also come from pads, so stored sizes and coordinates are not bounded: grid sizes read
// through effectiveLayout are clamped to 1…10, and every sum is taken so that no 64-bit value
// overflows it.

#include "model/PadConfig.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane {

struct GridCell {
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool operator==(const GridCell&) const = default;
};

struct GridSpan {
    std::int64_t w = 1;
    std::int64_t h = 1;
    bool operator==(const GridSpan&) const = default;
};

namespace grid {

inline constexpr std::int64_t kMinSize = 1;
inline constexpr std::int64_t kMaxSize = 10;

// The device classes the editor edits, in the order every all-classes operation visits them.
inline constexpr PadConfig::DeviceClass kEditedClasses[] = {
    PadConfig::DeviceClass::phonePortrait, PadConfig::DeviceClass::phoneLandscape,
    PadConfig::DeviceClass::padPortrait, PadConfig::DeviceClass::padLandscape};

// Columns and rows of a class without a stored layout.
GridSpan defaultGrid(PadConfig::DeviceClass device);
// The spans a kind may take; the first is a new control's.
std::vector<GridSpan> allowedSpans(PadConfig::ControlKind kind);
GridSpan defaultSpan(PadConfig::ControlKind kind);
// Sort key of a layout's device class.
int layoutRank(PadConfig::DeviceClass device);

// 1…10.
std::int64_t clampSize(std::int64_t value);
GridSpan spanOf(const PadConfig::Placement& placement);
// A placement as the editor writes it: a span of one is stored as absent.
PadConfig::Placement makePlacement(const std::string& controlId, std::int64_t x, std::int64_t y, std::int64_t w,
                                   std::int64_t h);
bool overlaps(const PadConfig::Placement& a, const PadConfig::Placement& b);
bool overlapsRect(const PadConfig::Placement& p, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h);
bool covers(const PadConfig::Placement& p, std::int64_t cx, std::int64_t cy);
// The first placement covering the cell, in list order.
const PadConfig::Placement* placementAt(const PadConfig::Layout& layout, std::int64_t cx, std::int64_t cy);
// The first placement of the control.
const PadConfig::Placement* placementOf(const PadConfig::Layout& layout, const std::string& controlId);

// The stored layout of the class (its grid size clamped to 1…10), or the default grid with the
// controls placed one per cell in reading order while cells last.
PadConfig::Layout effectiveLayout(PadConfig::DeviceClass device, const std::vector<PadConfig::Control>& controls,
                                  const std::vector<PadConfig::Layout>& layouts);
// Stable, by device-class rank.
void sortLayouts(std::vector<PadConfig::Layout>& layouts);
// Applies the change to the page's effective layout of the class and stores it as the page's one
// layout of that class.
void updatePageLayout(PadConfig::Page& page, PadConfig::DeviceClass device,
                      const std::function<void(PadConfig::Layout&)>& change);
// Clamps both to 1…10; placements stay, also those now outside the grid.
void setGridSize(PadConfig::Layout& layout, std::int64_t columns, std::int64_t rows);

// The first top-left cell, in reading order, of a w × h rectangle inside the grid that overlaps
// no placement.
std::optional<GridCell> firstFreeRegion(std::int64_t columns, std::int64_t rows,
                                        const std::vector<PadConfig::Placement>& placements, std::int64_t w,
                                        std::int64_t h);
// The first free region of the span, else the first free cell as a one-cell control, else nothing.
void placeAtFirstFree(PadConfig::Layout& layout, const std::string& controlId, std::int64_t w, std::int64_t h);
// Puts a restored placement back where it was when that is free, else like placeAtFirstFree.
void restorePlacement(PadConfig::Layout& layout, const PadConfig::Placement& saved);
// Stable, by Manhattan distance from the origin.
void sortCellsByDistance(std::vector<GridCell>& cells, GridCell origin);

// Places the control's rectangle with its top-left corner at (x, y), clamped into the grid, and
// moves the placements it covers: to cells around the control's old place, to a free region, or
// (unless nested) to the nearest position where a one-level push makes room. None when the
// control cannot be placed or a protected control would have to move. The input is not changed.
std::optional<PadConfig::Layout> placeAndPush(const PadConfig::Layout& layout, const std::string& controlId,
                                              std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                                              const std::set<std::string>& protectedIds = {}, bool nested = false);

} // namespace grid
} // namespace corvane
