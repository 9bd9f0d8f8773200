/*
 * Drives SettingsModel, which holds the settings window's draft of the configuration, against a
 * running receiver, its config file and its log. start() stores a document, starts the receiver
 * and builds the model; edits then change the draft, mark it dirty and are stored 400 ms after the
 * last one, merged with what a pad stored meanwhile. The test clock moves through advance(), while
 * work done away from the event loop takes real time and needs settle(). Tests compare the draft
 * with stored(), the file through fileContent() and the cells of controls through placements().
 * Call start() before a helper that uses the receiver or model.
 */
#include "editor/SettingsModel.h"

#include "editor/DraftMerge.h"
#include "model/Json.h"
#include "support/FakeToolboxItems.h"
#include "support/PadServerPads.h"
#include "support/ReceiverHarness.h"
#include "support/TestPad.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>

namespace corvane {
namespace {

using namespace std::chrono_literals;
using DC = PadConfig::DeviceClass;
using P = PadConfig::Placement;
using test::PadServerPads;

// What a pad's edit does to its copy of the configuration, as the tests' pads make it.
namespace padEdit {

// Returns a reference into c, so it holds until the list of scenes or pages changes. An unknown id
// throws, which makes a mistyped case fail at once instead of editing nothing.
PadConfig::Page& page(PadConfig& c, const std::string& id)
{
    for (auto& scene : c.profiles)
        for (auto& p : scene.pages)
            if (p.id == id)
                return p;
    throw std::runtime_error("no page " + id);
}

// Takes the first control with the id out of its page (and out of the page's layouts).
PadConfig::Control take(PadConfig& c, const std::string& id)
{
    // A lambda cannot name itself, so the recursion into folders goes through this std::function,
    // which the lambda captures by reference.
    std::function<std::optional<PadConfig::Control>(std::vector<PadConfig::Control>&)> from =
        [&](std::vector<PadConfig::Control>& list) -> std::optional<PadConfig::Control> {
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->id == id) {
                // The copy has to come before the erase, which destroys the control and makes the
                // iterator unusable; returning right after it ends the loop.
                auto taken = *it;
                list.erase(it);
                return taken;
            }
            // A folder is searched before the controls that follow it, so with a repeated id the
            // child of an earlier folder is taken before a later top-level control.
            if (it->children)
                if (auto taken = from(*it->children))
                    return taken;
        }
        return std::nullopt;
    };
    for (auto& scene : c.profiles)
        for (auto& p : scene.pages)
            if (auto taken = from(p.controls)) {
                // Without this the page's layouts would keep a cell for a control that has left
                // the page.
                for (auto& layout : p.layouts)
                    std::erase_if(layout.placements, [&](const P& placement) { return placement.controlId == id; });
                return *taken;
            }
    throw std::runtime_error("no control " + id);
}

// Puts the control at a cell of the page's stored layout, which it makes when there is none.
void place(PadConfig::Page& p, DC device, const std::string& id, std::int64_t x, std::int64_t y)
{
    // The old placement is erased first, so the control ends up with one placement per layout.
    // Whether another control holds the target cell is not checked, which lets a case set up a
    // collision on purpose.
    grid::updatePageLayout(p, device, [&](PadConfig::Layout& layout) {
        std::erase_if(layout.placements, [&](const P& placement) { return placement.controlId == id; });
        layout.placements.push_back(grid::makePlacement(id, x, y, 1, 1));
    });
}

} // namespace padEdit

// Where every control of a document is: one line per page, "scene/page", its stored layouts
// (pp, pl, tp, tl: phone and tablet, portrait and landscape, with their grid sizes), then each
// top-level control with its cell on each of them in that order ("-" for none) and a folder's
// children in braces. The untitled button is "U"; pages and scenes the window made are "new".
std::string placements(const PadConfig& config)
{
    // Ids made by the model are 36 characters long and differ from run to run, so they are folded
    // into one word that an expected string can contain. The untitled button is tested first and
    // shows as "U" whatever its length.
    auto name = [](const std::string& id) {
        return id == PadServerPads::kUntitledId ? std::string("U") : id.size() == 36 ? std::string("new") : id;
    };
    auto abbreviation = [](DC device) {
        switch (device) {
        case DC::phonePortrait: return "pp";
        case DC::phoneLandscape: return "pl";
        case DC::padPortrait: return "tp";
        case DC::padLandscape: return "tl";
        default: return "??";
        }
    };
    // Nested folders nest their braces: a folder F holding F1 and F2 reads "F{F1 F2}". A space is
    // put before an entry except the first, so the text compares exactly.
    std::function<std::string(const std::vector<PadConfig::Control>&)> children =
        [&](const std::vector<PadConfig::Control>& list) {
            std::string out;
            for (const auto& c : list) {
                out += (out.empty() ? "" : " ") + name(c.id);
                if (c.children)
                    out += "{" + children(*c.children) + "}";
            }
            return out;
        };
    std::string out;
    for (const auto& scene : config.profiles)
        for (const auto& page : scene.pages) {
            // The line break goes before a page except the first, so the text has none at its end.
            out += (out.empty() ? "" : "\n") + name(scene.id) + "/" + name(page.id);
            for (const auto& layout : page.layouts)
                out += " " + std::string(abbreviation(layout.device)) + std::to_string(layout.columns) + "x"
                    + std::to_string(layout.rows);
            out += ":";
            for (const auto& c : page.controls) {
                out += " " + name(c.id);
                for (const auto& layout : page.layouts) {
                    // A control gets one mark per stored layout even where it has no cell. On a
                    // page storing four layouts, "W1@0,3@4,0@0,1@4,0" means cell (0, 3) on the
                    // first, (4, 0) on the second, and so on.
                    const auto* p = grid::placementOf(layout, c.id);
                    out += p ? "@" + std::to_string(p->x) + "," + std::to_string(p->y) : std::string("@-");
                    // A span is written when it is larger than one cell, as in "@1,0:2x2".
                    if (p && (p->spanW() > 1 || p->spanH() > 1))
                        out += ":" + std::to_string(p->spanW()) + "x" + std::to_string(p->spanH());
                }
                if (c.children)
                    out += "{" + children(*c.children) + "}";
            }
        }
    return out;
}


// Gives a test a receiver with its own files, a clock the test moves, a fake toolbox and the model
// on top of them. The helpers below either act as the window through the model, or act as another
// writer through the receiver and its store.
class SettingsModelTest : public ::testing::Test {
protected:
    static constexpr std::int64_t kRevision = PadServerPads::kRevision;

    // A fresh receiver per start; the log and files of earlier ones stay in their folders.
    std::unique_ptr<test::ReceiverHarness> h = std::make_unique<test::ReceiverHarness>();
    test::FakeToolboxItems toolbox;
    // Declared after the harness and the toolbox it is built from, so it is destroyed before them.
    std::unique_ptr<SettingsModel> model;
    std::size_t baseTimers = 0; // the receiver's own

    // Scene "P1" of the pads' configuration (page "G1": B1, T1, an untitled button, folder F
    // holding F1 and F2), and scene "P2" with pages "H1" (K1, K2) and "H2" (empty).
    static PadConfig configuration()
    {
        // Adds to the pads' shared configuration, so the first scene is whatever PadServerPads
        // defines and tests rely on its control order: B1, T1, the untitled button, F.
        PadConfig config = PadServerPads::configuration();
        PadConfig::Control k1("K1");
        k1.title = "Key 1";
        PadConfig::Control k2("K2");
        k2.title = "Key 2";
        PadConfig::Page h1("H1");
        h1.name = "1";
        h1.controls = {k1, k2};
        PadConfig::Page h2("H2");
        h2.name = "2";
        PadConfig::Profile p2("P2");
        p2.name = "Second";
        p2.pages = {h1, h2};
        config.profiles.push_back(p2);
        return config;
    }

    // Can be called several times in one test. The reference it returns dies with the next call,
    // which is why tests that start twice go on through the model pointer.
    SettingsModel& start(const PadConfig& stored = configuration())
    {
        // The old model goes first, because the harness it was built on may be replaced in the
        // next step.
        model.reset();
        if (h->receiver)
            h = std::make_unique<test::ReceiverHarness>();
        h->store(stored);
        h->start();
        model = std::make_unique<SettingsModel>(receiver(), h->time, toolbox);
        baseTimers = h->time.pending();
        return *model;
    }

