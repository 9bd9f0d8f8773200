/*
 * Checks CanvasView by changing the selection in a SettingsModel and reading back the view's
 * widgets, and by clicking those widgets and reading the model. A stored PadConfig feeds a
 * receiver, the model works on a draft of it, and the view shows a page, a folder or an empty
 * state according to the selected scene, page and folder path. Content follows a model change at
 * once, while geometry settles only after pending events have run, so tests that measure widgets
 * process events first.
 */
#include "editor/SettingsModel.h"
#include "gui/canvas/CanvasView.h"
#include "gui/canvas/DeviceFrame.h"
#include "gui/canvas/FolderCanvas.h"
#include "gui/canvas/PageBar.h"
#include "gui/toolbox/PaletteView.h"
#include "editor/GridLayout.h"
#include "model/ShortcutCatalog.h"
#include "support/CanvasDrops.h"
#include "support/FakeApplications.h"
#include "support/FakeToolboxItems.h"
#include "support/ReceiverHarness.h"
#include "toolbox/ToolboxCustom.h"
#include "toolbox/ToolboxResolver.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QMimeData>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Content = CanvasView::Content;

PadConfig::Page page(const std::string& id, const std::string& name, std::vector<PadConfig::Control> controls = {})
{
    PadConfig::Page p;
    p.id = id;
    p.name = name;
    p.controls = std::move(controls);
    return p;
}

// Scene p1 has pages "1", "2" and "5" (the first holds the folder F with a button); scene p2 has
// no pages.
PadConfig scenes()
{
    PadConfig::Control button;
    button.id = "b";
    button.title = "Inner";
    PadConfig::Control folder;
    folder.id = "F";
    folder.kind = PadConfig::ControlKind::folder;
    // The markup in the title lets tests tell plain text from rich text: shown as plain text, the
    // tags stay readable.
    folder.title = "<b>Fold</b>";
    folder.children = std::vector{button};
    PadConfig::Profile p1;
    p1.id = "p1";
    p1.name = "One";
    // The third page is named "5", so its position and its name differ and the page bar test can
    // tell which one a button shows.
    p1.pages = {page("g1", "1", {folder}), page("g2", "2"), page("g5", "5")};
    PadConfig::Profile p2;
    p2.id = "p2";
    p2.name = "Two";
    PadConfig config;
    config.schemaVersion = 1;
    config.revision = 1;
    config.profiles = {p1, p2};
    return config;
}

// Model and view are null until start() has run, so each test calls it first. The view is declared
// last and is therefore destroyed first, before the model, toolbox and harness beneath it.
class CanvasViewTest : public ::testing::Test {
protected:
    // The config is stored before the receiver starts, and the model is made from the running
    // receiver. The fixed size makes the fitted cell size repeatable.
    void start(const PadConfig& config = scenes(), const ShortcutCatalog& catalog = ShortcutCatalog::shared())
    {
        h.store(config);
        Receiver& r = h.start();
        model = std::make_unique<SettingsModel>(r, h.time, toolbox);
        view = std::make_unique<CanvasView>(*model, catalog);
        view->resize(720, 520);
        view->show();
    }

    test::ReceiverHarness h;
    test::FakeToolboxItems toolbox;
    std::unique_ptr<SettingsModel> model;
    std::unique_ptr<CanvasView> view;
};

TEST(CanvasViewCellTest, FittedCellSizeStaysBetween28And110)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double w, h;
        std::int64_t columns, rows;
        double cell;
    };
    // The unclamped figures match (height - 40) / (1.1 * rows): (300 - 40) / 11 is about 23.6 and
    // is raised to 28, (700 - 40) / 5.5 = 120 is lowered to 110, and (500 - 40) / 5.5, about 83.6,
    // passes unchanged. A height of 20 would give a negative size, which also ends at 28.
    const Case cases[] = {
        {600, 300, 10, 10, 28},        // about 23.6 unclamped
        {900, 700, 3, 5, 110},         // 120 unclamped
        {500, 500, 4, 5, 460 / 5.5},   // height decides
        {20, 20, 3, 5, 28},            // no room at all
        {48, 400, 0, 0, 28},           // no columns counts as one
        {nan, 400, 3, 5, 28},
    };
    for (const auto& c : cases) {
        const double cell = CanvasView::fittedCellSize(c.w, c.h, c.columns, c.rows);
        // Comparisons with NaN are false, so a plain clamp can let it through; the NaN width has
        // to come out as 28.
        EXPECT_TRUE(std::isfinite(cell));
        EXPECT_NEAR(cell, c.cell, 1e-9) << c.w << "x" << c.h;
    }
}

