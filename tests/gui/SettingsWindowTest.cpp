/*
 * Tests the settings editor from its scene list up to the window that holds it, with a real
 * receiver and model over a harness. Most tests store a configuration, start the receiver on it,
 * act through clicks, keys or a pad's messages, and then compare the model's draft with what the
 * receiver has stored. An edit goes into the draft first and reaches the receiver with a save,
 * which the harness clock or a flush sets off. Results that come on a later turn of the event loop
 * are awaited with QTRY_COMPARE or processEvents(). The last tests build whole windows to check
 * menus, the taskbar entry, wording and quitting.
 */
#include "editor/SettingsModel.h"
#include "gui/settings/PaneSlot.h"
#include "gui/settings/SettingsView.h"
#include "gui/settings/SettingsWindow.h"
#include "gui/settings/SidebarView.h"
#include "gui/toolbox/PaletteView.h"
#include "core/DockSetting.h"
#include "core/ReceiverApp.h"
#include "support/FakeApplications.h"
#include "support/FakeTaskbarEntries.h"
#include "support/FakeToolboxItems.h"
#include "support/ReceiverHarness.h"
#include "support/SettingsWindowServices.h"
#include "support/ShownTexts.h"
#include "support/TestPad.h"
#include "support/XcbKeyboard.h"
#include "model/KeyDef.h"
#include "toolbox/Palette.h"
#include "toolbox/ToolboxCustom.h"

#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

namespace corvane {
namespace {

using namespace std::chrono_literals;

PadConfig::Page page(const std::string& id, std::vector<PadConfig::Control> controls = {})
{
    PadConfig::Page p;
    p.id = id;
    p.name = "Page";
    p.controls = std::move(controls);
    return p;
}

// The id is given apart from the name, so that two scenes can share a name and still be told
// apart.
PadConfig::Profile profile(const std::string& id, const std::string& name, std::vector<PadConfig::Page> pages)
{
    PadConfig::Profile p;
    p.id = id;
    p.name = name;
    p.pages = std::move(pages);
    return p;
}

// Makes a button without an action; a test that needs one adds it to the result.
PadConfig::Control button(const std::string& id, const std::string& title)
{
    PadConfig::Control c;
    c.id = id;
    c.kind = PadConfig::ControlKind::button;
    c.title = title;
    return c;
}

// Four scenes: two named alike, one unnamed, one without pages; the second is the default.
PadConfig scenes()
{
    PadConfig config;
    config.schemaVersion = 1;
    // The revision that the pads below name in their hello and in their edits. The first accepted
    // edit raises it to 6.
    config.revision = 5;
    config.profiles = {
        profile("p1", "Same", {page("g1", {button("c1", "One"), button("c2", "Two")})}),
        profile("p2", "Same", {page("g2")}),
        profile("p3", "", {page("g3")}),
        profile("p4", "Empty", {}),
    };
    config.defaultProfileId = "p2";
    return config;
}

class SettingsEditorTest : public ::testing::Test {
protected:
    // Has to come first in a test, since receiver, model and view are null until then. The
    // configuration is stored before the receiver starts, so that it is there to be loaded. A
    // failed assertion in here only leaves this function, not the test that called it.
    void start(const PadConfig& config)
    {
        h.store(config);
        receiver = &h.start();
        model = std::make_unique<SettingsModel>(*receiver, h.time, toolbox);
        view = std::make_unique<SettingsView>(*model, *receiver);
        view->resize(1360, 860);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    SidebarView& sidebar() { return view->sidebar(); }
    void click(const std::string& profileId)
    {
        QWidget* row = sidebar().rowWidget(profileId);
        ASSERT_NE(row, nullptr) << profileId;
        // Clicks 5 pixels from the right edge at half height, far from the start of the name: in a
        // row 200 wide and 30 high that is (195, 15). A row that reacted only on its text would
        // miss it.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 5, row->height() / 2));
    }

    // The order of the members matters: the model refers to the harness and the toolbox, and the
    // view to the model. Destroyed in reverse, each goes before what it uses.
    test::ReceiverHarness h;
    test::FakeToolboxItems toolbox;
    Receiver* receiver = nullptr;
    std::unique_ptr<SettingsModel> model;
    std::unique_ptr<SettingsView> view;
};

TEST_F(SettingsEditorTest, RowsShowNamesMarksAndTheDefaultStar)
{
    start(scenes());
    auto rows = sidebar().rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].name, QStringLiteral("Same"));
    EXPECT_EQ(rows[1].name, QStringLiteral("Same"));
    // This scene's stored name is empty; the row shows a placeholder instead, so it can still be
    // seen and clicked.
    EXPECT_EQ(rows[2].name, QStringLiteral("（名前なし）"));
    EXPECT_TRUE(rows[0].selected); // the model starts on the first scene
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].isDefault, i == 1) << i;

    // Equal names are told apart by id; the whole row takes the click.
    click("p2");
    EXPECT_EQ(model->profileId(), std::optional<std::string>("p2"));
    EXPECT_EQ(model->pageId(), std::optional<std::string>("g2"));
    // rows is a snapshot, so it is fetched again after the click; the old copy would still show
    // the first row as selected.
    rows = sidebar().rows();
    EXPECT_FALSE(rows[0].selected);
    EXPECT_TRUE(rows[1].selected);
    click("p1");
    EXPECT_EQ(model->profileId(), std::optional<std::string>("p1"));
    EXPECT_EQ(model->pageId(), std::optional<std::string>("g1"));

    // Without a default scene no row is starred.
    model->setDefaultProfile(std::nullopt);
    for (const auto& row : sidebar().rows())
        EXPECT_FALSE(row.isDefault);
}

