/*
 * Drives a DeviceFrame, the grid of tiles for one device, together with the SettingsModel behind
 * it. The fixture stores a configuration, starts a receiver on it and builds the model and the
 * frame on top; tests then send drags, drops and clicks and look at the model's draft, the frame's
 * marks and its tiles. A drop is acted on in a later turn of the event loop, so tests call
 * processEvents between the drop and its result. Time and beeps come from test doubles, which lets
 * marks expire without waiting.
 */
#include "editor/SettingsModel.h"
#include "gui/canvas/DeviceFrame.h"
#include "gui/canvas/EditorTile.h"
#include "gui/common/DarkAppearance.h"
#include "control/OBSClient.h"
#include "support/CanvasDrops.h"
#include "support/FakeOBSServer.h"
#include "support/FakeToolboxItems.h"
#include "support/ReceiverHarness.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

namespace corvane {
namespace {

using namespace std::chrono_literals;
using DC = PadConfig::DeviceClass;
using Kind = PadConfig::ControlKind;
using Target = GridDrop::Target;

PadConfig::Control control(const std::string& id, Kind kind, const std::string& title)
{
    PadConfig::Control c;
    c.id = id;
    c.kind = kind;
    c.title = title;
    return c;
}

// One cell is the default span, and larger controls such as the knob pass their own width and
// height.
PadConfig::Placement at(const std::string& id, std::int64_t x, std::int64_t y, std::int64_t w = 1, std::int64_t h = 1)
{
    return grid::makePlacement(id, x, y, w, h);
}

// A 3 × 5 phone page:   A B F
//                       K K V
//                       K K V     (K a 2 × 2 knob, V a 1 × 2 fader, F a folder holding "inner")
PadConfig pageConfig()
{
    PadConfig::Control folder = control("F", Kind::folder, "Fold");
    // The child has no placement in the page's layout, so it must not show up among the page's
    // tiles.
    folder.children = std::vector{control("inner", Kind::button, "Inner")};
    PadConfig::Page page;
    page.id = "g1";
    page.name = "1";
    page.controls = {control("A", Kind::button, "A"), control("B", Kind::button, "B"), folder,
                     control("K", Kind::knob, "Knob"), control("V", Kind::fader, "Vol")};
    PadConfig::Layout layout;
    layout.device = DC::phonePortrait;
    layout.columns = 3;
    layout.rows = 5;
    layout.placements = {at("A", 0, 0), at("B", 1, 0), at("F", 2, 0), at("K", 0, 1, 2, 2), at("V", 2, 1, 1, 2)};
    page.layouts = {layout};
    PadConfig::Profile profile;
    profile.id = "p1";
    profile.name = "Scene";
    profile.pages = {page};
    PadConfig config;
    config.schemaVersion = 1;
    config.revision = 3;
    config.profiles = {profile};
    return config;
}

class DeviceFrameTest : public ::testing::Test {
protected:
    // The order matters: the configuration has to be stored before the receiver starts, and the
    // frame needs the model, which in turn holds on to the receiver, the clock and the toolbox.
    // Tests change stored settings before calling this.
    void start(const PadConfig& config = pageConfig(), DC device = DC::phonePortrait)
    {
        h.store(config);
        Receiver& r = h.start();
        model = std::make_unique<SettingsModel>(r, h.time, toolbox);
        frame = std::make_unique<DeviceFrame>(*model, device, 60.0);
        applyDarkAppearance(*frame);
        frame->show();
    }
    QWidget& grid() { return frame->grid(); }
    // The middle of a cell in the grid.
    QPointF cell(std::int64_t column, std::int64_t row)
    {
        // With 60-pixel cells and a spacing of 6 the step is 66, so cell (1, 3) gives (92.4,
        // 224.4). An offset of 0.4 steps is 26.4 pixels, clear of the gap that begins at 60.
        const double step = frame->geometry().step();
        return QPointF((double(column) + 0.4) * step, (double(row) + 0.4) * step);
    }
    // Reads the phone layout whatever device the model has selected.
    const PadConfig::Layout layout() { return model->effectiveLayout(DC::phonePortrait); }
    const PadConfig::Placement* placement(const std::string& id)
    {
        // The layout is kept in a static because placementOf returns a pointer into it. The
        // pointer is good until the next call to placement or corner, which overwrites the layout.
        // It is null when the control has no placement.
        static PadConfig::Layout kept;
        kept = layout();
        return grid::placementOf(kept, id);
    }
    GridCell corner(const std::string& id)
    {
        const auto* p = placement(id);
        // Copies the position out, so the result outlives later calls. (-1, -1) stands for a
        // control that is not placed and matches no cell in the grid.
        return p ? GridCell{p->x, p->y} : GridCell{-1, -1};
    }