// A toolbox row dragged onto the page's grid, as the program wires them: the row's own drag data,
// the model told of the drag, the events a drop sends, and the program's toolbox resolving it.
TEST(CanvasView, ToolboxRowsDroppedOnTheGridLandInTheDraftSelected)
{
    // Built by hand instead of with the fixture, because the model here needs a ToolboxResolver
    // over the same custom tools and applications that the palette lists. Each object is declared
    // after the ones it is built from, so it is destroyed before them.
    test::ReceiverHarness h;
    h.store(scenes());
    Receiver& r = h.start();
    ToolboxCustom custom(h.defaults, h.wall);
    test::FakeApplications apps;
    const std::string appFile = "/usr/share/applications/firefox-esr.desktop";
    apps.add(appFile, {"firefox-esr", "Firefox ESR", "firefox-esr", ""});
    ToolboxResolver toolbox(custom, apps);
    SettingsModel model(r, h.time, toolbox);
    CanvasView canvas(model);
    canvas.resize(720, 520);
    PaletteView palette(model, custom, apps, ShortcutCatalog::shared(), ActionEditorServices{});
    canvas.show();
    palette.show();
    model.setProfileId("p1");
    // Starting without controls makes the expected count after each drop simply 1, then 2, and
    // leaves both target cells free.
    model.setPageId("g2"); // an empty page
    // The grid's step is read below, so the window must be exposed and its layout done by then.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    QCoreApplication::processEvents();

    struct Case {
        const char* what;
        QModelIndex row;
        GridCell cell;
    };
    // The cells differ, so the second drop does not land on the control placed by the first.
    const Case cases[] = {
        {"a built-in tool", palette.entryIndex("url"), {0, 0}},
        {"an application", palette.appIndex(QUrl::fromLocalFile(QString::fromStdString(appFile))), {2, 1}},
    };
    DeviceFrame& frame = canvas.frame();
    const double step = frame.geometry().step();
    ASSERT_GT(step, 0);
    std::size_t count = 0;
    for (const auto& c : cases) {
        ASSERT_TRUE(c.row.isValid()) << c.what;
        // No QDrag takes over the data here, so the test owns it and keeps it alive through enter,
        // move and drop.
        std::unique_ptr<QMimeData> data(palette.dragData(c.row));
        ASSERT_TRUE(data) << c.what;
        palette.dragStarted(c.row);
        // Half a step past a cell's corner is near its middle, clear of the borders: cell (2, 1)
        // with a step of 90 gives the point (225, 135).
        const QPointF at((double(c.cell.x) + 0.5) * step, (double(c.cell.y) + 0.5) * step);
        EXPECT_TRUE(test::dragEnter(frame.grid(), *data, at)) << c.what;
        EXPECT_TRUE(test::dragMove(frame.grid(), *data, at)) << c.what;
        EXPECT_TRUE(test::dropOn(frame.grid(), *data, at)) << c.what;
        palette.dragEnded();
        QCoreApplication::processEvents(); // the grid changes once the drag loop is over

        const auto& controls = model.currentPage()->controls;
        // The count goes up inside the assertion, which evaluates it once, so each case expects
        // exactly one control more.
        ASSERT_EQ(controls.size(), ++count) << c.what;
        const std::string id = controls.back().id;
        EXPECT_EQ(model.controlId(), std::optional(id)) << c.what;
        // The cell is looked up in the layout for the device the frame is showing, which is the
        // grid the drop was aimed at.
        const auto layout = model.effectiveLayout(frame.device());
        const auto* placed = grid::placementOf(layout, id);
        ASSERT_NE(placed, nullptr) << c.what;
        EXPECT_EQ((GridCell{placed->x, placed->y}), c.cell) << c.what;
        EXPECT_TRUE(model.dirty()) << c.what;
    }
    // The last drop was the application, so its title has to be the name registered in apps and
    // not the file name.
    EXPECT_EQ(model.currentPage()->controls.back().title, "Firefox ESR");
}