TEST_F(SettingsEditorTest, ASceneWithoutPagesSelectsNoPageAndNoControl)
{
    start(scenes());
    // Gives the click something to clear: a chosen control and an open folder, both on the first
    // scene's page. Left over, they would refer to a page that is no longer shown.
    model->setControlId("c1");
    model->openFolder("c1");
    click("p4");
    EXPECT_EQ(model->profileId(), std::optional<std::string>("p4"));
    EXPECT_EQ(model->pageId(), std::nullopt);
    EXPECT_EQ(model->controlId(), std::nullopt);
    EXPECT_TRUE(model->folderPath().empty());
}

TEST_F(SettingsEditorTest, RemoveAndEditNeedASelectedScene)
{
    start(scenes());
    model->setProfileId(std::nullopt);
    EXPECT_FALSE(sidebar().removeButton()->isEnabled());
    EXPECT_FALSE(sidebar().editButton()->isEnabled());
    EXPECT_EQ(sidebar().removeButton()->toolTip(), QStringLiteral("選んだシーンを消す"));
    EXPECT_EQ(sidebar().editButton()->toolTip(), QStringLiteral("シーンを直す（名前・切り替えるアプリ）"));

    // "消す" with nothing selected removes nothing.
    sidebar().askToRemoveSelected();
    ASSERT_NE(sidebar().confirmation(), nullptr);
    // Called directly, because the disabled button cannot lead here. The question can be open
    // without a selection, so the removal itself has to cope with having no scene to remove.
    sidebar().removeSelected();
    EXPECT_EQ(model->draft().profiles.size(), 4u);

    click("p3");
    EXPECT_TRUE(sidebar().removeButton()->isEnabled());
    EXPECT_TRUE(sidebar().editButton()->isEnabled());
}

