#include "gui/toolbox/ToolEditorSheet.h"

#include "gui/canvas/ControlTile.h"
#include "gui/selection/IconPicker.h"
#include "gui/selection/KeyRecorder.h"
#include "gui/selection/NumberStepper.h"
#include "gui/selection/Popover.h"
#include "gui/selection/TargetEditor.h"
#include "support/PopupPick.h"
#include "support/PaletteFixture.h"
#include "support/XcbKeyboard.h"
#include "toolbox/Palette.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::PaletteFixture;

namespace {

struct Sheet {
    PaletteFixture f;
    std::unique_ptr<ToolEditorSheet> sheet;

    ToolEditorSheet& open(const ToolEntry& entry, const std::string& section)
    {
        ToolEditTarget target{entry, section};
        sheet = std::make_unique<ToolEditorSheet>(target, toolDestinations(ShortcutCatalog::shared()),
            std::vector<std::string>{}, PaletteRules::initialControl(entry, {}, ShortcutCatalog::shared(), f.custom),
            f.custom, ActionEditorServices{});
        sheet->show();
        return *sheet;
    }
    ToolEditorSheet& openBuiltIn(const std::string& id)
    {
        auto item = Palette::item(id, {});
        EXPECT_TRUE(item) << id;
        for (const auto& section : Palette::sections({}))
            for (const auto& i : section.items)
                if (i.id == id)
                    return open(catalogueEntry(*item), section.key);
        return open(catalogueEntry(*item), "");
    }
    std::string stored() const
    {
        auto it = f.defaults.values.find(ToolboxCustom::kKey);
        if (it == f.defaults.values.end())
            return {};
        const auto& b = std::get<UserDefaults::Bytes>(it->second);
        return std::string(b.begin(), b.end());
    }
};

} // namespace

TEST(ToolEditorSheet, ShowsTheKindsEditorsAndTheNote)
{
    struct Case {
        const char* id;
        QStringList sections;
        std::size_t editors;
    } cases[] = {
        {"mute", {}, 1},
        {"onoff", {"ON にする時", "OFF にする時"}, 2},
        {"dialZoom", {"右へ 1 目盛り", "左へ 1 目盛り"}, 2},
        {"folder", {}, 0},
    };
    for (const auto& c : cases) {
        Sheet s;
        ToolEditorSheet& sheet = s.openBuiltIn(c.id);
        EXPECT_EQ(sheet.width(), ToolEditorSheet::kWidth);
        EXPECT_TRUE(sheet.isModal() || sheet.windowModality() == Qt::WindowModal);
        EXPECT_EQ(sheet.sectionTitles(), c.sections) << c.id;
        EXPECT_EQ(sheet.actionEditors().size(), c.editors) << c.id;
        EXPECT_EQ(sheet.nameField()->placeholderText(), QStringLiteral("5 文字で改行します"));
    }

    Sheet s;
    ToolEditorSheet& sheet = s.openBuiltIn("mute");
    EXPECT_EQ(sheet.destinationPicker()->currentText(), QStringLiteral("PC の基本"));
    EXPECT_EQ(sheet.destinationPicker()->count(), int(toolDestinations(ShortcutCatalog::shared()).size()));
    EXPECT_EQ(sheet.noteLabel()->text().toStdString(), PaletteRules::kReplaceNote);
    ASSERT_TRUE(test::pickRow(sheet.destinationPicker(), sheet.destinationPicker()->itemText(0)));
    EXPECT_EQ(sheet.section(), "マイツール");
    EXPECT_EQ(sheet.noteLabel()->text().toStdString(), PaletteRules::kNewToolNote);
}