    // Members are destroyed in reverse order, so the frame goes before the model it refers to, and
    // the model before the toolbox and the harness. Moving one of them up or down can leave a
    // dangling reference during teardown.
    test::ReceiverHarness h;
    test::FakeToolboxItems toolbox;
    test::BeepCounter beeps;
    std::unique_ptr<SettingsModel> model;
    std::unique_ptr<DeviceFrame> frame;
};

TEST(DeviceFrameGeometryTest, CellsSpacingAndExtents)
{
    struct Case {
        DC device;
        std::optional<double> cell;
        double edge, spacing, extent3, radius;
    };
    const Case cases[] = {
        {DC::phonePortrait, std::nullopt, 64, 6.4, 204.8, 11.52},
        {DC::unknown, std::nullopt, 64, 6.4, 204.8, 11.52},
        {DC::padLandscape, std::nullopt, 58, 6, 186, 10.44},
        {DC::padPortrait, 40.0, 40, 6, 132, 7.2},
        {DC::phoneLandscape, 80.0, 80, 8, 256, 14.4},
        {DC::phonePortrait, 110.0, 110, 11, 352, 18},
    };
    // On phones, and on the unknown class, the spacing is a tenth of the cell; on pads it is 6. An
    // extent of n cells has n - 1 gaps: 3 × 64 + 2 × 6.4 = 204.8. Zero cells give 0, not a
    // negative gap. The radius is 0.18 of the cell up to 18, so a cell of 110 stops at 18 instead
    // of 19.8.
    for (const auto& c : cases) {
        const auto g = DeviceFrame::geometryFor(c.device, c.cell);
        EXPECT_DOUBLE_EQ(g.cell, c.edge);
        EXPECT_DOUBLE_EQ(g.spacing, c.spacing);
        EXPECT_DOUBLE_EQ(g.extent(3), c.extent3);
        EXPECT_DOUBLE_EQ(g.extent(1), c.edge);
        EXPECT_DOUBLE_EQ(g.extent(0), 0);
        EXPECT_NEAR(g.cellRadius(), c.radius, 1e-9);
    }
    EXPECT_FALSE(DeviceFrame::isPad(DC::unknown));
    EXPECT_TRUE(DeviceFrame::isPad(DC::padPortrait));
    EXPECT_EQ(DeviceFrame::bezelRadius(DC::padPortrait), 16);
    EXPECT_EQ(DeviceFrame::bezelRadius(DC::unknown), 22);
}

TEST_F(DeviceFrameTest, ShowsTopLevelTilesInsideTheGridAndFreeCellsElsewhere)
{
    // The stored layout places controls well outside a 1 × 1 grid, and the frame's size must
    // follow the grid and not the placements.
    PadConfig config = pageConfig();
    auto& page = config.profiles[0].pages[0];
    auto& layout = page.layouts[0];
    layout.columns = 1;
    layout.rows = 1;
    start(config);
    EXPECT_EQ(frame->size(), QSize(60 + 20, 60 + 20)); // one cell inside a 10-point bezel

    // Shrunk to 2 × 2 columns: the knob reaches outside and is not drawn, but its cells inside
    // show no free square either.
    model->updateLayout(DC::phonePortrait, [](PadConfig::Layout& l) {
        l.columns = 2;
        l.rows = 2;
        // The four placements touch all four cells, yet A alone gets a tile. The entries for
        // "inner" and "gone" still occupy their cells, which is why no free square is shown there.
        l.placements = {at("A", 0, 0), at("K", 1, 1, 2, 2), at("inner", 1, 0), at("gone", 0, 1)};
    });
    EXPECT_EQ(frame->shownTiles(), std::vector<std::string>{"A"}); // folder children and unknown ids draw none
    for (auto [column, row] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}})
        EXPECT_FALSE(frame->showsEmptyCell(column, row)) << column << "," << row;

