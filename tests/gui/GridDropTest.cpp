/*
 * Checks how a pointer position and a span become the grid cell a drop lands on, with plain
 * function calls and no widget. One test compares complete targets over a table of positions. The
 * other records which corner the fit callback is asked about and uses its answer.
 */
#include "gui/canvas/GridDrop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace corvane {
namespace {

using Target = GridDrop::Target;

TEST(GridDropTest, TargetCentresTheSpanOnThePointerAndClampsIntoTheGrid)
{
    // Adding anything to this span would overflow; the expected corner is still (0, 0).
    constexpr auto kHuge = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* what;
        QPointF at;
        std::int64_t columns, rows;
        GridSpan span;
        Target expected;
    };
    // For 2x2 at 215 with step 70, the pointer is in cell 3 and the corner is clamped to 4 - 2 =
    // 2. For 3x1 at 75, the pointer is in cell 1 and the span starts one cell earlier, at 0.
    const Case cases[] = {
        {"just left of the step", {69.9, 0}, 4, 4, {1, 1}, {0, 0, 1, 1, true}},
        {"on the step", {70, 0}, 4, 4, {1, 1}, {1, 0, 1, 1, true}},
        {"2x2 at (3,3) of 4x4", {3 * 70 + 5, 3 * 70 + 5}, 4, 4, {2, 2}, {2, 2, 2, 2, true}},
        {"2x2 in the middle: left and upper middle cells", {2 * 70 + 5, 2 * 70 + 5}, 6, 6, {2, 2}, {2, 2, 2, 2, true}},
        {"1x3 over row 0", {75, 5}, 3, 5, {1, 3}, {1, 0, 1, 3, true}},
        {"3x1 over the middle column of 3", {75, 5}, 3, 5, {3, 1}, {0, 0, 3, 1, true}},
        {"2-wide on one column", {5, 5}, 1, 5, {2, 1}, {0, 0, 2, 1, true}},
        {"huge span pinned to the corner", {3 * 70 + 5, 2 * 70 + 5}, 4, 4, {kHuge, kHuge}, {0, 0, kHuge, kHuge, true}},
        {"left of the grid", {-5, -5}, 4, 4, {1, 1}, {0, 0, 1, 1, true}},
        {"far right and below", {10'000, 10'000}, 4, 3, {1, 2}, {3, 1, 1, 2, true}},
    };
    for (const auto& c : cases) {
        // With an empty fit callback the target counts as fitting, so `ok` is true in each row.
        const Target t = GridDrop::target(c.at, 70, c.columns, c.rows, c.span, {});
        EXPECT_EQ(t, c.expected) << c.what << ": got (" << t.x << ", " << t.y << ")";
    }
}

TEST(GridDropTest, FitIsAskedForTheClampedCorner)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> asked;
    auto onlyTopRow = [&](std::int64_t x, std::int64_t y) {
        asked.emplace_back(x, y);
        return y == 0;
    };
    EXPECT_FALSE(GridDrop::target({3 * 70 + 5, 3 * 70 + 5}, 70, 4, 4, {2, 2}, onlyTopRow).ok);
    EXPECT_TRUE(GridDrop::target({75, 5}, 70, 3, 5, {1, 3}, onlyTopRow).ok);
    // One question per call, after clamping: pointer cell (3, 3) is asked about as (2, 2).
    EXPECT_EQ(asked, (std::vector<std::pair<std::int64_t, std::int64_t>>{{2, 2}, {1, 0}}));
    // A step that is no length (a grid not laid out yet) puts the pointer in cell 0.
    EXPECT_EQ(GridDrop::target({500, 500}, 0, 4, 4, {1, 1}, {}), (Target{0, 0, 1, 1, true}));
}

} // namespace
} // namespace corvane