TEST_F(SettingsEditorTest, TheConfirmationRemovesTheSelectedScene)
{
    start(scenes());
    click("p2");
    QTest::mouseClick(sidebar().removeButton(), Qt::LeftButton);
    QMessageBox* box = sidebar().confirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(sidebar().confirmRemove());
    EXPECT_EQ(box->text(), QStringLiteral("このシーンを消しますか？"));
    QPushButton* remove = nullptr;
    // Looked up by its text, since the order of a message box's buttons depends on the platform's
    // style.
    for (auto* b : box->buttons())
        if (b->text() == QStringLiteral("消す"))
            remove = static_cast<QPushButton*>(b);
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(box->buttonRole(remove), QMessageBox::DestructiveRole);
    QTest::mouseClick(remove, Qt::LeftButton);
    // The box goes away only once the event loop runs, hence the waiting comparison.
    QTRY_COMPARE(sidebar().confirmation(), nullptr);
    EXPECT_FALSE(sidebar().confirmRemove());
    ASSERT_EQ(model->draft().profiles.size(), 3u);
    for (const auto& p : model->draft().profiles)
        EXPECT_NE(p.id, "p2");
    // The removed scene was the default. The default becomes empty rather than keeping the id of a
    // scene that no longer exists or passing to another one.
    EXPECT_EQ(model->draft().defaultProfileId, std::nullopt);
    EXPECT_EQ(sidebar().rows().size(), 3u);

    // Cancelling removes nothing.
    click("p1");
    sidebar().askToRemoveSelected();
    box = sidebar().confirmation();
    ASSERT_NE(box, nullptr);
    box->reject();
    QTRY_COMPARE(sidebar().confirmation(), nullptr);
    EXPECT_EQ(model->draft().profiles.size(), 3u);
}

TEST_F(SettingsEditorTest, ADoubleClickSelectsAndOpensTheScenesSettings)
{
    start(scenes());
    std::vector<std::string> opened;
    std::function<void()> closeSheet;
    // Stands in for the real settings sheet: it notes which scene was asked for and keeps the
    // callback, so that the test can end the editing the way a sheet does from within.
    sidebar().setSheetFactory([&](const std::string& id, std::function<void()> close) {
        opened.push_back(id);
        closeSheet = close;
        return new QWidget;
    });
    QWidget* row = sidebar().rowWidget("p3");
    QTest::mouseDClick(row, Qt::LeftButton);
    EXPECT_EQ(model->profileId(), std::optional<std::string>("p3"));
    EXPECT_EQ(sidebar().editing(), std::optional<std::string>("p3"));
    EXPECT_EQ(opened, std::vector<std::string>{"p3"});
    ASSERT_NE(sidebar().sheet(), nullptr);
    closeSheet();
    // The callback ends the editing at once. Closing the sheet as a widget, further down, may take
    // a turn of the event loop, so that check waits.
    EXPECT_EQ(sidebar().editing(), std::nullopt);

    // The edit button opens the selected scene's; dismissing the sheet also ends the editing.
    QTest::mouseClick(sidebar().editButton(), Qt::LeftButton);
    EXPECT_EQ(sidebar().editing(), std::optional<std::string>("p3"));
    sidebar().sheet()->close();
    QTRY_COMPARE(sidebar().editing(), std::nullopt);
}

TEST_F(SettingsEditorTest, APadsAcceptedEditReplacesACleanDraftOnTheNextTurn)
{
    start(scenes());
    test::TestPad pad(receiver->port());
    ASSERT_TRUE(pad.waitConnected());
    pad.send(test::TestPad::hello("Pad", 2, std::nullopt, std::nullopt, 5));
    pad.sync();

    PadEvent edit;
    edit.kind = PadEvent::Kind::configEdit;
    // Names the revision the edit is based on. It equals the stored one, so the pad is up to date
    // and its edit is accepted.
    edit.revision = 5;
    PadConfig changed = receiver->config();
    changed.profiles[0].name = "From the pad";
    edit.config = changed;
    QSignalSpy stored(receiver, &Receiver::configChanged);
    pad.send(edit);
    ASSERT_TRUE(stored.wait(5000));
    // Announced, but the draft follows only on a later turn.
    EXPECT_EQ(model->draft().profiles[0].name, "Same");
    QTRY_COMPARE(QString::fromStdString(model->draft().profiles[0].name), QStringLiteral("From the pad"));
    // 5 as stored plus one accepted edit. The draft takes over the revision together with the
    // content, so its next save starts from what the receiver has.
    EXPECT_EQ(model->baseRevision(), 6);
    EXPECT_EQ(sidebar().rows()[0].name, QStringLiteral("From the pad"));
}