    // Placements from a pad may hold any value: nothing is drawn for them and nothing overflows.
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    model->updateLayout(DC::phonePortrait, [&](PadConfig::Layout& l) {
        l.columns = 3;
        l.rows = 3;
        // Adding position and width would overflow a signed 64-bit integer for A, B and K, so the
        // frame has to compare without forming that sum. V starts at -3 and does reach across the
        // grid.
        l.placements = {at("A", kMax - 2, 0, kMax - 5, 1), at("B", 1, kMax, 2, kMax), at("V", -3, -3, kMax, kMax),
                        at("K", kMax, kMax, kMax, kMax)};
    });
    EXPECT_TRUE(frame->shownTiles().empty());
    EXPECT_FALSE(frame->showsEmptyCell(0, 0)); // V reaches from (-3, -3) over the whole grid
    EXPECT_FALSE(frame->grab().isNull());
    // Dragging such a control marks at most the grid.
    model->setDragging("K");
    test::dragEnter(grid(), *test::itemData(DragPayload::control("K")), cell(2, 2));
    ASSERT_TRUE(frame->hover());
    // The span is wider than the grid, so the mark is held at column 0 while the width keeps its
    // full value. Grabbing the frame afterwards makes it paint with that width.
    EXPECT_EQ(frame->hover()->x, 0);
    EXPECT_EQ(frame->hover()->w, kMax);
    EXPECT_FALSE(frame->grab().isNull());
    test::dropOn(grid(), *test::itemData(DragPayload::control("K")), cell(2, 2));
    QCoreApplication::processEvents();
    EXPECT_EQ(beeps.count(), 1); // it cannot move anywhere
    ASSERT_TRUE(frame->refused());
    EXPECT_EQ(frame->refused()->w, kMax);
    EXPECT_FALSE(frame->grab().isNull());
}

TEST_F(DeviceFrameTest, OutlineIsAccentOnlyForTheModelsDevice)
{
    start();
    EXPECT_EQ(frame->outlineColor(), accentColor());
    // The frame stays on the phone while the model moves to another device, and the outline has to
    // follow without the frame being rebuilt.
    model->setDevice(DC::padPortrait);
    EXPECT_NE(frame->outlineColor(), accentColor());
    EXPECT_NEAR(frame->outlineColor().alphaF(), 0.4, 0.01);
}

TEST_F(DeviceFrameTest, HoverIsWrittenOnlyWhenTheTargetChanges)
{
    start();
    QSignalSpy writes(frame.get(), &DeviceFrame::hoverChanged);
    auto data = test::itemData(DragPayload::palette("mute"));
    model->setDragging("palette:mute");
    ASSERT_TRUE(test::dragEnter(grid(), *data, cell(1, 3)));
    for (double dx : {1.0, 3.0, 5.0, 7.0, 9.0})
        EXPECT_TRUE(test::dragMove(grid(), *data, cell(1, 3) + QPointF(dx, dx)));
    // The enter event wrote the target once. The five moves go at most 9 pixels further, from 26.4
    // to 35.4 within a 60-pixel cell, so they name the same target and emit nothing.
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(frame->hover(), (Target{1, 3, 1, 1, true}));
    test::dragMove(grid(), *data, cell(2, 4));
    EXPECT_EQ(writes.count(), 2);
    test::dragLeave(grid());
    // Leaving the grid clears the target, and the mark's colour goes with it.
    EXPECT_EQ(frame->hover(), std::nullopt);
    EXPECT_EQ(frame->markColor(), std::nullopt);
}

