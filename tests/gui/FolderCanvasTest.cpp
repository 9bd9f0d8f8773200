/*
 * Drives a FolderCanvas with simulated drops, clicks, a context menu and a drag, and reads the
 * outcome back from the SettingsModel behind it. Most tests call start(), which stores a one-page
 * config in a receiver, opens folder F in the model and builds a four-column canvas on it. Drops
 * are sent to the canvas's grid widget, after which the event loop gets a turn before the draft is
 * read. The fixture's beep counter tells a refused drop from one that was carried out.
 */
#include "editor/SettingsModel.h"
#include "gui/canvas/EditorTile.h"
#include "gui/canvas/FolderCanvas.h"
#include "support/CanvasDrops.h"
#include "support/FakeToolboxItems.h"
#include "support/ReceiverHarness.h"

#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Kind = PadConfig::ControlKind;

// The id doubles as the title, so the removal notice can be expected to quote "B".
PadConfig::Control control(const std::string& id, Kind kind = Kind::button)
{
    PadConfig::Control c;
    c.id = id;
    c.kind = kind;
    c.title = id;
    return c;
}

// One page whose folder F holds A, B and the folder C.
PadConfig folderConfig(std::vector<PadConfig::Control> children)
{
    // Each level is copied into its parent by the braces, so it has to be complete before that
    // line; a later change to `folder` would not reach the page.
    PadConfig::Control folder = control("F", Kind::folder);
    folder.children = std::move(children);
    PadConfig::Page page;
    page.id = "g1";
    page.name = "1";
    page.controls = {folder};
    PadConfig::Profile profile;
    profile.id = "p1";
    profile.name = "Scene";
    profile.pages = {page};
    PadConfig config;
    config.schemaVersion = 1;
    config.revision = 1;
    config.profiles = {profile};
    return config;
}

std::vector<PadConfig::Control> abc()
{
    PadConfig::Control c = control("C", Kind::folder);
    // childIds() dereferences `children`, so C gets a list that exists but is empty. That makes it
    // a folder that can be opened.
    c.children = std::vector<PadConfig::Control>{};
    return {control("A"), control("B"), c};
}

class FolderCanvasTest : public ::testing::Test {
protected:
    void start(std::vector<PadConfig::Control> children = abc())
    {
        // Stored before the receiver starts, so folder F is there when setFolderPath() opens it.
        h.store(folderConfig(std::move(children)));
        Receiver& r = h.start();
        model = std::make_unique<SettingsModel>(r, h.time, toolbox);
        model->setFolderPath({"F"});
        canvas = std::make_unique<FolderCanvas>(*model, 4, 64);
        // Sized and shown so that the cells are laid out, because centreOf() reads their geometry.
        // Four 64-wide cells take 256 of the 420.
        canvas->resize(420, 300);
        canvas->show();
    }
    // geometry() is relative to the cell's parent, which makes the point usable as a drop position
    // in the grid.
    QPointF centreOf(int index) { return QRectF(canvas->cellWidget(index)->geometry()).center(); }
    // Needs an open folder, since the result of openFolderControl() is dereferenced unchecked.
    std::vector<std::string> childIds()
    {
        std::vector<std::string> ids;
        for (const auto& child : *model->openFolderControl()->children)
            ids.push_back(child.id);
        return ids;
    }
    // Drops on cell `index` and lets the drop's turn come.
    bool drop(const QMimeData& data, int index)
    {
        // Read before the events run, so it only says whether the drop event was taken, not
        // whether the model changed.
        const bool taken = test::dragAndDrop(canvas->grid(), data, centreOf(index));
        QCoreApplication::processEvents();
        return taken;
    }

    // Members are destroyed in reverse order: the canvas goes before the model it refers to, and
    // the model before the toolbox and harness.
    test::ReceiverHarness h;
    test::FakeToolboxItems toolbox;
    test::BeepCounter beeps;
    std::unique_ptr<SettingsModel> model;
    std::unique_ptr<FolderCanvas> canvas;
};