TEST_F(SettingsEditorTest, UnsavedEditsAreKeptAndTheOwnAutosaveCausesNoReload)
{
    start(scenes());
    model->renameProfile("p1", "Mine");
    ASSERT_TRUE(model->dirty());

    // A pad's edit while the draft is dirty does not replace it.
    test::TestPad pad(receiver->port());
    ASSERT_TRUE(pad.waitConnected());
    pad.send(test::TestPad::hello("Pad", 2, std::nullopt, std::nullopt, 5));
    pad.sync();
    PadEvent edit;
    edit.kind = PadEvent::Kind::configEdit;
    edit.revision = 5;
    PadConfig changed = receiver->config();
    // Touches the second scene while the draft has changed the first. The two edits do not
    // overlap, so the later save can keep both.
    changed.profiles[1].name = "From the pad";
    edit.config = changed;
    QSignalSpy stored(receiver, &Receiver::configChanged);
    pad.send(edit);
    ASSERT_TRUE(stored.wait(5000));
    // Gives the turn on which a draft without unsaved edits would have been replaced. The two
    // checks after it would prove little without this.
    QCoreApplication::processEvents();
    EXPECT_EQ(model->draft().profiles[0].name, "Mine");
    EXPECT_EQ(model->draft().profiles[1].name, "Same");

    // The editor's own save, merged onto the pad's edit: both stay, and the watcher does not
    // reload it again.
    h.time.advance(400ms);
    ASSERT_FALSE(model->dirty());
    EXPECT_EQ(model->draft().profiles[1].name, "From the pad");
    EXPECT_EQ(receiver->config().profiles[0].name, "Mine");
    const auto revision = model->baseRevision();
    EXPECT_EQ(receiver->config().revision, revision);
    // Created after the save, so that the save's own signals are not counted. The reload of a
    // foreign edit comes on a later turn, so two turns are run before the count is taken to be
    // final.
    QSignalSpy drafts(model.get(), &SettingsModel::draftChanged);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(drafts.count(), 0);
    EXPECT_EQ(model->draft().profiles[0].name, "Mine");
}

TEST_F(SettingsEditorTest, PanesHaveTheirSizesAndTheObsListsAreEmptyWithoutObs)
{
    start(scenes());
    EXPECT_GE(view->minimumWidth(), 1000);
    EXPECT_GE(view->minimumHeight(), 640);
    EXPECT_EQ(sidebar().minimumWidth(), 190);
    EXPECT_EQ(sidebar().maximumWidth(), 300);
    EXPECT_EQ(view->paletteSlot().minimumWidth(), 240);
    EXPECT_EQ(view->paletteSlot().maximumWidth(), 420);
    EXPECT_EQ(view->editorColumn().minimumWidth(), 520);
    EXPECT_EQ(view->canvasSlot().minimumHeight(), 320);
    EXPECT_EQ(view->selectedPanelSlot().minimumHeight(), 170);
    EXPECT_EQ(view->selectedPanelSlot().maximumHeight(), 420);
    // In the order sidebar, editor column, toolbox. At a width of 1360 the outer two can take at
    // most 300 + 420 = 720, so the middle one keeps about 640, above its minimum of 520.
    const QList<int> widths = view->panes().sizes();
    ASSERT_EQ(widths.size(), 3);
    EXPECT_GE(widths[0], 190);
    EXPECT_LE(widths[0], 300);
    EXPECT_GE(widths[2], 240);
    EXPECT_GE(view->canvasSlot().height(), view->selectedPanelSlot().height());
    // The pairing banner takes no space while empty.
    EXPECT_EQ(view->pairingBannerSlot().height(), 0);
    EXPECT_TRUE(view->obsScenes().empty());
    EXPECT_TRUE(view->obsInputs().empty());
    // A view put into a slot fills it.
    auto* canvas = new QWidget;
    view->canvasSlot().setContent(canvas);
    // The slot's layout resizes its content when the posted layout request is handled, so the
    // sizes are compared only after that.
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas->size(), view->canvasSlot().size());
}