TEST_F(DeviceFrameTest, MarksTheDraggedSpanAndWhetherItFits)
{
    start();
    // A new fader over the bottom row stays inside the grid.
    model->setDragging("palette:volumeFader");
    auto fader = test::itemData(DragPayload::palette("volumeFader"));
    test::dragEnter(grid(), *fader, cell(1, 4));
    // The pointer is in row 4, the last of five. A span of two rows starting there would stick
    // out, so it is moved up to row 5 - 2 = 3.
    EXPECT_EQ(frame->hover(), (Target{1, 3, 1, 2, true}));
    EXPECT_EQ(frame->markColor(), accentColor());

    // A placed knob keeps its 2 × 2; a file manager's drag (nothing recorded) is one cell.
    model->setDragging("K");
    auto knob = test::itemData(DragPayload::control("K"));
    test::dragMove(grid(), *knob, cell(2, 4));
    ASSERT_TRUE(frame->hover());
    EXPECT_EQ(frame->hover()->w, 2);
    // Both axes are pulled back: the column to 3 - 2 = 1 and the row to 5 - 2 = 3. The target is
    // therefore not the cell under the pointer, which is (2, 4).
    EXPECT_EQ(frame->hover()->x, 1);
    EXPECT_EQ(frame->hover()->y, 3);
    model->setDragging(std::nullopt);
    auto file = test::urlData(QStringLiteral("file:///usr/share/applications/gimp.desktop"));
    test::dragMove(grid(), *file, cell(0, 0));
    EXPECT_EQ(frame->hover(), (Target{0, 0, 1, 1, true}));
    EXPECT_EQ(frame->markColor(), accentColor());

    // Text alone is no item: the grid does not take the drag.
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    EXPECT_FALSE(test::dragEnter(grid(), text, cell(0, 0)));
}

TEST_F(DeviceFrameTest, ADropActsOnALaterTurnAtTheCellWhereItLanded)
{
    start();
    const PadConfig before = model->draft();
    model->setDragging("palette:mute");
    auto data = test::itemData(DragPayload::palette("mute"));
    test::dragEnter(grid(), *data, cell(0, 3));
    test::dragMove(grid(), *data, cell(1, 3));
    // The last move was over (1, 3) and the drop comes at (1, 4), so the placement checked below
    // must come from the drop's own position and not from the last hover.
    EXPECT_TRUE(test::dropOn(grid(), *data, cell(1, 4)));
    // The hover and the record of what is dragged are cleared within the drop itself, while the
    // draft waits for the next turn.
    EXPECT_EQ(frame->hover(), std::nullopt);
    EXPECT_EQ(model->dragging(), std::nullopt);
    EXPECT_EQ(model->draft(), before); // nothing yet
    QCoreApplication::processEvents();
    const auto& controls = model->currentPage()->controls;
    ASSERT_EQ(controls.size(), before.profiles[0].pages[0].controls.size() + 1);
    EXPECT_EQ(controls.back().title, "Mute");
    // The new control is appended to the page, so back() finds it. It also becomes the selection.
    EXPECT_EQ(model->controlId(), controls.back().id);
    const auto* placed = placement(controls.back().id);
    ASSERT_NE(placed, nullptr);
    // The pointer from placement is still good here because nothing has called it again since.
    EXPECT_EQ((GridCell{placed->x, placed->y}), (GridCell{1, 4}));
    ASSERT_NE(frame->tile(controls.back().id), nullptr);
    EXPECT_TRUE(frame->tile(controls.back().id)->isSelected());
    EXPECT_EQ(beeps.count(), 0);
}

TEST_F(DeviceFrameTest, ATilesControlPayloadMovesIt)
{
    start();
    model->setDragging("B");
    test::dragAndDrop(grid(), *test::itemData(DragPayload::control("B")), cell(1, 3));
    QCoreApplication::processEvents();
    ASSERT_NE(placement("B"), nullptr);
    // B started at (1, 0). The payload names a placed control, so it changes position and stays
    // selected, and no copy is added.
    EXPECT_EQ(corner("B"), (GridCell{1, 3}));
    EXPECT_EQ(model->controlId(), "B");
    EXPECT_EQ(beeps.count(), 0);
}

