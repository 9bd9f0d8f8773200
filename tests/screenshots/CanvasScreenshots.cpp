/*
 * Takes pictures of the page canvas in its main states, asserting first that the state has been
 * reached, so that a wrong state fails the test and doesn't end up as a misleading picture. The
 * fixture starts a receiver, builds the model on it and the view on the model. Tests then change
 * the model or send drag events to the frame's grid, and read the outcome from the view. The last
 * test shows the canvas inside the complete settings window.
 */
#include "editor/SettingsModel.h"
#include "gui/canvas/CanvasView.h"
#include "gui/canvas/DeviceFrame.h"
#include "gui/canvas/EditorTile.h"
#include "gui/common/DarkAppearance.h"
#include "gui/settings/SettingsWindow.h"
#include "support/CanvasDrops.h"
#include "support/FakeToolboxItems.h"
#include "support/ReceiverHarness.h"
#include "support/Screenshot.h"
#include "support/SettingsWindowServices.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane {
namespace {

using DC = PadConfig::DeviceClass;

PadConfig::Control symbolButton(const std::string& title, const std::string& symbol, const std::string& color)
{
    PadConfig::Control c;
    c.title = title;
    c.icon = PadConfig::Icon{PadConfig::Icon::Kind::symbol, symbol, std::nullopt};
    c.color = color;
    return c;
}

// The canvas with the Japanese starter configuration, as the settings window shows it.
class CanvasScreenshots : public ::testing::Test {
protected:
    // The order follows the dependencies: receiver, model, view. The asserts come last because a
    // fatal failure in SetUp skips the test body, and the tests use currentPage() without checking
    // it for null.
    void SetUp() override
    {
        Receiver& r = h.start();
        model = std::make_unique<SettingsModel>(r, h.time, toolbox);
        view = std::make_unique<CanvasView>(*model);
        applyDarkAppearance(*view);
        view->resize(720, 520);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        ASSERT_NE(model->currentPage(), nullptr);
    }
    QPointF cellCentre(std::int64_t column, std::int64_t row)
    {
        // Works in the grid's own coordinates, where one step leads from a cell to the next. With
        // a step of 60, cell (1, 1) has its centre at (90, 90).
        const double step = view->frame().geometry().step();
        return QPointF((double(column) + 0.5) * step, (double(row) + 0.5) * step);
    }
    // The first free cell of the current device's grid, making one when the page is full.
    std::pair<std::int64_t, std::int64_t> freeCell()
    {
        // Searches from the bottom right corner backwards. If the first round finds nothing, the
        // page's last control is removed and the search runs once more. A second miss is recorded
        // as a failure that doesn't stop the test, and the caller goes on with cell (0, 0).
        DeviceFrame& frame = view->frame();
        for (int round = 0; round < 2; ++round) {
            for (std::int64_t row = frame.rows() - 1; row >= 0; --row)
                for (std::int64_t column = frame.columns() - 1; column >= 0; --column)
                    if (frame.showsEmptyCell(column, row))
                        return {column, row};
            // The id is copied first because the control that owns it disappears during the call.
            model->removeControl(std::string(model->currentPage()->controls.back().id));
        }
        ADD_FAILURE() << "no free cell";
        return {0, 0};
    }