// The window: one per process, made by the first request.
TEST_F(SettingsEditorTest, TheWindowIsMadeOnceAndKeepsModelSelectionAndFrame)
{
    // The window and model outlive this test's receiver only if the test keeps them alive: this
    // receiver is left to the process, as the program's is.
    static test::ReceiverHarness* process = new test::ReceiverHarness;
    static test::FakeToolboxItems* tools = new test::FakeToolboxItems;
    process->store(scenes());
    Receiver& r = process->start();
    static ToolboxCustom* custom = new ToolboxCustom(process->defaults, process->wall);
    static test::FakeApplications* apps = new test::FakeApplications;
    const SettingsWindowSetup setup{process->time, *tools, process->defaults, nullptr, nullptr, custom, apps};

    // The window is shared by the whole process, so this holds only if no earlier test in the same
    // run has asked for it.
    ASSERT_EQ(settingsWindow(), nullptr);
    showSettingsWindow(r, setup);
    SettingsWindow* window = settingsWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The toolbox fills the right-hand column.
    auto* palette = qobject_cast<PaletteView*>(window->view().paletteSlot().content());
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(&palette->customStore(), custom);
    EXPECT_TRUE(palette->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Corvaneの設定"));
    EXPECT_EQ(window->size(), QSize(1360, 860));
    EXPECT_LT(window->palette().color(QPalette::Window).lightness(), 60);
    SettingsModel* first = &window->model();
    // Any scene but the first, on which a new model starts. If the next call made another model,
    // the selection would fall back to p1 and the check would notice.
    window->view().sidebar().select("p3");

    showSettingsWindow(r, setup);
    EXPECT_EQ(settingsWindow(), window);
    EXPECT_EQ(&settingsWindow()->model(), first);
    EXPECT_EQ(first->profileId(), std::optional<std::string>("p3"));

    // Closed and opened again: the same window at the frame it had.
    window->setGeometry(QRect(40, 50, 1100, 700));
    QCoreApplication::processEvents();
    // Read back after the events have run instead of using the requested rectangle, since the
    // window manager may adjust what was asked for.
    const QRect frame = window->geometry();
    // Closing only hides the window: the same pointer is used again below, and the model with its
    // selection lives on.
    window->close();
    EXPECT_FALSE(window->isVisible());
    showSettingsWindow(r, setup);
    EXPECT_EQ(settingsWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->geometry(), frame);
    ASSERT_TRUE(process->defaults.bytesValue("CorvaneSettings").has_value());

    // A minimised window comes back.
    window->showMinimized();
    showSettingsWindow(r, setup);
    EXPECT_FALSE(window->isMinimized());

    // A later run restores the stored frame.
    auto model = std::make_unique<SettingsModel>(r, process->time, *tools);
    // Built directly, because showSettingsWindow() would return the window that already exists.
    // Sharing the same defaults is what lets it find the stored frame, as a new run would.
    SettingsWindow later(*model, r, process->defaults);
    EXPECT_EQ(later.geometry().size(), frame.size());

    // Delete in the window removes the selected control, Ctrl+Z brings it back.
    window->view().sidebar().select("p1");
    first->setControlId("c2");
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // The keys go to whichever widget has the focus. In a text field BackSpace would delete a
    // character, so the focus is put on the sidebar, and the window has to be active before that.
    window->view().sidebar().setFocus();
    test::XcbKeyboard keys(window->windowHandle());
    keys.tap("BackSpace");
    // The page held c1 and c2, so one control is left; the undo below brings the count back to 2.
    ASSERT_EQ(first->draft().profiles[0].pages[0].controls.size(), 1u);
    EXPECT_EQ(first->notice(), std::optional<std::string>("「Two」を削除しました（Ctrl+Z で取り消し）"));
    keys.chord({"Control_L"}, "z");
    EXPECT_EQ(first->draft().profiles[0].pages[0].controls.size(), 2u);
    // Writes the edits now, so that no save is left pending for when the test has ended.
    flushPendingSave();
    EXPECT_FALSE(first->dirty());
    window->hide();
}

// Menus are windows of their own; those opened from the window, down to a submenu's submenu,
// take its dark colours.
TEST_F(SettingsEditorTest, MenusAndTheirSubmenusOpenDark)
{
    start(scenes());
    SettingsWindow window(*model, *receiver, h.defaults);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* menu = new QMenu(&window.view().sidebar());
    QMenu* sub = menu->addMenu(QStringLiteral("Sub"));
    QMenu* subSub = sub->addMenu(QStringLiteral("Deeper"));
    subSub->addAction(QStringLiteral("Item"));
    // Each level is opened directly with popup(), so no hovering or submenu delay is involved. The
    // exact comparison shows that the colour is the window's own, and the lightness that it really
    // is dark.
    for (QMenu* m : {menu, sub, subSub}) {
        m->popup(window.geometry().center());
        EXPECT_EQ(m->palette().color(QPalette::Window), window.palette().color(QPalette::Window));
        EXPECT_LT(m->palette().color(QPalette::Window).lightness(), 60);
        m->hide();
    }
    // A menu of another window stays as it was.
    QWidget other;
    QMenu foreign(&other);
    foreign.popup(QPoint(10, 10));
    // The counterpart to the checks above: a dark palette set for the whole application would pass
    // those, but fail here.
    EXPECT_NE(foreign.palette().color(QPalette::Window), window.palette().color(QPalette::Window));
    foreign.hide();
}

// The "showInDock" switch rules the window's taskbar entry: at once, on each change and each time
// the window is shown again.
TEST_F(SettingsEditorTest, TheTaskbarEntryFollowsTheDockSwitch)
{
    start(scenes());
    DockSetting dock(h.defaults, h.time);
    test::FakeTaskbarEntries taskbar;
    SettingsWindow window(*model, *receiver, h.defaults);
    // winId() creates the native window if there is none yet, so the id is known before the window
    // is first shown and can serve as the key in the map.
    const auto id = static_cast<std::uint64_t>(window.winId());

    window.followDock(dock, taskbar);
    EXPECT_EQ(taskbar.shown, (std::map<std::uint64_t, bool>{{id, true}})); // nothing stored: on
    dock.setShow(false);
    EXPECT_EQ(taskbar.shown[id], false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(taskbar.shown[id], false);
    const int before = taskbar.requests;
    window.hide();
    window.show();
    // Hiding asks for nothing and showing asks once, even though the setting itself has not
    // changed.
    EXPECT_EQ(taskbar.requests, before + 1);
    dock.setShow(true);
    EXPECT_EQ(taskbar.shown[id], true);
    // Following a second time changes nothing.
    window.followDock(dock, taskbar);
    dock.setShow(false);
    // Counted from before: one request for showing again, one for switching on, one for switching
    // off. A second followDock() that subscribed again would answer the last switch twice and give
    // at least 4.
    EXPECT_EQ(taskbar.requests, before + 3);
}

// The windows speak of this computer: its keys, its programs, itself. The panel of every kind
// the toolbox makes (and of a key that a PC labels BackSpace), the toolbox's rows and the undo
// notice are read whole.
TEST(SettingsWindow, ShownTextsNameThisComputerNotAMac)
{
    test::ReceiverHarness h;
    std::vector<PadConfig::Control> controls;
    // Takes the controls from the toolbox itself, so a kind added there later is read here without
    // a change to this test.
    for (const auto& section : Palette::sections({"シーン"}))
        for (const auto& item : section.items)
            controls.push_back(item.make());
    PadConfig::Control backSpace = button("bs", "消す");
    backSpace.action = PadConfig::Action{};
    backSpace.action->kind = PadConfig::ActionKind::shortcut;
    backSpace.action->keys = PadConfig::KeyStroke{KeyDef::kBackSpace, {PadModifier::command}};
    controls.push_back(backSpace);
    PadConfig config;
    config.schemaVersion = 1;
    config.profiles = {profile("p1", "Scene", {page("g1", controls)})};
    h.store(config);
    Receiver& r = h.start();
    test::SettingsWindowServices services(h);
    services.noFeed();
    SettingsModel model(r, h.time, services.toolbox);
    const auto window = makeSettingsWindow(model, r, services.setup());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    std::vector<std::pair<QString, QString>> texts;
    // Runs the events first, so that the panel for the newly chosen control is in place before its
    // texts are collected. The results are appended, so texts ends up holding what was shown at
    // every step.
    auto read = [&] {
        QCoreApplication::processEvents();
        const auto now = test::shownTexts(*window);
        texts.insert(texts.end(), now.begin(), now.end());
    };
    for (const auto& control : controls) {
        model.setControlId(control.id);
        // Makes sure that the panel about to be read belongs to this control. With nothing
        // selected the comparison is against an empty string, so it fails cleanly instead of
        // dereferencing null.
        ASSERT_EQ(model.selectedControl() ? model.selectedControl()->id : std::string(), control.id);
        read();
    }
    // Comes after the loop, which still needs the control in order to select it. Its removal
    // brings up the undo notice, which the second read then picks up.
    model.removeControlWithNotice("bs");
    read();

    for (const auto& [text, where] : texts)
        for (const char* mac : {"⌘Z", "Mac の", "Mac で", "Finder"})
            EXPECT_FALSE(text.contains(QString::fromUtf8(mac))) << where.toStdString() << ": " << text.toStdString();
    auto shown = [&](const char* part) {
        return std::any_of(texts.begin(), texts.end(),
            [&](const auto& t) { return t.first.contains(QString::fromUtf8(part)); });
    };
    // Proves that the reading reached the panels, the toolbox rows and the notice; with no texts
    // collected the ban above would hold trivially. The sign ⌘ alone is not banned, as the last
    // entry shows.
    for (const char* part : {"（Ctrl+Z で取り消し）", "PC の基本", "PC の音量", "今の PC の音量にする",
             "ファイルマネージャーやアプリ一覧", "⌘BackSpace"})
        EXPECT_TRUE(shown(part)) << part;
}

} // namespace
} // namespace corvane

