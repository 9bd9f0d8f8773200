/*
 * Runs the selection panel on a config model and a receiver, and checks what its widgets show and
 * what they write. Most tests take the same path: select a control by id, act on a widget the
 * inspector hands out, then read the draft back from the model. Refused edits are checked from
 * several sides: the beep count, the notice or the segments, and an unchanged draft. A selection
 * or an edit may rebuild the form, so widgets are mostly fetched again after each step. The
 * model's dirty flag is cleared before a step where the test must show that the step wrote
 * nothing.
 */
#include "gui/canvas/Beep.h"
#include "gui/canvas/DeviceFrame.h"
#include "gui/canvas/EditorTile.h"
#include "gui/common/DarkAppearance.h"
#include "gui/selection/ActionEditor.h"
#include "gui/selection/DeleteButton.h"
#include "gui/selection/IconPicker.h"
#include "gui/selection/ImageCropView.h"
#include "gui/selection/SelectedControlView.h"
#include "gui/selection/KnobFunctionPicker.h"
#include "gui/selection/McuButtonEditor.h"
#include "gui/selection/NumberStepper.h"
#include "gui/selection/Popover.h"
#include "gui/selection/SelectedPanel.h"
#include "gui/selection/StylePicker.h"
#include "gui/selection/TargetEditor.h"
#include "support/PopupPick.h"
#include "support/FakeChooser.h"
#include "support/PanelPage.h"
#include "support/PngHeader.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Control = PadConfig::Control;

// Holds one page model with a visible panel on it and counts beeps instead of sounding them. A new
// instance is made for each test, so edits and beeps do not carry over.
class InspectorViewTest : public ::testing::Test {
protected:
    // The panel is built from the model, receiver and toolbox in page, so page has to be
    // constructed first; the member order below ensures that.
    InspectorViewTest()
        : panel(*page.model, ActionEditorServices::of(*page.receiver, page.toolbox), {}, {"Desktop", "Mic"})
    {
        panel.resize(760, 420);
        panel.show();
        // A child reports isVisible() only while its ancestors are shown, so the panel must be on
        // screen before a test asks what is visible.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
        // The beep function is global to the process. The replacement captures this fixture, so
        // the old one is kept and must be put back before the fixture dies.
        previousBeep = setBeepFunction([this] { ++beeps; });
    }
    // Without this, a beep in a later test would call into a destroyed fixture.
    ~InspectorViewTest() override { setBeepFunction(previousBeep); }

    InspectorView& inspector() { return *panel.inspector(); }
    // The id must name an existing control, since the selection is dereferenced unchecked.
    // Controls inside a folder can be named directly, as with "child". Tests that compare before
    // and after take a copy, because later edits change the model's control.
    const Control& select(const std::string& id)
    {
        page.model->setControlId(id);
        return *page.model->selectedControl();
    }
    // Flattens the size row into strings, with a star before each checked segment. A two-size
    // fader at its smaller size gives "*縦 2 マス", "縦 3 マス", so one comparison covers the offer, its
    // order and the choice. A control without sizes gives an empty list.
    QStringList segmentTexts()
    {
        QStringList texts;
        for (QAbstractButton* b : inspector().sizeSegments())
            texts << (b->isChecked() ? QStringLiteral("*") : QString()) + b->text();
        return texts;
    }

    // Declared before the panel because members are destroyed in reverse: the panel must go while
    // the model it works on still exists.
    test::PanelPage page;
    SelectedPanel panel;
    // Counts calls of the replaced beep function, so a test can tell one refusal from none or two.
    int beeps = 0;
    std::function<void()> previousBeep;
};

TEST_F(InspectorViewTest, NothingSelectedShowsOnlyTheHint)
{
    // nullopt clears the selection, which is a state of its own and not the same as an id that
    // finds nothing.
    page.model->setControlId(std::nullopt);
    EXPECT_TRUE(inspector().hint()->isVisible());
    EXPECT_EQ(inspector().hint()->text(), QStringLiteral("右の道具箱からドラッグして、上の空のマスに置きます"));
    EXPECT_FALSE(inspector().scrollArea()->isVisible());
    EXPECT_FALSE(panel.header()->isVisible());
    EXPECT_FALSE(panel.divider()->isVisible());

    // The same panel then has to swap the hint for the form, which shows that both states can be
    // reached without building a new panel.
    select("btn-key");
    EXPECT_FALSE(inspector().hint()->isVisible());
    EXPECT_TRUE(panel.header()->isVisible());
    EXPECT_EQ(panel.categoryLabel()->text(), QStringLiteral("道具箱：ホットキー"));
    EXPECT_EQ(inspector().titleField()->text(), QStringLiteral("コピー"));
}