    // Members are destroyed from the bottom up, so the view goes before the model, and the model
    // before the toolbox and harness it was built on.
    test::ReceiverHarness h;
    test::FakeToolboxItems toolbox;
    test::BeepCounter beeps;
    std::unique_ptr<SettingsModel> model;
    std::unique_ptr<CanvasView> view;
};

TEST_F(CanvasScreenshots, EachDeviceClassWithASelectedControl)
{
    const std::pair<DC, const char*> devices[] = {{DC::phonePortrait, "canvas-phone-portrait"},
                                                  {DC::phoneLandscape, "canvas-phone-landscape"},
                                                  {DC::padPortrait, "canvas-pad-portrait"},
                                                  {DC::padLandscape, "canvas-pad-landscape"}};
    // The same control is looked up in each device class, so this keeps a copy of its id. at()
    // throws if the page has fewer than two controls.
    const std::string selected = model->currentPage()->controls.at(1).id;
    for (const auto& [device, name] : devices) {
        model->setDevice(device);
        model->setControlId(selected);
        ASSERT_EQ(view->content(), CanvasView::Content::page);
        ASSERT_NE(view->frame().tile(selected), nullptr) << name;
        EXPECT_TRUE(view->frame().tile(selected)->isSelected());
        EXPECT_LE(view->frame().width(), view->width()) << name;
        test::saveScreenshot(*view, QString::fromLatin1(name));
    }
}

TEST_F(CanvasScreenshots, DragOverAFreeCell)
{
    const auto [column, row] = freeCell();
    // The model is told about the drag separately from the event; the key has to name the same
    // palette item as the payload below.
    model->setDragging("palette:mute");
    auto data = test::itemData(DragPayload::palette("mute"));
    // Only an enter is sent, no drop, so the hover mark is still up when the picture is taken. The
    // leave at the end finishes the drag before teardown.
    test::dragEnter(view->frame().grid(), *data, cellCentre(column, row));
    ASSERT_TRUE(view->frame().hover());
    EXPECT_TRUE(view->frame().hover()->ok);
    test::saveScreenshot(*view, QStringLiteral("canvas-drag-hover"));
    test::dragLeave(view->frame().grid());
}

TEST_F(CanvasScreenshots, RefusedDrop)
{
    // A plain text file is content the canvas is expected to turn down, with a visible mark and
    // exactly one beep.
    auto data = test::urlData(QStringLiteral("file:///home/user/メモ.txt"));
    test::dragAndDrop(view->frame().grid(), *data, cellCentre(1, 1));
    QCoreApplication::processEvents();
    ASSERT_TRUE(view->frame().refused());
    EXPECT_EQ(beeps.count(), 1);
    test::saveScreenshot(*view, QStringLiteral("canvas-refused-drop"));
}

TEST_F(CanvasScreenshots, OpenFolder)
{
    const auto [column, row] = freeCell();
    PadConfig::Control folder = symbolButton("よく使う", "folder", "#8E8E93");
    folder.kind = PadConfig::ControlKind::folder;
    folder.children = std::vector{symbolButton("コピー", "doc.on.doc", "#0A84FF"),
                                  symbolButton("貼り付け", "doc.on.clipboard", "#0A84FF"),
                                  symbolButton("取り消し", "arrow.uturn.backward", "#FF9F0A"),
                                  symbolButton("画面を撮る", "camera", "#30D158"),
                                  symbolButton("ロック", "lock.fill", "#FF453A")};
    // The model keeps the folder's id when it takes the control in, which is why the local
    // folder.id still opens it further down.
    ASSERT_TRUE(model->dropNewControl(folder, column, row, model->device()));
    test::saveScreenshot(*view, QStringLiteral("canvas-folder-tile"));
    model->openFolder(folder.id);
    model->setControlId(folder.children->at(1).id);
    ASSERT_EQ(view->content(), CanvasView::Content::folder);
    test::saveScreenshot(*view, QStringLiteral("canvas-open-folder"));
}

TEST_F(CanvasScreenshots, EmptyState)
{
    // Reads the front profile anew on each pass, since deleting one moves the others up. Its id is
    // copied because it goes away with the profile.
    while (!model->draft().profiles.empty())
        model->deleteProfile(std::string(model->draft().profiles.front().id));
    ASSERT_EQ(view->content(), CanvasView::Content::empty);
    test::saveScreenshot(*view, QStringLiteral("canvas-empty"));
}

TEST_F(CanvasScreenshots, Notice)
{
    model->removeControlWithNotice(std::string(model->currentPage()->controls.front().id));
    ASSERT_TRUE(view->noticeCapsule().isVisible());
    // Past the fade-in.
    QTest::qWait(300);
    test::saveScreenshot(*view, QStringLiteral("canvas-notice"));
}

// Does without the fixture, because the window brings its own canvas and needs a model built on
// the window services' toolbox.
TEST(CanvasInWindowScreenshots, SettingsWindowWithTheCanvas)
{
    test::ReceiverHarness h;
    Receiver& r = h.start();
    test::SettingsWindowServices services(h);
    SettingsModel model(r, h.time, services.toolbox);
    const std::unique_ptr<SettingsWindow> made = makeSettingsWindow(model, r, services.setup());
    SettingsWindow& window = *made;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    services.noFeed();
    model.setControlId(model.currentPage()->controls.front().id);
    test::saveScreenshot(window, QStringLiteral("settings-window-canvas"));
}

} // namespace
} // namespace corvane
