#include "gui/settings/SettingsView.h"

#include "editor/SettingsModel.h"
#include "gui/canvas/ControlTile.h"
#include "gui/common/FrameRefresh.h"
#include "gui/settings/DevicePicker.h"
#include "gui/settings/PairingBanner.h"
#include "gui/settings/PaneSlot.h"
#include "gui/settings/SceneViews.h"
#include "gui/settings/SidebarView.h"
#include "model/Json.h"
#include "support/FakeOBSServer.h"
#include "support/PanelPage.h"
#include "support/TestPad.h"
#include "support/WaitingPads.h"

#include <QApplication>
#include <QFile>
#include <QChildEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTcpServer>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <map>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

using namespace std::chrono_literals;

// What the widgets of one window are made to do: widgets made, layouts redone (a text or a
// size that changed), repaints.
class WidgetWork : public QObject {
public:
    // A filter on the application sees the events of the whole program's widgets, those of other
    // windows included, so eventFilter() has to sort out the ones that belong to this window.
    explicit WidgetWork(QWidget& window) : window_(window) { qApp->installEventFilter(this); }
    ~WidgetWork() override { qApp->removeEventFilter(this); }

    int created = 0;
    int relaid = 0;
    int painted = 0;
    void reset() { created = relaid = painted = 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The cast is valid only after isWidgetType(), which is why that test stands first.
        // window() gives the top-level ancestor, so a dialog or menu opened from the view is a
        // window of its own and is not counted.
        if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != &window_)
            return false;
        switch (event->type()) {
        case QEvent::ChildAdded:
            // ChildAdded goes to the parent and also tells of children that are no widgets, such
            // as layouts and timers; those add 0. A widget moved to a new parent within the window
            // counts as one as well.
            created += static_cast<QChildEvent*>(event)->child()->isWidgetType() ? 1 : 0;
            break;
        case QEvent::LayoutRequest: ++relaid; break;
        case QEvent::Paint: ++painted; break;
        default: break;
        }
        return false;
    }

private:
    QWidget& window_;
};

// Paint events by widget, for telling which parts of a window an edit drew again.
class Paints : public QObject {
public:
    Paints() { qApp->installEventFilter(this); }
    ~Paints() override { qApp->removeEventFilter(this); }

    // Paints of `widget` and everything in it.
    int within(const QWidget* widget) const
    {
        // Sums over the subtree: a row painted once whose label was painted twice gives 3. A
        // widget that was never painted has no entry and adds nothing, so 0 means that no part of
        // it was drawn.
        int n = 0;
        for (const auto& [w, count] : counts_)
            if (w == widget || widget->isAncestorOf(w))
                n += count;
        return n;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // No window is checked here, since within() picks the widgets later. Returning false below
        // lets the event go on to its widget, so counting does not suppress the painting.
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            ++counts_[static_cast<QWidget*>(watched)];
        return false;
    }

private:
    std::map<const QWidget*, int> counts_;
};

struct SettingsViewTest : ::testing::Test {
    PanelPage page;
    // Declared after page because it holds on to the page's model and receiver: members are
    // destroyed in reverse order, so the view goes first.
    SettingsView view{*page.model, *page.receiver};

    SettingsViewTest()
    {
        installSceneViews(view, *page.receiver, {});
        view.resize(1360, 860);
    }
    Receiver& receiver() { return *page.receiver; }
    SettingsModel& model() { return *page.model; }
    // The cast is unchecked, here and in banner(): the slot must already hold a widget of exactly
    // this type when the accessor is called.
    DevicePicker& picker() { return *static_cast<DevicePicker*>(view.sidebar().devicePickerSlot().content()); }
    PairingBanner& banner() { return *static_cast<PairingBanner*>(view.pairingBannerSlot().content()); }
    // Waits in real time with the event loop running, for four frames, so that a refresh put off
    // to the next frame has gone off and its paints have been delivered before a test counts them.
    void settle() { QTest::qWait(4 * FrameRefresh::kFrameMs); }
};

