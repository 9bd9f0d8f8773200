/*
 * Tests the menu that adds scenes and the sheet that edits one scene, both working on a real
 * SettingsModel over a started receiver. The fixture stores two scenes, starts the receiver and
 * builds the model; tests then click or type in the widgets and read the result from the model's
 * draft. Sheets are bound to a scene id and not to the current selection, so several can be open
 * on one model and must follow each other's edits. The last test opens the sheet through the
 * sidebar, as installed by installSceneViews.
 */
#include "gui/settings/AddProfileMenu.h"
#include "gui/settings/ProfileSettingsSheet.h"
#include "gui/settings/PaneSlot.h"
#include "gui/settings/SceneViews.h"
#include "gui/settings/SettingsView.h"
#include "gui/settings/SidebarView.h"

#include "editor/SettingsModel.h"
#include "model/ShortcutCatalog.h"
#include "support/FakeApplications.h"
#include "support/FakeChooser.h"
#include "support/FakeToolboxItems.h"
#include "support/ReceiverHarness.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

// Gives the scene one page without controls, whose id is derived from the scene's: "p1" gets
// "p1-page".
PadConfig::Profile scene(const std::string& id, const std::string& name, std::vector<std::string> apps = {})
{
    PadConfig::Profile p;
    p.id = id;
    p.name = name;
    p.apps = std::move(apps);
    PadConfig::Page page;
    page.id = id + "-page";
    page.name = "1";
    p.pages.push_back(page);
    return p;
}

// Members are destroyed in reverse order, so the model goes before the harness and the toolbox it
// was built from. Keep it declared after them.
struct SceneFixture : ::testing::Test {
    ReceiverHarness h;
    FakeToolboxItems toolbox;
    FakeApplications apps;
    std::unique_ptr<SettingsModel> model;

    void SetUp() override
    {
        PadConfig config;
        config.schemaVersion = 1;
        config.revision = 3;
        // "gone.App" is not among the applications added below, so p1 holds one entry that can be
        // looked up and one that cannot.
        config.profiles = {scene("p1", "Edit", {"org.example.Editor", "gone.App"}), scene("p2", "Mix")};
        config.defaultProfileId = "p1";
        // Stored before h.start(), so that the receiver and the model begin with these two scenes
        // at revision 3.
        h.store(config);
        model = std::make_unique<SettingsModel>(h.start(), h.time, toolbox);
        QImage icon(32, 32, QImage::Format_ARGB32);
        icon.fill(Qt::red);
        apps.icons["editor-icon"] = icon;
        // The editor's icon name matches the key in apps.icons; the viewer names no icon, which
        // gives the case of a known application without a picture.
        apps.add("/apps/org.example.Editor.desktop", {"org.example.Editor", "エディター", "editor-icon", ""});
        apps.add("/apps/org.example.Viewer.desktop", {"org.example.Viewer", "ビューアー", "", ""});
    }

    const PadConfig::Profile& profile(const std::string& id)
    {
        // Searched anew at each call, since edits may add or remove scenes. An unknown id throws,
        // which fails the test at once.
        for (const auto& p : model->draft().profiles)
            if (p.id == id)
                return p;
        throw std::runtime_error("no scene " + id);
    }

    // One count for all sheets of a test, raised by the callback that sheet() hands over. A test
    // with two sheets sees the sum of their closings.
    int closed = 0;
    std::unique_ptr<ProfileSettingsSheet> sheet(const std::string& id)
    {
        return std::make_unique<ProfileSettingsSheet>(*model, &apps, id, [this] { ++closed; });
    }
};

using AddProfileMenuTest = SceneFixture;
using ProfileSettingsSheetTest = SceneFixture;