namespace corvane {
namespace {

// Quitting while the configuration cannot be written: a last save is tried, the window asks, and
// the answer is given by clicking one of its buttons.
TEST(SettingsWindowQuit, AQuitWhoseLastSaveFailsAsksFirstAndLogsWhatWasNotSaved)
{
    test::ReceiverHarness h;
    test::SettingsWindowServices services(h);
    services.noFeed();
    h.store(scenes());
    Receiver& receiver = h.start();
    SettingsModel model(receiver, h.time, services.toolbox);
    auto window = makeSettingsWindow(model, receiver, services.setup());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    // Wired as the program wires it.
    ReceiverApp shell(receiver, services.dock);
    int quits = 0;
    // Only counts, so the test goes on after a quit and can tell how often one was let through.
    shell.quit = [&] { ++quits; };
    shell.flushPendingSave = [&] { return model.flushPendingSave(); };
    shell.askToQuitUnsaved = [&](std::function<void(bool)> answer) { window->askToQuitUnsaved(std::move(answer)); };
    shell.unsavedEdits = [&] { return model.unsavedEdits(); };

    // The configuration's folder is taken by a file: nothing can be written.
    const QString folder = QString::fromStdString(h.configFile()).section('/', 0, -2);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    {
        // Opening for writing creates a plain file at the path where the folder was. While it
        // exists the folder cannot be made again, so a save fails at its first step.
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // Done only after the folder is blocked, so that no save can have stored the new name before
    // the first attempt to quit.
    model.renameProfile("p1", "Renamed");
    auto notStored = [&] {
        int n = 0;
        for (const auto& line : h.logLines())
            n += line.starts_with("設定画面の内容を保存できませんでした") ? 1 : 0;
        return n;
    };

    // Looks the button up in the question that is open at the moment, since each attempt to quit
    // opens a new one. Gives null when no question is open or no button has that text.
    auto button = [&](const QString& text) -> QPushButton* {
        QMessageBox* box = window->quitQuestion();
        if (!box)
            return nullptr;
        for (auto* b : box->buttons())
            if (b->text() == text)
                return qobject_cast<QPushButton*>(b);
        return nullptr;
    };
    // The first round keeps the program running, the second quits without saving. That the second
    // round asks again shows that the first answer is not remembered.
    for (bool quitting : {false, true}) {
        shell.requestQuit();
        QMessageBox* box = window->quitQuestion();
        ASSERT_NE(box, nullptr);
        QTRY_VERIFY(box->isVisible());
        EXPECT_EQ(box->text(), SettingsWindow::kUnsavedQuestion);
        ASSERT_NE(button(SettingsWindow::kKeepRunning), nullptr);
        ASSERT_NE(button(SettingsWindow::kQuitUnsaved), nullptr);
        // Pressing Enter without reading therefore keeps the program running, and the edits with
        // it.
        EXPECT_EQ(box->defaultButton(), button(SettingsWindow::kKeepRunning));
        QTest::mouseClick(button(quitting ? SettingsWindow::kQuitUnsaved : SettingsWindow::kKeepRunning),
                          Qt::LeftButton);
        QTRY_COMPARE(window->quitQuestion(), nullptr);
        EXPECT_EQ(quits, quitting ? 1 : 0);
        // Holds for both answers: even choosing to quit leaves the edit in the draft, which is
        // where the line logged at the end gets its content.
        EXPECT_TRUE(model.dirty());
    }
    // Two last saves failed; the failure was said once.
    EXPECT_EQ(notStored(), 1);
    // The application ends: no third try, and the log says what was left behind.
    shell.aboutToQuit();
    EXPECT_EQ(notStored(), 1);
    // The scene is named as in the draft, by the name that was not saved, while the receiver still
    // has the old one.
    EXPECT_TRUE(h.logged(ReceiverApp::kQuitUnsavedLine + ": シーン「Renamed」"));
    EXPECT_EQ(receiver.config().profiles[0].name, "Same");

    // Once the file can be written, quitting saves and asks nothing.
    ASSERT_TRUE(QFile::remove(folder));
    ReceiverApp again(receiver, services.dock);
    again.quit = [&] { ++quits; };
    // The copied functions refer to model and window and not to the first shell, so the second can
    // use them on its own.
    again.flushPendingSave = shell.flushPendingSave;
    again.askToQuitUnsaved = shell.askToQuitUnsaved;
    again.requestQuit();
    EXPECT_EQ(window->quitQuestion(), nullptr);
    // One quit from the answered question and one from this request, which went through without
    // asking.
    EXPECT_EQ(quits, 2);
    EXPECT_FALSE(model.dirty());
    // The folder had been removed along with its content and only the blocking file was deleted,
    // so this save also had to create the folder again.
    EXPECT_EQ(receiver.config().profiles[0].name, "Renamed");
}

} // namespace
} // namespace corvane