// Counts the timers that go off for the window's frame refreshes: a refresh that is not needed
// should not wake the program at all.
class RefreshWakes : public QObject {
public:
    // Watches the refresh objects that exist now, at any depth below the view. One created later
    // would go uncounted, so this is made once the window is up.
    explicit RefreshWakes(QWidget& view)
    {
        for (FrameRefresh* refresh : view.findChildren<FrameRefresh*>())
            refresh->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Timer)
            ++count;
        return false;
    }
};

// OBS's names reach the panes; the changes that leave them (every attempt to reach an OBS that
// is not there passes through "searching" and back, every mute) wake nothing.
TEST_F(SettingsViewTest, OnlyOBSChangesOfTheNamesRefreshThePanes)
{
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    settle();
    QSignalSpy obsLists(&view, &SettingsView::obsListsChanged);
    QSignalSpy changes(&receiver(), &Receiver::obsStatusChanged);
    RefreshWakes wakes(view);

    // The system picks a free port for the server, and the end of the block closes it again. The
    // number is then one on which nobody listens, so connecting fails quickly instead of reaching
    // some real program.
    std::int64_t closedPort = 0;
    {
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        closedPort = closed.serverPort();
    }
    Receiver::OBSSettings settings = receiver().obsSettings();
    settings.enabled = true;
    settings.port = closedPort;
    receiver().setOBSSettings(settings);
    // Each round waits for the failure message, then moves the clock so that the retry starts. A
    // retry changes the status at least twice, to searching and back, so three rounds give the 6
    // or more changes expected below.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return receiver().obsStatus().message == std::optional<std::string>(OBSClient::kNotRunning);
        }, 5000)) << attempt;
        settle();
        const auto seen = changes.count();
        page.h.time.advance(std::chrono::seconds(5)); // the retry
        ASSERT_TRUE(QTest::qWaitFor([&] { return changes.count() >= seen + 2; }, 5000)) << attempt;
    }
    settle();
    EXPECT_GE(changes.count(), 6);
    EXPECT_EQ(wakes.count, 0);
    EXPECT_EQ(obsLists.count(), 0);

    // An OBS with scenes and an input: their names are shown, once.
    FakeOBSServer obs;
    obs.scenes = {{"Camera", 0}, {"Screen", 1}};
    obs.currentScene = "Camera";
    obs.inputs = {{"Mic", "pulse_input_capture"}};
    settings.port = obs.port();
    receiver().setOBSSettings(settings);
    page.h.time.advance(std::chrono::seconds(5)); // the next attempt goes to the new port
    // Waits for both at once: two scenes known and exactly one announcement. The inputs are
    // checked straight afterwards, so scenes and inputs must have come with that single signal.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.obsScenes().size() == 2 && obsLists.count() == 1; }, 5000));
    EXPECT_EQ(view.obsInputs(), std::vector<std::string>{"Mic"});

    // A mute changes the status, not the names.
    const int wakesBefore = wakes.count;
    const auto seen = changes.count();
    obs.findInput("Mic")->muted = true;
    obs.sendEvent("InputMuteStateChanged", {{"inputName", "Mic"}, {"inputMuted", true}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes.count() > seen; }, 5000));
    settle();
    EXPECT_EQ(wakes.count, wakesBefore);
    EXPECT_EQ(obsLists.count(), 1);
}