TEST_F(DeviceFrameTest, AnApplicationFromAFileManagerBecomesAButton)
{
    start();
    // The fake toolbox looks applications up by path, so the path registered here has to match the
    // one in the dropped URL.
    toolbox.apps.emplace("/usr/share/applications/gimp.desktop", test::FakeToolboxItems::button("GIMP"));
    auto data = test::urlData(QStringLiteral("file:///usr/share/applications/gimp.desktop"));
    test::dragEnter(grid(), *data, cell(2, 4));
    EXPECT_EQ(frame->hover(), (Target{2, 4, 1, 1, true}));
    test::dropOn(grid(), *data, cell(2, 4));
    QCoreApplication::processEvents();
    EXPECT_EQ(model->currentPage()->controls.back().title, "GIMP");
    EXPECT_EQ(placement(model->currentPage()->controls.back().id)->x, 2);
}

TEST_F(DeviceFrameTest, OBSSceneItemsAreMadeWithTheScenesOBSOffersAtTheDrop)
{
    test::FakeOBSServer obs;
    obs.scenes = {{"配信", 0}, {"休憩", 1}};
    obs.currentScene = "配信";
    // The client's settings must be in place before start() launches the receiver, or it would not
    // look for the fake server's port.
    h.defaults.set(OBSClient::kEnabledKey, true);
    h.defaults.set(OBSClient::kPortKey, std::int64_t(obs.port()));
    start();
    // The scene list arrives over a connection, so the test waits until both scenes are known
    // before it drags.
    ASSERT_TRUE(test::FakeOBSServer::waitFor([&] { return h.receiver->obsStatus().scenes.size() == 2; }));
    model->setDragging("palette:obsScene:休憩");
    auto data = test::itemData(DragPayload::palette("obsScene:休憩"));
    test::dragEnter(grid(), *data, cell(1, 4));
    EXPECT_EQ(frame->hover(), (Target{1, 4, 1, 1, true}));
    EXPECT_EQ(toolbox.lastScenes, h.receiver->obsStatus().scenes);
    // Clearing the record between hover and drop shows that the drop hands over the scenes again
    // and that the check below does not pass on what the hover left.
    toolbox.lastScenes.clear();
    test::dropOn(grid(), *data, cell(1, 4));
    QCoreApplication::processEvents();
    EXPECT_EQ(toolbox.lastScenes, h.receiver->obsStatus().scenes);
    EXPECT_EQ(model->currentPage()->controls.back().title, "休憩");
    EXPECT_EQ(beeps.count(), 0);
}