TEST_F(FolderCanvasTest, RowsLeaveRoomForTheAddCell)
{
    struct Case {
        std::size_t children;
        int rows;
    };
    // The add cell counts as one more child: 3 + 1 fill one row of four, 4 + 1 need a second, 7 +
    // 1 still fit in two and 8 + 1 start a third.
    for (auto c : {Case{0, 1}, Case{3, 1}, Case{4, 2}, Case{7, 2}, Case{8, 3}})
        EXPECT_EQ(FolderCanvas::rowCount(c.children, 4), c.rows) << c.children;

    // With 4 children the add cell has index 4 and opens the second row, so there are eight cells.
    for (std::size_t n : {0u, 3u, 4u}) {
        std::vector<PadConfig::Control> children;
        for (std::size_t i = 0; i < n; ++i)
            children.push_back(control("c" + std::to_string(i)));
        test::ReceiverHarness fresh;
        fresh.store(folderConfig(children));
        SettingsModel m(fresh.start(), fresh.time, toolbox);
        m.setFolderPath({"F"});
        // Never shown, so these values have to be right straight after construction.
        FolderCanvas folder(m, 4, 64);
        EXPECT_EQ(folder.cellCount(), 4 * FolderCanvas::rowCount(n, 4)) << n;
        EXPECT_EQ(folder.addCellIndex(), int(n));
        EXPECT_EQ(folder.shownChildren().size(), n);
        EXPECT_EQ(qobject_cast<EditorTile*>(folder.cellWidget(int(n))), nullptr); // the add cell
    }
}