TEST(ToolEditorSheet, SaveStoresTheEditedCopyAndCancelStoresNothing)
{
    {
        Sheet s;
        ToolEditorSheet& sheet = s.openBuiltIn("mute");
        QTest::keyClicks(sheet.nameField(), "Mute");
        sheet.chooseSymbol("mic.slash.fill");
        sheet.chooseColor(QColor(0x11, 0x22, 0x33));
        EXPECT_EQ(sheet.preview()->control().title, "消音Mute"); // the preview follows each edit
        QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
        EXPECT_FALSE(sheet.isVisible());
        EXPECT_EQ(sheet.result(), QDialog::Rejected);
        EXPECT_TRUE(s.f.custom.tools().empty());
        EXPECT_EQ(s.stored(), "");
    }
    {
        Sheet s;
        ToolEditorSheet& sheet = s.openBuiltIn("mute");
        QTest::keyClick(&sheet, Qt::Key_Escape);
        EXPECT_FALSE(sheet.isVisible());
        EXPECT_EQ(s.stored(), "");
    }
    {
        Sheet s;
        ToolEditorSheet& sheet = s.openBuiltIn("mute");
        sheet.nameField()->clear();
        QTest::keyClicks(sheet.nameField(), "Quiet");
        sheet.chooseSymbol("mic.slash.fill");
        sheet.chooseColor(QColor(0x11, 0x22, 0x33));
        QTest::keyClick(sheet.nameField(), Qt::Key_Return); // the default button
        EXPECT_FALSE(sheet.isVisible());
        ASSERT_EQ(s.f.custom.tools().size(), 1u);
        const auto& tool = s.f.custom.tools()[0];
        EXPECT_EQ(tool.section, "Mac の基本");
        EXPECT_EQ(tool.replaces, "mute");
        EXPECT_EQ(tool.control.title, "Quiet");
        EXPECT_EQ(tool.control.icon->value, "mic.slash.fill");
        EXPECT_EQ(tool.control.color, "#112233");
        EXPECT_EQ(tool.control.statusKey, "system.muted"); // the rest of the item's control is kept
        EXPECT_NE(s.stored(), "");
    }
    {
        Sheet s;
        ToolEditorSheet& sheet = s.openBuiltIn("mute");
        QTest::mouseClick(sheet.deleteButton(), Qt::LeftButton);
        EXPECT_FALSE(sheet.isVisible());
        EXPECT_EQ(s.f.custom.hidden(), std::set<std::string>{"mute"});
    }
}

TEST(ToolEditorSheet, TheIconPickerSetsASymbolAndCloses)
{
    Sheet s;
    ToolEditorSheet& sheet = s.openBuiltIn("mute");
    QTest::mouseClick(sheet.iconButton(), Qt::LeftButton);
    ASSERT_TRUE(sheet.iconPopover());
    auto* picker = qobject_cast<IconPicker*>(sheet.iconPopover()->content());
    ASSERT_TRUE(picker);
    QAbstractButton* star = picker->button("star.fill");
    ASSERT_TRUE(star);
    star->click();
    EXPECT_EQ(sheet.control().icon, (PadConfig::Icon{PadConfig::Icon::Kind::symbol, "star.fill", std::nullopt}));
    EXPECT_TRUE(!sheet.iconPopover() || !sheet.iconPopover()->isVisible());
}

TEST(ToolEditorSheet, ReturnWhileRecordingReachesTheRecorder)
{
    test::FakeKeyboardLayout layout;
    KeyCapture::setKeyboardLayout(&layout);
    Sheet s;
    ToolEditorSheet& sheet = s.openBuiltIn("showDesktop"); // a shortcut without keys yet
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    test::XcbKeyboard keys{sheet.windowHandle()};
    ASSERT_EQ(sheet.actionEditors().size(), 1u);
    auto* recorder = sheet.actionEditors()[0]->field<KeyRecorder>("keys");
    ASSERT_TRUE(recorder);
    QTest::mouseClick(recorder, Qt::LeftButton);
    ASSERT_TRUE(recorder->recording());
    keys.tap("Return");
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_TRUE(s.f.custom.tools().empty());
    ASSERT_TRUE(sheet.control().action && sheet.control().action->keys);
    EXPECT_EQ(sheet.control().action->keys->keyCode, 36);
    QTest::mouseClick(recorder, Qt::LeftButton);
    keys.tap("Escape");
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.control().action->keys->keyCode, 53);
    KeyCapture::setKeyboardLayout(nullptr);
}