TEST_F(DeviceFrameTest, ARefusedDropBeepsAndIsMarkedFor1200Milliseconds)
{
    // Fifteen buttons fill the default 3 × 5 grid.
    PadConfig config = pageConfig();
    auto& page = config.profiles[0].pages[0];
    // With no stored layout the page falls back to a default one, in which the fifteen buttons
    // take all 3 × 5 cells.
    page.layouts.clear();
    page.controls.clear();
    for (int i = 0; i < 15; ++i)
        page.controls.push_back(control("b" + std::to_string(i), Kind::button, std::to_string(i)));
    start(config);
    const PadConfig before = model->draft();
    QSignalSpy refusals(frame.get(), &DeviceFrame::refusedChanged);

    // A file that is no application.
    auto plain = test::urlData(QStringLiteral("file:///home/user/notes.txt"));
    test::dragAndDrop(grid(), *plain, cell(1, 2));
    // The refusal, like a successful drop, waits for the next turn, so there is no mark and no
    // beep yet.
    EXPECT_EQ(frame->refused(), std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_EQ(frame->refused(), (Target{1, 2, 1, 1, false}));
    EXPECT_EQ(frame->markColor(), QColor(0xFF, 0x3B, 0x30));
    EXPECT_EQ(model->draft(), before);
    // A refused drop must not count as an edit, or the user would be asked to keep a change that
    // never happened.
    EXPECT_FALSE(model->dirty());

    // 0.6 s later a fader finds no room; its mark keeps the span it was dragged with.
    h.time.advance(600ms);
    model->setDragging("palette:volumeFader");
    test::dragAndDrop(grid(), *test::itemData(DragPayload::palette("volumeFader")), cell(0, 4));
    QCoreApplication::processEvents();
    EXPECT_EQ(beeps.count(), 2);
    // The fader spans two rows, so from row 4 its mark is moved up to row 3, as it was while
    // hovering.
    EXPECT_EQ(frame->refused(), (Target{0, 3, 1, 2, false}));

    // Both marks go when the first one's time is up.
    h.time.advance(599ms);
    EXPECT_TRUE(frame->refused());
    h.time.advance(1ms);
    EXPECT_EQ(frame->refused(), std::nullopt);
    // At 1800 ms the second mark's own time is up. It was cleared earlier, so nothing may reappear
    // or change in the draft.
    h.time.advance(600ms);
    EXPECT_EQ(frame->refused(), std::nullopt);
    EXPECT_EQ(model->draft(), before);
    EXPECT_EQ(refusals.count(), 4);
}

TEST_F(DeviceFrameTest, AnUnreadableDropBeepsOnceWithoutAMark)
{
    start();
    const PadConfig before = model->draft();
    for (const QString& url : {QStringLiteral("https://x"), QStringLiteral("corvane://tile?id=A")}) {
        const int beepsBefore = beeps.count();
        EXPECT_TRUE(test::dragAndDrop(grid(), *test::urlData(url), cell(0, 4)));
        QCoreApplication::processEvents();
        EXPECT_EQ(beeps.count(), beepsBefore + 1) << url.toStdString();
    }
    QMimeData empty;
    // The right MIME type with no content gets past a check of the type alone and fails when the
    // payload is read. It adds the third beep after the two from the loop.
    empty.setData(DragPayload::kMimeType, QByteArray());
    test::dragAndDrop(grid(), empty, cell(0, 4));
    QCoreApplication::processEvents();
    EXPECT_EQ(beeps.count(), 3);
    EXPECT_EQ(frame->refused(), std::nullopt);
    EXPECT_EQ(frame->hover(), std::nullopt);
    EXPECT_EQ(model->draft(), before);
}

TEST_F(DeviceFrameTest, ClicksSelectAndDoubleClicksOpenFolders)
{
    start();
    // The model is moved to another device first, so the click has to bring back the frame's own
    // device as well as select the tile.
    model->setDevice(DC::padLandscape);
    QTest::mouseClick(frame->tile("B"), Qt::LeftButton);
    EXPECT_EQ(model->device(), DC::phonePortrait);
    EXPECT_EQ(model->controlId(), "B");
    EXPECT_TRUE(frame->tile("B")->isSelected());
    EXPECT_FALSE(frame->tile("A")->isSelected());

    // A free cell clears the selection; the gap beside it does nothing.
    model->updateLayout(DC::phonePortrait, [](PadConfig::Layout& l) { std::erase_if(l.placements, [](auto& p) { return p.controlId == "A"; }); });
    // Selects B again so that the click in the gap starts from a known selection, and a click that
    // wrongly cleared it would be noticed.
    model->setControlId("B");
    // Two pixels left of column 1 and five down lies in the 6-pixel gap between the first two
    // columns, beside the cells of the top row.
    const QPointF gap = frame->cellOrigin(1, 0) - QPointF(2, -5);
    QTest::mouseClick(&grid(), Qt::LeftButton, {}, gap.toPoint());
    EXPECT_EQ(model->controlId(), "B");
    QTest::mouseClick(&grid(), Qt::LeftButton, {}, cell(0, 0).toPoint());
    EXPECT_EQ(model->controlId(), std::nullopt);

    // A double click on a plain button selects it and opens nothing; on the folder it extends the
    // folder path.
    QTest::mouseDClick(frame->tile("B"), Qt::LeftButton);
    EXPECT_TRUE(model->folderPath().empty());
    EXPECT_EQ(model->controlId(), "B");
    QTest::mouseDClick(frame->tile("F"), Qt::LeftButton);
    EXPECT_EQ(model->folderPath(), std::vector<std::string>{"F"});
}

TEST_F(DeviceFrameTest, RemovingATileCanBeUndone)
{
    start();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    QApplication::sendEvent(frame->tile("V"), &menuEvent);
    // The menu becomes a child of the tile and sendEvent returns while it is open, so the test can
    // find it and trigger its action directly.
    auto* menu = frame->tile("V")->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), EditorTile::kRemove);
    menu->actions()[0]->trigger();
    EXPECT_EQ(model->notice(), "「Vol」を削除しました（Ctrl+Z で取り消し）");
    EXPECT_EQ(placement("V"), nullptr);
    // The placement is gone at once, but the tile is looked for after the pending events have run.
    // The action was triggered from the tile's own menu, so the widget is still in use during that
    // call.
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->tile("V"), nullptr);
    EXPECT_TRUE(frame->showsEmptyCell(2, 1));

    ASSERT_TRUE(model->undoRemove());
    // Undoing brings back the tile and its old corner without another turn of the event loop.
    ASSERT_NE(frame->tile("V"), nullptr);
    EXPECT_EQ(corner("V"), (GridCell{2, 1}));
}