// Each kind's rows: editors, sections, size segments and the rest.
TEST_F(InspectorViewTest, EachKindShowsItsRows)
{
    // What the panel should show for one control id. Empty lists mean that no section or no size
    // segment may appear, so surplus rows fail as well as missing ones.
    struct Row {
        const char* id;
        const char* category;
        QStringList sections;
        QStringList sizes; // "*" marks the chosen one
        bool function;     // style and function rows
        bool target;
    };
    // The two faders differ in having a target. "fader-vol" has one and shows the target editor;
    // "fader-steps" has none and shows one section per step direction. "odd" stands for a kind
    // this program does not know and falls back to the plain button category.
    const Row rows[] = {
        {"btn-new", "ボタン", {}, {}, false, false},
        {"btn-key", "ホットキー", {}, {}, false, false},
        {"toggle", "ON/OFF", {"ON にする時", "OFF にする時（なしなら ON と同じ）"}, {}, false, false},
        {"fader-vol", "フェーダー", {}, {"*縦 2 マス", "縦 3 マス"}, true, true},
        {"fader-steps", "フェーダー", {"上へ 1 目盛り", "下へ 1 目盛り"}, {"縦 2 マス", "*縦 3 マス"}, true, false},
        {"knob-daw", "ノブ", {}, {"1 マス", "*4 マス（2×2）"}, true, true},
        {"dial", "ダイヤル", {"右（上）へ 1 目盛り", "左（下）へ 1 目盛り"}, {"*横 1 マス", "横 2 マス", "横 3 マス"}, false,
         false},
        {"folder", "フォルダ", {}, {}, false, false},
        {"odd", "ボタン", {}, {}, false, false},
    };
    for (const Row& row : rows) {
        select(row.id);
        EXPECT_EQ(panel.categoryLabel()->text(), QStringLiteral("道具箱：") + QString::fromUtf8(row.category)) << row.id;
        EXPECT_EQ(inspector().sectionTitles(), row.sections) << row.id;
        EXPECT_EQ(segmentTexts(), row.sizes) << row.id;
        // Compares presence with the expected flag, so a picker that turns up where it does not
        // belong fails too.
        EXPECT_EQ(inspector().stylePicker() != nullptr, row.function) << row.id;
        EXPECT_EQ(inspector().functionPicker() != nullptr, row.function) << row.id;
        EXPECT_EQ(inspector().targetEditor() != nullptr, row.target) << row.id;
    }
    // Selecting the nine controls in turn must not fill in defaults or normalise anything in the
    // draft.
    EXPECT_FALSE(page.model->dirty()) << "showing never writes";

    // A button without an action: the kind menu without "なし" and nothing below it.
    select("btn-new");
    // Action editors are looked up by pointer to member, which names the slot they edit: action,
    // offAction, increase or decrease.
    ActionEditor* fresh = inspector().actionEditor(&Control::action);
    ASSERT_TRUE(fresh && fresh->kindPicker());
    // findText() gives -1 when no row has the text, so this asserts that the row is absent.
    EXPECT_EQ(fresh->kindPicker()->findText(ActionEditor::kUnset), -1);
    EXPECT_EQ(fresh->kindPicker()->findText(QStringLiteral("なし")), -1);
    // Choosing a kind there gives the button its action: the kind menu goes away.
    ASSERT_TRUE(test::pickRow(fresh->kindPicker(), QStringLiteral("定型文")));
    // Widgets released with deleteLater() wait for the event loop. Delivering those events here
    // means that the lookups below cannot meet a leftover of the old form.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(page.control("btn-new")->action);
    EXPECT_EQ(page.control("btn-new")->action->kind, PadConfig::ActionKind::text);
    ASSERT_TRUE(inspector().actionEditor(&Control::action));
    EXPECT_FALSE(inspector().actionEditor(&Control::action)->kindPicker());
    EXPECT_EQ(panel.categoryLabel()->text(), QStringLiteral("道具箱：定型文"));
    // Takes the action away again, leaving the button as it was before the menu was used.
    page.model->updateSelectedControl([](Control& c) { c.action.reset(); });
    // With an action: only the action's editor, no kind menu.
    select("btn-key");
    ASSERT_TRUE(inspector().actionEditor(&Control::action));
    EXPECT_FALSE(inspector().actionEditor(&Control::action)->kindPicker());

    // A toggle's OFF slot offers "なし", its ON slot does not.
    select("toggle");
    EXPECT_EQ(inspector().actionEditor(&Control::action)->kindPicker()->findText(QStringLiteral("なし")), -1);
    // Any index from 0 up means the row exists; its position in the menu does not matter here.
    EXPECT_GE(inspector().actionEditor(&Control::offAction)->kindPicker()->findText(QStringLiteral("なし")), 0);

    select("knob-daw");
    EXPECT_EQ(inspector().functionPicker()->shown(), KnobFunction::daw);
    EXPECT_EQ(inspector().targetEditor()->stripStepper()->value(), 3);
    EXPECT_EQ(inspector().labelOf(inspector().stylePicker()), QStringLiteral("デザイン"));

    select("folder");
    EXPECT_EQ(inspector().folderButton()->text(), QStringLiteral("フォルダを開く（1 個）"));
    select("folder-empty");
    EXPECT_EQ(inspector().folderButton()->text(), QStringLiteral("フォルダを開く（0 個）"));
    // The button is more than a count: clicking it opens the folder, even an empty one, and the
    // path then holds that folder's id.
    QTest::mouseClick(inspector().folderButton(), Qt::LeftButton);
    EXPECT_EQ(page.model->folderPath(), std::vector<std::string>{"folder-empty"});

    select("odd");
    // Fatal on purpose, because the next line dereferences the note.
    ASSERT_TRUE(inspector().unknownNote());
    EXPECT_EQ(inspector().unknownNote()->text(), QStringLiteral("この種類はまだ PC で直せません"));
    EXPECT_EQ(inspector().titleField()->text(), QStringLiteral("新しい種類"));
}