TEST_F(SettingsViewTest, APadsValuesAndPressesLeaveTheOpenWindowAlone)
{
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    model().setControlId("fader-vol"); // the inspector shows the fader's target editor
    TestPad pad(receiver().port());
    ASSERT_TRUE(pad.waitConnected());
    pad.send(TestPad::hello("Tablet", 2, "dev-t", std::nullopt, receiver().config().revision));
    pad.sync();
    // Waits until the picker reports the one connected pad. The redraw caused by the connection
    // itself is then over before the counters start.
    QTRY_COMPARE(picker().status()->text(), QStringLiteral("直すと、つながっている 1 台にすぐ送ります"));
    settle();

    WidgetWork work(view);
    QSignalSpy drafts(&model(), &SettingsModel::draftChanged);
    QSignalSpy obsLists(&view, &SettingsView::obsListsChanged);
    // Both values are compared after the flood. Without them the zeros at the end would also hold
    // if the pad's events had never arrived.
    const auto activityBefore = receiver().recentActivity();
    const int volumeWritesBefore = page.h.audio.volumeWrites;
    for (int i = 0; i < 300; ++i) {
        PadEvent value = TestPad::control(PadEvent::Kind::controlValue, "fader-vol");
        // Sweeps from 0.00 to 0.99 three times. Every tenth step also presses and releases two
        // controls: 30 steps, 2 controls, down and up, so 120 press events among the 300 values.
        value.value = (i % 100) / 100.0;
        pad.send(value);
        if (i % 10 == 0) {
            for (const char* id : {"toggle", "btn-key"}) {
                pad.send(TestPad::control(PadEvent::Kind::controlDown, id));
                pad.send(TestPad::control(PadEvent::Kind::controlUp, id));
            }
        }
    }
    pad.sync();
    settle();

    // The pad was served: the volume followed the fader, the presses were logged.
    EXPECT_GT(page.h.audio.volumeWrites, volumeWritesBefore);
    EXPECT_NE(receiver().recentActivity(), activityBefore);
    // The window did nothing for it.
    EXPECT_EQ(work.created, 0);
    EXPECT_EQ(work.relaid, 0);
    EXPECT_EQ(work.painted, 0);
    EXPECT_EQ(drafts.count(), 0);
    EXPECT_EQ(obsLists.count(), 0);
}

TEST_F(SettingsViewTest, AnEditDrawsAgainOnlyWhatItChanged)
{
    for (int i = 0; i < 3; ++i)
        model().newProfile();
    SidebarView& sidebar = view.sidebar();
    // Chosen after the new scenes are made, so that the canvas shows the page holding btn-key
    // whatever making them selected. Three new scenes and the one already there give the four rows
    // checked below.
    sidebar.select("p1");
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    settle();
    ASSERT_EQ(sidebar.rows().size(), 4u);
    const std::string renamed = sidebar.rows()[2].id;
    QWidget* edited = nullptr;
    std::vector<QWidget*> otherTiles;
    // The conditional yields a place to store the tile: either edited, or a fresh null entry that
    // emplace_back() appends and returns by reference. Only the branch taken is evaluated, so the
    // edited tile leaves no null behind in otherTiles.
    for (ControlTile* tile : view.findChildren<ControlTile*>())
        if (tile->isVisible())
            (tile->control().id == "btn-key" ? edited : otherTiles.emplace_back()) = tile;
    ASSERT_NE(edited, nullptr);
    ASSERT_FALSE(otherTiles.empty());

    // A title typed into one control: its tile alone, no scene row.
    {
        Paints paints;
        for (const char* title : {"C", "Co", "Cop"})
            ASSERT_TRUE(model().updateControlAt(*model().refOnCurrentPage("btn-key"),
                                                [&](PadConfig::Control& c) { c.title = title; }));
        settle();
        EXPECT_GT(paints.within(edited), 0);
        for (QWidget* tile : otherTiles)
            EXPECT_EQ(paints.within(tile), 0);
        for (const auto& row : sidebar.rows())
            EXPECT_EQ(paints.within(sidebar.rowWidget(row.id)), 0) << row.id;
    }
    // A scene renamed: its row alone, no tile.
    {
        Paints paints;
        model().renameProfile(renamed, "Renamed");
        settle();
        // One comparison checks both directions: the renamed row must have been painted and the
        // others must not. With index 2 renamed, the four rows have to give false, false, true,
        // false.
        for (const auto& row : sidebar.rows())
            EXPECT_EQ(paints.within(sidebar.rowWidget(row.id)) > 0, row.id == renamed) << row.id;
        EXPECT_EQ(sidebar.rows()[2].name, QStringLiteral("Renamed"));
        EXPECT_EQ(paints.within(edited), 0);
    }
}