TEST_F(CanvasViewTest, ShowsTheFolderThePageOrTheEmptyState)
{
    start();
    struct Case {
        const char* what;
        std::function<void(SettingsModel&)> set;
        Content content;
    };
    // "No scenes" deletes both profiles for good, so it has to stay last. The path {"F", "gone"}
    // starts at a real folder but ends nowhere, and the view falls back to the page instead of
    // showing F.
    const Case cases[] = {
        {"a page", [](SettingsModel& m) { m.setFolderPath({}); }, Content::page},
        {"a folder", [](SettingsModel& m) { m.setFolderPath({"F"}); }, Content::folder},
        {"a folder that is gone", [](SettingsModel& m) { m.setFolderPath({"F", "gone"}); }, Content::page},
        {"a page id of no page", [](SettingsModel& m) { m.setPageId("nope"); }, Content::empty},
        {"a scene without pages", [](SettingsModel& m) { m.setProfileId("p2"); m.setPageId(std::nullopt); }, Content::empty},
        {"no scenes", [](SettingsModel& m) { m.deleteProfile("p1"); m.deleteProfile("p2"); }, Content::empty},
    };
    for (const auto& c : cases) {
        // The folder cases need p1 and its first page selected, since g1 is the page that holds F.
        // The empty cases set up their own selection.
        if (c.content != Content::empty) {
            model->setProfileId("p1");
            model->setPageId("g1");
        }
        c.set(*model);
        EXPECT_EQ(view->content(), c.content) << c.what;
        // The static function computes the content from the model alone; agreement with the view
        // shows that the view has kept up with the change.
        EXPECT_EQ(CanvasView::contentFor(*model), c.content) << c.what;
    }
}

TEST_F(CanvasViewTest, FolderHeaderNamesTheFolderAndGoesBack)
{
    start();
    model->openFolder("F");
    // Selecting a control inside the folder lets the test see that going back clears the selection
    // as well as the path.
    model->setControlId("b");
    ASSERT_EQ(view->content(), Content::folder);
    EXPECT_EQ(view->folderTitle().text(), QStringLiteral("フォルダ「<b>Fold</b>」の中"));
    EXPECT_EQ(view->folderTitle().textFormat(), Qt::PlainText);
    EXPECT_EQ(view->folderCanvas().shownChildren(), std::vector<std::string>{"b"});
    EXPECT_EQ(view->backButton().accessibleName(), CanvasView::kBack);
    view->backButton().click();
    EXPECT_TRUE(model->folderPath().empty());
    EXPECT_EQ(model->controlId(), std::nullopt);
    EXPECT_EQ(view->content(), Content::page);
}

TEST_F(CanvasViewTest, TheFrameFollowsTheDeviceAndFitsItsRoom)
{
    start();
    // The cell size depends on the room the layout gives the frame, so the layout has to run
    // before it is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(view->frame().device(), PadConfig::DeviceClass::phonePortrait);
    const double cell = view->frame().geometry().cell;
    EXPECT_GE(cell, 28);
    EXPECT_LE(cell, 110);
    model->setDevice(PadConfig::DeviceClass::padLandscape);
    EXPECT_EQ(view->frame().device(), PadConfig::DeviceClass::padLandscape);
    EXPECT_EQ(view->frame().columns(), 6);
    EXPECT_LE(view->frame().width(), view->width());
}