TEST_F(InspectorViewTest, RemovingAFadersTargetShowsTheStepSectionsIncreaseFirst)
{
    select("fader-vol");
    ASSERT_TRUE(inspector().targetEditor());
    // Through the picker's own signal: the rows it sits among are rebuilt while it reports.
    KnobFunctionPicker* function = inspector().functionPicker();
    // Picking the row drops the target, and the form then trades the target editor for the two
    // step sections.
    ASSERT_TRUE(test::pickRow(function, QStringLiteral("ショートカットで増減")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(inspector().targetEditor());
    EXPECT_EQ(inspector().sectionTitles(), (QStringList{"上へ 1 目盛り", "下へ 1 目盛り"}));
    EXPECT_TRUE(inspector().actionEditor(&Control::increase));
    EXPECT_TRUE(inspector().actionEditor(&Control::decrease));
    // The test enters no shortcut, so the step action found here was supplied by the change of
    // function itself.
    ASSERT_TRUE(page.control("fader-vol")->increase);
    EXPECT_EQ(page.control("fader-vol")->increase->keys->keyCode, 24); // ⌘= filled in
    // The status key goes away together with the target it belonged to.
    EXPECT_FALSE(page.control("fader-vol")->statusKey);

    // Back to a DAW strip: the target editor, whose stepper also moves the status key.
    inspector().functionPicker()->choose(KnobFunction::daw);
    ASSERT_TRUE(inspector().targetEditor());
    EXPECT_TRUE(inspector().sectionTitles().isEmpty());
    // One step up ends on channel 2, and the status key has to carry the same number,
    // "mcu.fader.2". If only one of them moved, control and status would refer to different
    // strips.
    inspector().targetEditor()->stripStepper()->stepUp();
    EXPECT_EQ(page.control("fader-vol")->target->midi->channel, 2);
    EXPECT_EQ(page.control("fader-vol")->statusKey, std::optional<std::string>("mcu.fader.2"));
}

TEST_F(InspectorViewTest, ColourWellAndIconMenuFollowTheIcon)
{
    using IK = PadConfig::Icon::Kind;
    select("btn-new");
    // A control without an icon can still be coloured, but there is no icon to remove, so the
    // removal action is hidden.
    EXPECT_TRUE(inspector().colorWell()->isVisible());
    EXPECT_FALSE(inspector().noIconAction()->isVisible());
    // The picture comes last on purpose: the loop ends with the colour well hidden, so removing
    // the icon afterwards has to bring it back.
    for (IK kind : {IK::symbol, IK::app, IK::text, IK::unknown, IK::image}) {
        page.model->updateSelectedControl([&](Control& c) { c.icon = PadConfig::Icon{kind, "x", std::nullopt}; });
        EXPECT_EQ(inspector().colorWell()->isVisible(), kind != IK::image) << int(kind);
        EXPECT_TRUE(inspector().noIconAction()->isVisible());
    }
    inspector().noIconAction()->trigger();
    EXPECT_FALSE(page.control("btn-new")->icon);
    EXPECT_TRUE(inspector().colorWell()->isVisible());
    EXPECT_FALSE(inspector().noIconAction()->isVisible());

    // The alpha of 40 is dropped and the rest is written as hex: 255, 128, 0 becomes #FF8000.
    inspector().chooseColor(QColor(255, 128, 0, 40)); // opacity is not kept
    EXPECT_EQ(page.control("btn-new")->color, std::optional<std::string>("#FF8000"));
    // The dialog must start from the stored colour, so opening and accepting it without a change
    // would not shift the colour.
    inspector().openColorWell();
    ASSERT_TRUE(inspector().colorDialog());
    EXPECT_EQ(inspector().colorDialog()->currentColor(), QColor(255, 128, 0));
    inspector().colorDialog()->setCurrentColor(QColor(0x0A, 0x84, 0xFF));
    inspector().colorDialog()->accept();
    EXPECT_EQ(page.control("btn-new")->color, std::optional<std::string>("#0A84FF"));
}

TEST_F(InspectorViewTest, ASymbolReplacesAPictureAndDropsItsBytes)
{
    select("btn-image");
    EXPECT_FALSE(inspector().colorWell()->isVisible());
    inspector().symbolsAction()->trigger();
    ASSERT_TRUE(inspector().symbolPopover());
    // The popover is a window of its own and has to be exposed before it can take the click below.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(inspector().symbolPopover()));
    // The popover hands out its content as a general widget; the cast gives null if anything but
    // the icon picker is inside.
    auto* picker = qobject_cast<IconPicker*>(inspector().symbolPopover()->content());
    ASSERT_TRUE(picker);
    QTest::mouseClick(picker->button("return"), Qt::LeftButton);
    const auto& icon = page.control("btn-image")->icon;
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->kind, PadConfig::Icon::Kind::symbol);
    EXPECT_EQ(icon->value, "return");
    // Kind and value alone are not enough. Picture bytes left behind would stay in the config
    // although the icon no longer shows them.
    EXPECT_FALSE(icon->image);
    // Closing may delete the popover or merely hide it, and either one counts as closed.
    EXPECT_TRUE(!inspector().symbolPopover() || !inspector().symbolPopover()->isVisible());
    EXPECT_TRUE(inspector().colorWell()->isVisible());
}

TEST_F(InspectorViewTest, SizeSegmentsResizeThroughTheModel)
{
    select("knob-daw");
    const auto segments = inspector().sizeSegments();
    ASSERT_EQ(segments.size(), 2u);
    // The first segment is the single cell, so the knob shrinks from 2×2 to 1×1.
    QTest::mouseClick(segments[0], Qt::LeftButton);
    EXPECT_EQ(page.model->controlSize("knob-daw", PadConfig::DeviceClass::phonePortrait), (GridSpan{1, 1}));
    EXPECT_EQ(segmentTexts(), (QStringList{"*1 マス", "4 マス（2×2）"}));
    // Clears the flag set by the resize, so that the next click is judged on its own.
    page.model->setDirty(false);
    QTest::mouseClick(inspector().sizeSegments()[0], Qt::LeftButton); // the size it has: no edit
    EXPECT_FALSE(page.model->dirty());
    EXPECT_EQ(beeps, 0);

    // A size with no room on the edited grid: the control keeps its size, the segments show it,
    // and the refusal beeps.
    select("dial");
    // Leaves a grid two columns wide, where a dial three cells wide cannot fit at any position.
    page.model->updateLayout(PadConfig::DeviceClass::phonePortrait, [](PadConfig::Layout& l) { grid::setGridSize(l, 2, 6); });
    ASSERT_EQ(inspector().sizeSegments().size(), 3u);
    QTest::mouseClick(inspector().sizeSegments()[2], Qt::LeftButton);
    EXPECT_EQ(page.model->controlSize("dial", PadConfig::DeviceClass::phonePortrait), (GridSpan{1, 1}));
    EXPECT_EQ(segmentTexts(), (QStringList{"*横 1 マス", "横 2 マス", "横 3 マス"}));
    // The earlier clicks in this test made no sound, so this single beep belongs to the refused
    // size.
    EXPECT_EQ(beeps, 1);

    // A fader placed at a size its kind does not offer shows no segment chosen.
    page.model->updateLayout(PadConfig::DeviceClass::phonePortrait, [](PadConfig::Layout& l) {
        // Writes the height straight into the placement, bypassing the resize rules. A height of 1
        // matches neither offered size, 2 nor 3, so no segment may be starred.
        for (auto& p : l.placements)
            if (p.controlId == "fader-vol")
                p.h = 1;
    });
    select("fader-vol");
    EXPECT_EQ(segmentTexts(), (QStringList{"縦 2 マス", "縦 3 マス"}));
}

// A size refused on one class is refused on all: the user heard it refused, so no other class
// may have taken it behind the segments' back.
TEST_F(InspectorViewTest, ARefusedSizeChangesNoDeviceClass)
{
    using DC = PadConfig::DeviceClass;
    using P = PadConfig::Placement;
    // Landscape tablet 6×3, full: the dial at (3,2) has neighbours all round and no free row.
    page.model->setDevice(DC::padLandscape);
    // Fills all 18 cells. Each filler is named after its position, row times 6 plus column, so
    // (2,1) holds cell-8; the dial takes the place of cell-15.
    page.model->updateLayout(DC::padLandscape, [](PadConfig::Layout& l) {
        l = PadConfig::Layout{DC::padLandscape, 6, 3, {}};
        for (std::int64_t y = 0; y < 3; ++y)
            for (std::int64_t x = 0; x < 6; ++x)
                l.placements.push_back(P{x == 3 && y == 2 ? "dial" : "cell-" + std::to_string(y * 6 + x), x, y});
    });
    // Portrait tablet: the dial at (1,3) with neighbours it would push aside.
    page.model->updateLayout(DC::padPortrait, [](PadConfig::Layout& l) {
        // Three cells from column 1 would cover columns 1 to 3, where btn-key and toggle sit. The
        // grid has six rows, so they could move: this class alone could accept the size.
        l = PadConfig::Layout{DC::padPortrait, 4, 6, {P{"btn-new", 0, 3}, P{"dial", 1, 3}, P{"btn-key", 2, 3}, P{"toggle", 3, 3}}};
    });
    select("dial");
    // A copy of the whole draft, so the comparison after the click covers the layouts of all
    // device classes and not just the edited one.
    const PadConfig before = page.model->draft();
    page.model->setDirty(false);
    ASSERT_EQ(segmentTexts(), (QStringList{"*横 1 マス", "横 2 マス", "横 3 マス"}));

    QTest::mouseClick(inspector().sizeSegments()[2], Qt::LeftButton);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(segmentTexts(), (QStringList{"*横 1 マス", "横 2 マス", "横 3 マス"}));
    // Portrait had room to give, so this fails if classes are resized one by one before the full
    // landscape grid is found to refuse.
    EXPECT_EQ(page.model->draft(), before);
    EXPECT_FALSE(page.model->dirty());
    EXPECT_EQ(page.model->controlSize("dial", DC::padPortrait), (GridSpan{1, 1}));

    // With room on every class the same click resizes it everywhere.
    page.model->updateLayout(DC::padLandscape, [](PadConfig::Layout& l) { grid::setGridSize(l, 6, 4); });
    // The fourth row gives landscape the space it lacked. From column 3 the dial now spans columns
    // 3 to 5 of 6, and the beep count stays at 1.
    QTest::mouseClick(inspector().sizeSegments()[2], Qt::LeftButton);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(segmentTexts(), (QStringList{"横 1 マス", "横 2 マス", "*横 3 マス"}));
    EXPECT_EQ(page.model->controlSize("dial", DC::padLandscape), (GridSpan{3, 1}));
    EXPECT_EQ(page.model->controlSize("dial", DC::padPortrait), (GridSpan{3, 1}));
}

// A folder's children take one cell each and have no layout: a size is refused out loud, and
// nothing is stored.
TEST_F(InspectorViewTest, SizesOfAControlInAFolderAreRefusedOutLoud)
{
    // The fader is added through its parent folder. It gets no style, target or placement, only
    // what the size row needs: an id, a kind and a title.
    ASSERT_TRUE(page.model->updateControlAt(*page.model->refOnCurrentPage("folder"), [](Control& folder) {
        Control fader("inner-fader");
        fader.kind = PadConfig::ControlKind::fader;
        fader.title = "中のフェーダー";
        folder.children->push_back(fader);
    }));
    // Opening the folder makes its contents the current page, so the fader is selected where a
    // user would meet it.
    page.model->openFolder("folder");
    select("inner-fader");
    const PadConfig before = page.model->draft();
    page.model->setDirty(false);
    // With no placement to read a size from, the star falls on the smallest size the kind offers.
    ASSERT_EQ(segmentTexts(), (QStringList{"*縦 2 マス", "縦 3 マス"}));
    QTest::mouseClick(inspector().sizeSegments()[1], Qt::LeftButton);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(segmentTexts(), (QStringList{"*縦 2 マス", "縦 3 マス"}));
    EXPECT_EQ(page.model->draft(), before);
    EXPECT_FALSE(page.model->dirty());
}

TEST_F(InspectorViewTest, DeletingAFolderChildAndUndoingReselectsIt)
{
    // Selects the child without opening its folder, so deletion has to find the control inside its
    // parent.
    select("child");
    EXPECT_EQ(panel.categoryLabel()->text(), QStringLiteral("道具箱：定型文"));
    EXPECT_EQ(panel.deleteButton()->toolTip(), SelectedPanel::kDeleteTip);
    QTest::mouseClick(panel.deleteButton(), Qt::LeftButton);
    EXPECT_FALSE(page.control("child"));
    // The folder itself stays and keeps an empty list of children; only the child is removed.
    EXPECT_TRUE(page.control("folder")->children->empty());
    EXPECT_FALSE(panel.header()->isVisible());
    EXPECT_TRUE(inspector().hint()->isVisible());
    EXPECT_EQ(page.model->notice(), std::optional<std::string>("「中の子」を削除しました（Ctrl+Z で取り消し）"));

    // Undo must restore the selection as well as the control, otherwise the header would stay
    // hidden.
    ASSERT_TRUE(page.model->undoRemove());
    EXPECT_EQ(page.model->controlId(), std::optional<std::string>("child"));
    EXPECT_TRUE(panel.header()->isVisible());
    EXPECT_EQ(inspector().titleField()->text(), QStringLiteral("中の子"));
}

TEST_F(InspectorViewTest, PicturesThatAreNoneOrTooLargeAreRefusedWithANotice)
{
    QTemporaryDir dir;
    // Returns the full path. The file object closes when the lambda ends, so the bytes are on disk
    // before the inspector opens the picture.
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    // Takes the place of the file dialog: a queued path is the answer to the next request, and an
    // empty queue acts as a cancelled dialog.
    test::FakeChooser chooser;
    select("btn-key");
    // A copy, not a reference, since it is compared with the control after further actions.
    const Control before = *page.model->selectedControl();
    // Too large and unreadable are separate outcomes with separate notices. The first picture
    // claims 1.6 billion pixels, the second 36 million at depth 16.
    const struct {
        QString path;
        const char* notice;
    } refused[] = {
        // Only the header is there: refused for its size, so nothing was decoded.
        {write("huge.png", test::pngHeader(40000, 40000)), "画像が大きすぎます"},
        {write("deep.png", test::pngHeader(6000, 6000, 16)), "画像が大きすぎます"}, // too deep to decode
        {write("note.png", "no picture in here\n"), "画像を読めませんでした"},
    };
    for (const auto& file : refused) {
        chooser.pictures.push_back(file.path);
        inspector().pictureAction()->trigger();
        EXPECT_EQ(page.model->notice(), std::optional<std::string>(file.notice));
        // A refusal has to come before the crop step, so no sheet may be open.
        EXPECT_FALSE(inspector().cropSheet());
    }
    EXPECT_EQ(beeps, 3);
    EXPECT_EQ(*page.control("btn-key"), before);

    // Cancelled panel: nothing at all.
    inspector().pictureAction()->trigger();
    // Three refused files and this cancelled request make four. The count proves that the dialog
    // was asked for, while the beeps stay at three because cancelling is no error.
    EXPECT_EQ(chooser.pictureCalls, 4);
    EXPECT_FALSE(inspector().cropSheet());
    EXPECT_EQ(beeps, 3);

    // A picture: the sheet with the title; cancel leaves the icon, use stores the square.
    const auto png = test::samplePNG(120, 80);
    chooser.pictures.push_back(write("photo.png", QByteArray(reinterpret_cast<const char*>(png.data()), png.size())));
    inspector().pictureAction()->trigger();
    ASSERT_TRUE(inspector().cropSheet());
    EXPECT_EQ(inspector().cropSheet()->titleLines(), (QStringList{"コピー"}));
    QTest::mouseClick(&inspector().cropSheet()->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(inspector().cropSheet());
    // Compares the whole control, so a cancelled crop may not even leave a changed icon kind.
    EXPECT_EQ(*page.control("btn-key"), before);

    chooser.pictures.push_back(dir.filePath("photo.png"));
    inspector().pictureAction()->trigger();
    ASSERT_TRUE(inspector().cropSheet());
    QTest::mouseClick(&inspector().cropSheet()->useButton(), Qt::LeftButton);
    EXPECT_FALSE(inspector().cropSheet());
    const auto& icon = page.control("btn-key")->icon;
    ASSERT_TRUE(icon && icon->image);
    EXPECT_EQ(icon->kind, PadConfig::Icon::Kind::image);
    EXPECT_EQ(icon->value, "image");
    // Decoding with the format named explicitly shows that the stored bytes are PNG, and that they
    // are the cropped square: a 120×80 source ends up as 256×256.
    const QImage square = QImage::fromData(QByteArray(reinterpret_cast<const char*>(icon->image->data()),
                                                      qsizetype(icon->image->size())), "PNG");
    EXPECT_EQ(square.size(), QSize(256, 256));
    EXPECT_FALSE(inspector().colorWell()->isVisible());
}

// The crop sheet is for one control: when that control leaves the draft, the sheet goes with it
// and nothing is stored anywhere else.
TEST_F(InspectorViewTest, TheCropSheetClosesWhenItsControlIsGone)
{
    QTemporaryDir dir;
    const auto png = test::samplePNG(120, 80);
    QFile file(dir.filePath("photo.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(png.data()), qint64(png.size()));
    // Closing flushes the buffered bytes; the inspector reads the file by its path and could
    // otherwise find it incomplete.
    file.close();
    test::FakeChooser chooser;
    // Selects the control, queues the picture and opens the sheet. The result is a QPointer, which
    // turns null when the sheet is deleted, so the caller can look at it afterwards without
    // touching freed memory.
    auto openSheet = [&](const std::string& id) -> QPointer<ImageCropView> {
        select(id);
        chooser.pictures.push_back(file.fileName());
        inspector().pictureAction()->trigger();
        return inspector().cropSheet();
    };
    // Accepts a sheet that is already deleted as well as one that is hidden and still waiting for
    // deletion.
    auto gone = [](const QPointer<ImageCropView>& sheet) { return !sheet || !sheet->isVisible(); };

    // Deleted.
    QPointer<ImageCropView> sheet = openSheet("btn-key");
    ASSERT_TRUE(sheet && sheet->isVisible());
    // Removes the control through the model and not through the panel, so the sheet has to react
    // to the model's change.
    page.model->removeControl("btn-key");
    EXPECT_FALSE(inspector().cropSheet());
    EXPECT_TRUE(gone(sheet));

    // Back by undo, then taken out by a pad's edit.
    ASSERT_TRUE(page.model->undoRemove());
    sheet = openSheet("btn-key");
    ASSERT_TRUE(sheet);
    // Edits a copy of the receiver's config and saves it there. The model's draft still has the
    // button until the reload below brings the change in.
    PadConfig fromPad = page.receiver->config();
    auto& controls = fromPad.profiles[0].pages[0].controls;
    // remove_if only moves the kept controls forward; erase then cuts off the tail.
    controls.erase(std::remove_if(controls.begin(), controls.end(), [](const Control& c) { return c.id == "btn-key"; }),
                   controls.end());
    ASSERT_TRUE(page.receiver->saveDraft(fromPad).saved);
    page.model->reloadFromServer();
    EXPECT_FALSE(inspector().cropSheet());
    EXPECT_TRUE(gone(sheet));

    // Another control's sheet, while the selection moves on: closed, the other control untouched.
    sheet = openSheet("btn-new");
    ASSERT_TRUE(sheet);
    select("toggle");
    EXPECT_TRUE(gone(sheet));
    // Neither the control the sheet was opened for nor the newly selected one may receive the
    // picture; the toggle still has its symbol.
    EXPECT_FALSE(page.control("btn-new")->icon);
    EXPECT_EQ(page.control("toggle")->icon->kind, PadConfig::Icon::Kind::symbol);
}

TEST_F(InspectorViewTest, TypingATitleAcrossTheAutosaveKeepsFieldCursorAndComposition)
{
    select("btn-new");
    // The pointer is kept so that the test can tell the same field from a new one with equal text.
    QLineEdit* title = inspector().titleField();
    // The number of form builds so far. It must not rise during typing or the save, because a
    // rebuild would replace the field and lose focus and cursor.
    const int builds = inspector().formBuilds();
    title->setFocus();
    title->selectAll();
    // The characters are sent as event text with an unknown key, since Japanese letters have no
    // key code of their own.
    for (const QString& ch : {QStringLiteral("タ"), QStringLiteral("イ"), QStringLiteral("ル")})
        QTest::sendKeyEvent(QTest::Click, title, Qt::Key_unknown, ch, Qt::NoModifier);
    // Moves the cursor between イ and ル. The ト then lands in the middle, giving タイトル with the
    // cursor at 3 and not at the end, where a careless reset of the text would put it.
    QTest::keyClick(title, Qt::Key_Left);
    QTest::sendKeyEvent(QTest::Click, title, Qt::Key_unknown, QStringLiteral("ト"), Qt::NoModifier);
    EXPECT_EQ(page.control("btn-new")->title, "タイトル");
    EXPECT_EQ(title->cursorPosition(), 3);

    int textChanges = 0;
    QObject::connect(title, &QLineEdit::textChanged, [&] { ++textChanges; });
    // Moves the test's own clock, so the autosave delay passes without real waiting.
    page.h.time.advance(400ms); // saved, sent and reloaded
    EXPECT_FALSE(page.model->dirty());
    EXPECT_EQ(page.h.receiver->config().findControl("btn-new")->title, "タイトル");
    EXPECT_EQ(inspector().titleField(), title);
    EXPECT_TRUE(title->hasFocus());
    EXPECT_EQ(title->cursorPosition(), 3);
    EXPECT_EQ(textChanges, 0) << "the text was not set again, so a composition in progress survives";
    EXPECT_EQ(inspector().formBuilds(), builds);
}

// A notch of the wheel over a closed picker, slider or stepper scrolls the panel and changes no
// setting of the control.
TEST_F(InspectorViewTest, TheWheelScrollsThePanelOverPickersAndChangesNothing)
{
    applyDarkAppearance(panel);
    // Only 150 pixels high, so that the form is taller than its view and there is something to
    // scroll.
    panel.resize(760, 150);
    page.model->setControlId("fader-vol");
    page.model->updateSelectedControl([](Control& c) {
        // The input picker belongs to this kind of target, so the fader gets it before the cases
        // look for the picker.
        c.target = PadConfig::ValueTarget{PadConfig::ValueTarget::Kind::obsInputVolume, "マイク", std::nullopt};
    });
    page.model->setControlId("btn-new");
    page.model->updateSelectedControl([](Control& c) {
        // A system action with a percentage supplies both the key picker and the slider used
        // below.
        c.action = PadConfig::Action{};
        c.action->kind = PadConfig::ActionKind::system;
        c.action->percent = 40;
    });
    // The widget is found through a function because it exists only once its control is selected;
    // a pointer taken now would be missing or stale.
    struct Case {
        const char* id;
        std::function<QWidget*()> widget;
    };
    const Case cases[] = {
        {"toggle", [this] { return inspector().actionEditor(&Control::action)->kindPicker(); }},
        {"toggle", [this] { return inspector().actionEditor(&Control::offAction)->kindPicker(); }},
        {"fader-vol", [this] { return static_cast<QWidget*>(inspector().functionPicker()); }},
        {"fader-vol", [this] { return static_cast<QWidget*>(inspector().targetEditor()->inputPicker()); }},
        {"btn-new", [this] { return inspector().actionEditor(&Control::action)->field<QWidget>("systemKey"); }},
        {"btn-new", [this] { return inspector().actionEditor(&Control::action)->field<QWidget>("percentSlider"); }},
        {"knob-daw", [this] { return static_cast<QWidget*>(inspector().functionPicker()); }},
    };
    for (const Case& c : cases) {
        select(c.id);
        QScrollBar* bar = inspector().scrollArea()->verticalScrollBar();
        bar->setValue(0);
        QWidget* w = c.widget();
        ASSERT_TRUE(w) << c.id;
        // Brings the widget into view, which may move the bar away from 0. The position is read
        // after this, so only the notch itself is measured.
        inspector().scrollArea()->ensureWidgetVisible(w, 0, 0);
        const int scrolled = bar->value();
        ASSERT_GT(bar->maximum(), 0) << c.id << ": the panel scrolls";
        const PadConfig before = page.model->draft();
        // A bar that has moved can go back up, and one still at 0 can go down. Turning towards an
        // end already reached would move nothing and fail the last check for the wrong reason.
        test::wheelNotch(w, scrolled > 0 ? 1 : -1); // towards where the panel can go
        EXPECT_EQ(page.model->draft(), before) << c.id << " " << w->metaObject()->className();
        EXPECT_NE(bar->value(), scrolled) << c.id << " " << w->metaObject()->className();
    }
}

// "デザイン" as a person uses it: a click opens the grid; a click on the look already shown stores
// it (an implicit default becomes the control's own), a click on another stores that one.
TEST_F(InspectorViewTest, TheStylePickerStoresTheLookClickedInItsGrid)
{
    select("fader-steps");
    // The case needs a control without a style of its own, otherwise storing the default could not
    // be told from keeping it.
    ASSERT_FALSE(page.control("fader-steps")->style);
    // One full use of the picker. An ASSERT in here leaves just the lambda, so the checks after
    // the call still run and report their own failures.
    const auto clickLook = [this](const std::string& id) {
        StylePicker* picker = inspector().stylePicker();
        ASSERT_TRUE(picker);
        QTest::mouseClick(picker, Qt::LeftButton);
        ASSERT_TRUE(picker->isOpen());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(picker->popover()));
        QAbstractButton* cell = picker->cell(id);
        ASSERT_TRUE(cell) << id;
        // Four pixels above the lower edge, centred: the caption has to take the click as well as
        // the picture above it.
        QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(cell->width() / 2, cell->height() - 4)); // on its name
        EXPECT_FALSE(inspector().stylePicker()->isOpen()) << id;
    };
    clickLook("fader.console-grey");
    EXPECT_EQ(page.control("fader-steps")->style, std::optional<std::string>("fader.console-grey"));
    // The name shown is compared with the style catalogue and not with a literal, so renaming a
    // style does not break the test.
    EXPECT_EQ(inspector().stylePicker()->currentName().toStdString(), PadStyle::style("fader.console-grey")->name);

    clickLook("fader.flat-orange");
    EXPECT_EQ(page.control("fader-steps")->style, std::optional<std::string>("fader.flat-orange"));
    EXPECT_EQ(inspector().stylePicker()->currentName().toStdString(), PadStyle::style("fader.flat-orange")->name);
}

// "機能": its row shown keeps the strip, the input and the MIDI numbers; another row replaces them.
TEST_F(InspectorViewTest, TheFunctionShownKeepsItsSettings)
{
    page.model->setControlId("fader-vol");
    page.model->updateSelectedControl([](Control& c) {
        // Numbers that differ from the 1 and 1 given to a fresh MIDI CC, so a reset to defaults
        // would show.
        c.target = PadConfig::ValueTarget{PadConfig::ValueTarget::Kind::midiCC, std::nullopt,
                                          PadConfig::MidiCC{5, 20, {}, {}, {}}};
    });
    page.model->setDirty(false);
    // One control for each case: a DAW strip, a MIDI CC target and step actions without a target.
    for (const char* id : {"knob-daw", "fader-vol", "fader-steps"}) {
        const Control before = select(id);
        // Picks the row that is already current. That still reports a choice, which must not be
        // taken as a request for fresh defaults.
        ASSERT_TRUE(test::pickRow(inspector().functionPicker(), inspector().functionPicker()->currentText())) << id;
        EXPECT_EQ(*page.control(id), before) << id;
        EXPECT_FALSE(page.model->dirty()) << id;
    }
    select("knob-daw");
    ASSERT_TRUE(test::pickRow(inspector().functionPicker(), QStringLiteral("MIDI CC")));
    // A real change starts from channel 1, controller 1; the strip number 3 from the DAW target is
    // not carried over.
    EXPECT_EQ(page.control("knob-daw")->target->midi, (PadConfig::MidiCC{1, 1, {}, {}, {}}));
}

// What is typed belongs to the control it was typed for: changing the selection with a click on
// another tile while a field is still being edited puts the value on the first control only.
TEST(InspectorEdits, AFieldLeftByChangingTheSelectionLandsOnItsOwnControl)
{
    // No fixture here: the test needs the device tiles and the panel in one window, so that a
    // click on a tile takes the focus from a field.
    test::PanelPage page;
    page.model->setControlId("btn-new");
    page.model->updateSelectedControl([](Control& c) {
        PadConfig::Action preset;
        preset.kind = PadConfig::ActionKind::system;
        preset.percent = 40;
        c.action = preset;
    });
    page.model->setControlId("dial");
    page.model->updateSelectedControl([](Control& c) {
        PadConfig::Action macro;
        macro.kind = PadConfig::ActionKind::macro;
        // A single step with a delay of 30, which gives the macro editor one waiting field to type
        // in.
        macro.steps = std::vector<PadConfig::MacroStep>{{PadConfig::Action{}, 30}};
        c.increase = macro;
    });
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* frame = new DeviceFrame(*page.model, PadConfig::DeviceClass::phonePortrait, 48.0);
    auto* panel = new SelectedPanel(*page.model, ActionEditorServices::of(*page.receiver, page.toolbox), {}, {});
    row->addWidget(frame);
    row->addWidget(panel, 1);
    applyDarkAppearance(window);
    window.resize(1000, 520);
    window.show();
    window.activateWindow();
    // A widget has focus only in the active window, and the test depends on focus moving between
    // field and tile.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Pairs the way to find a field with the way to read its value from the stored control. Both
    // run late, after the control has been selected.
    struct Case {
        const char* id;
        std::function<QLineEdit*(InspectorView&)> field;
        std::function<std::optional<std::int64_t>(const Control&)> stored;
    };
    const Case cases[] = {
        {"btn-new",
         [](InspectorView& i) { return i.actionEditor(&Control::action)->field<QLineEdit>("percentField"); },
         [](const Control& c) { return c.action->percent; }},
        {"dial",
         [](InspectorView& i) -> QLineEdit* {
             // This field is found by its accessible name among the line edits of the editor; the
             // null result is caught by the assertion in the loop.
             for (QLineEdit* e : i.actionEditor(&Control::increase)->findChildren<QLineEdit*>())
                 if (e->accessibleName() == QStringLiteral("待つ"))
                     return e;
             return nullptr;
         },
         [](const Control& c) { return c.increase->steps->front().delayMs; }},
    };
    for (const Case& c : cases) {
        QTest::mouseClick(frame->tile(c.id), Qt::LeftButton);
        ASSERT_EQ(page.model->controlId(), c.id);
        QLineEdit* field = c.field(*panel->inspector());
        ASSERT_TRUE(field) << c.id;
        QTest::mouseClick(field, Qt::LeftButton);
        ASSERT_TRUE(field->hasFocus()) << c.id;
        // Selecting the old 40 or 30 first makes the typed 75 replace it instead of being added to
        // it.
        field->selectAll();
        QTest::keyClicks(field, "75");
        // Copied before the click, so a value that lands on the newly selected control shows up as
        // a difference.
        const PadConfig::Control other = *page.control("btn-key");
        // No Return is pressed: this click has to finish the edit while the selection is already
        // about to move.
        QTest::mouseClick(frame->tile("btn-key"), Qt::LeftButton);
        // Lets the old form be destroyed before the checks, so a late write from a dying field
        // would be seen too.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(page.model->controlId(), "btn-key") << c.id;
        EXPECT_EQ(c.stored(*page.control(c.id)), 75) << c.id;
        EXPECT_EQ(*page.control("btn-key"), other) << c.id;
    }
}

// A picker is named by its form label, not by the row it shows; screen readers on this
// platform take a box's name from the label that is its buddy.
TEST_F(InspectorViewTest, PickersAreNamedByTheirFormLabels)
{
    // Prefers the name of a related label, and falls back to the widget's own name when no label
    // is tied to it.
    auto nameOf = [](QWidget* w) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        const auto labels = a->relations(QAccessible::Label);
        return labels.isEmpty() ? a->text(QAccessible::Name) : labels.front().first->text(QAccessible::Name);
    };
    select("fader-vol");
    EXPECT_EQ(nameOf(inspector().functionPicker()), QStringLiteral("機能"));
    EXPECT_EQ(nameOf(inspector().stylePicker()), QStringLiteral("デザイン"));
    EXPECT_EQ(nameOf(inspector().titleField()), QStringLiteral("タイトル"));
    // The segments share one row label, so the name is asked of the widget that holds them.
    EXPECT_EQ(nameOf(inspector().sizeSegments().front()->parentWidget()), QStringLiteral("大きさ"));
    select("toggle");
    EXPECT_EQ(nameOf(inspector().actionEditor(&Control::action)->kindPicker()), QStringLiteral("動作"));
    select("knob-daw");
    page.model->updateSelectedControl([](Control& c) {
        // One local action serves both slots. Each assignment stores a copy, so changing its kind
        // and values for the decrease slot leaves the increase slot as it was.
        PadConfig::Action mcu;
        mcu.kind = PadConfig::ActionKind::midiCC;
        mcu.midi = PadConfig::MidiCC{1, 94, {}, {}, true};
        // The target must go, because the step editors looked up below appear only on a knob
        // without one.
        c.target.reset();
        c.increase = mcu;
        mcu.kind = PadConfig::ActionKind::system;
        mcu.midi.reset();
        mcu.percent = 30;
        c.decrease = mcu;
    });
    ActionEditor* up = inspector().actionEditor(&Control::increase);
    ASSERT_TRUE(up);
    EXPECT_EQ(nameOf(up->field<McuButtonEditor>("mcu")->buttonPicker()), QStringLiteral("DAW の操作"));
    ActionEditor* down = inspector().actionEditor(&Control::decrease);
    EXPECT_EQ(nameOf(down->field<QWidget>("systemKey")), QStringLiteral("キー"));
    EXPECT_EQ(nameOf(down->field<QWidget>("percentSlider")), QStringLiteral("音量"));
}

} // namespace
} // namespace corvane