TEST_F(AddProfileMenuTest, OffersThreeWaysInOrderAndAddsSelectedScenes)
{
    AddProfileMenu button(*model);
    const auto actions = button.menu().actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("空のシーン"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("DAW ミキサー（Mackie Control：フェーダー 8 本・マスターと再生・録音・バンク）"));
    EXPECT_EQ(actions[2]->text(), QStringLiteral("ショートカット集から（よく使う物を入れる）"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("シーンを足す"));

    // Two scenes in a row may share a name but must not share an id, and the one added last
    // becomes the selected one.
    actions[0]->trigger();
    actions[0]->trigger();
    const auto& scenes = model->draft().profiles;
    ASSERT_EQ(scenes.size(), 4u);
    EXPECT_EQ(scenes[2].name, "新しいシーン");
    EXPECT_EQ(scenes[3].name, "新しいシーン");
    EXPECT_NE(scenes[2].id, scenes[3].id);
    EXPECT_EQ(model->profileId(), scenes[3].id);

    actions[1]->trigger();
    // The draft is read again through back() because the new scene was appended after the two
    // empty ones.
    EXPECT_EQ(model->draft().profiles.back().name, "DAW ミキサー");
    EXPECT_EQ(model->draft().profiles.back().pages.front().controls.size(), 18u);
    EXPECT_EQ(model->profileId(), model->draft().profiles.back().id);
    EXPECT_EQ(model->pageId(), model->draft().profiles.back().pages.front().id);
    EXPECT_TRUE(model->dirty());
}

TEST_F(AddProfileMenuTest, TheCatalogueSubmenuFollowsTheCatalogueOrder)
{
    AddProfileMenu button(*model);
    QMenu* sub = button.menu().actions()[2]->menu();
    ASSERT_NE(sub, nullptr);
    const auto& libraries = ShortcutCatalog::shared().libraries();
    ASSERT_FALSE(libraries.empty());
    // One entry for each library, at the same index, so the loop can compare the two lists side by
    // side.
    ASSERT_EQ(sub->actions().size(), static_cast<qsizetype>(libraries.size()));
    for (std::size_t i = 0; i < libraries.size(); ++i) {
        SCOPED_TRACE(libraries[i].app.id);
        EXPECT_EQ(sub->actions()[static_cast<qsizetype>(i)]->text(), QString::fromStdString(libraries[i].app.name.ja));
        sub->actions()[static_cast<qsizetype>(i)]->trigger();
        // Taken after the trigger: adding a scene may move the list's elements, and back() is then
        // the scene just added.
        const auto& added = model->draft().profiles.back();
        EXPECT_EQ(model->profileId(), added.id);
        EXPECT_EQ(added.name, libraries[i].app.name.ja);
        ASSERT_EQ(added.pages.size(), 1u);
        EXPECT_FALSE(added.pages.front().controls.empty());
    }
}

TEST_F(AddProfileMenuTest, ACatalogueSceneTakesFifteenShortcutsAtMost)
{
    ShortcutLibrary big;
    big.schemaVersion = 1;
    big.app.id = "big";
    big.app.name = {"大きな集", "Big"};
    // Twenty shortcuts against a limit of fifteen: S0 to S14 are taken in order, S15 to S19 are
    // left out.
    for (int i = 0; i < 20; ++i) {
        ShortcutLibrary::Item item;
        item.id = "s" + std::to_string(i);
        item.title = {"S" + std::to_string(i), "S"};
        item.keys = {ShortcutLibrary::Key{"A", std::nullopt}};
        big.shortcuts.push_back(item);
    }
    // A catalogue with a single library takes the place of the shared one, so the result does not
    // depend on the shipped shortcuts.
    const ShortcutCatalog catalog({big});
    AddProfileMenu button(*model, &catalog);
    QMenu* sub = button.menu().actions()[2]->menu();
    ASSERT_EQ(sub->actions().size(), 1);
    sub->actions()[0]->trigger();
    const auto& controls = model->draft().profiles.back().pages.front().controls;
    ASSERT_EQ(controls.size(), 15u);
    EXPECT_EQ(controls.front().title, "S0");
    EXPECT_EQ(controls.back().title, "S14");
}

TEST_F(ProfileSettingsSheetTest, ListsApplicationsByNameAndIconOrByIdAndRemovesThem)
{
    auto s = sheet("p1");
    s->show();
    const auto rows = s->appRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, QStringLiteral("エディター"));
    EXPECT_TRUE(rows[0].hasIcon);
    EXPECT_EQ(rows[1].name, QStringLiteral("gone.App")); // not installed: its id, no icon
    EXPECT_FALSE(rows[1].hasIcon);

    model->setProfileId("p2"); // another scene selected: the sheet's own scene is edited
    QTest::mouseClick(s->removeButton("gone.App"), Qt::LeftButton);
    // Removing an application through the sheet also selects the sheet's scene, so the selection
    // goes from p2 back to p1.
    EXPECT_EQ(model->profileId(), "p1");
    EXPECT_EQ(profile("p1").apps, std::vector<std::string>{"org.example.Editor"});
    ASSERT_EQ(s->appRows().size(), 1u);
    // A row that has gone has no button any more; the lookup gives null and not a stale widget.
    EXPECT_EQ(s->removeButton("gone.App"), nullptr);
}

