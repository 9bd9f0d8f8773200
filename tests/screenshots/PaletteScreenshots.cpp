/*
 * Photographs the toolbox column, the tool editor and the whole settings window, each built on a
 * PaletteFixture. Column and SheetHost do the setup: a test changes the fixture's custom tools or
 * opens and closes groups, then takes a picture of the result. The checks between the pictures
 * make sure that the intended state was reached. Both hosts rely on member order, because widgets
 * have to go before the fixture they were built from.
 */
#include "gui/common/DarkAppearance.h"
#include "gui/settings/PaneSlot.h"
#include "gui/settings/SettingsView.h"
#include "gui/settings/SettingsWindow.h"
#include "gui/toolbox/PaletteView.h"
#include "gui/toolbox/ToolEditorSheet.h"
#include "support/PopupPick.h"
#include "support/PaletteFixture.h"
#include "support/Screenshot.h"
#include "support/SettingsWindowServices.h"
#include "toolbox/Palette.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace corvane {
namespace {

// The toolbox column in a dark window of the column's size, as the settings window shows it.
struct Column {
    test::PaletteFixture f;
    // Declared after the fixture, so it is destroyed first and takes the view with it while the
    // fixture still lives.
    QWidget window;
    PaletteView* view = nullptr;

    explicit Column(int height = 760)
    {
        applyDarkAppearance(window);
        fillBackground(window, sidebarColor());
        auto* box = new QVBoxLayout(&window);
        box->setContentsMargins(0, 0, 0, 0);
        view = &f.make();
        // The fixture gives up the view because addWidget() makes the window its parent, and a
        // parent deletes its children. With two owners it would be deleted twice.
        f.view.release();
        box->addWidget(view);
        window.resize(280, height);
        window.show();
        // EXPECT, since gtest's ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void shot(const QString& name) { test::saveScreenshot(window, name); }
};

TEST(PaletteScreenshots, SidebarAtStartAndSearching)
{
    Column c;
    c.shot(QStringLiteral("palette-start"));
    // The groups are read straight after this with no event processing between, so the filter has
    // to apply at once.
    c.view->searchField()->setText(QStringLiteral("OBS"));
    EXPECT_EQ(c.view->shownGroups().front(), "OBS");
    c.shot(QStringLiteral("palette-search-obs"));
}

TEST(PaletteScreenshots, CustomToolsBadgesAndApplications)
{
    Column c(900);
    c.f.custom.append({"T1", "マイツール", c.f.button("おはよう", "sun.max.fill"), std::nullopt});
    c.f.custom.append({"T2", "マイツール", PadConfig::Control(), std::nullopt}); // no title, no icon
    c.f.custom.upsert(c.f.button("サイトを開く", "globe"), "ツールボックス", std::string("url"));
    c.f.custom.hide("volUp");
    c.view->setScenes({"配信開始前", "ゲーム画面", "雑談"});
    c.view->activate(c.view->groupIndex("ツールボックス")); // closed, to show the groups below
    c.view->activate(c.view->groupIndex("PC の基本"));
    c.view->activate(c.view->groupIndex("OBS"));
    c.shot(QStringLiteral("palette-custom-tools"));

    c.view->activate(c.view->groupIndex("マイツール"));
    // activate() toggles a group: this second call for OBS undoes the one made before the first
    // picture.
    c.view->activate(c.view->groupIndex("OBS"));
    c.view->activate(c.view->groupIndex(PaletteRules::kAppsTitle));
    // Scrolling comes after the toggles, because opening or closing a group moves the rows below
    // it.
    c.view->list()->scrollTo(c.view->groupIndex(PaletteRules::kAppsTitle), QAbstractItemView::PositionAtTop);
    c.shot(QStringLiteral("palette-applications"));
}

TEST(PaletteScreenshots, GroupsWithEveryRowHidden)
{
    Column c;
    std::vector<std::string> ids; // each hiding rebuilds the groups
    // The ids are dereferenced unchecked, so these two titles must name groups whose entries all
    // carry a builtInId.
    for (const auto& g : c.view->groups())
        if (g.title == "DAW（Mackie Control）" || g.title == "ショートカット：GIMP")
            for (const auto& e : g.entries)
                ids.push_back(*e.builtInId);
    for (const auto& id : ids)
        c.f.custom.hide(id);
    c.view->activate(c.view->groupIndex("ツールボックス"));
    c.view->activate(c.view->groupIndex("PC の基本"));
    c.view->activate(c.view->groupIndex("DAW（Mackie Control）")); // open, and empty
    // A group keeps its place in the list when its last row is hidden, so its index must still be
    // valid.
    ASSERT_TRUE(c.view->groupIndex("ショートカット：GIMP").isValid());
    c.shot(QStringLiteral("palette-all-rows-hidden"));
}

// The tool editor over a dark window, as the settings window presents it.
struct SheetHost {
    test::PaletteFixture f;
    QWidget window;
    // Declared last, so it is deleted before its parent window. The sheet then leaves the window's
    // list of children and is not deleted a second time.
    std::unique_ptr<ToolEditorSheet> sheet;