TEST_F(SettingsViewTest, TypingATitleDrawsItsTileAloneAndLeavingTheFieldKeepsItOnItsControl)
{
    for (int i = 0; i < 3; ++i)
        model().newProfile();
    view.sidebar().select("p1");
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    settle();
    // Searches the tiles anew on each call and takes the first visible one with that id. Gives
    // null if there is none, which the assertion below catches before the tiles are used.
    auto shownTile = [&](const std::string& id) -> ControlTile* {
        for (ControlTile* tile : view.findChildren<ControlTile*>())
            if (tile->isVisible() && tile->control().id == id)
                return tile;
        return nullptr;
    };
    ControlTile* edited = shownTile("btn-key");
    ControlTile* other = shownTile("toggle");
    ASSERT_TRUE(edited && other);
    const std::string before = model().draft().findControl("btn-key")->title;

    // Chosen on the canvas, then typed into the panel's title field, as a person does.
    QTest::mouseClick(edited, Qt::LeftButton);
    settle();
    auto* title = view.findChild<QLineEdit*>(QStringLiteral("title"));
    ASSERT_NE(title, nullptr);
    ASSERT_TRUE(title->isVisible());
    QTest::mouseClick(title, Qt::LeftButton);
    // Puts the cursor behind the existing text without selecting it, so the keys append. The click
    // alone would leave it wherever the mouse hit, and the final comparison with before + "Cop"
    // would depend on that.
    title->end(false);
    settle();
    {
        Paints paints;
        QTest::keyClicks(title, "Cop");
        settle();
        EXPECT_GT(paints.within(edited), 0);
        EXPECT_EQ(paints.within(other), 0);
        for (const auto& row : view.sidebar().rows())
            EXPECT_EQ(paints.within(view.sidebar().rowWidget(row.id)), 0) << row.id;
    }

    // Left by a click on another tile: the text stays on the control it was typed for.
    QTest::mouseClick(other, Qt::LeftButton);
    settle();
    EXPECT_EQ(model().draft().findControl("btn-key")->title, before + "Cop");
    EXPECT_NE(model().draft().findControl("toggle")->title, before + "Cop");
    EXPECT_EQ(model().controlId(), std::optional<std::string>("toggle"));
}