TEST_F(ProfileSettingsSheetTest, AddsTheChosenEntrysIdOnceAndIgnoresCancelAndNonApplications)
{
    FakeChooser chooser;
    // Answers in the order they are asked for: a cancel, a file that is no desktop entry, a web
    // address, and then the same valid entry twice.
    chooser.apps = {std::nullopt, QUrl::fromLocalFile("/apps/readme.txt"), QUrl(QStringLiteral("https://example.com/x.desktop")),
        QUrl::fromLocalFile("/apps/org.example.Viewer.desktop"), QUrl::fromLocalFile("/apps/org.example.Viewer.desktop")};
    auto s = sheet("p2");
    model->setProfileId("p1");
    // Uses up the three answers that must change nothing. The other scene is selected first, so an
    // edit by mistake would also show as a moved selection.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(s->addAppButton(), Qt::LeftButton);
    EXPECT_EQ(chooser.appCalls, 3);
    EXPECT_TRUE(profile("p2").apps.empty());
    EXPECT_EQ(model->profileId(), "p1"); // nothing chosen: nothing touched
    EXPECT_FALSE(model->dirty());

    QTest::mouseClick(s->addAppButton(), Qt::LeftButton);
    QTest::mouseClick(s->addAppButton(), Qt::LeftButton);
    EXPECT_EQ(model->profileId(), "p2");
    // What is stored is the entry's id and not its path. The second click picked the same entry
    // and left the list at one.
    EXPECT_EQ(profile("p2").apps, std::vector<std::string>{"org.example.Viewer"});
    ASSERT_EQ(s->appRows().size(), 1u);
    EXPECT_EQ(s->appRows()[0].name, QStringLiteral("ビューアー"));
    EXPECT_FALSE(s->appRows()[0].hasIcon); // the entry names no icon
}

TEST_F(ProfileSettingsSheetTest, TheDefaultSwitchCannotBeSwitchedOff)
{
    auto first = sheet("p1");
    auto second = sheet("p2");
    EXPECT_TRUE(first->defaultSwitch()->isChecked());
    EXPECT_FALSE(second->defaultSwitch()->isChecked());

    // A click on a checked box would uncheck it. The default can only be moved by choosing another
    // scene, so the switch stays on and the draft is not marked as changed.
    first->defaultSwitch()->click();
    EXPECT_TRUE(first->defaultSwitch()->isChecked());
    EXPECT_EQ(model->draft().defaultProfileId, "p1");
    EXPECT_FALSE(model->dirty());

    second->defaultSwitch()->click();
    EXPECT_EQ(model->draft().defaultProfileId, "p2");
    // The first sheet was not touched: it follows the model and gives up its mark when the second
    // scene becomes the default.
    EXPECT_FALSE(first->defaultSwitch()->isChecked());
    EXPECT_TRUE(second->defaultSwitch()->isChecked());
}