TEST_F(DeviceFrameTest, ATileDragCarriesTheControlAndLeavesNothingBehind)
{
    start();
    test::DragRecorder recorder;
    std::optional<std::string> duringDrag;
    // The hook runs while the drag is in progress, which is the one moment when the model's
    // dragging value can be seen. It must name K there and be empty again once the drag has ended.
    recorder.during = [&](const QMimeData&) { duringDrag = model->dragging(); };
    EditorTile* tile = frame->tile("K");
    QTest::mousePress(tile, Qt::LeftButton, {}, QPoint(10, 10));
    // Three times the start distance puts the movement clearly over the threshold at which a press
    // turns into a drag.
    QTest::mouseMove(tile, QPoint(10 + 3 * QApplication::startDragDistance(), 10));
    ASSERT_EQ(recorder.drags.size(), 1u);
    const auto& drag = recorder.drags[0];
    EXPECT_EQ(drag.source, tile);
    EXPECT_TRUE(drag.actions.testFlag(Qt::CopyAction));
    EXPECT_TRUE(drag.actions.testFlag(Qt::MoveAction));
    EXPECT_EQ(QString::fromUtf8(drag.data->data(DragPayload::kMimeType)), QStringLiteral("corvane://control?id=K"));
    EXPECT_EQ(duringDrag, "K");
    EXPECT_EQ(model->dragging(), std::nullopt);
    // The release matches the press above, so no button is left held down for the tests that
    // follow.
    QTest::mouseRelease(tile, Qt::LeftButton, {}, QPoint(10, 10));
}

TEST_F(DeviceFrameTest, ATileDroppedOnItsOwnGridMovesAfterItsDragEnds)
{
    start();
    test::DragRecorder recorder;
    // The drop arrives inside the drag, as it does while a real drag loop runs.
    recorder.during = [&](const QMimeData& data) {
        test::dragEnter(grid(), data, cell(2, 4));
        test::dropOn(grid(), data, cell(2, 4));
    };
    EditorTile* tile = frame->tile("A");
    QTest::mousePress(tile, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(tile, QPoint(10 + 3 * QApplication::startDragDistance(), 10));
    ASSERT_EQ(recorder.drags.size(), 1u);
    QTest::mouseRelease(tile, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(corner("A"), (GridCell{2, 4}));
    EXPECT_EQ(frame->tile("A"), tile); // the same widget moved
    // Comparing the pointer and then the position shows that the layout change reused the existing
    // tile and placed it at the cell's origin.
    EXPECT_EQ(tile->pos(), frame->cellOrigin(2, 4).toPoint());
}

} // namespace
} // namespace corvane