    SheetHost()
    {
        applyDarkAppearance(window);
        window.resize(700, 500);
        window.show();
    }
    // Replaces any sheet opened before, so the returned reference holds until the next call or the
    // end of the host. The initial control is worked out from `f.custom` here, so custom tools
    // have to be added first.
    ToolEditorSheet& open(const ToolEntry& entry, const std::string& section)
    {
        sheet = std::make_unique<ToolEditorSheet>(ToolEditTarget{entry, section},
            toolDestinations(ShortcutCatalog::shared()), std::vector<std::string>{},
            PaletteRules::initialControl(entry, {}, ShortcutCatalog::shared(), f.custom), f.custom,
            ActionEditorServices{}, &window);
        sheet->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        return *sheet;
    }
};

TEST(PaletteScreenshots, ToolEditorForABuiltInButtonAFaderAndAMovedCustomTool)
{
    {
        SheetHost h;
        // The result of Palette::item() is dereferenced unchecked: the id has to exist in the
        // palette.
        ToolEditorSheet& sheet = h.open(catalogueEntry(*Palette::item("lock", {})), "Mac の基本");
        test::saveScreenshot(sheet, QStringLiteral("tool-sheet-builtin-button"));
    }
    {
        SheetHost h;
        ToolEditorSheet& sheet = h.open(catalogueEntry(*Palette::item("fader", {})), "フェーダー・ノブ・ダイヤル");
        test::saveScreenshot(sheet, QStringLiteral("tool-sheet-fader"));
    }
    {
        SheetHost h;
        h.f.custom.append({"T1", "マイツール", h.f.button("おはよう", "sun.max.fill"), std::nullopt});
        ToolEditorSheet& sheet = h.open(customToolEntry(h.f.custom.tools()[0]), "マイツール");
        ASSERT_TRUE(test::pickRow(sheet.destinationPicker(), QStringLiteral("OBS")));
        // Picking a row must move the tool's section too, here from マイツール to OBS.
        EXPECT_EQ(sheet.section(), "OBS");
        test::saveScreenshot(sheet, QStringLiteral("tool-sheet-custom-moved"));
    }
}

TEST(PaletteScreenshots, InTheSettingsWindow)
{
    test::PaletteFixture f;
    // The fixture and the services are declared before the window, so both outlive it.
    test::SettingsWindowServices services(f.page.h);
    const std::unique_ptr<SettingsWindow> made = makeSettingsWindow(*f.page.model, *f.page.receiver, services.setup());
    SettingsWindow& window = *made;
    ASSERT_NE(qobject_cast<PaletteView*>(window.view().paletteSlot().content()), nullptr);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_GE(window.view().paletteSlot().width(), SettingsView::kPaletteWidth.minimum);
    services.noFeed();
    test::saveScreenshot(window, QStringLiteral("settings-window-toolbox"));
}

} // namespace
} // namespace corvane