TEST_F(ProfileSettingsSheetTest, AutomaticSwitchingIsOneValueForAllScenes)
{
    auto first = sheet("p1");
    auto second = sheet("p2");
    // The value is read and not assumed, so the test holds whichever way the setting starts.
    const bool before = model->draft().autoSwitch;
    first->autoSwitch()->click();
    EXPECT_EQ(model->draft().autoSwitch, !before);
    EXPECT_TRUE(model->dirty());
    // The second sheet belongs to another scene but shows the new value, as the setting lies in
    // the draft itself and not in a scene.
    EXPECT_EQ(second->autoSwitch()->isChecked(), !before);
}

TEST_F(ProfileSettingsSheetTest, TheNameIsStoredAsTypedAndTheSavedReloadLeavesTheField)
{
    auto s = sheet("p1");
    s->show();
    QLineEdit* name = s->nameField();
    EXPECT_EQ(name->text(), QStringLiteral("Edit"));
    name->setFocus();
    // Puts the cursor at the end without selecting, so that typing "or" turns "Edit" into "Editor"
    // and does not replace it.
    name->end(false);
    QTest::keyClicks(name, "or");
    EXPECT_EQ(profile("p1").name, "Editor");
    // A place in the middle of the text reveals a reload that sets the field again: QLineEdit's
    // setText moves the cursor to the end.
    name->setCursorPosition(2);
    h.time.advance(SettingsModel::kSaveDelay); // saved and reloaded from the store
    EXPECT_FALSE(model->dirty());
    EXPECT_EQ(h.receiver->config().profiles.front().name, "Editor");
    EXPECT_EQ(name->cursorPosition(), 2);

    name->selectAll();
    QTest::keyClick(name, Qt::Key_Backspace);
    // An emptied name is stored as empty; neither the old name nor a default is put back.
    EXPECT_EQ(profile("p1").name, "");
}

TEST_F(ProfileSettingsSheetTest, ClosesOnReturnAndWhenItsSceneGoes)
{
    auto s = sheet("p2");
    s->show();
    s->nameField()->setFocus();
    QTest::keyClick(s->nameField(), Qt::Key_Return);
    EXPECT_EQ(closed, 1);

    auto other = sheet("p1");
    other->show();
    // p1 is also the default scene, so deleting it must clear the default id and not leave it
    // pointing at nothing.
    model->deleteProfile("p1"); // as a pad's edit removing it would
    EXPECT_FALSE(model->draft().defaultProfileId.has_value());
    // Lets the event loop run once, so that a closing put off to it is counted as well.
    QTest::qWait(1);
    // One closing from Return and one from the deletion. The sheet of p2 does not report again
    // when p1 goes.
    EXPECT_EQ(closed, 2);
}

TEST_F(ProfileSettingsSheetTest, TheSidebarOpensItAndItsEndingEndsTheEditing)
{
    SettingsView view(*model, *h.receiver);
    installSceneViews(view, *h.receiver, {nullptr, &apps, nullptr, nullptr});
    // The sidebar and the banner only offer slots; installSceneViews puts the content in. The cast
    // shows that the slot holds this menu and not just some widget.
    EXPECT_NE(dynamic_cast<AddProfileMenu*>(view.sidebar().addMenuSlot().content()), nullptr);
    EXPECT_EQ(view.adBannerSlot().content(), nullptr); // no adverts given
    view.show();

    view.sidebar().selectAndEdit("p2");
    auto* open = dynamic_cast<ProfileSettingsSheet*>(view.sidebar().sheet());
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->profileId(), "p2");
    EXPECT_TRUE(open->isModal());
    // Escape rejects the dialog, and the sidebar must notice and drop its editing state; otherwise
    // it would go on treating p2 as being edited.
    QTest::keyClick(open, Qt::Key_Escape);
    EXPECT_EQ(view.sidebar().editing(), std::nullopt);

    view.sidebar().selectAndEdit("p1");
    ASSERT_NE(view.sidebar().sheet(), nullptr);
    model->deleteProfile("p1");
    // The end of the editing may come in a later turn of the event loop, so the test polls for up
    // to a second.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.sidebar().editing(); }, 1000));
}

} // namespace