    Receiver& receiver() { return *h->receiver; }
    // This is the receiver's live document and changes with a save. Tests that prepare a pad's
    // version copy it first.
    const PadConfig& stored() { return receiver().config(); }
    // Saves through the receiver and not through the model, so the model does not know of the new
    // revision until it reloads.
    bool save(const PadConfig& config) { return receiver().saveDraft(config).saved; }
    void advance(std::chrono::milliseconds by) { h->time.advance(by); }
    // A protocol-2 pad on this computer, its first messages taken.
    std::unique_ptr<test::TestPad> localPad(const std::string& name)
    {
        // The pad greets with the stored revision, and the four messages expected in return hold
        // no configuration. A configuration message read later therefore comes from a change made
        // during the test.
        auto pad = std::make_unique<test::TestPad>(receiver().port());
        EXPECT_TRUE(pad->waitConnected());
        pad->send(test::TestPad::hello(name, 2, "dev-" + name, std::nullopt, stored().revision));
        EXPECT_EQ(pad->kinds(4), (std::vector<std::string>{"hello", "frontApp", "obsStatus", "status"}));
        return pad;
    }
    // Counts the log lines that begin with the text for a save made in the settings window; rfind
    // with position 0 is a starts-with check. Saves that a pad causes are not meant to show up
    // here.
    std::size_t saves() const
    {
        std::size_t n = 0;
        for (const auto& line : h->logLines())
            if (line.rfind("設定画面で保存しました", 0) == 0)
                ++n;
        return n;
    }
    PadConfig fileContent()
    {
        QFile file(QString::fromStdString(h->configFile()));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // A file that cannot be decoded reads as a default configuration, so the comparison in the
        // test fails instead of the helper crashing.
        return json::decodeText<PadConfig>(file.readAll().toStdString()).value_or(PadConfig{});
    }
    const PadConfig::Page& page() { return *model->currentPage(); }
    PadConfig::Layout layout(DC device) { return model->effectiveLayout(device); }
    const P* placement(DC device, const std::string& id)
    {
        // effectiveLayout() returns a copy, and the static keeps it alive for the returned
        // pointer. The next call overwrites it, so read one result before asking for another.
        static PadConfig::Layout keep;
        keep = layout(device);
        return grid::placementOf(keep, id);
    }
    std::vector<std::string> topIds()
    {
        std::vector<std::string> ids;
        for (const auto& c : page().controls)
            ids.push_back(c.id);
        return ids;
    }
    std::vector<std::string> childIds(const std::string& folder)
    {
        std::vector<std::string> ids;
        // A missing folder gives the same empty list as a folder without children. Tests that care
        // about the difference look the folder up themselves.
        const auto* f = SettingsModel::findControl(folder, page().controls);
        if (f && f->children)
            for (const auto& c : *f->children)
                ids.push_back(c.id);
        return ids;
    }
    void selectPage(const std::string& profile, const std::string& pageId)
    {
        // Both calls are needed: after the scene alone changes, the page id still names a page of
        // the old scene and currentPage() is null.
        model->setProfileId(profile);
        model->setPageId(pageId);
    }
    // Until what the model does away from the event loop is done and taken back.
    void settle()
    {
        // This limit is real time, unlike the test clock, because the work runs on another thread.
        // Results come back as events, so the loop has to process them as well as wait.
        QDeadlineTimer deadline(10'000);
        while (model->busy() && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
        // A failed assertion here leaves this helper but not the calling test, which goes on and
        // may report further failures.
        ASSERT_FALSE(model->busy());
        // One more round delivers events that were queued when the work finished.
        QCoreApplication::processEvents();
    }
    // Stores a document through the road a pad's edit takes, on the stored revision.
    void storeAsPad(PadConfig config)
    {
        // Handing the store its own current revision rules out a refusal for an outdated one. The
        // stored revision rises by one, and the model is not told unless the test calls
        // storeDidChange().
        auto& store = receiver().serverForTests().configStore();
        ASSERT_EQ(store.apply(std::move(config), store.config().revision), ConfigStore::ApplyResult::saved);
    }
    // A file where the configuration folder belongs, and the folder back again.
    QString configFolder() const { return QString::fromStdString(h->configFile()).section('/', 0, -2); }
    void breakConfigFolder()
    {
        // The folder has to go before a plain file can take its path. While that file stands
        // there, no configuration can be written below it, whatever rights the user running the
        // test has.
        ASSERT_TRUE(QDir(configFolder()).removeRecursively());
        QFile blocker(configFolder());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    void mendConfigFolder()
    {
        // The folder comes back empty: the configuration file was deleted with the old one and
        // exists again after the next successful save.
        ASSERT_TRUE(QFile::remove(configFolder()));
        ASSERT_TRUE(QDir().mkpath(configFolder()));
    }
    std::vector<std::string> linesStartingWith(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const auto& line : h->logLines())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }
    static inline const std::string kReplacedPrefix = draftMerge::kReplacedLead;
    // The lines of merges: what the window's values replaced, what came back, what stayed removed.
    std::vector<std::string> mergeLines() const
    {
        // Lines come grouped by kind, first replaced, then restored, then dropped, and not in the
        // order of the log. An expected list that mixes kinds has to follow this order.
        std::vector<std::string> lines;
        for (const auto& lead : {draftMerge::kReplacedLead, draftMerge::kRestoredLead, draftMerge::kDroppedLead})
            for (auto& line : linesStartingWith(lead))
                lines.push_back(line);
        return lines;
    }
    // Scene "P1" with page "G1" (B1, T1, the untitled button and F{F1, F2}, a stored phone-portrait
    // layout only) and an empty page "G2"; scene "P2" ("Second") as in the model's tests.
    static PadConfig placedConfiguration()
    {
        // Storing just the phone-portrait layout lets a test see which actions write the other
        // three classes: an untouched page keeps "pp3x5" alone, while a removal or a new control
        // stores all four.
        PadConfig config = configuration();
        auto& g1 = config.profiles[0].pages[0];
        PadConfig::Layout pp;
        pp.device = DC::phonePortrait;
        pp.columns = 3;
        pp.rows = 5;
        pp.placements = {grid::makePlacement("B1", 0, 0, 1, 1), grid::makePlacement("T1", 1, 0, 1, 1),
                         grid::makePlacement(PadServerPads::kUntitledId, 2, 0, 1, 1),
                         grid::makePlacement("F", 0, 1, 1, 1)};
        g1.layouts = {pp};
        PadConfig::Page g2("G2");
        g2.name = "2";
        config.profiles[0].pages.push_back(g2);
        return config;
    }
    // The text placements() gives for placedConfiguration(). Cases in which a deletion is undone
    // by the merge expect exactly this again.
    static inline const std::string kPlacedBase = "P1/G1 pp3x5: B1@0,0 T1@1,0 U@2,0 F@0,1{F1 F2}\n"
                                    "P1/G2:\n"
                                    "P2/H1: K1 K2\n"
                                    "P2/H2:";
};

TEST_F(SettingsModelTest, StartsOnTheStoredConfigurationWithTheFirstSceneAndPage)
{
    auto& m = start();
    EXPECT_EQ(m.draft(), stored());
    EXPECT_EQ(m.baseRevision(), kRevision);
    EXPECT_EQ(m.profileId(), "P1");
    EXPECT_EQ(m.pageId(), "G1");
    EXPECT_EQ(m.controlId(), std::nullopt);
    EXPECT_TRUE(m.folderPath().empty());
    EXPECT_EQ(m.device(), DC::phonePortrait);
    EXPECT_FALSE(m.dirty());
    EXPECT_TRUE(m.autoSave());
    EXPECT_EQ(h->time.pending(), baseTimers); // the model starts no timer
}

TEST_F(SettingsModelTest, PageChangesEmptyTheFolderPathAndLookupsFollowTheSelection)
{
    auto& m = start();
    m.openFolder("F");
    m.setControlId("F1");
    EXPECT_EQ(m.selectedControl()->title, "Vol");
    EXPECT_EQ(m.openFolderControl()->id, "F");
    // Naming the page that is already current keeps the open folder; a real change of page empties
    // the path.
    m.setPageId("G1");
    EXPECT_EQ(m.folderPath(), std::vector<std::string>{"F"});
    m.setProfileId("P2");
    EXPECT_EQ(m.currentPage(), nullptr); // G1 is not a page of P2
    m.setPageId("H1");
    EXPECT_TRUE(m.folderPath().empty());
    EXPECT_EQ(m.currentPage()->id, "H1");
    EXPECT_EQ(m.pageIndex(), 0u);
    EXPECT_EQ(m.profileIndex(), 1u);
    // The path accepts an id that no control has. Going to no page at all must clear it too, so
    // this gives the next step something to clear.
    m.openFolder("X");
    m.setPageId(std::nullopt);
    EXPECT_TRUE(m.folderPath().empty());
    EXPECT_EQ(m.selectedControl(), nullptr);
    EXPECT_FALSE(m.dirty());
}

TEST_F(SettingsModelTest, EditsInABurstAreSavedOnceAfterTheLast)
{
    auto& m = start();
    auto pad = localPad("A");
    for (const char* title : {"a", "b", "c"}) {
        m.setControlId("B1");
        m.updateSelectedControl([&](PadConfig::Control& c) { c.title = title; });
        // The three edits fall at 0, 200 and 400 ms, and the clock then stands at 600 ms. Each
        // edit restarts the wait, so the save is due at 400 + 400 = 800 ms, which the steps of 199
        // ms and 1 ms below pin down.
        advance(200ms);
    }
    EXPECT_EQ(saves(), 0u);
    EXPECT_TRUE(m.dirty());
    advance(199ms);
    EXPECT_EQ(saves(), 0u);
    advance(1ms);
    EXPECT_EQ(saves(), 1u);
    EXPECT_EQ(stored().revision, kRevision + 1);
    EXPECT_EQ(m.baseRevision(), kRevision + 1);
    EXPECT_FALSE(m.dirty());
    EXPECT_EQ(m.draft(), stored());
    EXPECT_EQ(SettingsModel::findControl("B1", stored().profiles[0].pages[0].controls)->title, "c");
    // A clean draft schedules nothing further, so the count stays at one however long the clock
    // runs.
    advance(5s);
    EXPECT_EQ(saves(), 1u);

    // End to end: a protocol-2 pad has the new revision, and so has the file.
    std::vector<PadConfig> configs;
    // Three edits reach the pad as one configuration message, because the pad hears of the save
    // and not of the single edits.
    for (const auto& message : pad->sync())
        if (message.kind == HostMessage::Kind::config && message.config)
            configs.push_back(*message.config);
    EXPECT_EQ(configs, std::vector<PadConfig>{stored()});
    EXPECT_EQ(fileContent(), stored());
}

TEST_F(SettingsModelTest, DirtyFlagSchedulesOnlyWhenSet)
{
    auto& m = start();
    m.setDirty(false);
    advance(1s);
    EXPECT_EQ(saves(), 0u);
    // Marked at 0 and again at 300 ms, the draft is still unsaved at 600 ms and stored at 700 ms:
    // marking a dirty draft again also restarts the wait.
    m.setDirty(true);
    advance(300ms);
    m.setDirty(true);
    advance(300ms);
    EXPECT_EQ(saves(), 0u);
    advance(100ms);
    EXPECT_EQ(saves(), 1u);
    // No setDirty() here: the setter marks the draft by itself, and the save follows after the
    // usual wait.
    m.setAutoSwitch(true);
    advance(400ms);
    EXPECT_TRUE(stored().autoSwitch);
}

TEST_F(SettingsModelTest, WhichEditsMarkTheDraftDirty)
{
    struct Case {
        const char* name;
        std::function<void(SettingsModel&)> edit;
        bool dirty;
        bool draftChanges;
    };
    // The two flags are separate. Some edits mark the draft dirty although they find nothing to
    // change, such as retitling K1 while page G1 is shown, and that costs one save of an unchanged
    // document. Edits without a selection, an open folder or a page do neither.
    const std::vector<Case> cases{
        {"update of a control not on the page", [](SettingsModel& m) {
             m.setControlId("K1");
             m.updateSelectedControl([](PadConfig::Control& c) { c.title = "x"; });
         }, true, false},
        {"update of a control inside a folder", [](SettingsModel& m) {
             m.setControlId("F2");
             m.updateSelectedControl([](PadConfig::Control& c) { c.title = "x"; });
         }, true, true},
        {"update without a selected control", [](SettingsModel& m) {
             m.updateSelectedControl([](PadConfig::Control& c) { c.title = "x"; });
         }, false, false},
        {"children of a folder that is gone", [](SettingsModel& m) {
             m.openFolder("gone");
             m.updateFolderChildren([](SettingsModel::Controls& list) { list.clear(); });
         }, true, false},
        {"children without an open folder", [](SettingsModel& m) {
             m.updateFolderChildren([](SettingsModel::Controls& list) { list.clear(); });
         }, false, false},
        {"delete an unknown scene", [](SettingsModel& m) { m.deleteProfile("nope"); }, true, false},
        {"remove an absent app", [](SettingsModel& m) { m.removeProfileApp("org.x"); }, true, false},
        {"rename an unknown scene", [](SettingsModel& m) { m.renameProfile("nope", "x"); }, false, false},
        {"rename", [](SettingsModel& m) { m.renameProfile("P2", "Renamed"); }, true, true},
        {"add an app twice", [](SettingsModel& m) {
             // The first call changes the draft, hence the last flag. After setDirty(false) the
             // second call finds the app listed and marks nothing, and the save that the first
             // call had scheduled is not made.
             m.addProfileApp("org.x");
             m.setDirty(false);
             m.addProfileApp("org.x");
         }, false, true},
        {"set the default scene", [](SettingsModel& m) { m.setDefaultProfile(std::nullopt); }, true, true},
        {"layout without a page", [](SettingsModel& m) {
             m.setPageId(std::nullopt);
             m.updateLayout(DC::phonePortrait, [](PadConfig::Layout& l) { l.rows = 2; });
         }, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        PadConfig before = model->draft();
        // The expected count is one save exactly when the edit marked the draft, whether or not
        // the document differs.
        std::size_t savedBefore = saves();
        c.edit(*model);
        EXPECT_EQ(model->dirty(), c.dirty);
        EXPECT_EQ(model->draft() != before, c.draftChanges);
        advance(400ms);
        EXPECT_EQ(saves() - savedBefore, c.dirty ? 1u : 0u);
    }
}

TEST_F(SettingsModelTest, ScenesAndPages)
{
    PadConfig empty = configuration();
    empty.profiles.clear();
    empty.defaultProfileId.reset();
    auto& m = start(empty);
    EXPECT_EQ(m.profileId(), std::nullopt);
    EXPECT_EQ(m.pageId(), std::nullopt);
    m.newProfile();
    ASSERT_EQ(m.draft().profiles.size(), 1u);
    // A reference into the draft's list of scenes, good until that list changes; the checks
    // further down index the draft again.
    const auto& scene = m.draft().profiles[0];
    EXPECT_EQ(scene.name, "新しいシーン");
    EXPECT_EQ(scene.id.size(), 36u);
    EXPECT_EQ(m.profileId(), scene.id);
    EXPECT_EQ(page().name, "1");
    m.addPage();
    // A new page is named after its position, so the second one is called "2".
    EXPECT_EQ(page().name, "2");
    EXPECT_EQ(m.pageId(), m.draft().profiles[0].pages[1].id);
    m.addProfileApp("org.gnome.Calculator");
    EXPECT_EQ(m.draft().profiles[0].apps, std::vector<std::string>{"org.gnome.Calculator"});
    m.removeProfileApp("org.gnome.Calculator");
    EXPECT_TRUE(m.draft().profiles[0].apps.empty());

    PadConfig::Profile added("Z");
    // A scene added as it is gets selected but receives no first page, unlike one made by
    // newProfile(). addPage() then starts its numbering at "1".
    m.addProfile(added);
    EXPECT_EQ(m.profileId(), "Z");
    EXPECT_EQ(m.pageId(), std::nullopt);
    m.addPage();
    EXPECT_EQ(page().name, "1");
}

TEST_F(SettingsModelTest, DeletingScenesMovesTheSelectionAndClearsTheDefault)
{
    auto& m = start();
    m.setControlId("B1");
    m.deleteProfile("P2");
    EXPECT_EQ(m.profileId(), "P1"); // not selected: nothing moves
    EXPECT_EQ(m.controlId(), "B1");
    EXPECT_EQ(m.draft().defaultProfileId, "P1");

    PadConfig three = configuration();
    // P2 is both selected and the default here, so one deletion has to move the selection to the
    // first page of what remains, empty the folder path and clear the default.
    three.defaultProfileId = "P2";
    start(three);
    selectPage("P2", "H2");
    model->openFolder("x");
    model->deleteProfile("P2");
    EXPECT_EQ(model->profileId(), "P1");
    EXPECT_EQ(model->pageId(), "G1");
    EXPECT_TRUE(model->folderPath().empty());
    EXPECT_EQ(model->draft().defaultProfileId, std::nullopt);
    // With the last scene gone nothing is selected, and the empty list is stored like any other
    // document.
    model->deleteProfile("P1");
    EXPECT_EQ(model->profileId(), std::nullopt);
    EXPECT_EQ(model->pageId(), std::nullopt);
    advance(400ms);
    EXPECT_TRUE(stored().profiles.empty());
    EXPECT_EQ(stored().defaultProfileId, std::nullopt);
}

TEST_F(SettingsModelTest, DeletingASceneByTheIdInTheDraftItselfRemovesOnlyThatScene)
{
    auto& m = start();
    // Copied before the deletion, since the entry it is read from moves. P2 slides into the slot
    // P1 had, so an id still read through the old reference would now say "P2" and match the wrong
    // scene.
    const std::string second = m.draft().profiles.at(1).id;
    m.deleteProfile(m.draft().profiles.front().id); // a reference into what is being erased
    ASSERT_EQ(m.draft().profiles.size(), 1u);
    EXPECT_EQ(m.draft().profiles.front().id, second);
}

TEST_F(SettingsModelTest, SavingWritesStatusKeysIntoFoldersToo)
{
    // Both roads: the save on this thread, and the one made ready away from the event loop.
    for (bool away : {false, true}) {
        SCOPED_TRACE(away ? "away" : "here");
        PadConfig config = configuration();
        auto& controls = config.profiles[0].pages[0].controls;
        PadConfig::Action cc;
        cc.kind = PadConfig::ActionKind::midiCC;
        // The 94 given here comes back in the key expected for B1, "mcu.note.94".
        cc.midi = PadConfig::MidiCC{1, 94, std::nullopt, std::nullopt, true};
        controls[0].action = cc; // B1
        PadConfig::ValueTarget fader;
        fader.kind = PadConfig::ValueTarget::Kind::mcuFader;
        // T1 could take a key from its action or from its target. The target has no midi part and
        // yields "mcu.fader.1"; F1 below, with 7 in its midi part, yields "mcu.fader.7".
        controls[1].kind = PadConfig::ControlKind::fader; // T1: both, the fader key wins
        controls[1].action = cc;
        controls[1].target = fader;
        (*controls[3].children)[0].target = fader; // F1, no midi
        (*controls[3].children)[0].target->midi = PadConfig::MidiCC{7, 0};
        (*controls[3].children)[1].statusKey = "kept";
        auto& m = start(config);
        if (away)
            m.offThreadBytes = 0;
        // With the limit at 0 even this small document is prepared on another thread. Without a
        // rename or the like, marking the draft is enough to make a save that fills in the keys.
        m.setDirty(true);
        advance(400ms);
        settle();
        const auto& saved = stored().profiles[0].pages[0].controls;
        EXPECT_EQ(saved[0].statusKey, "mcu.note.94");
        EXPECT_EQ(saved[1].statusKey, "mcu.fader.1");
        EXPECT_EQ((*saved[3].children)[0].statusKey, "mcu.fader.7");
        EXPECT_EQ((*saved[3].children)[1].statusKey, "kept");
        // The keys are written back into the draft as well; otherwise the draft would differ from
        // the stored document right after its own save.
        EXPECT_EQ(m.draft(), stored());

        // Keys already right: the save tells the views of no change.
        m.renameProfile("P1", "Renamed");
        // The spy is set up after the rename, so that edit's own signal is not counted.
        QSignalSpy drafts(&m, &SettingsModel::draftChanged);
        advance(400ms);
        settle();
        EXPECT_EQ(stored().profiles[0].name, "Renamed");
        EXPECT_EQ(drafts.count(), 0);
        EXPECT_EQ(m.draft(), stored());
    }
}

TEST_F(SettingsModelTest, ReloadRepairsASelectionThatIsGone)
{
    auto& m = start();
    selectPage("P2", "H1");
    m.setControlId("K2");
    // Edits a copy and saves it past the model, as another writer would; the model learns of it
    // through reloadFromServer().
    PadConfig next = stored();
    next.profiles[1].pages[0].controls.pop_back(); // K2 goes
    ASSERT_TRUE(save(next));
    m.reloadFromServer();
    EXPECT_EQ(m.profileId(), "P2");
    EXPECT_EQ(m.pageId(), "H1");
    EXPECT_EQ(m.controlId(), std::nullopt);
    EXPECT_EQ(m.baseRevision(), kRevision + 1);

    m.setControlId("K1");
    // Saving an unchanged document and reloading must not disturb the selection.
    ASSERT_TRUE(save(stored()));
    m.reloadFromServer();
    EXPECT_EQ(m.controlId(), "K1");

    selectPage("P1", "G1");
    m.openFolder("F");
    m.setControlId("F1");
    next = stored();
    // The selected scene itself disappears, so the selection falls back to the first remaining
    // scene and its first page, and the folder path, which belonged to the old page, goes with it.
    next.profiles.erase(next.profiles.begin());
    ASSERT_TRUE(save(next));
    m.reloadFromServer();
    EXPECT_EQ(m.profileId(), "P2");
    EXPECT_EQ(m.pageId(), "H1");
    EXPECT_EQ(m.controlId(), std::nullopt);
    EXPECT_TRUE(m.folderPath().empty());
}

TEST_F(SettingsModelTest, AFailedSaveKeepsTheDraftAndItsEdits)
{
    auto& m = start();
    m.renameProfile("P1", "Kept");
    const QString folder = QString::fromStdString(h->configFile()).section('/', 0, -2);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    advance(400ms);
    EXPECT_TRUE(m.dirty());
    EXPECT_EQ(m.draft().profiles[0].name, "Kept");
    // The draft stays based on the revision it started from, so a later attempt still merges
    // against the right document.
    EXPECT_EQ(m.baseRevision(), kRevision);

    PadConfig last = configuration();
    // The highest revision there is cannot be raised, so this save is refused without a fault on
    // disk. Draft and dirty flag must survive that as well.
    last.revision = std::numeric_limits<std::int64_t>::max();
    start(last);
    model->renameProfile("P1", "Kept");
    model->flushPendingSave();
    EXPECT_TRUE(model->dirty());
    EXPECT_EQ(model->draft().profiles[0].name, "Kept");
    EXPECT_EQ(stored(), last);
}

TEST_F(SettingsModelTest, APadsEditWhileTheDraftIsDirtyIsMergedAtTheSave)
{
    // Both roads: the save on this thread, and the one made ready away from the event loop.
    for (bool away : {false, true}) {
        SCOPED_TRACE(away ? "away" : "here");
        auto& m = start();
        if (away)
            m.offThreadBytes = 0;
        auto pad = localPad("A");
        m.setControlId("B1");
        m.updateSelectedControl([](PadConfig::Control& c) { c.title = "Window"; });
        m.renameProfile("P2", "Window scene");

        // Within the 0.4 s, a pad renames the page and a control, and retitles B1 as well.
        PadEvent edit;
        // A real message over the connection, based on the same revision as the window's draft.
        // B1's title is changed on both sides; the page name and T1's title are changed by the pad
        // alone.
        edit.kind = PadEvent::Kind::configEdit;
        edit.revision = stored().revision;
        PadConfig theirs = stored();
        theirs.profiles[0].pages[0].name = "Pad page";
        theirs.profiles[0].pages[0].controls[1].title = "Pad title";
        theirs.profiles[0].pages[0].controls[0].title = "Pad B1";
        edit.config = theirs;
        pad->send(edit);
        pad->sync();
        // Makes sure the pad's edit is stored before the window's save comes due. The pad's edit
        // is revision + 1 and the merged save revision + 2.
        ASSERT_EQ(stored().revision, kRevision + 1);

        advance(400ms);
        if (away)
            settle();
        const PadConfig file = fileContent();
        EXPECT_EQ(file.revision, kRevision + 2);
        EXPECT_EQ(file.profiles[0].pages[0].name, "Pad page");
        EXPECT_EQ(file.profiles[0].pages[0].controls[1].title, "Pad title");
        EXPECT_EQ(file.profiles[0].pages[0].controls[0].title, "Window");
        EXPECT_EQ(file.profiles[1].name, "Window scene");
        EXPECT_EQ(file, stored());
        // The draft is the merged document, clean, and shows the pad's changes.
        EXPECT_EQ(m.draft(), stored());
        EXPECT_FALSE(m.dirty());
        EXPECT_EQ(m.baseRevision(), kRevision + 2);
        EXPECT_EQ(m.controlId(), "B1");
        // One line names what the window's value replaced, and only that.
        auto lines = linesStartingWith(kReplacedPrefix);
        // The pad's other two changes collide with nothing, so they are taken over without a line
        // in the log.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], kReplacedPrefix + "「Window」のタイトル「Pad B1」");
        // Pads have it.
        auto sent = pad->sync();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().config, std::optional<PadConfig>(stored()));
    }
}

TEST_F(SettingsModelTest, RemovalsAndAdditionsOfBothSidesSurviveAMerge)
{
    struct Case {
        const char* name;
        std::function<void(SettingsModel&)> window;
        std::function<void(PadConfig&)> pad;
        // Where every control is afterwards (see `placements`).
        std::string placed;
        std::function<void(const PadConfig&)> check;
        std::string line = {};
    };
    const std::string p2 = "\nP2/H1: K1 K2\nP2/H2:";
    // The window's removal and drop store all four layouts of the page, with the cells shown.
    const std::string g1Layouts = "P1/G1 pp3x5 pl5x3 tp4x5 tl6x3:";
    // Where both sides changed different things, both changes survive. Where they meet, a removal
    // made by the window holds against a pad's new title, and a line in the log names the control
    // that was dropped.
    const std::vector<Case> cases{
        {"the pad removed a scene",
         [](SettingsModel& m) { m.renameProfile("P1", "W"); },
         [](PadConfig& c) { c.profiles.pop_back(); },
         "P1/G1: B1 T1 U F{F1 F2}",
         [](const PadConfig& c) { EXPECT_EQ(c.profiles[0].name, "W"); }},
        {"the pad removed a page",
         [](SettingsModel& m) { m.renameProfile("P2", "W"); },
         [](PadConfig& c) { c.profiles[1].pages.pop_back(); },
         "P1/G1: B1 T1 U F{F1 F2}\nP2/H1: K1 K2",
         [](const PadConfig& c) { EXPECT_EQ(c.profiles[1].name, "W"); }},
        {"the pad removed a control",
         [](SettingsModel& m) { m.renameProfile("P1", "W"); },
         [](PadConfig& c) { c.profiles[0].pages[0].controls.erase(c.profiles[0].pages[0].controls.begin()); },
         "P1/G1: T1 U F{F1 F2}" + p2,
         [](const PadConfig& c) { EXPECT_EQ(c.profiles[0].name, "W"); }},
        {"the pad removed a folder's child",
         [](SettingsModel& m) { m.renameProfile("P1", "W"); },
         [](PadConfig& c) { c.profiles[0].pages[0].controls[3].children->pop_back(); },
         "P1/G1: B1 T1 U F{F1}" + p2,
         [](const PadConfig&) {}},
        {"the window added a scene, a page and a control; the pad one, which takes a free cell",
         [](SettingsModel& m) {
             // newProfile() and addPage() select what they create, so the window has to step back
             // to P2 and then to G1 before the next edit. In the result W1 and PAD1 follow each
             // other: on the 4 x 5 grid the first row is full, so W1 gets (0, 1) and PAD1 (1, 1).
             m.newProfile();
             m.setProfileId("P2");
             m.addPage();
             m.setProfileId("P1");
             m.setPageId("G1");
             ASSERT_TRUE(m.dropNewControl(PadConfig::Control("W1"), 0, 3, DC::phonePortrait));
         },
         [](PadConfig& c) { c.profiles[0].pages[0].controls.push_back(PadConfig::Control("PAD1")); },
         g1Layouts
             + " B1@0,0@0,0@0,0@0,0 T1@1,0@1,0@1,0@1,0 U@2,0@2,0@2,0@2,0 F@0,1@3,0@3,0@3,0{F1 F2}"
               " W1@0,3@4,0@0,1@4,0 PAD1@1,1@0,1@1,1@5,0"
             + p2 + "\nP2/new:\nnew/new:",
         [](const PadConfig& c) { EXPECT_EQ(c.profiles[2].name, SettingsModel::kNewProfileName); }},
        {"the window removed a scene and a control; the pad renamed another scene",
         [](SettingsModel& m) {
             // T1's cell (1, 0) stays empty and the others keep theirs, because the removal stores
             // the layouts instead of letting the controls close up.
             m.deleteProfile("P2");
             m.removeControl("T1");
         },
         [](PadConfig& c) { c.profiles[0].name = "Pad"; },
         g1Layouts + " B1@0,0@0,0@0,0@0,0 U@2,0@2,0@2,0@2,0 F@0,1@3,0@3,0@3,0{F1 F2}",
         [](const PadConfig& c) { EXPECT_EQ(c.profiles[0].name, "Pad"); }},
        {"the window removed a control the pad retitled",
         [](SettingsModel& m) { m.removeControl("T1"); },
         [](PadConfig& c) { c.profiles[0].pages[0].controls[1].title = "Pad"; },
         g1Layouts + " B1@0,0@0,0@0,0@0,0 U@2,0@2,0@2,0@2,0 F@0,1@3,0@3,0@3,0{F1 F2}" + p2,
         [](const PadConfig&) {},
         draftMerge::kDroppedLead + "「Pad」"},
        {"both retitled different controls in a folder",
         [](SettingsModel& m) {
             m.setControlId("F1");
             m.updateSelectedControl([](PadConfig::Control& c) { c.title = "W"; });
         },
         [](PadConfig& c) { (*c.profiles[0].pages[0].controls[3].children)[1].title = "P"; },
         "P1/G1: B1 T1 U F{F1 F2}" + p2,
         [](const PadConfig& c) {
             const auto& children = *c.profiles[0].pages[0].controls[3].children;
             EXPECT_EQ(children[0].title, "W");
             EXPECT_EQ(children[1].title, "P");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& m = start();
        c.window(m);
        ASSERT_TRUE(m.dirty());
        // The store still holds the original here, as the window's edits wait in the draft. The
        // pad's version therefore knows nothing of them.
        PadConfig theirs = stored();
        c.pad(theirs);
        storeAsPad(theirs);
        advance(400ms);
        EXPECT_FALSE(m.dirty());
        // One revision for the pad's document and one for the merged save.
        EXPECT_EQ(stored().revision, kRevision + 2);
        EXPECT_EQ(fileContent(), stored());
        EXPECT_EQ(placements(stored()), c.placed);
        c.check(stored());
        EXPECT_EQ(mergeLines(), c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    }
}

// The window's edits and a pad's edit made meanwhile, through a real configEdit: where every
// control ends up (scene, page, folder, cell on each stored layout), its values, and the lines
// that name what one side's edit decided against the other's.
TEST_F(SettingsModelTest, ControlsAreMergedByIdentityWhereverEitherSideMovesThem)
{
    using draftMerge::kDroppedLead;
    using draftMerge::kReplacedLead;
    using draftMerge::kRestoredLead;
    using padEdit::page;
    using padEdit::place;
    using padEdit::take;
    // The returned function runs later, when the strings passed in may be gone, so it keeps copies
    // of them.
    auto retitle = [](const std::string& id, const std::string& title) {
        return [id, title](SettingsModel& m) {
            m.setControlId(id);
            m.updateSelectedControl([&](PadConfig::Control& c) { c.title = title; });
        };
    };
    // placed is the text expected from placements(), titles pairs ids with their final titles, and
    // lines is compared with mergeLines(). setup changes the starting document before the receiver
    // starts, background stores the pad's edit while the save is running, and also holds checks
    // that fit nowhere else.
    struct Case {
        const char* name;
        std::function<void(SettingsModel&)> window;
        std::function<void(PadConfig&)> pad;
        std::string placed;
        std::vector<std::pair<std::string, std::string>> titles;
        std::vector<std::string> lines;
        std::function<void(PadConfig&)> setup = {};
        bool background = false;
        std::function<void(const PadConfig&)> also = {};
    };
    const std::string g1Layouts = "P1/G1 pp3x5 pl5x3 tp4x5 tl6x3:";
    const std::string rest = "\nP1/G2:\nP2/H1: K1 K2\nP2/H2:";
    // The cases share a few rules. A control is followed by its id, so a pad's move and a window's
    // new title both apply. For the same value the window wins and the loss is logged. Something
    // the pad deleted comes back whole if the window edited it, while something the window deleted
    // stays deleted even if the pad edited it.
    const std::vector<Case> cases{
        {"the pad moves B1 to page G2 and recolours it; the window retitles it",
         retitle("B1", "W"),
         [](PadConfig& c) {
             // take() also removes B1's cell on G1. On G2, which stores no layout yet, place()
             // creates a 3 x 5 one, and that is the "pp3x5" expected for G2.
             auto b1 = take(c, "B1");
             b1.color = "#FF0000";
             page(c, "G2").controls.push_back(b1);
             place(page(c, "G2"), DC::phonePortrait, "B1", 1, 1);
         },
         "P1/G1 pp3x5: T1@1,0 U@2,0 F@0,1{F1 F2}\nP1/G2 pp3x5: B1@1,1\nP2/H1: K1 K2\nP2/H2:",
         {{"B1", "W"}},
         {},
         {},
         false,
         [](const PadConfig& c) { EXPECT_EQ(c.findControl("B1")->color, std::optional<std::string>("#FF0000")); }},
        {"the pad moves B1 into folder F; the window retitles it",
         retitle("B1", "W"),
         [](PadConfig& c) {
             auto b1 = take(c, "B1");
             // Index 2 is the folder because B1 has just left the list: B1 T1 U F has become T1 U
             // F.
             page(c, "G1").controls[2].children->push_back(b1);
         },
         "P1/G1 pp3x5: T1@1,0 U@2,0 F@0,1{F1 F2 B1}" + rest,
         {{"B1", "W"}},
         {}},
        {"a move into and out of a folder: the pad swaps B1 and F1; the window retitles both",
         [&](SettingsModel& m) {
             retitle("B1", "W")(m);
             retitle("F1", "WF")(m);
         },
         [](PadConfig& c) {
             // Both controls are out before either goes back in, so neither search can meet a
             // control that was already moved.
             auto b1 = take(c, "B1");
             auto f1 = take(c, "F1");
             auto& g1 = page(c, "G1");
             g1.controls[2].children->push_back(b1);
             g1.controls.push_back(f1);
             place(g1, DC::phonePortrait, "F1", 1, 1);
         },
         "P1/G1 pp3x5: T1@1,0 U@2,0 F@0,1{F2 B1} F1@1,1" + rest,
         {{"B1", "W"}, {"F1", "WF"}},
         {}},
        {"both move B1 on the grid: the window's cell holds",
         [](SettingsModel& m) { ASSERT_TRUE(m.moveControl("B1", 2, 1, DC::phonePortrait)); },
         [](PadConfig& c) { place(page(c, "G1"), DC::phonePortrait, "B1", 1, 1); },
         "P1/G1 pp3x5: B1@2,1 T1@1,0 U@2,0 F@0,1{F1 F2}" + rest,
         {{"B1", "Rec"}},
         {kReplacedLead + "ページ「1」の配置（phonePortrait）"}},
        {"the window moves B1 on the grid, the pad to page G2: it is on G2 once",
         [](SettingsModel& m) { ASSERT_TRUE(m.moveControl("B1", 2, 1, DC::phonePortrait)); },
         [](PadConfig& c) {
             // The pad's change of page outranks the window's move inside the old page. The cell
             // (2, 1) on G1 is then meaningless and must not leave a second B1 behind, and nothing
             // is logged as replaced.
             page(c, "G2").controls.push_back(take(c, "B1"));
             place(page(c, "G2"), DC::phonePortrait, "B1", 0, 0);
         },
         "P1/G1 pp3x5: T1@1,0 U@2,0 F@0,1{F1 F2}\nP1/G2 pp3x5: B1@0,0\nP2/H1: K1 K2\nP2/H2:",
         {{"B1", "Rec"}},
         {}},
        {"on a page without stored layouts the window drops W1, the pad adds PAD1",
         [](SettingsModel& m) {
             // H1 stores no layouts, so the drop writes all four. The pad gives PAD1 no cell, and
             // it gets a free one on each: on 3 columns K1, K2 and W1 fill the first row, which
             // leaves (0, 1), while the wider grids have (3, 0).
             m.setProfileId("P2");
             m.setPageId("H1");
             ASSERT_TRUE(m.dropNewControl(PadConfig::Control("W1"), 2, 0, DC::phonePortrait));
         },
         [](PadConfig& c) { page(c, "H1").controls.push_back(PadConfig::Control("PAD1")); },
         "P1/G1 pp3x5: B1@0,0 T1@1,0 U@2,0 F@0,1{F1 F2}\nP1/G2:\n"
         "P2/H1 pp3x5 pl5x3 tp4x5 tl6x3: K1@0,0@0,0@0,0@0,0 K2@1,0@1,0@1,0@1,0 W1@2,0@2,0@2,0@2,0 "
         "PAD1@0,1@3,0@3,0@3,0\nP2/H2:",
         {},
         {}},
        {"the window removes T1, the pad adds PAD1 at a cell",
         [](SettingsModel& m) { m.removeControl("T1"); },
         [](PadConfig& c) {
             // On phone portrait PAD1 keeps the cell the pad chose. On the other classes it does
             // not slip into T1's freed (1, 0) but lands where the fifth control of a default
             // layout goes: (4, 0), (0, 1) and (4, 0).
             page(c, "G1").controls.push_back(PadConfig::Control("PAD1"));
             place(page(c, "G1"), DC::phonePortrait, "PAD1", 1, 1);
         },
         g1Layouts + " B1@0,0@0,0@0,0@0,0 U@2,0@2,0@2,0@2,0 F@0,1@3,0@3,0@3,0{F1 F2} PAD1@1,1@4,0@0,1@4,0" + rest,
         {},
         {}},
        {"both add a control at one cell: the pad's moves to the first free one",
         [](SettingsModel& m) { ASSERT_TRUE(m.dropNewControl(PadConfig::Control("W1"), 1, 1, DC::phonePortrait)); },
         [](PadConfig& c) {
             // W1 holds (1, 1) and PAD1 gives way. Row 0 is full and F sits at (0, 1), so the
             // first free cell on phone portrait is (2, 1); that move is what the log line
             // reports.
             page(c, "G1").controls.push_back(PadConfig::Control("PAD1"));
             place(page(c, "G1"), DC::phonePortrait, "PAD1", 1, 1);
         },
         g1Layouts + " B1@0,0@0,0@0,0@0,0 T1@1,0@1,0@1,0@1,0 U@2,0@2,0@2,0@2,0 F@0,1@3,0@3,0@3,0{F1 F2} "
             "W1@1,1@4,0@0,1@4,0 PAD1@2,1@0,1@1,1@5,0" + rest,
         {},
         {kReplacedLead + "ページ「1」の配置（phonePortrait）"}},
        {"the pad deletes B1, which the window retitled: back with its cell",
         retitle("B1", "W"),
         [](PadConfig& c) { take(c, "B1"); },
         kPlacedBase,
         {{"B1", "W"}},
         {kRestoredLead + "「W」"}},
        {"the pad deletes folder F, in which the window retitled F1: back whole",
         retitle("F1", "WF"),
         [](PadConfig& c) { take(c, "F"); },
         kPlacedBase,
         {{"F1", "WF"}, {"F2", "Loud"}},
         {kRestoredLead + "「Folder」"}},
        {"a page deleted under an edit: the pad deletes G1, the window retitled B1 on it",
         retitle("B1", "W"),
         [](PadConfig& c) { std::erase_if(c.profiles[0].pages, [](const auto& p) { return p.id == "G1"; }); },
         kPlacedBase,
         {{"B1", "W"}, {"T1", "Light"}},
         {kRestoredLead + "ページ「1」"}},
        {"the window removes T1, which the pad retitled: it stays removed",
         [](SettingsModel& m) { m.removeControl("T1"); },
         [](PadConfig& c) { page(c, "G1").controls[1].title = "P"; },
         g1Layouts + " B1@0,0@0,0@0,0@0,0 U@2,0@2,0@2,0@2,0 F@0,1@3,0@3,0@3,0{F1 F2}" + rest,
         {},
         {kDroppedLead + "「P」"}},
        {"the window removes scene P2, in which the pad retitled K1",
         [](SettingsModel& m) { m.deleteProfile("P2"); },
         [](PadConfig& c) { page(c, "H1").controls[0].title = "PK"; },
         "P1/G1 pp3x5: B1@0,0 T1@1,0 U@2,0 F@0,1{F1 F2}\nP1/G2:",
         {},
         {kDroppedLead + "シーン「Second」"}},
        {"the window shrinks the grid, the pad moves B1 to a free cell",
         [](SettingsModel& m) {
             // Grid size and cells merge separately: the window's 3 x 1 holds, and so does the
             // pad's cell (1, 1), although it now lies outside the grid. Placements outside are
             // kept and not moved in.
             m.updateLayout(DC::phonePortrait, [](PadConfig::Layout& l) { grid::setGridSize(l, 3, 1); });
         },
         [](PadConfig& c) { place(page(c, "G1"), DC::phonePortrait, "B1", 1, 1); },
         "P1/G1 pp3x1: B1@1,1 T1@1,0 U@2,0 F@0,1{F1 F2}" + rest,
         {},
         {}},
        {"the pad shrinks the grid, the window moves T1 to a free cell",
         [](SettingsModel& m) { ASSERT_TRUE(m.moveControl("T1", 1, 2, DC::phonePortrait)); },
         [](PadConfig& c) { page(c, "G1").layouts[0].rows = 2; },
         "P1/G1 pp3x2: B1@0,0 T1@1,2 U@2,0 F@0,1{F1 F2}" + rest,
         {},
         {}},
        {"reordered scenes and pages: the pad's order, the window's new page after its predecessor",
         [&](SettingsModel& m) {
             // The page is added behind G2, the last page in the window's order. The pad puts G2
             // before G1, and the new page follows G2 there.
             retitle("B1", "W")(m);
             m.addPage();
         },
         [](PadConfig& c) {
             // After the first swap P1 is at index 1, so the second swap exchanges the pages of P1
             // and not those of P2.
             std::swap(c.profiles[0], c.profiles[1]);
             std::swap(c.profiles[1].pages[0], c.profiles[1].pages[1]);
         },
         "P2/H1: K1 K2\nP2/H2:\nP1/G2:\nP1/new:\nP1/G1 pp3x5: B1@0,0 T1@1,0 U@2,0 F@0,1{F1 F2}",
         {{"B1", "W"}},
         {}},
        {"a repeated id: the window removes the F1 in the folder, the pad retitles the other",
         [](SettingsModel& m) {
             // With the id twice on the page, the merge has to tell the child from the top-level
             // control. The child goes, and the other keeps its cell (1, 1) and the pad's title.
             m.openFolder("F");
             m.removeControl("F1");
         },
         [](PadConfig& c) { page(c, "G1").controls.back().title = "P"; },
         "P1/G1 pp3x5: B1@0,0 T1@1,0 U@2,0 F@0,1{F2} F1@1,1" + rest,
         {{"F1", "P"}},
         {},
         [](PadConfig& c) {
             // findControl() reaches the child first, since F stands before the copy. The copy is
             // appended last, which is why the pad's edit finds it with back().
             auto copy = *SettingsModel::findControl("F1", page(c, "G1").controls);
             copy.title = "Vol 2";
             page(c, "G1").controls.push_back(copy);
             place(page(c, "G1"), DC::phonePortrait, "F1", 1, 1);
         }},
        {"a pad edit during a background save: the pad moves B1 to G2, the window retitles it",
         retitle("B1", "W"),
         [](PadConfig& c) {
             page(c, "G2").controls.push_back(take(c, "B1"));
             place(page(c, "G2"), DC::phonePortrait, "B1", 2, 2);
         },
         "P1/G1 pp3x5: T1@1,0 U@2,0 F@0,1{F1 F2}\nP1/G2 pp3x5: B1@2,2\nP2/H1: K1 K2\nP2/H2:",
         {{"B1", "W"}},
         {},
         {},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PadConfig base = placedConfiguration();
        if (c.setup)
            c.setup(base);
        auto& m = start(base);
        if (c.background)
            m.offThreadBytes = 0;
        auto pad = localPad("A");
        // Both sides start from the same stored document: the pad's version is made from a copy,
        // and the window edits the draft.
        PadConfig theirs = stored();
        c.pad(theirs);
        c.window(m);
        ASSERT_TRUE(m.dirty());
        // Here the save has begun on the older document when the pad's arrives, so it has to
        // notice the newer revision by itself. The other cases store the pad's edit before the
        // save is due.
        if (c.background) {
            // Stored while the save is under way: the save finds it and merges onto it.
            advance(400ms);
            ASSERT_TRUE(m.busy());
            storeAsPad(theirs);
            settle();
        } else {
            PadEvent edit;
            edit.kind = PadEvent::Kind::configEdit;
            edit.revision = stored().revision;
            edit.config = theirs;
            pad->send(edit);
            pad->sync();
            ASSERT_EQ(stored().revision, kRevision + 1);
            advance(400ms);
        }
        EXPECT_FALSE(m.dirty());
        // The same two steps on both paths, so even the background save that had to merge used a
        // single revision.
        EXPECT_EQ(stored().revision, kRevision + 2);
        EXPECT_EQ(fileContent(), stored());
        EXPECT_EQ(m.draft(), stored());
        EXPECT_EQ(placements(stored()), c.placed);
        for (const auto& [id, title] : c.titles) {
            const auto* control = stored().findControl(id);
            ASSERT_TRUE(control) << id;
            EXPECT_EQ(control->title, title) << id;
        }
        EXPECT_EQ(mergeLines(), c.lines);
        if (c.also)
            c.also(stored());
    }
}

TEST_F(SettingsModelTest, AFailedSaveIsRetriedUntilItIsStoredAndTheModelSaysSo)
{
    auto& m = start();
    // Counts changes of the failing state, not failed attempts: one signal when the trouble
    // begins, a second when it ends.
    QSignalSpy failing(&m, &SettingsModel::saveFailingChanged);
    breakConfigFolder();
    m.renameProfile("P1", "Kept");
    advance(400ms);
    EXPECT_TRUE(m.saveFailing());
    EXPECT_TRUE(m.dirty());
    // The line blames the folder, which is at fault.
    auto lines = linesStartingWith(PadServer::kSettingsNotStored);
    ASSERT_EQ(lines.size(), 1u);
    // A starts-with check; what follows the folder's path is left open.
    EXPECT_EQ(lines[0].rfind(PadServer::kSettingsNotStored + "（設定フォルダに書き込めません: "
                  + configFolder().toStdString() + ": ", 0), 0u) << lines[0];

    // Retried after 1, 2, 4, 8, 16, 30 and 30 s. A retry that fails as the last one did says
    // nothing, so here each meets another cause than the last (the folder, then a folder where
    // the file belongs) and names it.
    const QString file = QString::fromStdString(h->configFile());
    // The first failure, at the end of the normal wait, has already written its line.
    std::size_t attempts = 1;
    bool folderBlocked = true;
    for (auto wait : {1s, 2s, 4s, 8s, 16s, 30s, 30s}) {
        // Flips before use, so the first retry meets a directory in place of the file, the next
        // one a blocked folder, and so on. After seven turns the directory is in place, and
        // removing it later is what lets the save through.
        folderBlocked = !folderBlocked;
        if (folderBlocked) {
            ASSERT_TRUE(QDir().rmdir(file));
            breakConfigFolder();
        } else {
            mendConfigFolder();
            ASSERT_TRUE(QDir().mkdir(file));
        }
        // One millisecond short of the wait nothing may have happened; the last one brings the
        // attempt. Together they fix the length of each pause exactly.
        advance(wait - 1ms);
        EXPECT_EQ(linesStartingWith(PadServer::kSettingsNotStored).size(), attempts);
        advance(1ms);
        EXPECT_EQ(linesStartingWith(PadServer::kSettingsNotStored).size(), ++attempts);
    }
    // The same cause again: no line.
    advance(30s);
    EXPECT_EQ(linesStartingWith(PadServer::kSettingsNotStored).size(), attempts);
    EXPECT_TRUE(m.saveFailing());
    // Eight differently caused failures and a silent repeat have passed, yet the state has changed
    // just once.
    EXPECT_EQ(failing.count(), 1);

    // Once the folder takes files again, the next retry stores the edit: within 30 s, and says
    // the writes work again.
    ASSERT_TRUE(QDir().rmdir(file));
    advance(30s);
    EXPECT_EQ(linesStartingWith(PadServer::kWrittenAgain).size(), 1u);
    EXPECT_EQ(fileContent().profiles[0].name, "Kept");
    // The failed attempts used up no revision numbers.
    EXPECT_EQ(fileContent().revision, kRevision + 1);
    EXPECT_FALSE(m.saveFailing());
    EXPECT_FALSE(m.dirty());
    EXPECT_EQ(failing.count(), 2);
    // A later failure starts again at 1 s.
    breakConfigFolder();
    m.renameProfile("P1", "Again");
    advance(400ms);
    EXPECT_TRUE(m.saveFailing());
    mendConfigFolder();
    // Had the pauses gone on from the earlier 30 s, nothing would be stored after one second.
    advance(1s);
    EXPECT_EQ(fileContent().profiles[0].name, "Again");
    EXPECT_FALSE(m.saveFailing());
}

TEST_F(SettingsModelTest, AwayFromTheEventLoopEditsDuringASaveAreKeptAndTheFlushWaitsForIt)
{
    auto& m = start();
    m.offThreadBytes = 0;
    m.renameProfile("P1", "First");
    advance(400ms);
    EXPECT_TRUE(m.busy());
    // Typed while the save is under way: kept in the draft and saved after it.
    m.renameProfile("P1", "Second");
    // The running save works on the document as it was when it began, so "First" is stored. The
    // draft must not be overwritten by that result, and it stays dirty so that "Second" gets a
    // save of its own.
    settle();
    EXPECT_EQ(stored().profiles[0].name, "First");
    EXPECT_EQ(m.draft().profiles[0].name, "Second");
    EXPECT_TRUE(m.dirty());
    advance(400ms);
    settle();
    EXPECT_EQ(fileContent().profiles[0].name, "Second");
    EXPECT_EQ(fileContent().revision, kRevision + 2);
    EXPECT_FALSE(m.dirty());
    EXPECT_EQ(m.draft(), stored());

    // A merged save under way: what is typed meanwhile is merged onto its result next time.
    PadConfig theirs = stored();
    theirs.profiles[1].name = "Pad";
    storeAsPad(theirs);
    // The pad changed the other scene, so this save has to merge. B1 is retitled while that is
    // going on, which makes the next save start from the merged result without losing either
    // change.
    m.renameProfile("P1", "Merged");
    advance(400ms);
    EXPECT_TRUE(m.busy());
    m.setControlId("B1");
    m.updateSelectedControl([](PadConfig::Control& c) { c.title = "Typed"; });
    settle();
    EXPECT_TRUE(m.dirty());
    advance(400ms);
    settle();
    EXPECT_FALSE(m.dirty());
    EXPECT_EQ(fileContent().profiles[0].name, "Merged");
    EXPECT_EQ(fileContent().profiles[1].name, "Pad");
    EXPECT_EQ(SettingsModel::findControl("B1", fileContent().profiles[0].pages[0].controls)->title, "Typed");
    EXPECT_EQ(m.draft(), stored());

    // At quit, a save under way and an edit after it both reach the file before the flush returns.
    m.renameProfile("P1", "Third");
    // The save of "Third" is under way when "Last" is typed. The flush has to wait for the one and
    // then store the other, with no clock movement and no settle() from the test.
    advance(400ms);
    m.renameProfile("P1", "Last");
    m.flushPendingSave();
    EXPECT_FALSE(m.busy());
    EXPECT_EQ(fileContent().profiles[0].name, "Last");
    EXPECT_FALSE(m.dirty());
}

TEST_F(SettingsModelTest, AStoredConfigurationIsReloadedAwayFromTheEventLoopUnlessTheDraftIsDirty)
{
    auto& m = start();
    m.offThreadBytes = 0;
    // H2 is selected because the pad is about to delete it, being the last page of P2.
    selectPage("P2", "H2");
    PadConfig theirs = stored();
    theirs.profiles[1].pages.pop_back();
    theirs.profiles[0].name = "From pad";
    storeAsPad(theirs);
    // Tells the model that the store changed. The copy is made on another thread, so the draft
    // keeps showing the old scene name until settle() has taken the result back.
    m.storeDidChange();
    EXPECT_TRUE(m.busy());
    EXPECT_EQ(m.draft().profiles[0].name, "Scene"); // not yet
    settle();
    EXPECT_EQ(m.draft(), stored());
    EXPECT_EQ(m.baseRevision(), kRevision + 1);
    EXPECT_EQ(m.pageId(), "H1"); // the page that is gone: the scene's first
    EXPECT_FALSE(m.dirty());

    // An edit made while the copy is under way wins: the copy is dropped, the save merges.
    theirs = stored();
    theirs.profiles[1].name = "Pad again";
    storeAsPad(theirs);
    // The copy is requested while the draft is clean and arrives after the rename has made it
    // dirty. Taking it then would wipe out the rename; the later save brings in the pad's name by
    // merging.
    m.storeDidChange();
    m.renameProfile("P1", "Window");
    settle();
    EXPECT_EQ(m.draft().profiles[1].name, "Second");
    advance(400ms);
    settle();
    EXPECT_EQ(fileContent().profiles[0].name, "Window");
    EXPECT_EQ(fileContent().profiles[1].name, "Pad again");
    EXPECT_EQ(m.draft(), stored());

    // A dirty draft is not replaced by a reload.
    m.renameProfile("P1", "Dirty");
    theirs = stored();
    theirs.profiles[1].name = "Third";
    storeAsPad(theirs);
    // No copy is even started for a dirty draft, hence the check that the model is not busy. The
    // pad's "Third" stays out of the draft until a save merges it.
    m.storeDidChange();
    EXPECT_FALSE(m.busy());
    EXPECT_EQ(m.draft().profiles[0].name, "Dirty");
    EXPECT_EQ(m.draft().profiles[1].name, "Pad again");
}

TEST_F(SettingsModelTest, FlushSavesAPendingEditAtOnceAndADestroyedModelLeavesNoTimers)
{
    auto& m = start();
    // Nothing is pending, so the flush writes nothing and logs no save.
    m.flushPendingSave();
    EXPECT_EQ(saves(), 0u);
    m.renameProfile("P1", "Quit");
    advance(300ms);
    // Saves 100 ms early. The timer of that edit must not store it a second time, which the full
    // second below would show.
    m.flushPendingSave();
    EXPECT_EQ(fileContent().profiles[0].name, "Quit");
    EXPECT_EQ(fileContent().revision, kRevision + 1);
    advance(1s);
    EXPECT_EQ(saves(), 1u);

    m.renameProfile("P1", "Gone");
    m.showNotice("x");
    // The model goes away with an unsaved edit and a notice showing, so both timers have to be
    // cancelled. The edit itself is lost: a caller who wants it kept has to flush first.
    model.reset();
    EXPECT_EQ(h->time.pending(), baseTimers);
    advance(5s);
    EXPECT_EQ(saves(), 1u);
}

TEST_F(SettingsModelTest, NoticesClearThemselvesOnlyWhileUnchanged)
{
    auto& m = start();
    m.showNotice("one");
    advance(1s);
    m.showNotice("two");
    // Three seconds after "one" its time is up, but the text is now "two" and stays. "two" was
    // shown at 1 s and goes at 4 s, which the next two steps pin down.
    advance(2s);
    EXPECT_EQ(m.notice(), "two");
    advance(999ms);
    EXPECT_EQ(m.notice(), "two");
    advance(1ms);
    EXPECT_EQ(m.notice(), std::nullopt);

    m.showNotice("same");
    advance(1s);
    m.showNotice("same");
    // The text is the same both times, so the first showing's time limit clears it, 3 s after the
    // first call and only 2 s after the second.
    advance(2s);
    EXPECT_EQ(m.notice(), std::nullopt);
}

TEST_F(SettingsModelTest, RemovalRecordsPlacementsAndStoresAllFourLayouts)
{
    auto& m = start();
    // T1 placed on phonePortrait (default) and padLandscape; stored elsewhere without it.
    m.updateLayout(DC::phoneLandscape, [](PadConfig::Layout& l) {
        std::erase_if(l.placements, [](const P& p) { return p.controlId == "T1"; });
    });
    m.updateLayout(DC::padPortrait, [](PadConfig::Layout& l) {
        std::erase_if(l.placements, [](const P& p) { return p.controlId == "T1"; });
    });
    // T1 is not a folder, but the path accepts it. Removing the control has to take it out of the
    // path as well as out of the selection.
    m.openFolder("T1");
    m.setControlId("T1");
    m.removeControlWithNotice("T1");
    ASSERT_EQ(m.removedStack().size(), 1u);
    const auto& record = m.removedStack().back();
    EXPECT_EQ(record.profileId, "P1");
    EXPECT_EQ(record.pageId, "G1");
    EXPECT_EQ(record.index, 1u);
    EXPECT_EQ(record.parentId, std::nullopt);
    EXPECT_EQ(record.control.title, "Light");
    // Two of the four classes show T1, and only those are recorded, in class order.
    ASSERT_EQ(record.placements.size(), 2u);
    EXPECT_EQ(record.placements[0], std::make_pair(DC::phonePortrait, P{"T1", 1, 0}));
    EXPECT_EQ(record.placements[1], std::make_pair(DC::padLandscape, P{"T1", 1, 0}));
    EXPECT_EQ(m.notice(), "「Light」を削除しました（Ctrl+Z で取り消し）");
    EXPECT_EQ(m.controlId(), std::nullopt);
    EXPECT_TRUE(m.folderPath().empty());
    // The default layout depends on the list of controls. If it were worked out again without T1,
    // F would move up from index 3 to 2 and jump from (0, 1) to (2, 0) on the phone; storing all
    // four layouts at the removal prevents that.
    ASSERT_EQ(page().layouts.size(), 4u);
    for (const auto& l : page().layouts) {
        EXPECT_EQ(grid::placementOf(l, "T1"), nullptr);
        EXPECT_NE(grid::placementOf(l, "F"), nullptr); // the others keep their default cells
    }
    EXPECT_EQ(placement(DC::phonePortrait, "F")->x, 0);
    EXPECT_EQ(placement(DC::phonePortrait, "F")->y, 1);

    // Undo puts it back at its index and its cells.
    EXPECT_TRUE(m.undoRemove());
    EXPECT_EQ(topIds()[1], "T1");
    EXPECT_EQ(*placement(DC::phonePortrait, "T1"), (P{"T1", 1, 0}));
    EXPECT_EQ(*placement(DC::padLandscape, "T1"), (P{"T1", 1, 0}));
    // The record has no cell for this class, so undo does not invent one.
    EXPECT_EQ(placement(DC::padPortrait, "T1"), nullptr);
    EXPECT_EQ(m.controlId(), "T1");
    EXPECT_EQ(m.notice(), "「Light」を戻しました");
    // The one record was used up by the first undo.
    EXPECT_FALSE(m.undoRemove());
}

TEST_F(SettingsModelTest, EmptyTitlesAreCalledButton)
{
    auto& m = start();
    m.removeControlWithNotice(PadServerPads::kUntitledId);
    EXPECT_EQ(m.notice(), "「ボタン」を削除しました（Ctrl+Z で取り消し）");
    EXPECT_TRUE(m.undoRemove());
    EXPECT_EQ(m.notice(), "「ボタン」を戻しました");
    // An id that is not on the page still shows the notice and marks the draft dirty, but leaves
    // no record, so there is nothing to undo.
    m.removeControlWithNotice("nothing");
    EXPECT_EQ(m.notice(), "「ボタン」を削除しました（Ctrl+Z で取り消し）");
    EXPECT_TRUE(m.removedStack().empty());
    EXPECT_TRUE(m.dirty());
}

TEST_F(SettingsModelTest, TheThirtyFirstRemovalDropsTheOldestRecord)
{
    PadConfig config = configuration();
    auto& controls = config.profiles[1].pages[1].controls; // H2
    // One more than the 30 records the model keeps.
    for (int i = 1; i <= 31; ++i) {
        PadConfig::Control c("R" + std::to_string(i));
        c.title = "R" + std::to_string(i);
        controls.push_back(c);
    }
    auto& m = start(config);
    selectPage("P2", "H2");
    // Each removal takes the first control left on the page, so index 0 is recorded throughout.
    for (int i = 1; i <= 31; ++i)
        m.removeControl("R" + std::to_string(i));
    EXPECT_EQ(m.removedStack().size(), 30u);
    EXPECT_TRUE(page().controls.empty());
    // Undo runs backwards from R31. Each control goes in at index 0, before the ones already back,
    // which restores the old order with R2 in front; the record of R1 was dropped and R1 stays
    // gone.
    for (int i = 31; i >= 2; --i) {
        ASSERT_TRUE(m.undoRemove());
        EXPECT_EQ(m.controlId(), "R" + std::to_string(i));
    }
    EXPECT_FALSE(m.undoRemove());
    EXPECT_EQ(page().controls.size(), 30u);
    EXPECT_EQ(page().controls.front().id, "R2");
}

TEST_F(SettingsModelTest, RemovingByAnIdHeldInTheDraftRemovesThatControl)
{
    // Views pass the id of the control they show, which lives in the draft being edited.
    auto& m = start();
    // A reference into the control about to be erased, so it must not be read after the removal.
    // The copy below is what the checks use.
    const std::string& held = page().controls.back().id;
    const std::string expected = held;
    m.removeControlWithNotice(held);
    EXPECT_TRUE(std::none_of(page().controls.begin(), page().controls.end(),
        [&](const auto& c) { return c.id == expected; }));
    ASSERT_TRUE(m.undoRemove());
    EXPECT_EQ(page().controls.back().id, expected);
}

TEST_F(SettingsModelTest, UndoInsideAFolderAndAfterThePageChanged)
{
    auto& m = start();
    m.removeControl("F2");
    // Refers into the stack of records, so it is read before the next removal adds to that stack.
    const auto& record = m.removedStack().back();
    EXPECT_EQ(record.parentId, "F");
    EXPECT_EQ(record.index, 1u);
    EXPECT_TRUE(record.placements.empty());
    m.removeControl("F1");
    EXPECT_TRUE(childIds("F").empty());

    // The selection is moved to another scene, page and folder, so the undo has to bring the user
    // back to where the control reappears.
    selectPage("P2", "H1");
    m.openFolder("K1");
    m.setControlId("K1");
    EXPECT_TRUE(m.undoRemove()); // F1 back at 0, the folder opened
    EXPECT_EQ(m.profileId(), "P1");
    EXPECT_EQ(m.pageId(), "G1");
    EXPECT_EQ(m.folderPath(), std::vector<std::string>{"F"});
    EXPECT_EQ(m.controlId(), "F1");
    EXPECT_TRUE(m.undoRemove()); // F2 at index 1
    EXPECT_EQ(childIds("F"), (std::vector<std::string>{"F1", "F2"}));

    // An index past the end appends.
    m.removeControl("B1");
    m.removeControl("T1");
    m.removeControl("F");
    m.removeControl(PadServerPads::kUntitledId);
    EXPECT_TRUE(m.undoRemove());
    EXPECT_TRUE(m.undoRemove());
    // The untitled button was removed last, at index 0, and F before it, at index 1. Undone in
    // reverse, the button comes first and F goes in behind it.
    EXPECT_EQ(topIds(), (std::vector<std::string>{PadServerPads::kUntitledId, "F"}));
}

TEST_F(SettingsModelTest, UndoWhoseSceneIsGoneIsDiscarded)
{
    auto& m = start();
    m.removeControl("B1");
    selectPage("P2", "H1");
    m.removeControl("K1");
    m.deleteProfile("P2");
    EXPECT_FALSE(m.undoRemove());
    // The failed undo has still consumed K1's record. That is why the next call reaches B1 instead
    // of failing on the same record again.
    EXPECT_EQ(m.removedStack().size(), 1u);
    EXPECT_TRUE(m.undoRemove());
    EXPECT_EQ(m.controlId(), "B1");
    EXPECT_FALSE(m.undoRemove());
}

TEST_F(SettingsModelTest, UndoWhoseFolderIsGoneRestoresAtTheTopLevel)
{
    auto& m = start();
    m.removeControl("F1");
    // Starts from the stored document, which never saw the removal of F1, and takes the whole
    // folder out of it.
    PadConfig next = stored();
    std::erase_if(next.profiles[0].pages[0].controls, [](const PadConfig::Control& c) { return c.id == "F"; });
    ASSERT_TRUE(save(next));
    m.reloadFromServer();
    // Cleared so that the dirty flag checked at the end can be credited to the undo.
    m.setDirty(false);

    EXPECT_TRUE(m.undoRemove());
    EXPECT_EQ(topIds(), (std::vector<std::string>{"B1", "T1", PadServerPads::kUntitledId, "F1"}));
    EXPECT_TRUE(m.folderPath().empty());
    EXPECT_EQ(m.controlId(), "F1");
    EXPECT_EQ(m.notice(), "「Vol」を戻しました");
    // A folder child has no cell on record, so the control gets the first free one on each class.
    // B1, T1 and the untitled button fill the phone's first row, which gives (0, 1); wider grids
    // still have (3, 0).
    EXPECT_EQ(*placement(DC::phonePortrait, "F1"), (P{"F1", 0, 1}));
    EXPECT_EQ(*placement(DC::phoneLandscape, "F1"), (P{"F1", 3, 0}));
    EXPECT_EQ(*placement(DC::padLandscape, "F1"), (P{"F1", 3, 0}));
    EXPECT_EQ(page().layouts.size(), 4u);
    EXPECT_TRUE(m.dirty());
}

TEST_F(SettingsModelTest, ARestoredControlWhoseCellsAreTakenMovesToTheFirstFreePlace)
{
    auto& m = start();
    m.removeControl("T1"); // (1, 0) on phonePortrait
    m.updateLayout(DC::phonePortrait, [](PadConfig::Layout& l) {
        // Moves F by hand onto T1's old cell. The new placement is added first, and the erase then
        // picks the old one by its x of 0.
        l.placements.push_back(P{"F", 1, 0});
        std::erase_if(l.placements, [](const P& p) { return p.controlId == "F" && p.x == 0; });
    });
    EXPECT_TRUE(m.undoRemove());
    // Row 0 is full with B1, F and the untitled button, so T1 takes (0, 1), the cell F left. On
    // the class that was not edited its old cell is still free.
    EXPECT_EQ(*placement(DC::phonePortrait, "T1"), (P{"T1", 0, 1}));
    EXPECT_EQ(*placement(DC::padPortrait, "T1"), (P{"T1", 1, 0}));

    // Full grid: no place at all, but it is back in the page.
    m.updateLayout(DC::phonePortrait, [](PadConfig::Layout& l) { grid::setGridSize(l, 1, 1); });
    // B1 holds the one cell of the 1 x 1 grid. The control is still put back into the page at its
    // index, so it is not lost, merely without a place on this class.
    m.removeControl("T1");
    EXPECT_TRUE(m.undoRemove());
    EXPECT_EQ(placement(DC::phonePortrait, "T1"), nullptr);
    EXPECT_EQ(topIds()[1], "T1");
}

// Drops, moves and sizes. The phone grid of page G1 (3 x 5, default): B1 T1 U / F.

TEST_F(SettingsModelTest, ANewButtonOnAOneCellTileReplacesItAndUndoBringsItBack)
{
    auto& m = start();
    auto button = test::FakeToolboxItems::button("New");
    EXPECT_TRUE(m.dropNewControl(button, 1, 0, DC::phonePortrait));
    EXPECT_EQ(topIds(), (std::vector<std::string>{"B1", PadServerPads::kUntitledId, "F", button.id}));
    EXPECT_EQ(m.controlId(), button.id);
    // Replacing a tile shows no notice about a deletion, although the tile has a record and can be
    // brought back.
    EXPECT_EQ(m.notice(), std::nullopt);
    ASSERT_EQ(m.removedStack().size(), 1u);
    EXPECT_EQ(*placement(DC::phonePortrait, button.id), (P{button.id, 1, 0}));
    // Elsewhere the new button takes the first free cell; the others keep their default cells.
    EXPECT_EQ(*placement(DC::phoneLandscape, button.id), (P{button.id, 1, 0}));
    EXPECT_EQ(*placement(DC::padLandscape, "F"), (P{"F", 3, 0}));
    EXPECT_EQ(page().layouts.size(), 4u);

    EXPECT_TRUE(m.undoRemove());
    EXPECT_EQ(topIds()[1], "T1");
    // The new button keeps (1, 0), so T1 moves on. On the phone row 0 is full and F is at (0, 1),
    // which leaves (1, 1); on 5 columns (4, 0) is free.
    EXPECT_EQ(*placement(DC::phonePortrait, "T1"), (P{"T1", 1, 1}));
    EXPECT_EQ(*placement(DC::phoneLandscape, "T1"), (P{"T1", 4, 0}));
    EXPECT_EQ(m.notice(), "「Light」を戻しました");
}

TEST_F(SettingsModelTest, AFaderPushesATileAsideAndGoesFirstFreeElsewhere)
{
    auto& m = start();
    auto fader = m.resolveItem("volumeFader");
    ASSERT_TRUE(fader);
    EXPECT_TRUE(m.canDropPaletteItem("volumeFader", 1, 0, DC::phonePortrait));
    // The fader is two cells high, so T1 is pushed aside and not replaced: nothing is recorded as
    // removed and the page ends with five controls.
    EXPECT_TRUE(m.dropNewControl(*fader, 1, 0, DC::phonePortrait));
    EXPECT_TRUE(m.removedStack().empty());
    EXPECT_EQ(page().controls.size(), 5u);
    EXPECT_EQ(*placement(DC::phonePortrait, fader->id), (P{fader->id, 1, 0, std::nullopt, 2}));
    // The fader covers (1, 0) and (1, 1) and F has (0, 1), so the first free cell for T1 is (2,
    // 1).
    EXPECT_EQ(*placement(DC::phonePortrait, "T1"), (P{"T1", 2, 1}));
    // On the other classes nobody is pushed. With 5 columns the last one is free for two rows;
    // with 4 columns row 0 is full and the fader starts at (0, 1).
    EXPECT_EQ(*placement(DC::phoneLandscape, fader->id), (P{fader->id, 4, 0, std::nullopt, 2}));
    EXPECT_EQ(*placement(DC::padPortrait, fader->id), (P{fader->id, 0, 1, std::nullopt, 2}));
    EXPECT_TRUE(m.dirty());
}

TEST_F(SettingsModelTest, ARefusedDropChangesNothing)
{
    auto& m = start();
    m.updateLayout(DC::phonePortrait, [](PadConfig::Layout& l) { grid::setGridSize(l, 1, 1); });
    // Saves the changed grid first, so that the draft is clean and a mark left by the refused drop
    // would show.
    advance(400ms);
    const PadConfig before = m.draft();
    auto fader = *m.resolveItem("volumeFader");
    EXPECT_FALSE(m.canDropPaletteItem("volumeFader", 0, 0, DC::phonePortrait));
    EXPECT_FALSE(m.dropNewControl(fader, 0, 0, DC::phonePortrait));
    EXPECT_EQ(m.draft(), before);
    EXPECT_FALSE(m.dirty());

    // A one-cell tile under a larger control that cannot move: the tile is not removed.
    m.updateLayout(DC::phonePortrait, [](PadConfig::Layout& l) {
        // T1 is given two cells on a grid two wide and overlaps B1, so it covers the target but
        // has no other place to go.
        l = PadConfig::Layout{DC::phonePortrait, 2, 1, {P{"B1", 0, 0}, P{"T1", 0, 0, 2}}};
    });
    advance(400ms);
    const PadConfig held = m.draft();
    // The check made while hovering can say yes to a drop that is then refused. Callers have to go
    // by the result of the drop itself.
    EXPECT_TRUE(m.canDropPaletteItem("mute", 0, 0, DC::phonePortrait)); // the hover mark's rule
    EXPECT_FALSE(m.dropNewControl(test::FakeToolboxItems::button("N"), 0, 0, DC::phonePortrait));
    EXPECT_EQ(m.draft(), held);
    EXPECT_TRUE(m.removedStack().empty());
    EXPECT_FALSE(m.dirty());

    m.setPageId(std::nullopt);
    // Without a page a drop is refused. The hover check still accepts a palette item but not an
    // existing control.
    EXPECT_FALSE(m.dropNewControl(test::FakeToolboxItems::button("N"), 0, 0, DC::phonePortrait));
    EXPECT_TRUE(m.canDropPaletteItem("volumeFader", 0, 0, DC::phonePortrait));
    EXPECT_FALSE(m.canDropControl("B1", 0, 0, DC::phonePortrait));
}

TEST_F(SettingsModelTest, ToolboxItemsResolveBuiltInThenCatalogueThenCustom)
{
    auto& m = start();
    PadConfig::Control tool;
    tool.title = "Mine";
    toolbox.custom.emplace("custom:t1", tool);
    auto mute = m.resolveItem("mute");
    ASSERT_TRUE(mute);
    EXPECT_EQ(mute->title, "Mute");
    // Every resolve makes a control with a fresh id, so dropping the same item twice gives two
    // separate controls.
    EXPECT_NE(mute->id, m.resolveItem("mute")->id);
    EXPECT_TRUE(toolbox.lastScenes.empty()); // OBS is off: no scenes
    auto lib = m.resolveItem("lib:code/command-palette");
    ASSERT_TRUE(lib);
    EXPECT_FALSE(lib->title.empty());
    auto custom = m.resolveItem("custom:t1");
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->title, "Mine");
    // A custom tool is handed out as a copy with a new id of its own.
    EXPECT_NE(custom->id, tool.id);
    EXPECT_EQ(m.resolveItem("custom:none"), std::nullopt);
    EXPECT_EQ(m.resolveItem("obsScene:Main"), std::nullopt);
    // An item that resolves to nothing also passes the hover check; the drop is what turns it
    // down.
    EXPECT_TRUE(m.canDropPaletteItem("nothing", 0, 0, DC::phonePortrait));
}

TEST_F(SettingsModelTest, DropsIntoTheOpenFolder)
{
    auto& m = start();
    EXPECT_FALSE(m.dropIntoFolder(DragPayload::palette("mute"), 0)); // no folder open
    // A path to a folder that does not exist is treated like no open folder: the drop fails and
    // the draft stays clean.
    m.openFolder("gone");
    EXPECT_FALSE(m.dropIntoFolder(DragPayload::palette("mute"), 0));
    EXPECT_FALSE(m.dirty());
    m.setFolderPath({"F"});

    // A new control on a child's cell takes its place; undo brings the child back.
    EXPECT_TRUE(m.dropIntoFolder(DragPayload::palette("mute"), 0));
    // The new control has taken index 0 from F1. Undo puts F1 back at 0, which moves the new one
    // to 1.
    auto ids = childIds("F");
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[1], "F2");
    EXPECT_EQ(m.controlId(), ids[0]);
    ASSERT_EQ(m.removedStack().size(), 1u);
    EXPECT_EQ(m.removedStack().back().parentId, "F");
    EXPECT_EQ(m.notice(), std::nullopt);
    EXPECT_TRUE(m.undoRemove());
    EXPECT_EQ(childIds("F"), (std::vector<std::string>{"F1", ids[0], "F2"}));

    // After the last child it is appended; an existing child moves, past the end to the end.
    toolbox.apps.emplace("/usr/share/applications/org.gnome.Calculator.desktop",
                         test::FakeToolboxItems::button("Calculator"));
    // Index 3 equals the number of children, so nothing is replaced and the app is added at the
    // end.
    EXPECT_TRUE(m.dropIntoFolder(
        DragPayload::app(QUrl::fromLocalFile("/usr/share/applications/org.gnome.Calculator.desktop")), 3));
    EXPECT_EQ(childIds("F").size(), 4u);
    EXPECT_EQ(m.selectedControl()->title, "Calculator");
    // Moves the child to the end, since 9 is beyond the last index.
    EXPECT_TRUE(m.dropIntoFolder(DragPayload::control("F1"), 9));
    EXPECT_EQ(childIds("F").back(), "F1");
    EXPECT_EQ(m.controlId(), "F1");
    // Reports success although B1 is not in this folder. It stays on the page, so the result alone
    // does not prove that something moved.
    EXPECT_TRUE(m.dropIntoFolder(DragPayload::control("B1"), 0)); // not a child: nothing moves
    EXPECT_EQ(childIds("F").back(), "F1");
    EXPECT_EQ(topIds().front(), "B1");

    const PadConfig before = m.draft();
    EXPECT_FALSE(m.dropIntoFolder(DragPayload::palette("nothing"), 0));
    EXPECT_FALSE(m.dropIntoFolder(DragPayload::app(QUrl::fromLocalFile("/tmp/none.desktop")), 0));
    EXPECT_EQ(m.draft(), before);
    // The one record was used by the undo above, and the refused drops have added none.
    EXPECT_EQ(m.removedStack().size(), 0u);
}

// Ids read from a file need not be unique: a folder child may share a top-level control's id.
TEST_F(SettingsModelTest, ADropOnAFolderChildWithATopLevelNamesakeReplacesTheChild)
{
    PadConfig config = configuration();
    auto& controls = config.profiles[0].pages[0].controls;
    auto folder = std::find_if(controls.begin(), controls.end(), [](const PadConfig::Control& c) { return c.id == "F"; });
    ASSERT_NE(folder, controls.end());
    PadConfig::Control twin("B1");
    twin.title = "Inner B1";
    PadConfig::Control again("F2");
    again.title = "Second F2";
    // The folder now holds F1, an inner B1 and two children called F2, so an id alone no longer
    // identifies a child.
    folder->children = std::vector<PadConfig::Control>{(*folder->children)[0], twin, (*folder->children)[1], again};
    auto& m = start(config);
    m.setFolderPath({"F"});
    const std::vector<std::string> topBefore = topIds();
    const PadConfig::Layout layoutBefore = layout(DC::phonePortrait);

    ASSERT_TRUE(m.dropIntoFolder(DragPayload::palette("mute"), 1));
    const auto ids = childIds("F");
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(ids[0], "F1");
    // The child is replaced by its position in the folder. Going by the id would have found the
    // page's own B1, which comes earlier, and would have removed that one together with its cell.
    EXPECT_EQ(ids[1], *m.controlId()); // in the child's place
    EXPECT_EQ(ids[2], "F2");
    EXPECT_EQ(topIds(), topBefore); // the top-level B1 stays, and so does its cell
    EXPECT_EQ(layout(DC::phonePortrait), layoutBefore);
    ASSERT_EQ(m.removedStack().size(), 1u);
    EXPECT_EQ(m.removedStack().back().control.title, "Inner B1");
    EXPECT_TRUE(m.undoRemove());
    // The inner B1 returns to index 1 and pushes the new control to 2.
    EXPECT_EQ(childIds("F"), (std::vector<std::string>{"F1", "B1", ids[1], "F2", "F2"}));

    // A repeated child id moves the first of them.
    ASSERT_TRUE(m.dropIntoFolder(DragPayload::control("F2"), 0));
    const PadConfig::Control* folderNow = SettingsModel::findControl("F", page().controls);
    // Both children are called F2, so their titles have to show which one was moved.
    ASSERT_TRUE(folderNow && folderNow->children);
    EXPECT_EQ((*folderNow->children)[0].id, "F2");
    EXPECT_NE((*folderNow->children)[0].title, "Second F2");
    EXPECT_EQ(folderNow->children->back().title, "Second F2");
}

// An edit carries the place of the control it was made for, not the selection of the moment.
TEST_F(SettingsModelTest, EditsByPlaceReachThatControlWhereverTheSelectionIs)
{
    auto& m = start();
    m.setControlId("F1");
    // Scene, page and control id in one value, taken now and used after the selection has changed.
    const auto f1 = m.selectedControlRef();
    ASSERT_TRUE(f1);
    EXPECT_EQ(*f1, (SettingsModel::ControlRef{"P1", "G1", "F1"}));
    m.setControlId("B1");
    EXPECT_TRUE(m.updateControlAt(*f1, [](PadConfig::Control& c) { c.title = "Edited"; }));
    EXPECT_EQ(m.controlAt(*f1)->title, "Edited");
    EXPECT_NE(m.selectedControl()->title, "Edited");
    m.setProfileId("P2"); // another scene selected: the edit still lands on its page
    // currentPage() is of no help here, because scene P2 is selected; the edit has to find its
    // page through the reference.
    EXPECT_TRUE(m.updateControlAt(*f1, [](PadConfig::Control& c) { c.title = "Again"; }));
    m.setProfileId("P1");
    m.setPageId("G1");
    EXPECT_EQ(SettingsModel::findControl("F1", page().controls)->title, "Again");

    const PadConfig before = m.draft();
    m.setDirty(false);
    // One reference with an unknown control, one with a page that belongs to another scene, and
    // one with an unknown scene. Unlike updateSelectedControl(), an edit that finds no target
    // leaves the draft clean.
    for (const SettingsModel::ControlRef& gone : {SettingsModel::ControlRef{"P1", "G1", "nothing"},
                                                  SettingsModel::ControlRef{"P1", "H1", "F1"},
                                                  SettingsModel::ControlRef{"P9", "G1", "F1"}})
        EXPECT_FALSE(m.updateControlAt(gone, [](PadConfig::Control& c) { c.title = "Lost"; }));
    EXPECT_EQ(m.draft(), before);
    EXPECT_FALSE(m.dirty());
    m.setControlId(std::nullopt);
    EXPECT_FALSE(m.selectedControlRef());
}

TEST_F(SettingsModelTest, MovesSwapWithALargerControl)
{
    auto& m = start();
    // A K K       moving A onto K: K cannot go around A's old cell, so K shifts by the opposite
    // B K K       offset and A takes the first cell K left.
    m.updateLayout(DC::phonePortrait, [](PadConfig::Layout& l) {
        l = PadConfig::Layout{DC::phonePortrait, 3, 2, {P{"B1", 0, 0}, P{"F", 1, 0, 2, 2}, P{"T1", 0, 1}}};
    });
    EXPECT_TRUE(m.canDropControl("B1", 1, 0, DC::phonePortrait));
    EXPECT_TRUE(m.moveControl("B1", 1, 0, DC::phonePortrait));
    // B1 was aimed one column to the right, so F shifts one column left and covers (0, 0) to (1,
    // 1). That includes B1's target, so B1 ends at (2, 0), and T1, which F ran over, at (2, 1).
    EXPECT_EQ(layout(DC::phonePortrait).placements,
              (std::vector<P>{P{"F", 0, 0, 2, 2}, P{"B1", 2, 0}, P{"T1", 2, 1}}));
    EXPECT_EQ(m.controlId(), "B1");

    // The gentle attempt: a one-cell neighbour goes to the old cell.
    EXPECT_TRUE(m.moveControl("T1", 2, 0, DC::phonePortrait));
    EXPECT_EQ(*placement(DC::phonePortrait, "B1"), (P{"B1", 2, 1}));

    // Not placed on this class: a top-level control moves with its kind's span, others not at all.
    m.updateLayout(DC::phonePortrait, [](PadConfig::Layout& l) { grid::setGridSize(l, 4, 2); });
    // F1 lives in a folder and has no cell here. The hover check accepts it, but the move is
    // refused.
    EXPECT_TRUE(m.canDropControl("F1", 3, 0, DC::phonePortrait));
    EXPECT_FALSE(m.moveControl("F1", 3, 0, DC::phonePortrait));
    // On the page but without a cell since the layout was replaced above, so it is placed anew
    // with the one-cell span of its kind.
    EXPECT_TRUE(m.moveControl(PadServerPads::kUntitledId, 3, 1, DC::phonePortrait));
    EXPECT_EQ(*placement(DC::phonePortrait, PadServerPads::kUntitledId), (P{PadServerPads::kUntitledId, 3, 1}));
}

TEST_F(SettingsModelTest, SizesChangeOnEveryClassWhereTheControlIsPlaced)
{
    auto& m = start();
    m.updateLayout(DC::padLandscape, [](PadConfig::Layout& l) {
        std::erase_if(l.placements, [](const P& p) { return p.controlId == PadServerPads::kUntitledId; });
    });
    const auto padLandscape = layout(DC::padLandscape);
    const std::string u = PadServerPads::kUntitledId;
    // The button stands at (2, 0) on a grid 3 wide, so a width of 2 forces it to start at column
    // 1. It then covers T1's cell, and T1 goes to (0, 2), the first cell that neither F nor the
    // button takes.
    m.setControlSize(u, 2, 2);
    EXPECT_EQ(*placement(DC::phonePortrait, u), (P{u, 1, 0, 2, 2}));    // moved one column left
    EXPECT_EQ(*placement(DC::phonePortrait, "T1"), (P{"T1", 0, 2}));
    EXPECT_EQ(*placement(DC::phoneLandscape, u), (P{u, 2, 0, 2, 2}));
    // The button has no cell on this class, so the new size is not applied there and its layout
    // stays untouched.
    EXPECT_EQ(layout(DC::padLandscape), padLandscape);
    EXPECT_EQ(m.controlSize(u, DC::phonePortrait), (GridSpan{2, 2}));
    EXPECT_EQ(m.controlSize(u, DC::padLandscape), std::nullopt);

    // Too large to stay: the first free region, else the old size.
    m.setControlSize("B1", 1, 3);
    EXPECT_EQ(m.controlSize("B1", DC::phoneLandscape), (GridSpan{1, 3}));
    m.updateLayout(DC::phonePortrait, [](PadConfig::Layout& l) {
        for (auto& p : l.placements)
            if (p.controlId == "F")
                p.w = 0;
    });
    // A stored width of 0 reads as one cell.
    EXPECT_EQ(m.controlSize("F", DC::phonePortrait), (GridSpan{1, 1}));

    // A class with no room refuses the size for all: no other class takes it meanwhile.
    m.updateLayout(DC::padPortrait, [](PadConfig::Layout& l) { grid::setGridSize(l, 1, 1); });
    // B1 has to be placed on the shrunken class, otherwise that class would not take part in the
    // decision.
    ASSERT_TRUE(placement(DC::padPortrait, "B1"));
    const PadConfig before = m.draft();
    m.setDirty(false);
    // 1 x 2 would still fit on other classes, but the 1 x 1 grid cannot take it. The change is
    // made everywhere or not at all, so the draft stays equal and clean.
    EXPECT_FALSE(m.setControlSize("B1", 1, 2));
    EXPECT_EQ(m.draft(), before);
    EXPECT_FALSE(m.dirty());
    EXPECT_FALSE(m.setControlSize("nowhere", 1, 2)); // placed on no class

    // With no page selected there is no layout to read a size from or to change.
    m.setPageId(std::nullopt);
    EXPECT_EQ(m.controlSize("F", DC::phonePortrait), std::nullopt);
    EXPECT_FALSE(m.setControlSize("F", 1, 2));
}

} // namespace
} // namespace corvane