TEST_F(SettingsViewTest, ATitleTypedForAControlAPadMovesBeforeTheAutosaveIsStoredOnThePadsPage)
{
    view.sidebar().select("p1");
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    settle();
    ControlTile* tile = nullptr;
    for (ControlTile* shown : view.findChildren<ControlTile*>())
        if (shown->isVisible() && shown->control().id == "btn-key")
            tile = shown;
    ASSERT_NE(tile, nullptr);

    // Chosen on the canvas, its title replaced in the panel's field.
    QTest::mouseClick(tile, Qt::LeftButton);
    settle();
    auto* title = view.findChild<QLineEdit*>(QStringLiteral("title"));
    ASSERT_TRUE(title && title->isVisible());
    QTest::mouseClick(title, Qt::LeftButton);
    // Selects the whole text, so the first key replaces it and the title becomes exactly "Rec",
    // whatever it was before.
    QTest::keyClick(title, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(title, "Rec");
    settle();
    ASSERT_TRUE(model().dirty());

    // Before the autosave, a pad moves that control to a page of its own.
    padsMustPair(receiver());
    auto pad = pairedPad(receiver(), "Tablet", "dev-t");
    // Built from the stored configuration, not from the draft, so the control that the pad moves
    // still carries its old title. The title and the move exist on different sides until the save
    // brings them together.
    PadConfig moved = receiver().config();
    auto& controls = moved.profiles[0].pages[0].controls;
    auto it = std::find_if(controls.begin(), controls.end(), [](const auto& c) { return c.id == "btn-key"; });
    ASSERT_NE(it, controls.end());
    PadConfig::Page padPage("g-pad");
    padPage.name = "2";
    // Copied before the erase below, which invalidates the iterator. The placement is removed as
    // well, so that the old page's layout no longer refers to a control that has left it.
    padPage.controls = {*it};
    controls.erase(it);
    std::erase_if(moved.profiles[0].pages[0].layouts[0].placements,
                  [](const auto& p) { return p.controlId == "btn-key"; });
    moved.profiles[0].pages.push_back(padPage);
    PadEvent edit;
    edit.kind = PadEvent::Kind::configEdit;
    edit.revision = receiver().config().revision;
    edit.config = moved;
    QSignalSpy stored(&receiver(), &Receiver::configChanged);
    pad->send(edit);
    ASSERT_TRUE(stored.wait(5000));
    ASSERT_TRUE(model().dirty());

    // Lets the autosave go off. It has to put the new title on the control where the pad left it,
    // neither moving the control back nor storing it twice.
    page.h.time.advance(400ms);
    settle();
    EXPECT_FALSE(model().dirty());
    QFile file(QString::fromStdString(page.h.configFile()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const PadConfig onDisk = json::decodeText<PadConfig>(file.readAll().toStdString()).value();
    int copies = 0;
    std::string pageOf;
    // A std::function, because the lambda calls itself to go down into children; those are counted
    // under the page that holds their parent. Exactly one copy in the end rules out both a lost
    // and a doubled control.
    std::function<void(const std::vector<PadConfig::Control>&, const std::string&)> count =
        [&](const std::vector<PadConfig::Control>& list, const std::string& pageId) {
            for (const auto& c : list) {
                if (c.id == "btn-key") {
                    ++copies;
                    pageOf = pageId;
                    EXPECT_EQ(c.title, "Rec");
                }
                if (c.children)
                    count(*c.children, pageId);
            }
        };
    for (const auto& scene : onDisk.profiles)
        for (const auto& p : scene.pages)
            count(p.controls, p.id);
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(pageOf, "g-pad");
    // The window shows what was stored: the control has left the page on the canvas.
    EXPECT_EQ(model().draft(), receiver().config());
    for (ControlTile* shown : view.findChildren<ControlTile*>())
        EXPECT_FALSE(shown->isVisible() && shown->control().id == "btn-key");
}

TEST_F(SettingsViewTest, AHiddenWindowDoesNothingAndIsRightWhenShownAgain)
{
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.hide();
    settle(); // what the hiding itself laid out
    padsMustPair(receiver());
    WidgetWork work(view);
    QSignalSpy drafts(&model(), &SettingsModel::draftChanged);

    // A pad pairs and edits the configuration, another one waits for the code.
    auto paired = pairedPad(receiver(), "Tablet", "dev-t");
    PadEvent edit;
    edit.kind = PadEvent::Kind::configEdit;
    edit.revision = receiver().config().revision;
    PadConfig changed = receiver().config();
    changed.profiles[0].name = "From the pad";
    edit.config = changed;
    QSignalSpy stored(&receiver(), &Receiver::configChanged);
    paired->send(edit);
    ASSERT_TRUE(stored.wait(5000));
    auto waiting = waitingPad(receiver(), "Phone", "dev-p");
    settle();

    EXPECT_EQ(drafts.count(), 0); // no document copied for a window nobody sees
    EXPECT_EQ(work.created + work.relaid + work.painted, 0);
    EXPECT_EQ(picker().status()->text(), QStringLiteral("iPhone/iPad はつながっていません"));
    // isVisible() would be false for anything in a hidden window. isVisibleTo() asks whether the
    // banner would show if the view did, so it really tests the banner's own state.
    EXPECT_FALSE(banner().isVisibleTo(&view));

    // Shown: up to date before anything else happens.
    view.show();
    // No event loop runs between show() and these checks, so the catching up has to happen within
    // show() itself and not on a later frame.
    EXPECT_EQ(model().draft().profiles[0].name, "From the pad");
    EXPECT_EQ(model().baseRevision(), receiver().config().revision);
    EXPECT_EQ(view.sidebar().rows()[0].name, QStringLiteral("From the pad"));
    // Counts one device although two have contacted the receiver: the phone is still waiting for
    // its code and appears in the banner instead.
    EXPECT_EQ(picker().status()->text(), QStringLiteral("直すと、つながっている 1 台にすぐ送ります"));
    EXPECT_TRUE(banner().isVisibleTo(&view));
    EXPECT_EQ(banner().title(), QStringLiteral("「Phone」がつなごうとしています"));
}

} // namespace