TEST_F(CanvasViewTest, PageButtonsAreNumberedByPositionWithTheNameAsTooltip)
{
    start();
    auto buttons = view->pageBar().pageButtons();
    ASSERT_EQ(buttons.size(), 3u);
    // Buttons count from 1 by position, so the page named "5" reads "3".
    for (std::size_t i = 0; i < buttons.size(); ++i)
        EXPECT_EQ(buttons[i]->text(), QString::number(i + 1));
    // Qt guesses whether a tooltip is rich text; converting the name escapes it, so markup in a
    // page name would show as typed.
    EXPECT_EQ(buttons[2]->toolTip(), Qt::convertFromPlainText(QStringLiteral("5"), Qt::WhiteSpaceNormal));
    EXPECT_TRUE(view->pageBar().isCurrent(0));
    EXPECT_FALSE(view->pageBar().isCurrent(2));

    // With a folder open, another page shows that page's grid.
    model->openFolder("F");
    model->setControlId("b");
    // This button was fetched before the folder was opened, so the bar has to keep its buttons
    // through folder and selection changes.
    buttons[2]->click();
    EXPECT_EQ(model->pageId(), "g5");
    EXPECT_TRUE(model->folderPath().empty());
    EXPECT_EQ(model->controlId(), std::nullopt);
    EXPECT_EQ(view->content(), Content::page);
    EXPECT_TRUE(view->pageBar().isCurrent(2));

    QToolButton* add = view->pageBar().addButton();
    EXPECT_EQ(add->accessibleName(), PageBar::kAddHelp);
    EXPECT_EQ(add->toolTip(), PageBar::kAddHelp);
    add->click();
    // Adding a page changes the set of buttons, so the list is fetched again instead of reusing
    // the earlier pointers.
    buttons = view->pageBar().pageButtons();
    ASSERT_EQ(buttons.size(), 4u);
    EXPECT_EQ(buttons[3]->text(), QStringLiteral("4"));
    EXPECT_TRUE(view->pageBar().isCurrent(3));

    // A scene without pages has no page buttons, but can get one; no scene has neither.
    model->setProfileId("p2");
    EXPECT_TRUE(view->pageBar().pageButtons().empty());
    model->setProfileId(std::nullopt);
    // isVisibleTo asks whether the button would show if the bar did, so the result does not depend
    // on the bar itself being on screen.
    EXPECT_FALSE(view->pageBar().addButton()->isVisibleTo(&view->pageBar()));
}

TEST_F(CanvasViewTest, TheEmptyStateMakesAFirstScene)
{
    start();
    model->deleteProfile("p1");
    model->deleteProfile("p2");
    ASSERT_EQ(view->content(), Content::empty);
    // One click has to make both a scene and its first page: the content goes straight from empty
    // to page, and that page is named "1".
    view->newSceneButton().click();
    EXPECT_EQ(view->content(), Content::page);
    ASSERT_EQ(model->draft().profiles.size(), 1u);
    EXPECT_EQ(model->currentPage()->name, "1");
    EXPECT_EQ(model->draft().profiles[0].name, SettingsModel::kNewProfileName);
    ASSERT_EQ(view->pageBar().pageButtons().size(), 1u);
    EXPECT_EQ(view->pageBar().pageButtons()[0]->toolTip(), Qt::convertFromPlainText("1", Qt::WhiteSpaceNormal));

    // The catalogue menu lists the program's catalogues in their order; one makes a scene.
    const auto& libraries = ShortcutCatalog::shared().libraries();
    const auto actions = view->catalogueMenu().actions();
    ASSERT_EQ(actions.size(), qsizetype(libraries.size()));
    // Guards actions[0] and libraries[0] below, which would be out of range with no catalogue.
    ASSERT_FALSE(libraries.empty());
    for (std::size_t i = 0; i < libraries.size(); ++i)
        EXPECT_EQ(actions[qsizetype(i)]->text(), QString::fromStdString(libraries[i].app.name.ja));
    // Triggering the action directly avoids opening the menu, which would run its own event loop.
    // The new scene goes after the existing one and becomes the selected one.
    actions[0]->trigger();
    ASSERT_EQ(model->draft().profiles.size(), 2u);
    EXPECT_EQ(model->draft().profiles[1].name, libraries[0].app.name.ja);
    EXPECT_EQ(model->profileId(), model->draft().profiles[1].id);
    EXPECT_LE(model->currentPage()->controls.size(), CanvasView::kCatalogueSceneSize);
}