TEST(ToolEditorSheet, AFaderShowsOnlyItsTargetUntilNoneBringsTheSteps)
{
    Sheet s;
    ToolEditorSheet& sheet = s.openBuiltIn("fader");
    ASSERT_TRUE(sheet.control().target);
    ASSERT_TRUE(sheet.targetEditor());
    EXPECT_TRUE(sheet.targetEditor()->isVisibleTo(&sheet));
    EXPECT_TRUE(sheet.sectionTitles().isEmpty());
    EXPECT_TRUE(sheet.actionEditors().empty());

    QComboBox* kind = sheet.targetEditor()->kindPicker();
    ASSERT_TRUE(kind);
    ASSERT_TRUE(test::pickRow(kind, QStringLiteral("なし")));
    EXPECT_FALSE(sheet.control().target);
    EXPECT_EQ(sheet.sectionTitles(), (QStringList{"上（右）へ 1 目盛り", "下（左）へ 1 目盛り"}));
    EXPECT_EQ(sheet.actionEditors().size(), 2u);

    // A target again takes the steps away.
    ASSERT_TRUE(test::pickRow(kind, QStringLiteral("PC の音量")));
    EXPECT_TRUE(sheet.control().target);
    EXPECT_TRUE(sheet.sectionTitles().isEmpty());
}

// A knob turned to MIDI no longer follows the volume on a pad: the status key goes with the
// function it belonged to, as in the inspector's function picker.
TEST(ToolEditorSheet, ATargetChangeDropsTheStatusKeyOfTheFormerFunction)
{
    Sheet s;
    ToolEditorSheet& sheet = s.openBuiltIn("knob");
    ASSERT_EQ(sheet.control().statusKey, "system.volume");
    ASSERT_TRUE(test::pickRow(sheet.targetEditor()->kindPicker(), QStringLiteral("MIDI CC")));
    EXPECT_FALSE(sheet.control().statusKey);
    QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
    ASSERT_EQ(s.f.custom.tools().size(), 1u);
    const auto& tool = s.f.custom.tools()[0].control;
    EXPECT_FALSE(tool.statusKey);
    ASSERT_TRUE(tool.target);
    EXPECT_EQ(tool.target->kind, PadConfig::ValueTarget::Kind::midiCC);
}

// A DAW fader: the picker names its kind, the status key follows the strip, and the tool keeps
// the row's name rather than the strip number the fader is titled with.
TEST(ToolEditorSheet, ADawFaderShowsItsKindAndKeepsItsStripsStatusKey)
{
    Sheet s;
    ToolEditorSheet& sheet = s.openBuiltIn("mcuFader");
    QComboBox* kind = sheet.targetEditor()->kindPicker();
    EXPECT_EQ(kind->currentText(), QStringLiteral("DAW のフェーダー（Mackie Control）"));
    EXPECT_EQ(sheet.nameField()->text(), QStringLiteral("DAW のフェーダー"));
    EXPECT_EQ(sheet.control().statusKey, "mcu.fader.1");

    QTest::mouseClick(sheet.targetEditor()->stripStepper()->upButton(), Qt::LeftButton);
    QTest::mouseClick(sheet.targetEditor()->stripStepper()->upButton(), Qt::LeftButton);
    EXPECT_EQ(sheet.control().target->midi->channel, 3);
    EXPECT_EQ(sheet.control().statusKey, "mcu.fader.3");

    QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
    ASSERT_EQ(s.f.custom.tools().size(), 1u);
    const auto& tool = s.f.custom.tools()[0];
    EXPECT_EQ(tool.control.statusKey, "mcu.fader.3");
    EXPECT_EQ(customToolEntry(tool).title, "DAW のフェーダー");
}