TEST_F(FolderCanvasTest, DropsMoveChildrenAndPutNewOnesAtTheirCell)
{
    start();
    // The index is the child's final place: A taken out of A, B, C and put at 2 gives B, C, A.
    // Cell 2 holds the folder C, yet the drop reorders and does not put A inside it.
    EXPECT_TRUE(drop(*test::itemData(DragPayload::control("A")), 2));
    EXPECT_EQ(childIds(), (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_EQ(model->controlId(), "A");
    EXPECT_TRUE(drop(*test::itemData(DragPayload::control("A")), 0));
    EXPECT_EQ(childIds(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_TRUE(drop(*test::itemData(DragPayload::control("C")), 0));
    EXPECT_EQ(childIds(), (std::vector<std::string>{"C", "A", "B"}));
    // Onto the add cell: to the end.
    EXPECT_TRUE(drop(*test::itemData(DragPayload::control("C")), canvas->addCellIndex()));
    EXPECT_EQ(childIds(), (std::vector<std::string>{"A", "B", "C"}));

    // A toolbox item on the add cell is appended; on a tile it takes that tile's place.
    drop(*test::itemData(DragPayload::palette("mute")), canvas->addCellIndex());
    ASSERT_EQ(childIds().size(), 4u);
    EXPECT_EQ(model->openFolderControl()->children->back().title, "Mute");
    EXPECT_EQ(model->controlId(), childIds().back());
    // The count staying at four tells replacing from inserting.
    drop(*test::itemData(DragPayload::palette("knob")), 1);
    ASSERT_EQ(childIds().size(), 4u);
    EXPECT_EQ((*model->openFolderControl()->children)[1].title, "Knob");
    EXPECT_EQ(canvas->shownChildren(), childIds());
    EXPECT_EQ(beeps.count(), 0);
}

TEST_F(FolderCanvasTest, UnreadableOrRefusedDropsBeepAndChangeNothing)
{
    start();
    // A full copy, compared with the draft at the end.
    const PadConfig before = model->draft();
    // Taken and refused at once: the grid accepts the event, and the beep reports that nothing
    // came of it.
    EXPECT_TRUE(drop(*test::urlData(QStringLiteral("https://x")), 0));
    EXPECT_EQ(beeps.count(), 1);
    drop(*test::itemData(DragPayload::palette("nothing")), 1);
    EXPECT_EQ(beeps.count(), 2);
    drop(*test::urlData(QStringLiteral("file:///home/user/notes.txt")), 1);
    EXPECT_EQ(beeps.count(), 3);
    // The gap between two cells takes no drop.
    const QPointF gap((canvas->cellWidget(0)->geometry().right() + canvas->cellWidget(1)->geometry().left()) / 2.0 + 0.5,
                      centreOf(0).y());
    // QRect::right() is the last pixel inside a cell, hence the extra half in `gap`. The move and
    // the drop are checked separately, so refusing one cannot hide that the other is accepted.
    EXPECT_FALSE(test::dragMove(canvas->grid(), *test::itemData(DragPayload::palette("mute")), gap));
    EXPECT_FALSE(test::dropOn(canvas->grid(), *test::itemData(DragPayload::palette("mute")), gap));
    QCoreApplication::processEvents();
    // A drop that is not taken is silent, unlike the taken ones above.
    EXPECT_EQ(beeps.count(), 3);
    EXPECT_EQ(model->draft(), before);
}

TEST_F(FolderCanvasTest, ClicksSelectAndADoubleClickOpensAChildFolder)
{
    start();
    QTest::mouseClick(canvas->tile("B"), Qt::LeftButton);
    EXPECT_EQ(model->controlId(), "B");
    EXPECT_TRUE(canvas->tile("B")->isSelected());
    QTest::mouseDClick(canvas->tile("A"), Qt::LeftButton);
    EXPECT_EQ(model->controlId(), "A");
    EXPECT_EQ(model->folderPath(), std::vector<std::string>{"F"});
    QTest::mouseDClick(canvas->tile("C"), Qt::LeftButton);
    EXPECT_EQ(model->folderPath(), (std::vector<std::string>{"F", "C"}));
    // The path changes at once, but the cells are read only after the event loop has had its turn.
    QCoreApplication::processEvents();
    EXPECT_TRUE(canvas->shownChildren().empty()); // C is empty
    EXPECT_EQ(canvas->cellCount(), 4);
}

TEST_F(FolderCanvasTest, RemovedChildComesBackAtItsPlace)
{
    start();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    // sendEvent() returns with the menu still there, as a child of the tile, so its action can be
    // triggered from here.
    QApplication::sendEvent(canvas->tile("B"), &menuEvent);
    auto* menu = canvas->tile("B")->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    menu->actions().at(0)->trigger();
    EXPECT_EQ(childIds(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(model->notice(), "「B」を削除しました（Ctrl+Z で取り消し）");
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas->tile("B"), nullptr);
    ASSERT_TRUE(model->undoRemove());
    EXPECT_EQ(childIds(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_NE(canvas->tile("B"), nullptr);
}

TEST_F(FolderCanvasTest, AChildDragCarriesItsControlWithoutMarkingTheModel)
{
    start();
    test::DragRecorder recorder;
    // Starts with a value, so the nullopt expected below can only come from the callback having
    // run.
    std::optional<std::string> duringDrag = "unset";
    recorder.during = [&](const QMimeData& data) {
        duringDrag = model->dragging();
        // Dropped on the add cell of its own folder while the drag runs.
        test::dragAndDrop(canvas->grid(), data, centreOf(canvas->addCellIndex()));
    };
    EditorTile* tile = canvas->tile("A");
    QTest::mousePress(tile, Qt::LeftButton, {}, QPoint(10, 10));
    // Well past the start distance, so the move begins a drag and does not count as part of a
    // click.
    QTest::mouseMove(tile, QPoint(10 + 3 * QApplication::startDragDistance(), 10));
    ASSERT_EQ(recorder.drags.size(), 1u);
    QTest::mouseRelease(tile, Qt::LeftButton);
    EXPECT_EQ(QString::fromUtf8(recorder.drags[0].data->data(DragPayload::kMimeType)),
              QStringLiteral("corvane://control?id=A"));
    EXPECT_EQ(duringDrag, std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(childIds(), (std::vector<std::string>{"B", "C", "A"}));
    // The reorder has to keep this very widget: it is the source of the drag during which the drop
    // arrived.
    EXPECT_EQ(canvas->tile("A"), tile);
}

} // namespace
} // namespace corvane