TEST_F(CanvasViewTest, ASceneWithoutPagesOffersAPageNotAScene)
{
    start();
    view->show();
    model->setProfileId("p2"); // listed, without pages
    model->setPageId(std::nullopt);
    // The content is empty both here and with no scene at all; only the title and the visible
    // buttons tell the two states apart.
    ASSERT_EQ(view->content(), Content::empty);
    EXPECT_EQ(view->emptyTitle().text(), CanvasView::kNoPageTitle);
    EXPECT_FALSE(view->newSceneButton().isVisible());
    EXPECT_FALSE(view->catalogueButton().isVisible());
    ASSERT_TRUE(view->newPageButton().isVisible());
    QTest::mouseClick(&view->newPageButton(), Qt::LeftButton);
    EXPECT_EQ(view->content(), Content::page);
    ASSERT_NE(model->currentPage(), nullptr);
    EXPECT_EQ(model->currentPage()->name, "1");
    // Still two scenes: the click gave p2 a page and added no scene.
    EXPECT_EQ(model->draft().profiles.size(), 2u);

    // With no scene at all, the prompt is for a scene again.
    model->deleteProfile("p1");
    model->deleteProfile("p2");
    EXPECT_EQ(view->emptyTitle().text(), CanvasView::kEmptyTitle);
    EXPECT_TRUE(view->newSceneButton().isVisible());
    EXPECT_FALSE(view->newPageButton().isVisible());
}

TEST_F(CanvasViewTest, WithoutCataloguesTheMenuIsEmpty)
{
    const ShortcutCatalog empty({});
    start(scenes(), empty);
    EXPECT_TRUE(view->catalogueMenu().actions().isEmpty());
}

TEST_F(CanvasViewTest, TheNoticeShowsInACapsuleUntilTheModelClearsIt)
{
    start();
    QLabel& capsule = view->noticeCapsule();
    EXPECT_FALSE(capsule.isVisible());
    // Removing the folder this way sets the notice, and the capsule shows it without any events
    // being processed. The title appears with its tags because the label is plain text.
    model->removeControlWithNotice("F");
    EXPECT_TRUE(capsule.isVisible());
    EXPECT_EQ(capsule.text(), QStringLiteral("「<b>Fold</b>」を削除しました（Ctrl+Z で取り消し）"));
    EXPECT_EQ(capsule.textFormat(), Qt::PlainText);
    // It covers nothing: not the device frame at any size of the canvas, nor (below) the open
    // folder's header.
    auto within = [&](const QWidget& w) { return QRect(w.mapTo(view.get(), QPoint(0, 0)), w.size()); };
    // One layout pass can post requests for further layouts, so the pending requests are delivered
    // three times before the remaining events are run.
    auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    };
    for (QSize size : {QSize(720, 520), QSize(460, 320), QSize(1280, 360), QSize(400, 900)}) {
        view->resize(size);
        settle();
        // An empty rectangle intersects nothing, so a capsule without height would pass the next
        // check for the wrong reason.
        EXPECT_GT(capsule.height(), 0);
        EXPECT_FALSE(within(capsule).intersects(within(view->frame()))) << size.width() << "x" << size.height();
    }
    // The first notice is still up after one second, so the undo has to replace its text instead
    // of waiting for it to run out.
    h.time.advance(1s);
    ASSERT_TRUE(model->undoRemove());
    EXPECT_EQ(capsule.text(), QStringLiteral("「<b>Fold</b>」を戻しました")); // replaced at once
    // The undo brought F back, so it can be opened again. The capsule stays up over this change,
    // and the folder's header now takes up room that it must keep clear of.
    model->openFolder("F");
    settle();
    EXPECT_TRUE(capsule.isVisible());
    EXPECT_FALSE(within(capsule).intersects(within(view->backButton())));
    EXPECT_FALSE(within(capsule).intersects(within(view->folderTitle())));
    model->setFolderPath({});
    // The model's notice runs on the test clock, so three seconds pass at once. The capsule's fade
    // takes real time, hence the separate wait for it to disappear.
    h.time.advance(3s);
    EXPECT_EQ(model->notice(), std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(!capsule.isVisible(), 5000); // after its fade
}

} // namespace
} // namespace corvane
