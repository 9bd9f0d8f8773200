/*
 * Drives the two picker widgets that show a control's look or function and write a new choice into
 * the page model. The fixture tests select a control by id, build a picker over the model and that
 * control, act on it by click or call, then read the stored control back through the page. After a
 * choice, they pass the stored control in again with setControl before checking what the picker
 * shows. The remaining tests call static helpers for preview geometry and name wrapping, which
 * need no page.
 */
#include "gui/selection/KnobFunctionPicker.h"
#include "gui/selection/Popover.h"
#include "gui/selection/StylePicker.h"
#include "support/PanelPage.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace corvane {
namespace {

class StylePickerTest : public ::testing::Test {
protected:
    // Moves the model's selection to the control and returns it. The result is dereferenced
    // unchecked, so the id has to name a control of the test page.
    const PadConfig::Control& select(const std::string& id)
    {
        page.model->setControlId(id);
        return *page.model->selectedControl();
    }
    test::PanelPage page;
};

TEST_F(StylePickerTest, ShowsTheResolvedLookAndOffersTheKindsLooks)
{
    // Taken by value, so the style set next changes this local control and leaves the model's own
    // untouched.
    PadConfig::Control dial = select("dial");
    dial.style = "fader.console-grey"; // a fader look on a dial falls back to the knob default
    StylePicker picker(*page.model, dial);
    EXPECT_EQ(picker.current()->id, "knob.comp-knurled-black");
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    picker.click();
    ASSERT_TRUE(picker.isOpen());
    EXPECT_EQ(picker.cellCount(), 12);
    ASSERT_TRUE(picker.cell("knob.comp-knurled-black"));
    EXPECT_EQ(picker.cell("knob.comp-knurled-black")->width(), 76);

    // Opened by call and never shown itself, unlike the knob picker above, which is exposed and
    // clicked. The number of cells follows the control's kind: 12 looks there, 4 here.
    StylePicker faders(*page.model, select("fader-steps"));
    EXPECT_EQ(faders.currentName().toStdString(), PadStyle::style("fader.console-grey")->name);
    faders.open();
    EXPECT_EQ(faders.cellCount(), 4);
    EXPECT_TRUE(faders.cell("fader.console-grey"));
    faders.popover()->close();
    EXPECT_FALSE(faders.isOpen());
}

TEST_F(StylePickerTest, ChoosingTheCurrentLookStoresItAndCloses)
{
    StylePicker picker(*page.model, select("fader-steps"));
    // With no style stored, the look on display is only the resolved default. Clicking that same
    // look must still write its id, so the choice becomes explicit.
    ASSERT_FALSE(page.control("fader-steps")->style);
    picker.show();
    picker.open();
    QTest::mouseClick(picker.cell("fader.console-grey"), Qt::LeftButton);
    EXPECT_EQ(page.control("fader-steps")->style, std::optional<std::string>("fader.console-grey"));
    EXPECT_FALSE(picker.isOpen());

    const PadStyle other = PadStyle::faders().back();
    picker.setControl(*page.model->selectedControl());
    picker.open();
    QTest::mouseClick(picker.cell(other.id), Qt::LeftButton);
    EXPECT_EQ(page.control("fader-steps")->style, other.id);
    picker.setControl(*page.model->selectedControl());
    EXPECT_EQ(picker.currentName().toStdString(), other.name);
}

TEST(StylePickerPreview, FadersNarrowKnobsSquare)
{
    const QRectF box(0, 0, 56, 56);
    const QRectF fader = StylePicker::previewFrame(box, PadStyle::faders().front(), 56);
    const QRectF knob = StylePicker::previewFrame(box, PadStyle::knobs().front(), 56);
    // For a 56 px box the fader frame is half as wide, 28, while 53.2 is 95 % of 56 and serves as
    // the fader's height and both sides of the knob.
    EXPECT_DOUBLE_EQ(fader.width(), 28);
    EXPECT_DOUBLE_EQ(fader.height(), 53.2);
    EXPECT_DOUBLE_EQ(knob.width(), 53.2);
    EXPECT_DOUBLE_EQ(knob.height(), 53.2);
    EXPECT_EQ(knob.center(), box.center());
}

TEST(StylePickerNames, BreakBetweenWordsWhereTheyFit)
{
    QFont font;
    font.setPixelSize(10);
    const QFontMetrics fm(font);
    // Limits are measured with the same font that nameLines gets, so the cases below hold
    // whichever font the machine supplies.
    const auto width = [&](const char* text) { return fm.horizontalAdvance(QString::fromUtf8(text)); };
    const auto lines = [&](const char* name, int w) {
        return StylePicker::nameLines(QString::fromUtf8(name), font, w).join(QLatin1Char('|')).toStdString();
    };
    // Every name of the catalogue fits the picker's cell in two lines, broken only between its
    // words where each fits a line.
    for (const auto& style : PadStyle::all()) {
        const QString name = QString::fromStdString(style.name);
        const QStringList shown = StylePicker::nameLines(name, font, StylePicker::kCellWidth);
        ASSERT_FALSE(shown.isEmpty()) << style.name;
        EXPECT_LE(shown.size(), 2) << style.name;
        for (const QString& line : shown)
            EXPECT_LE(fm.horizontalAdvance(line), StylePicker::kCellWidth) << style.name;
        const QStringList words = name.split(QLatin1Char(' '));
        const bool wordsFit = std::all_of(words.begin(), words.end(),
            [&](const QString& word) { return fm.horizontalAdvance(word) <= StylePicker::kCellWidth; });
        // Joining the lines with spaces gives the name back only if nothing was cut and no word
        // was split: an ellipsis has lost text, and a split word would gain a space.
        if (wordsFit && !shown.back().endsWith(QChar(0x2026))) {
            EXPECT_EQ(shown.join(QLatin1Char(' ')), name) << style.name;
        }
    }
    // A name that fits stays on one line; words that fit together share one.
    EXPECT_EQ(lines("フラット オレンジ", width("フラット オレンジ")), "フラット オレンジ");
    // The limit has room for part of the second word, yet the break falls at the space and keeps
    // that word whole.
    EXPECT_EQ(lines("フラット オレンジ", width("フラット オレ")), "フラット|オレンジ");
    EXPECT_EQ(lines("アンプ風 黒 金", width("アンプ風 黒")), "アンプ風 黒|金");
    // A word wider than the line: broken anywhere, as before; past two lines, an ellipsis.
    EXPECT_EQ(lines("オレンジ", width("オレン")), "オレン|ジ");
    // Three words that each need a line of their own, so the third does not fit in the two allowed
    // and the second line has to end in the ellipsis.
    const QStringList three = StylePicker::nameLines(QStringLiteral("ab cd ef"), font, width("ab"));
    ASSERT_EQ(three.size(), 2);
    EXPECT_EQ(three[0], QStringLiteral("ab"));
    EXPECT_TRUE(three[1].endsWith(QChar(0x2026))) << three[1].toStdString();
}

TEST_F(StylePickerTest, KnobFunctionPickerShowsAndWritesOneEditPerChoice)
{
    KnobFunctionPicker picker(*page.model, select("fader-vol"));
    EXPECT_EQ(picker.count(), 8);
    EXPECT_EQ(picker.currentText(), QStringLiteral("PC の音量"));
    EXPECT_FALSE(page.model->dirty()); // showing writes nothing

    picker.choose(KnobFunction::daw);
    const auto* fader = page.control("fader-vol");
    EXPECT_EQ(fader->statusKey, std::optional<std::string>("mcu.fader.1"));
    EXPECT_EQ(fader->target->kind, PadConfig::ValueTarget::Kind::mcuFader);
    picker.setControl(*fader);
    EXPECT_EQ(picker.shown(), KnobFunction::daw);

    picker.choose(KnobFunction::shortcuts);
    // Looked up again after the edit, so the checks read the control as it is now stored.
    fader = page.control("fader-vol");
    EXPECT_FALSE(fader->target);
    EXPECT_FALSE(fader->statusKey); // a DAW strip's key goes with the DAW function
    ASSERT_TRUE(fader->increase);
    EXPECT_EQ(fader->increase->keys, (PadConfig::KeyStroke{24, {PadModifier::command}}));
}

} // namespace
} // namespace corvane
