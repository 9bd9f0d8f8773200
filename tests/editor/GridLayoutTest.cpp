/*
 * Checks the grid arithmetic that places controls: default layouts, allowed spans, the search for
 * free regions, and pushing controls aside when one is dropped on another. Layouts are plain
 * values built by at(), layout(), controls() and full(), so a case can compare a whole placement
 * list, order included. Cells count from 0 and free regions are sought row by row. placeAndPush
 * returns a changed copy or nullopt, while the functions that edit a layout in place leave it as
 * it was when nothing fits.
 */
#include "editor/GridLayout.h"

#include <gtest/gtest.h>

#include <limits>

namespace corvane {
namespace {

using DC = PadConfig::DeviceClass;
using P = PadConfig::Placement;
using L = PadConfig::Layout;

// Leaving w and h out stores no span, which is how makePlacement() writes a span of one.
P at(const std::string& id, std::int64_t x, std::int64_t y, std::optional<std::int64_t> w = {},
     std::optional<std::int64_t> h = {})
{
    return P{id, x, y, w, h};
}

L layout(std::int64_t columns, std::int64_t rows, std::vector<P> placements, DC device = DC::phonePortrait)
{
    return L{device, columns, rows, std::move(placements)};
}

// Ids run from C0 to C(n-1), so a control's number is also its index in reading order.
std::vector<PadConfig::Control> controls(int n)
{
    std::vector<PadConfig::Control> list;
    for (int i = 0; i < n; ++i)
        list.emplace_back("C" + std::to_string(i));
    return list;
}

// A full grid of one-cell controls named "r<row>c<column>".
L full(std::int64_t columns, std::int64_t rows)
{
    L l = layout(columns, rows, {});
    for (std::int64_t y = 0; y < rows; ++y)
        for (std::int64_t x = 0; x < columns; ++x)
            l.placements.push_back(at("r" + std::to_string(y) + "c" + std::to_string(x), x, y));
    return l;
}

TEST(GridLayout, DefaultLayoutsPlaceControlsInReadingOrderWhileCellsLast)
{
    // A 4 x 5 grid has 20 cells for 22 controls, so C20 and C21 get no placement. Control i goes
    // to column i % 4 and row i / 4: C5 to (1, 1), C19 to (3, 4).
    auto l = grid::effectiveLayout(DC::padPortrait, controls(22), {});
    EXPECT_EQ(l.columns, 4);
    EXPECT_EQ(l.rows, 5);
    ASSERT_EQ(l.placements.size(), 20u);
    EXPECT_EQ(l.placements[5], at("C5", 1, 1));
    EXPECT_EQ(l.placements[19], at("C19", 3, 4));

    struct Case { DC device; std::int64_t columns, rows; };
    for (auto c : {Case{DC::phonePortrait, 3, 5}, Case{DC::phoneLandscape, 5, 3}, Case{DC::padLandscape, 6, 3},
                   Case{DC::unknown, 6, 3}}) {
        auto d = grid::effectiveLayout(c.device, {}, {});
        EXPECT_EQ(d.device, c.device);
        EXPECT_EQ(d.columns, c.columns);
        EXPECT_EQ(d.rows, c.rows);
    }

    // A stored layout is taken as it is, its first of that class.
    L stored = layout(2, 2, {at("C9", 1, 1)}, DC::padPortrait);
    // A second layout of the same class is ignored. C9 stays in the first one although controls(3)
    // ends at C2, so placements are not checked against the page's controls.
    L second = layout(7, 7, {}, DC::padPortrait);
    EXPECT_EQ(grid::effectiveLayout(DC::padPortrait, controls(3), {stored, second}), stored);
}

TEST(GridLayout, SpansAndGridSizes)
{
    EXPECT_EQ(grid::allowedSpans(PadConfig::ControlKind::fader), (std::vector<GridSpan>{{1, 2}, {1, 3}}));
    EXPECT_EQ(grid::allowedSpans(PadConfig::ControlKind::knob), (std::vector<GridSpan>{{1, 1}, {2, 2}}));
    EXPECT_EQ(grid::allowedSpans(PadConfig::ControlKind::dial), (std::vector<GridSpan>{{1, 1}, {2, 1}, {3, 1}}));
    for (auto kind : {PadConfig::ControlKind::button, PadConfig::ControlKind::toggle, PadConfig::ControlKind::folder,
                      PadConfig::ControlKind::unknown})
        EXPECT_EQ(grid::allowedSpans(kind), (std::vector<GridSpan>{{1, 1}}));

    // A span of one is written without w or h; a stored 0 or 1 reads as one.
    EXPECT_EQ(grid::makePlacement("A", 1, 2, 1, 1), at("A", 1, 2));
    EXPECT_EQ(grid::makePlacement("A", 1, 2, 2, 1), at("A", 1, 2, 2));
    EXPECT_EQ(grid::spanOf(at("A", 0, 0, 0, 1)), (GridSpan{1, 1}));

    // 0 and 12 give 1 column and 10 rows; placements outside stay and still block.
    L l = layout(4, 4, {at("A", 3, 0)});
    grid::setGridSize(l, 0, 12);
    EXPECT_EQ(l.columns, 1);
    EXPECT_EQ(l.rows, 10);
    ASSERT_EQ(l.placements.size(), 1u);
    // Back at 4 columns, A at (3, 0) is inside again: it blocks a region 4 wide, while 3 x 1 still
    // fits at (0, 0).
    grid::setGridSize(l, 4, 1);
    EXPECT_EQ(grid::firstFreeRegion(l.columns, l.rows, l.placements, 4, 1), std::nullopt);
    EXPECT_EQ(grid::firstFreeRegion(l.columns, l.rows, l.placements, 3, 1), (GridCell{0, 0}));
}

TEST(GridLayout, PageLayoutUpdatesKeepOneLayoutPerClassInClassOrder)
{
    PadConfig::Page page("G");
    page.controls = controls(2);
    page.layouts = {layout(6, 3, {}, DC::unknown), layout(3, 3, {}, DC::padLandscape),
                    layout(5, 5, {}, DC::phoneLandscape), layout(9, 9, {}, DC::phoneLandscape)};
    // The 5 x 5 layout is changed, and the 9 x 9 one, second of its class, is dropped.
    grid::updatePageLayout(page, DC::phoneLandscape, [](L& l) { l.rows = 2; });
    // An empty edit still stores a layout: this class had none, so the default one with C0 and C1
    // placed is written.
    grid::updatePageLayout(page, DC::phonePortrait, [](L&) {});
    std::vector<DC> order;
    for (const auto& l : page.layouts)
        order.push_back(l.device);
    EXPECT_EQ(order, (std::vector<DC>{DC::phonePortrait, DC::phoneLandscape, DC::padLandscape, DC::unknown}));
    EXPECT_EQ(page.layouts[1].columns, 5); // the first of that class, changed
    EXPECT_EQ(page.layouts[1].rows, 2);
    EXPECT_EQ(page.layouts[0].placements, (std::vector<P>{at("C0", 0, 0), at("C1", 1, 0)}));
}

TEST(GridLayout, FreeRegionsAndFirstFreePlacement)
{
    L l = layout(3, 2, {at("A", 0, 0), at("B", 2, 0)});
    // A blocks column 0, so 1 x 2 lands at (1, 0). For 2 x 1, row 0 has no two free neighbours,
    // which leaves (0, 1).
    EXPECT_EQ(grid::firstFreeRegion(3, 2, l.placements, 1, 2), (GridCell{1, 0}));
    EXPECT_EQ(grid::firstFreeRegion(3, 2, l.placements, 2, 1), (GridCell{0, 1}));
    EXPECT_EQ(grid::firstFreeRegion(3, 2, l.placements, 4, 1), std::nullopt);

    // The span when it fits, else a single cell, else nothing.
    L m = layout(2, 2, {at("A", 0, 0), at("B", 1, 1)});
    // Both columns have one taken cell, so 1 x 2 fits nowhere and F shrinks to one cell at (1, 0).
    grid::placeAtFirstFree(m, "F", 1, 2);
    EXPECT_EQ(m.placements.back(), at("F", 1, 0));
    grid::placeAtFirstFree(m, "G", 1, 1);
    EXPECT_EQ(m.placements.back(), at("G", 0, 1));
    auto before = m;
    grid::placeAtFirstFree(m, "H", 1, 1);
    EXPECT_EQ(m, before);
}

TEST(GridLayout, RestoredPlacementsGoBackOrToTheFirstFreePlace)
{
    struct Case {
        const char* name;
        L layout;
        P saved;
        std::optional<P> expected;
    };
    // A saved placement goes back unchanged when its cells are free, even with a stored w of 1 or
    // h of 0. Otherwise its span is sought elsewhere, then a single cell, and with no free cell
    // the layout stays as it was.
    const std::vector<Case> cases{
        {"old cells free", layout(3, 3, {at("A", 0, 0)}), at("K", 1, 1, 2, 2), at("K", 1, 1, 2, 2)},
        {"stored w of 1 kept as stored", layout(3, 3, {}), at("K", 2, 2, 1, 0), at("K", 2, 2, 1, 0)},
        {"old cells taken: first region of its span", layout(3, 3, {at("A", 1, 1)}), at("K", 1, 1, 2),
         at("K", 0, 0, 2)},
        {"no region: one cell", layout(2, 2, {at("A", 0, 0), at("B", 1, 1)}), at("K", 0, 0, 2, 2), at("K", 1, 0)},
        {"outside a smaller grid", layout(2, 2, {}), at("K", 4, 0), at("K", 0, 0)},
        {"nowhere", layout(1, 1, {at("A", 0, 0)}), at("K", 0, 0), std::nullopt},
    };
    for (const auto& c : cases) {
        L l = c.layout;
        grid::restorePlacement(l, c.saved);
        if (c.expected) {
            ASSERT_EQ(l.placements.size(), c.layout.placements.size() + 1) << c.name;
            EXPECT_EQ(l.placements.back(), *c.expected) << c.name;
        } else {
            EXPECT_EQ(l, c.layout) << c.name;
        }
    }
}

TEST(GridLayout, DistanceSortIsStable)
{
    std::vector<GridCell> cells{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
    // (1, 0), (0, 1) and (2, 1) are equally near to (1, 1) and keep the order they came in, as do
    // (0, 0) and (2, 0).
    grid::sortCellsByDistance(cells, {1, 1});
    EXPECT_EQ(cells, (std::vector<GridCell>{{1, 1}, {1, 0}, {0, 1}, {2, 1}, {0, 0}, {2, 0}}));
}

TEST(GridLayout, PlaceAndPushCases)
{
    // protectedIds names controls that may not be pushed; nested marks a call made on behalf of a
    // control that was itself pushed.
    struct Case {
        const char* name;
        L layout;
        std::string id;
        std::int64_t x, y, w, h;
        std::set<std::string> protectedIds;
        bool nested;
        std::optional<std::vector<P>> expected;
    };
    // The expected lists also fix the order of the result: untouched controls, then the placed
    // one, then those it pushed. A target is clamped so that the span fits: x = 9 with w = 2 on 6
    // columns becomes 6 - 2 = 4. The full 3 x 3 grid refuses a new fader because its two victims
    // find no free cell.
    const std::vector<Case> cases{
        {"span wider than the grid", layout(2, 3, {}), "N", 0, 0, 3, 1, {}, false, std::nullopt},
        {"aimed past the edge is clamped", layout(6, 3, {}), "N", 9, 0, 2, 1, {}, false,
         std::vector<P>{at("N", 4, 0, 2)}},
        {"negative target clamped to 0", layout(3, 3, {}), "N", -5, -2, 1, 1, {}, false,
         std::vector<P>{at("N", 0, 0)}},
        {"move onto a neighbour swaps", layout(3, 1, {at("A", 0, 0), at("B", 1, 0)}), "A", 1, 0, 1, 1, {}, false,
         std::vector<P>{at("A", 1, 0), at("B", 0, 0)}},
        {"new control moves the occupant to the first free region",
         layout(3, 1, {at("A", 0, 0), at("B", 1, 0)}), "N", 0, 0, 1, 1, {}, false,
         std::vector<P>{at("B", 1, 0), at("N", 0, 0), at("A", 2, 0)}},
        {"protected victim fails", layout(3, 1, {at("A", 0, 0)}), "N", 0, 0, 1, 1, {"A"}, false, std::nullopt},
        {"a protected set without the victim still places", layout(3, 1, {at("A", 0, 0)}), "N", 0, 0, 1, 1, {"Z"},
         false, std::vector<P>{at("N", 0, 0), at("A", 1, 0)}},
        {"nested move swaps through the old cell", full(2, 1), "r0c0", 1, 0, 1, 1, {}, true,
         std::vector<P>{at("r0c0", 1, 0), at("r0c1", 0, 0)}},
        {"fader on a full grid", full(3, 3), "F", 1, 1, 1, 2, {}, false, std::nullopt},
        {"two victims in list order", layout(2, 2, {at("B", 1, 0), at("A", 0, 0)}), "W", 0, 0, 2, 1, {}, false,
         std::vector<P>{at("W", 0, 0, 2), at("B", 0, 1), at("A", 1, 1)}},
        {"placements outside the grid still block",
         layout(2, 1, {at("A", 0, 0), at("Out", 1, 0, 5)}), "N", 0, 0, 1, 1, {}, false, std::nullopt},
    };
    for (const auto& c : cases) {
        auto r = grid::placeAndPush(c.layout, c.id, c.x, c.y, c.w, c.h, c.protectedIds, c.nested);
        ASSERT_EQ(r.has_value(), c.expected.has_value()) << c.name;
        if (r) {
            EXPECT_EQ(r->placements, *c.expected) << c.name;
            EXPECT_EQ(r->columns, c.layout.columns) << c.name;
            EXPECT_EQ(r->device, c.layout.device) << c.name;
        }
    }
}

TEST(GridLayout, TheDistanceSearchPushesOneLevelFromTheNearestPosition)
{
    // A B C
    // D V V      N is dropped on V; there is no free 2 x 1 region for V, so V is tried at
    // E G .      positions by distance from (1, 1). At (1, 1) it would push N (protected); at
    //            (1, 0) it displaces B and C, which go to the cells V left and to the free cell.
    L l = layout(3, 3, {at("A", 0, 0), at("B", 1, 0), at("C", 2, 0), at("D", 0, 1), at("V", 1, 1, 2),
                        at("E", 0, 2), at("G", 1, 2)});
    // With N on (1, 1) the free cells are (2, 1) and (2, 2), one above the other, so V has no 2 x
    // 1 region. Once V takes (1, 0) and (2, 0), B and C fill those two cells in reading order.
    auto r = grid::placeAndPush(l, "N", 1, 1, 1, 1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->placements, (std::vector<P>{at("A", 0, 0), at("D", 0, 1), at("E", 0, 2), at("G", 1, 2), at("N", 1, 1),
                                             at("V", 1, 0, 2), at("B", 2, 1), at("C", 2, 2)}));
    // A nested call never searches by distance.
    EXPECT_EQ(grid::placeAndPush(l, "N", 1, 1, 1, 1, {}, true), std::nullopt);
}

TEST(GridLayout, AVictimCannotPushTheControlThatDisplacedIt)
{
    // W (2 × 1) over A: A's only way back would push W, which is protected in the nested call.
    L l = layout(2, 1, {at("A", 0, 0)});
    EXPECT_EQ(grid::placeAndPush(l, "W", 0, 0, 2, 1), std::nullopt);
}

TEST(GridLayout, HugeStoredValuesNeverOverflowAndReturnAtOnce)
{
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    PadConfig::Page page("G");
    page.controls = controls(3);
    // For C1, x + w would pass the 64-bit limit, so a plain sum cannot give the end of a span. The
    // grid size is read clamped to 10 x 10.
    page.layouts = {layout(1'000'000, max,
                           {at("C0", std::int64_t(1) << 62, 0), at("C1", max, max, max, max), at("C2", -5, -5, max, max)})};
    L l = grid::effectiveLayout(DC::phonePortrait, page.controls, page.layouts);
    EXPECT_EQ(l.columns, 10);
    EXPECT_EQ(l.rows, 10);
    // C2 reaches from far up-left over the whole grid.
    EXPECT_EQ(grid::placementAt(l, 5, 5)->controlId, "C2");
    EXPECT_EQ(grid::firstFreeRegion(l.columns, l.rows, l.placements, 1, 1), std::nullopt);
    EXPECT_EQ(grid::placeAndPush(l, "N", 3, 3, 1, 1), std::nullopt);
    // The target is clamped into the grid, where C2 covers the whole area and has nowhere to go,
    // so the move fails.
    EXPECT_EQ(grid::placeAndPush(l, "C0", max, max, 1, 1), std::nullopt);
    auto moved = grid::placeAndPush(layout(10, 10, {at("C0", std::int64_t(1) << 62, 0), at("C1", max, max, max, max)}),
                                    "C0", 0, 0, 1, 1);
    ASSERT_TRUE(moved);
    EXPECT_EQ(*grid::placementOf(*moved, "C0"), at("C0", 0, 0));
    L r = l;
    grid::restorePlacement(r, at("K", max, max, max, max));
    grid::placeAtFirstFree(r, "K", max, max);
    EXPECT_EQ(r, l);
    // The first two cells differ from the centre by the full 64-bit range on one axis, which a
    // signed difference cannot hold. They tie, so the stable sort leaves the second of them last.
    std::vector<GridCell> cells{{max, min}, {min, max}, {0, 0}};
    grid::sortCellsByDistance(cells, {max, max});
    EXPECT_EQ(cells.back(), (GridCell{min, max}));
    grid::updatePageLayout(page, DC::phonePortrait, [](L&) {});
    EXPECT_EQ(page.layouts.front().columns, 10); // stored clamped at its next change
}

} // namespace
} // namespace corvane
